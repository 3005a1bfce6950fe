// Parsing of the 32-bit .res format: a sequence of DWORD-aligned records, each a header
// (sizes, type, name, language) followed by its data. Every offset is checked against the
// image, which comes from files the program did not write.
#include "Platform/Win32/ResourceIndex.h"

#include <cstring>

#include "Platform/Win32/Utf16.h"

namespace tomelo::win32 {
namespace {

constexpr size_t kFixedHeaderTail = 16;  // DataVersion, MemoryFlags, LanguageId, Version, Characteristics
constexpr size_t kMinHeader = 8 + 4 + 4 + kFixedHeaderTail;

WORD readWord(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

DWORD readDword(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

size_t align4(size_t n) { return (n + 3) & ~size_t{3}; }

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Reads a type or name field at header[pos]: 0xFFFF and an ordinal, or a zero-ended text.
bool readId(const BYTE* header, size_t end, size_t& pos, ResourceId& id) {
  if (pos + 2 > end) return false;
  if (readWord(header + pos) == 0xFFFF) {
    if (pos + 4 > end) return false;
    id = ResourceId::fromOrdinal(readWord(header + pos + 2));
    pos += 4;
    return true;
  }
  id = ResourceId{};
  for (;;) {
    if (pos + 2 > end) return false;
    char16_t c = readWord(header + pos);
    pos += 2;
    if (c == 0) break;
    id.name += upper(c);
  }
  return !id.name.empty();
}

int languageRank(WORD language, std::optional<WORD> wanted) {
  if (wanted && language == *wanted) return 0;
  if (wanted && PRIMARYLANGID(language) == PRIMARYLANGID(*wanted)) return 1;
  if (PRIMARYLANGID(language) == 0) return 2;
  if (language == 0x0409) return 3;
  return 4;
}

}  // namespace

std::optional<ResourceId> ResourceId::fromArgument(LPCSTR arg) {
  if (IS_INTRESOURCE(arg)) {
    WORD ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg));
    if (ordinal == 0) return std::nullopt;
    return fromOrdinal(ordinal);
  }
  if (*arg == 0) return std::nullopt;
  if (arg[0] == '#') {
    unsigned long v = 0;
    const char* p = arg + 1;
    if (*p == 0) return std::nullopt;
    for (; *p; ++p) {
      if (*p < '0' || *p > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned long>(*p - '0');
      if (v > 0xFFFF) return std::nullopt;
    }
    return fromOrdinal(static_cast<WORD>(v));
  }
  ResourceId id;
  for (char16_t c : utf8ToUtf16(arg)) id.name += upper(c);
  return id;
}

bool isResImage(const BYTE* data, size_t size) {
  if (size < kMinHeader) return false;
  return readDword(data) == 0 && readDword(data + 4) == kMinHeader && readWord(data + 8) == 0xFFFF &&
         readWord(data + 10) == 0 && readWord(data + 12) == 0xFFFF && readWord(data + 14) == 0;
}

bool ResourceIndex::addImage(const BYTE* data, size_t size) {
  std::vector<ResourceEntry> found;
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < kMinHeader) return false;
    const BYTE* record = data + pos;
    size_t dataSize = readDword(record);
    size_t headerSize = readDword(record + 4);
    if (headerSize < kMinHeader || headerSize > size - pos || dataSize > size - pos - headerSize) return false;
    ResourceEntry entry;
    size_t at = 8;
    if (!readId(record, headerSize, at, entry.type) || !readId(record, headerSize, at, entry.name)) return false;
    at = align4(at);
    if (at + kFixedHeaderTail > headerSize) return false;
    entry.language = readWord(record + at + 6);
    entry.data = record + headerSize;
    entry.size = static_cast<DWORD>(dataSize);
    // Type 0 marks the empty record that opens every file.
    if (!(entry.type.isOrdinal() && entry.type.ordinal == 0)) found.push_back(std::move(entry));
    pos += headerSize + dataSize;
    pos = pos + 3 < size ? align4(pos) : size;
  }
  entries_.insert(entries_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return true;
}

const ResourceEntry* ResourceIndex::find(const ResourceId& type, const ResourceId& name,
                                         std::optional<WORD> language) const {
  const ResourceEntry* best = nullptr;
  int bestRank = 99;
  for (const ResourceEntry& e : entries_) {
    if (!(e.type == type) || !(e.name == name)) continue;
    int rank = languageRank(e.language, language);
    if (rank < bestRank) best = &e, bestRank = rank;
  }
  return best;
}

const ResourceEntry* ResourceIndex::findFirstOfType(const ResourceId& type) const {
  for (const ResourceEntry& e : entries_)
    if (e.type == type) return &e;
  return nullptr;
}

bool ResourceIndex::owns(const ResourceEntry* entry) const {
  if (entries_.empty()) return false;
  return entry >= entries_.data() && entry < entries_.data() + entries_.size();
}

}  // namespace tomelo::win32
