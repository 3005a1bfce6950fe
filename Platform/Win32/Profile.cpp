// The private-profile calls: the file read whole, edited as lines, written back in one piece.
#include "Platform/Win32/Profile.h"

#include <strings.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both calls read the file into a list of lines without their ends and walk it once, tracking
// whether the current line lies in the wanted section. The reader stops at the first matching key;
// the writer edits the list and rewrites the whole file from it, so lines it does not touch keep
// their text. A file that cannot be opened reads as no lines, which means the default for a reader
// and an empty start for a writer.
std::string trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::vector<std::string> linesOf(const char* file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "[name]" gives name; otherwise false.
bool sectionOf(const std::string& line, std::string& name) {
  const std::string text = trimmed(line);
  if (text.size() < 2 || text.front() != '[' || text.find(']') == std::string::npos) return false;
  name = trimmed(text.substr(1, text.find(']') - 1));
  return true;
}

// Splits at the first '=', so a value may hold more of them: "a = b=c" gives the key "a" and the
// value "b=c".
bool keyOf(const std::string& line, std::string& key, std::string& value) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  key = trimmed(line.substr(0, equals));
  value = trimmed(line.substr(equals + 1));
  return true;
}

bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR file) {
  if (!buffer || size == 0) return 0;
  std::string result = defaultValue ? defaultValue : "";
  if (section && key && file) {
    std::string current, name, value;
    bool inside = false;
    for (const std::string& line : linesOf(file)) {
      if (sectionOf(line, current)) {
        inside = same(current, section);
        continue;
      }
      if (inside && keyOf(line, name, value) && same(name, key)) {
        // Two characters are the least that can form a pair, so a value of one lone quote stays as
        // it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
          value = value.substr(1, value.size() - 2);
        result = value;
        break;
      }
    }
  }
  const size_t copied = result.size() < size - 1 ? result.size() : size - 1;
  std::memcpy(buffer, result.data(), copied);
  buffer[copied] = '\0';
  return DWORD(copied);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section || !key || !file) return FALSE;
  if (value && std::strpbrk(value, "\r\n")) return FALSE;
  std::vector<std::string> lines = linesOf(file);
  std::string current, name, old;
  bool inside = false, found = false;
  size_t insertAt = std::string::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (sectionOf(lines[i], current)) {
      inside = same(current, section);
      if (inside) insertAt = i + 1;
      continue;
    }
    if (!inside) continue;
    // Moves along with the section, so that a new key lands after its last line: a header at index
    // 2 with lines at 3 and 4 leaves insertAt at 5.
    insertAt = i + 1;
    if (keyOf(lines[i], name, old) && same(name, key)) {
      if (value)
        lines[i] = std::string(key) + "=" + value;
      else
        lines.erase(lines.begin() + long(i));
      found = true;
      // Only the first match is changed. Leaving here also means that the index is not used again
      // after an erase has shifted the later lines.
      break;
    }
  }
  if (!found && value) {
    if (insertAt == std::string::npos) {
      lines.push_back("[" + std::string(section) + "]");
      insertAt = lines.size();
    }
    lines.insert(lines.begin() + long(insertAt), std::string(key) + "=" + value);
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
  // The flush comes before the test, so a failed open and a failed write both answer FALSE.
  return out.flush() ? TRUE : FALSE;
}
