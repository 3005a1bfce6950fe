// Parsing of the 32-bit .res format: a sequence of DWORD-aligned records, each a header
// (sizes, type, name, language) followed by its data. Every offset is checked against the
// image, which comes from files the program did not write.
#include "Platform/Win32/ResourceIndex.h"

#include <cstring>

#include "Platform/Win32/Text.h"

namespace tomelo::win32 {
namespace {

// Turns the records of .res images into a flat list of entries and picks one by type, name and
// language. addImage walks the bytes and collects entries that point into the image; fromArgument
// brings a caller's argument into the same ordinal or upper-case form that readId produces, and
// find compares the two and ranks languages. Images must all be added before entry addresses are
// handed out, because growing the list can move it.
constexpr size_t kFixedHeaderTail = 16;  // DataVersion, MemoryFlags, LanguageId, Version, Characteristics
constexpr size_t kMinHeader = 8 + 4 + 4 + kFixedHeaderTail;

// Reads a type or name field at header[pos]: 0xFFFF and an ordinal, or a zero-ended text.
bool readId(const BYTE* header, size_t end, size_t& pos, ResourceId& id) {
  if (pos + 2 > end) return false;
  if (loadWord(header + pos) == 0xFFFF) {
    if (pos + 4 > end) return false;
    id = ResourceId::fromOrdinal(loadWord(header + pos + 2));
    pos += 4;
    return true;
  }
  id = ResourceId{};
  for (;;) {
    if (pos + 2 > end) return false;
    char16_t c = loadWord(header + pos);
    pos += 2;
    if (c == 0) break;
    id.name += upperAscii(c);
  }
  // An empty text is refused because isOrdinal would take an empty name for an ordinal.
  return !id.name.empty();
}

// Lower is better. With 0x0407 wanted, 0x0407 gives 0, 0x0807 gives 1 (same primary language 7), 0
// gives 2, 0x0409 gives 3 and 0x040C gives 4.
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
      // Tested at each digit, so v cannot overflow however long the text is: "#65535" passes,
      // "#65536" does not.
      if (v > 0xFFFF) return std::nullopt;
    }
    return fromOrdinal(static_cast<WORD>(v));
  }
  ResourceId id;
  for (char16_t c : tomelo::Utf8ToUtf16(arg)) id.name += upperAscii(c);
  return id;
}

bool isResImage(const BYTE* data, size_t size) {
  if (size < kMinHeader) return false;
  return loadDword(data) == 0 && loadDword(data + 4) == kMinHeader && loadWord(data + 8) == 0xFFFF &&
         loadWord(data + 10) == 0 && loadWord(data + 12) == 0xFFFF && loadWord(data + 14) == 0;
}

bool ResourceIndex::addImage(const BYTE* data, size_t size) {
  std::vector<ResourceEntry> found;
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < kMinHeader) return false;
    const BYTE* record = data + pos;
    size_t dataSize = loadDword(record);
    size_t headerSize = loadDword(record + 4);
    // headerSize is known to fit before it is subtracted, so neither difference can wrap. A header
    // of at least 32 bytes also makes each pass advance.
    if (headerSize < kMinHeader || headerSize > size - pos || dataSize > size - pos - headerSize) return false;
    ResourceEntry entry;
    size_t at = 8;
    if (!readId(record, headerSize, at, entry.type) || !readId(record, headerSize, at, entry.name)) return false;
    at = alignDword(at);
    if (at + kFixedHeaderTail > headerSize) return false;
    entry.language = loadWord(record + at + 6);
    entry.data = record + headerSize;
    entry.size = static_cast<DWORD>(dataSize);
    // Type 0 marks the empty record that opens every file.
    if (!(entry.type.isOrdinal() && entry.type.ordinal == 0)) found.push_back(std::move(entry));
    pos += headerSize + dataSize;
    // A record ending at 37 is followed by one at 40. Three bytes or fewer left over count as
    // padding and end the walk.
    pos = pos + 3 < size ? alignDword(pos) : size;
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
    // Strictly lower, so the earliest entry wins a tie.
    if (rank < bestRank) best = &e, bestRank = rank;
  }
  return best;
}

const ResourceEntry* ResourceIndex::findFirstOfType(const ResourceId& type) const {
  for (const ResourceEntry& e : entries_)
    if (e.type == type) return &e;
  return nullptr;
}

// Compares addresses without reading through entry, so it can judge a pointer that is no entry at
// all.
bool ResourceIndex::owns(const ResourceEntry* entry) const {
  if (entries_.empty()) return false;
  return entry >= entries_.data() && entry < entries_.data() + entries_.size();
}

}  // namespace tomelo::win32
