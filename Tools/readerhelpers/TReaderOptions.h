// TReaderOptions: the reader programs' values from their command line and parameter file, and their exit-code file.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

// One value a program reads: its key, its buffer's capacity (characters with the terminator) and
// whether the parameter file may give it.
struct TReaderOption {
  const char* key;
  size_t capacity;
  bool fromFile;
};

class TReaderOptions {
 public:
  explicit TReaderOptions(std::vector<TReaderOption> keys);

  // Options "-key value" or "/key value": a quoted value keeps "-" and "/", an unquoted one ends at
  // the next of them; trailing blanks and quote go; keys without case, the last wins, unknown keys
  // and words that are no option are skipped; a value longer than its buffer is cut.
  void parseCommandLine(const std::string& text);
  // The arguments joined by one space, as one command line.
  void parseArguments(int argc, char** argv);
  // Section "parameters" of "parametersfilepath", the file's keys in their order; an absent key keeps its value.
  void readParameterFile();
  // Section "ADRTP", key "ExitCode" of "rtpfilename", when it is given.
  void writeExitCode(int code) const;

  const std::string& get(const char* key) const;
  void set(const char* key, const std::string& value);

 private:
  const TReaderOption* find(const std::string& key) const;

  std::vector<TReaderOption> keys;
  std::map<std::string, std::string> values;
};

namespace readerhelpers {
// The registry's user data key and the referrals under it.
constexpr const char* kUserData = "Software\\Tomelo\\UserData";
constexpr const char* kReferrals = "Software\\Tomelo\\UserData\\Referrals";
// A string value up to 512 bytes (expandable strings expanded); false when it cannot be read.
bool readText(const std::string& key, const char* name, std::string& value);
bool readNumber(const std::string& key, const char* name, unsigned long& value);
bool keyExists(const std::string& key);
}  // namespace readerhelpers
