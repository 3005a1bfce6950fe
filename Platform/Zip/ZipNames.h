// What both zip engines share: the quoted lists of their command records and the vetting of entry names.
#pragma once
#include <string>
#include <vector>

namespace tomelo::zip {

// The items of a list such as "\"a b\" \"c\"": quoted items keep their spaces, bare ones end at a space.
std::vector<std::string> splitQuotedList(const char* list);

// "/" and "\\" both separate folders inside an archive name.
std::vector<std::string> nameComponents(const std::string& name);

// An entry name that cannot be written below a destination: empty, absolute (a leading
// separator or a drive), or with a ".." component.
bool isUnsafeEntryName(const std::string& name);

// Whether an entry name matches one of the file patterns; "*.*" and an empty list match every name.
bool matchesPatterns(const std::string& name, const std::vector<std::string>& patterns);

}  // namespace tomelo::zip
