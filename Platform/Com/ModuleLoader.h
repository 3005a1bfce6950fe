// How the COM layer loads code modules: one place, so that module handles agree with the rest of the platform.
#pragma once

#include <string>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::com {

// Null when the module cannot be loaded; each load is matched by one freeModule.
HMODULE loadModule(const std::string& path);
void* moduleSymbol(HMODULE module, const char* name);
void freeModule(HMODULE module);

}  // namespace tomelo::com
