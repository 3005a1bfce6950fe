// A print server of the test's own: Debian's cupsd on a temporary configuration and socket, with queues whose device is a file.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace tomelo::test {

class PrivatePrintServer {
 public:
  // False when cupsd would not start or answer in time; `error()` says why. The server's socket becomes
  // this process's print server (CUPS_SERVER) until stop.
  bool start();
  void stop();
  ~PrivatePrintServer() { stop(); }
  // Adds a queue that writes each job to `<outputs>/<name>.prn` (enabled, taking jobs), the server's default when asked.
  bool addQueue(const std::string& name, bool asDefault = false);
  // The queue refuses new jobs.
  bool refuseJobs(const std::string& name);
  // The bytes the queue's device received so far; waits up to five seconds for a job in progress.
  std::string output(const std::string& name) const;
  // The titles of the queue's finished jobs, oldest first, once there are `expected` (or after five seconds).
  std::vector<std::string> finishedJobs(const std::string& name, size_t expected) const;
  const std::string& socket() const { return socket_; }
  const std::string& error() const { return error_; }

 private:
  int admin(const std::string& program, const std::string& arguments) const;
  pid_t pid_ = -1;
  std::string root_, socket_, outputs_, error_, previousServer_;
  bool hadServer_ = false;
};

}  // namespace tomelo::test
