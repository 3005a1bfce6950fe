// What the library's class tests share: a fresh database in an update transaction, objects made in it, drains.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Collections/TIterator.h"
#include "Data/DBCreate.h"
#include "Data/TDBPtrArray.h"
#include "tests/Data/DataSession.h"

namespace tldata::test {

class LibrarySession : public DataSession {
 public:
  LibrarySession() { createDatabase("library.db"); }
  template <class T>
  T* make() {
    return tldata::createInDatabase<T>(db_);
  }
  // Counts what step adds (positive) or frees (negative) of objects of one type.
  template <class Step>
  int madeOf(const char* type, Step&& step) {
    const int before = objectsByType()[type];
    step();
    return objectsByType()[type] - before;
  }
};

// The elements of an iterator, which is deleted; null gives none.
template <class T = void>
std::vector<T*> drain(TPtrIterator* iterator) {
  std::unique_ptr<TPtrIterator> owned(iterator);
  std::vector<T*> elements;
  while (owned && owned->hasMoreElements()) elements.push_back(static_cast<T*>(owned->nextElement()));
  return elements;
}

}  // namespace tldata::test
