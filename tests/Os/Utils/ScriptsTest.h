// The recording script engine of the tests: registered under the script engine's class, and what it was given.
#pragma once
#include <string>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Module.h"
#include "tests/Platform/Win32/ResTestPaths.h"

namespace tomelo::test {

inline HRESULT registerTestScriptEngine() {
  return tomelo::com::registerServerModule(testProgramFolder() + "/TestScriptEngine.so", true);
}

// Every text the engine has been given in this process, oldest first.
inline std::vector<std::string> scriptsRun() {
  HMODULE engine = GetModuleHandle("TestScriptEngine.so");
  if (!engine) return {};
  auto count = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(engine, "TestScriptEngineCount")));
  auto text = reinterpret_cast<const char* (*)(int)>(
      reinterpret_cast<void*>(GetProcAddress(engine, "TestScriptEngineText")));
  std::vector<std::string> out;
  for (int i = 0; count && text && i < count(); ++i) out.push_back(text(i));
  return out;
}

}  // namespace tomelo::test
