// Reading a module's version block in tests: whether its English string table holds a value.
#pragma once
#include <string>
#include <vector>

#include "Platform/Win32/Version.h"

namespace tomelo::test {

// True when the module file's version block has the value name (e.g. "OLESelfRegister", the
// mark of a server the program registers at start).
inline bool versionBlockHas(const std::string& module, const char* name) {
  DWORD handle = 0, size = GetFileVersionInfoSize(module.c_str(), &handle);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfo(module.c_str(), handle, size, block.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  return VerQueryValue(block.data(), (std::string("\\StringFileInfo\\040904b0\\") + name).c_str(), &value, &length);
}

}  // namespace tomelo::test
