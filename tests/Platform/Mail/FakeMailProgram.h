// A stand-in for xdg-email on PATH that records the argument vector it was started with and the bytes of the file
// each run attaches last.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestHome.h"

namespace tomelo::test {

class FakeMailProgram {
 public:
  // Puts a folder holding only the fake program on PATH; exitCode is what the program answers.
  explicit FakeMailProgram(int exitCode = 0)
      : folder_(makeTempDir("mailer")), log_(folder_ + "/args"), attachment_(folder_ + "/attachment") {
    std::string script = folder_ + "/xdg-email";
    std::ofstream(script) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\036' \"$a\"; done >> \"" + log_ + "\"\n"
                             "printf '\\035' >> \"" + log_ + "\"\n"
                             "prev=\n"
                             "for a in \"$@\"; do\n"
                             "  if [ \"$prev\" = --attach ]; then /bin/cat -- \"$a\" > \"" + attachment_ + "\"; fi\n"
                             "  prev=$a\n"
                             "done\n"
                             "exit " + std::to_string(exitCode) + "\n";
    chmod(script.c_str(), 0755);
    setenv("PATH", folder_.c_str(), 1);
  }

  // PATH without any mail program.
  static void removeFromPath() { setenv("PATH", makeTempDir("nomailer").c_str(), 1); }

  // The arguments of each run, the program's name left out, oldest run first.
  std::vector<std::vector<std::string>> runs() const {
    std::ifstream in(log_);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> current;
    std::string arg;
    for (char c : all) {
      if (c == '\036') {
        current.push_back(arg);
        arg.clear();
      } else if (c == '\035') {
        out.push_back(current);
        current.clear();
      } else {
        arg += c;
      }
    }
    return out;
  }

  const std::string& folder() const { return folder_; }

  // The bytes of the file the last run attached, read while the run lasted; "" when none.
  std::string attachment() const {
    std::ifstream in(attachment_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string folder_;
  std::string log_;
  std::string attachment_;
};

}  // namespace tomelo::test
