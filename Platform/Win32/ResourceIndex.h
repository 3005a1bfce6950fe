// The resources of a module: the records of its .res images, indexed by type, name and language.
#pragma once
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::win32 {

// Fields of resource data are little-endian and only WORD-aligned: read them by copying.
inline WORD loadWord(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline DWORD loadDword(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline size_t alignDword(size_t n) { return (n + 3) & ~size_t{3}; }
// Resource names and version keys compare without regard to ASCII case.
inline char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// A resource type or name: an ordinal, or a text kept in upper case, since names are
// compared without regard to case.
struct ResourceId {
  WORD ordinal = 0;
  std::u16string name;

  bool isOrdinal() const { return name.empty(); }
  bool operator==(const ResourceId&) const = default;

  // An argument of the resource functions: an integer resource, "#123", or a name.
  // A null or empty argument has no identifier.
  static std::optional<ResourceId> fromArgument(LPCSTR arg);
  static ResourceId fromOrdinal(WORD ordinal) { return ResourceId{ordinal, {}}; }
};

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  WORD language = 0;
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// True when the bytes begin as a .res file does: with the empty record that opens it.
bool isResImage(const BYTE* data, size_t size);

// The index never changes once its images are added, so entries keep their addresses (an
// HRSRC is one) for the life of the module; the image bytes must outlive it.
class ResourceIndex {
 public:
  // Adds every record of one .res image; a malformed image adds nothing and gives false.
  bool addImage(const BYTE* data, size_t size);

  // The best entry of that type and name: the language asked for, then the same primary
  // language, then a neutral one, then US English, then the first one met.
  const ResourceEntry* find(const ResourceId& type, const ResourceId& name,
                            std::optional<WORD> language = std::nullopt) const;
  // The first entry of a type, whatever its name (the version block of a file).
  const ResourceEntry* findFirstOfType(const ResourceId& type) const;
  bool owns(const ResourceEntry* entry) const;

  const std::vector<ResourceEntry>& entries() const { return entries_; }

 private:
  std::vector<ResourceEntry> entries_;
};

}  // namespace tomelo::win32
