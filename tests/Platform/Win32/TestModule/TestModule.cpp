// A loadable module for the module-handle tests: it records that its code ran and each call of its DllMain.
#include <cstdlib>
#include <string>

namespace {
__attribute__((constructor)) void markLoaded() { setenv("TOMELO_TEST_MODULE_RAN", "1", 1); }
}  // namespace

extern "C" int TestModuleAnswer() { return 42; }

// Appends "A" for an attach and "D" for a detach to TOMELO_TEST_DLLMAIN; refuses the attach while
// TOMELO_TEST_DLLMAIN_REFUSE is set.
extern "C" int DllMain(void*, unsigned reason, void*) {
  const char* seen = std::getenv("TOMELO_TEST_DLLMAIN");
  std::string calls = seen ? seen : "";
  calls += reason == 1 ? "A" : reason == 0 ? "D" : "?";
  setenv("TOMELO_TEST_DLLMAIN", calls.c_str(), 1);
  return reason == 1 && std::getenv("TOMELO_TEST_DLLMAIN_REFUSE") ? 0 : 1;
}
