// Where the resource tests find the files the build made for them, beside the test program.
#pragma once
#include <string>

#include "Platform/Win32/Module.h"

namespace tomelo::test {

inline std::string testProgramFolder() {
  char path[4096];
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  std::string exe(path, n);
  return exe.substr(0, exe.rfind('/'));
}

inline std::string testPackPath() { return testProgramFolder() + "/Languages/ResTest.plr"; }
inline std::string testModulePath() { return testProgramFolder() + "/test_res_module.so"; }

}  // namespace tomelo::test
