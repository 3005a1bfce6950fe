// The quoted item lists and the entry-name rules of the two zip engines.
#include "Platform/Zip/ZipNames.h"

#include <fnmatch.h>

namespace tomelo::zip {

// Turns a command record's item list into separate strings and judges entry names by their
// components and by file patterns. A null or blank list gives no items, while a quoted empty item
// is kept as an empty string. nameComponents serves isUnsafeEntryName, so both separators count
// alike there.
std::vector<std::string> splitQuotedList(const char* list) {
  std::vector<std::string> items;
  if (!list) return items;
  const std::string text(list);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t end;
    if (text[i] == '"') {
      end = text.find('"', i + 1);
      // A missing closing quote lets the item run to the end of the text.
      if (end == std::string::npos) end = text.size();
      items.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      end = text.find(' ', i);
      if (end == std::string::npos) end = text.size();
      items.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  return items;
}

// Empty components vanish, so "a//b/" gives "a" and "b".
std::vector<std::string> nameComponents(const std::string& name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

bool isUnsafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  // Only a whole ".." component counts; "a..b" passes.
  for (const std::string& part : nameComponents(name))
    if (part == "..") return true;
  return nameComponents(name).empty();
}

bool matchesPatterns(const std::string& name, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return true;
  for (const std::string& pattern : patterns) {
    // fnmatch would demand a dot for "*.*" and miss "README".
    if (pattern == "*.*" || pattern == "*") return true;
    // Without flags "*" also crosses slashes, so "*.txt" matches "docs/a.txt".
    if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

}  // namespace tomelo::zip
