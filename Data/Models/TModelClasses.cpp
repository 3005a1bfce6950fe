// The table of model classes by model name.
#include "Data/Models/TModelClasses.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Classes {
  std::mutex lock;
  std::map<std::string, tldata::ModelConstructor> byName;
};

// Made on first use, so that registrations from static constructors find it whatever the
// order of the files.
Classes& classes() {
  static Classes* table = new Classes;
  return *table;
}

}  // namespace

tldata::ModelConstructor tldata::registerModelClass(const char* modelName, ModelConstructor constructor) {
  Classes& table = classes();
  std::lock_guard<std::mutex> hold(table.lock);
  ModelConstructor previous = nullptr;
  auto found = table.byName.find(modelName);
  if (found != table.byName.end()) {
    previous = found->second;
    table.byName.erase(found);
  }
  if (constructor) table.byName.emplace(modelName, constructor);
  return previous;
}

tldata::ModelConstructor tldata::modelConstructorOf(const CString& modelName) {
  Classes& table = classes();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = table.byName.find(std::string((LPCSTR)modelName));
  return found == table.byName.end() ? nullptr : found->second;
}
