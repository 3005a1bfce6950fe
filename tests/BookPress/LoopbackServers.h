// Servers on 127.0.0.1 for the publishing tests: lighttpd with WebDAV, pyftpdlib, and a small HTTP server of
// our own that resets the connection in the middle of an upload. Each has its own root and users, lives in
// a child process or thread of the test, and is stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tomelo::test {

// A child process stopped by its pid: SIGTERM, then SIGKILL after two seconds.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }
  pid_t pid = -1;
  void stop();
};

// lighttpd serving `root` with WebDAV for one user; `method` "basic", "digest" or "none" (no login).
class DavServer {
 public:
  // Why the server cannot run here ("" when it can).
  static std::string missing();
  bool start(const std::string& root, const std::string& user, const std::string& password, const std::string& method);
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int port() const { return port_; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

// pyftpdlib serving `root` to one user with every right.
class FtpServer {
 public:
  static std::string missing();
  bool start(const std::string& root, const std::string& user, const std::string& password);
  std::string url() const { return "ftp://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

// An HTTPS server on a certificate it signed itself (which no client may trust), in Python.
class SelfSignedServer {
 public:
  static std::string missing();
  bool start();
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

// A WebDAV server of our own whose answer to each PUT a policy chooses: land the file, reset the connection (RST)
// once the body starts to arrive, or refuse it with a status. PROPFIND gets 207 and MKCOL 201 (the connection
// kept). The default policy resets every PUT. Counts the connections its client closed.
class ResettingServer {
 public:
  enum : int { kLand = 0, kReset = -1 };
  // What to do with the PUT of a path (its URL's path, as sent) the n-th time it comes (from 1): kLand, kReset, or
  // an HTTP status.
  using Policy = std::function<int(const std::string& path, int n)>;
  explicit ResettingServer(Policy policy = nullptr);
  ~ResettingServer();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int closedByClient() const { return closed_; }
  int resets() const { return resets_; }
  // The PUTs of each path so far, and the bodies landed (the last of each path).
  std::map<std::string, int> puts() const;
  std::map<std::string, std::string> landed() const;

 private:
  void serve(int client);
  int listener_ = -1;
  int port_ = 0;
  Policy policy_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> closed_{0};
  std::atomic<int> resets_{0};
  mutable std::mutex lock_;
  std::map<std::string, int> puts_;
  std::map<std::string, std::string> landed_;
  std::thread thread_;
};

// True once something accepts connections on the port, within `seconds`.
bool waitForPort(int port, double seconds);

}  // namespace tomelo::test
