// A server module for the registration tests: it writes down its loading and each registration into the
// file named by MAIN_TEST_SERVER_LOG, and answers its registration with the result it was built with.
#include <cstdio>
#include <cstdlib>

namespace {

void note(const char* what) {
  const char* log = std::getenv("MAIN_TEST_SERVER_LOG");
  if (!log) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s %s\n", what, MAIN_TEST_SERVER_NAME);
    std::fclose(f);
  }
}

struct Loaded {
  Loaded() { note("loaded"); }
} loaded;

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllRegisterServer() {
  note("registered");
  return MAIN_TEST_SERVER_RESULT;
}
