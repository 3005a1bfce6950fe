// A recording stand-in for the script library's external object: every member it is asked for answers itself,
// so that the viewer page's walk to the surf book reaches it, and the calls that change something are recorded.
#pragma once

#include <string>
#include <vector>

#include "Platform/Com/Dispatch.h"

namespace tomelo::test {

// Registered under the external object's class for the life of the object; calls() lists "name(args)" and
// "name=value" in order. A look-up of missingPage answers nothing, as a book without that page does.
class RecordingExternal {
 public:
  explicit RecordingExternal(std::string missingPage);
  ~RecordingExternal();
  RecordingExternal(const RecordingExternal&) = delete;
  RecordingExternal& operator=(const RecordingExternal&) = delete;
  static std::vector<std::string>& calls();

 private:
  DWORD cookie_ = 0;
};

}  // namespace tomelo::test
