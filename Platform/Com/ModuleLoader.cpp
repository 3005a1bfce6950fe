// Module loading of the COM layer over dlopen.
#include "Platform/Com/ModuleLoader.h"

#include <dlfcn.h>

namespace tomelo::com {

HMODULE loadModule(const std::string& path) {
  return static_cast<HMODULE>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* moduleSymbol(HMODULE module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void freeModule(HMODULE module) {
  if (module) dlclose(module);
}

}  // namespace tomelo::com
