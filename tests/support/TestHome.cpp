// Builds the isolated home of a test process and removes it at exit.
#include "tests/support/TestHome.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tomelo::test {
namespace {

// Makes one temporary folder per test process, points the home, desktop and temporary-folder
// variables at sub-folders of it, and deletes the tree at exit. gRoot carries the path between
// these steps, and while it is empty isolateHome has not yet made a folder. makeTempDir builds its
// paths on gRoot, so isolateHome has to run first; a second call of isolateHome returns at once.
std::string gRoot;

// A variable that is set but empty counts as unset.
std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

void makeDir(const std::string& p) {
  if (mkdir(p.c_str(), 0700) != 0) throw std::runtime_error("cannot create " + p);
}

// TOMELO_KEEP_TEST_HOME keeps the folder when it is set to anything, even an empty value.
void removeAtExit() {
  if (gRoot.empty() || std::getenv("TOMELO_KEEP_TEST_HOME")) return;
  removeTree(gRoot);
}

// Answers 0 even when an entry could not be removed, because any other value would stop the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

}  // namespace

const std::string& homeRoot() { return gRoot; }

void isolateHome() {
  if (!gRoot.empty()) return;
  // Read before the loop below replaces TMPDIR with a folder inside the new root.
  std::string tmpl = envOr("TMPDIR", "/tmp") + "/tomelo-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  gRoot = tmpl;
  const std::pair<const char*, const char*> dirs[] = {
      {"HOME", "/home"},
      {"XDG_DATA_HOME", "/home/.local/share"},
      {"XDG_CONFIG_HOME", "/home/.config"},
      {"XDG_RUNTIME_DIR", "/run"},
      {"XDG_DOCUMENTS_DIR", "/home/Documents"},
      {"TMPDIR", "/tmp"},
      {"TOMELO_HOME", "/tomelo"},
  };
  // mkdir makes one level at a time, so the parents of .local/share come first; the loop then
  // finds /home present and skips it.
  makeDir(gRoot + "/home");
  makeDir(gRoot + "/home/.local");
  for (auto& [name, sub] : dirs) {
    std::string p = gRoot + sub;
    if (access(p.c_str(), F_OK) != 0) makeDir(p);
    setenv(name, p.c_str(), 1);
  }
  // The desktop's system folders are the test's own, before the machine's data (its MIME database among them).
  makeDir(gRoot + "/system");
  makeDir(gRoot + "/system/config");
  makeDir(gRoot + "/system/data");
  setenv("XDG_CONFIG_DIRS", (gRoot + "/system/config").c_str(), 1);
  setenv("XDG_DATA_DIRS", (gRoot + "/system/data:/usr/local/share:/usr/share").c_str(), 1);
  // No print server answers: a test that prints to a queue starts a server of its own.
  setenv("CUPS_SERVER", (gRoot + "/run/no-print-server.sock").c_str(), 1);
  setenv("TOMELO_HEADLESS", "1", 1);
  setenv("TomeloNoLog", "", 1);
  // Overwrite is 0 here, so a driver chosen by the caller stays.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::atexit(removeAtExit);
}

std::string makeTempDir(const std::string& stem) {
  std::string tmpl = gRoot + "/tmp/" + stem + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void removeTree(const std::string& path) {
  // FTW_DEPTH visits a folder after its contents, so it is empty when its turn comes.
  nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string binDir() { return envOr("TOMELO_BIN", ""); }

std::string testsDir() {
  char buf[4096];
  // readlink adds no terminator; the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, size_t(n));
  return exe.substr(0, exe.rfind('/'));
}
std::string sourceDir() { return envOr("TOMELO_SOURCE", ""); }

}  // namespace tomelo::test
