// A private Xvfb server for screenshot tests.
#include "tests/support/XServer.h"

#include "Platform/Gui/Presenter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tomelo::test {

// Runs an Xvfb server as a child process and puts the SDL presenter on it for one test.
// ScreenSession looks for the program in PATH, starts the server, sets the environment and only
// then makes the presenter, which needs DISPLAY to be right. Teardown goes the other way: the null
// presenter is installed while the server still runs, and the server_ member stops it afterwards.
bool inPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool PrivateXServer::start(const char* screen) {
  // The process id spreads parallel tests over different first numbers: process 1234 starts at 124
  // (90 + 34) and tries up to 199.
  for (int n = 90 + getpid() % 50; n < 200; ++n) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
    display_ = ":" + std::to_string(n);
    pid_ = fork();
    if (pid_ == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen, "-br", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      // _exit skips the exit handlers inherited from the parent, one of which would delete the
      // test home still in use.
      _exit(127);
    }
    // Waits up to about five seconds, 100 rounds of 50 ms, for the socket to appear.
    for (int i = 0; i < 100; ++i) {
      if (access(socket.c_str(), F_OK) == 0) return true;
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // lost a race for the number: next one
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
  }
  return false;
}

void PrivateXServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Makes a repeated call do nothing, as when the destructor follows an explicit stop.
  pid_ = -1;
}

ScreenSession::ScreenSession() {
  if (!inPath("Xvfb")) {
    // Only a missing program counts as skipped; later failures set just the error text.
    skipped_ = true;
    error_ = "Xvfb is not installed (tools/deps.sh installs it): no screenshot";
    return;
  }
  if (!server_.start()) {
    error_ = "Xvfb would not start";
    return;
  }
  setenv("DISPLAY", server_.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("TOMELO_HEADLESS");
  auto sdl = tomelo::gui::makeSdlPresenter();
  if (!sdl) {
    error_ = "SDL could not open " + server_.display();
    return;
  }
  tomelo::gui::setPresenter(std::move(sdl));
  presenting_ = true;
}

ScreenSession::~ScreenSession() {
  if (presenting_) tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
  // A skipped session left the environment alone, so there is nothing to put back.
  if (skipped_) return;
  setenv("TOMELO_HEADLESS", "1", 1);
  unsetenv("DISPLAY");
}

}  // namespace tomelo::test
