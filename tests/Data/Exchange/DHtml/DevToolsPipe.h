// A headless browser driven over its debugging pipe: commands and their replies, the events kept, bounded waits.
#pragma once
#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tlshare::test {

class DevToolsPipe {
 public:
  using Json = nlohmann::json;

  // The browser program of the machine, empty when there is none.
  static std::string browserProgram();

  DevToolsPipe() = default;
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;
  ~DevToolsPipe();

  // Starts the browser headless with a profile folder of its own; false when it cannot be started.
  bool start(const std::string& program, const std::string& profile);

  // The command's result; an object holding "error" when the browser refused it or gave no reply in time.
  Json call(const std::string& method, const Json& params = Json::object(), const std::string& session = {});

  // The first event of that method (kept or still to come) that match accepts, taken from the kept ones;
  // null when none came in time.
  Json waitFor(const std::string& method, const std::function<bool(const Json&)>& match = {}, int milliseconds = 15000);

  // Every event received so far, in order, with its "method" and "params".
  const std::vector<Json>& events() const { return events_; }

 private:
  // One message read within the time left; false when none came.
  bool readMessage(Json& message, int milliseconds);

  pid_t child_ = -1;
  int toBrowser_ = -1, fromBrowser_ = -1;
  int nextId_ = 1;
  std::string pending_;
  std::vector<Json> events_;
  std::vector<bool> taken_;
};

}  // namespace tlshare::test
