// A loadable module for the module-handle tests: it records that its code ran.
#include <cstdlib>

namespace {
__attribute__((constructor)) void markLoaded() { setenv("TOMELO_TEST_MODULE_RAN", "1", 1); }
}  // namespace

extern "C" int TestModuleAnswer() { return 42; }
