// TReaderOptions: the command-line scan, the parameter file, the exit-code file and the registry reads both programs share.
#include "Tools/readerhelpers/TReaderOptions.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/Profile.h"
#include "Platform/Win32/Registry.h"

namespace {

// Gathers option values from a command line and a parameter file and reads typed registry values
// for the current user. Both sources end in one setter, which drops unknown keys and cuts long
// values, so a later source replaces an earlier one. Values are stored under the key's declared
// spelling, which makes every lookup independent of case. The registry helpers close their key
// before they judge the result, and leave the caller's variable untouched when they fail.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool optionMark(char c) { return c == '-' || c == '/'; }

}  // namespace

TReaderOptions::TReaderOptions(std::vector<TReaderOption> known) : keys(std::move(known)) {}

const TReaderOption* TReaderOptions::find(const std::string& key) const {
  for (const TReaderOption& option : keys)
    if (strcasecmp(option.key, key.c_str()) == 0) return &option;
  return nullptr;
}

const std::string& TReaderOptions::get(const char* key) const {
  // Static, because the reference returned for an unknown or unset key must outlive the call.
  static const std::string none;
  const TReaderOption* option = find(key);
  if (!option) return none;
  const auto it = values.find(option->key);
  return it == values.end() ? none : it->second;
}

void TReaderOptions::set(const char* key, const std::string& value) {
  const TReaderOption* option = find(key);
  if (!option) return;
  // One place is kept for the terminator: a capacity of 1024 stores at most 1023 characters.
  values[option->key] = value.substr(0, option->capacity - 1);
}

// With "-k a-b" the value of k is "a" and the scan goes on with a key "b"; with -k "a-b" the
// hyphen stays in the value.
void TReaderOptions::parseCommandLine(const std::string& text) {
  size_t at = 0;
  const size_t end = text.size();
  while (true) {
    while (at < end && blank(text[at])) ++at;
    if (at >= end) return;
    if (!optionMark(text[at])) {
      // Not an option: the word is passed over, so the scan always moves on.
      while (at < end && !blank(text[at])) ++at;
      continue;
    }
    const size_t keyStart = ++at;
    while (at < end && !blank(text[at])) ++at;
    const std::string key = text.substr(keyStart, at - keyStart);
    while (at < end && blank(text[at])) ++at;
    std::string value;
    if (at < end && (text[at] == '"' || text[at] == '\'')) {
      const char quote = text[at++];
      const size_t close = text.find(quote, at);
      value = text.substr(at, close == std::string::npos ? std::string::npos : close - at);
      // This may step past the end when the quote is the last character, which is why the loops
      // test "at < end" before they read.
      at = close == std::string::npos ? end : close + 2;
      while (at < end && !optionMark(text[at])) ++at;
    } else {
      // A key followed directly by another option gets an empty value, which still replaces an
      // earlier one.
      const size_t valueStart = at;
      while (at < end && !optionMark(text[at])) ++at;
      value = text.substr(valueStart, at - valueStart);
    }
    while (!value.empty() && (blank(value.back()) || value.back() == '"' || value.back() == '\'')) value.pop_back();
    set(key.c_str(), value);
  }
}

void TReaderOptions::parseArguments(int argc, char** argv) {
  std::string line;
  // Starts at 1 to leave out the program's name. Quotes the shell has removed are not put back, so
  // a value holding "-" or "/" needs quotes inside its argument.
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  parseCommandLine(line);
}

void TReaderOptions::readParameterFile() {
  const std::string file = get("parametersfilepath");
  if (file.empty()) return;
  for (const TReaderOption& option : keys) {
    if (!option.fromFile) continue;
    char buffer[4096] = {};
    // The default text marks an absent key, so an entry that is present but empty still overwrites
    // the command line's value.
    GetPrivateProfileString("parameters", option.key, "key not found", buffer, sizeof buffer, file.c_str());
    if (strcasecmp(buffer, "key not found") != 0) set(option.key, buffer);
  }
}

void TReaderOptions::writeExitCode(int code) const {
  const std::string file = get("rtpfilename");
  if (file.empty()) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", code);
  WritePrivateProfileString("ADRTP", "ExitCode", text, file.c_str());
}

namespace readerhelpers {

bool keyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool readText(const std::string& path, const char* name, std::string& value) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buffer[513] = {};
  // Only 512 of the 513 zeroed bytes are offered, so text stored without a terminator still ends;
  // longer data makes the query fail.
  DWORD size = 512, type = 0;
  const LSTATUS read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  value = buffer;
  if (type == REG_EXPAND_SZ) {
    char expanded[2048] = {};
    if (ExpandEnvironmentStrings(buffer, expanded, sizeof expanded) > 0) value = expanded;
  }
  return true;
}

bool readNumber(const std::string& path, const char* name, unsigned long& value) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD number = 0, size = sizeof number, type = 0;
  const LSTATUS read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size);
  RegCloseKey(key);
  // The type is checked as well: the text "1" fits into the four bytes but is refused.
  if (read != ERROR_SUCCESS || type != REG_DWORD) return false;
  value = number;
  return true;
}

}  // namespace readerhelpers
