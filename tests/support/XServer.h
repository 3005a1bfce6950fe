// A private Xvfb server for tests that take screenshots: started on the first free display number, stopped with the test.
#pragma once
#include <sys/types.h>

#include <string>

namespace tomelo::test {

// True when `program` is an executable in PATH.
bool inPath(const char* program);

class PrivateXServer {
 public:
  // False when no server would start (Xvfb missing or no free display). screen: width x height x depth.
  bool start(const char* screen = "640x480x24");
  void stop();
  ~PrivateXServer() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A private server with the SDL presenter on it for one test: the environment and the null presenter are
// given back at destruction. `error()` says why it could not be had (empty when it is ready).
class ScreenSession {
 public:
  ScreenSession();
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  const std::string& error() const { return error_; }
  bool skipped() const { return skipped_; }
  const std::string& display() const { return server_.display(); }

 private:
  PrivateXServer server_;
  std::string error_;
  bool skipped_ = false;
  bool presenting_ = false;
};

}  // namespace tomelo::test
