// Record formats of "cache.db": the count record, the version key and the run of header pairs.
//
// Invariants of a cache file:
//  1. The count record of a URL is keyed by its key text and holds 4 bytes, a little-endian signed count of
//     that URL's version records; it exists only while that count is at least 1.
//  2. A version record is keyed by the key text, " - (", the version id in signed decimal and ")"; its value
//     is the version's headers as pairs: 0x0201, a 16-bit length, the lower-case name; 0x0202, a 16-bit
//     length, the value (all little-endian, no count, no terminator).
//  3. The version records are the truth: a count that disagrees with them is rewritten from them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Net/Cache/KeptArena.h"
#include "Platform/Win32/WinTypes.h"

namespace tomelo::cache {

// Headers in table order: by lower-case name (UTF-16 code units, a prefix first), values of a name in the
// order they were added.
using HeaderTable = std::vector<std::pair<std::u16string, std::u16string>>;

// A table laid out in one text, in the table's order, with a text of the owner's after the headers: what a
// stored version keeps of its headers between lookups, in two blocks of the kept memory instead of two a text.
class PackedHeaders {
 public:
  PackedHeaders() = default;
  // Reads a record's pairs as decodeHeaders reads them into a table, straight into the layout.
  static HRESULT decode(const char* data, size_t size, PackedHeaders& out);
  void setTail(std::u16string_view tail);

  size_t size() const { return m_ends.size() / 2; }
  std::u16string_view name(size_t i) const { return text(2 * i); }
  std::u16string_view value(size_t i) const { return text(2 * i + 1); }
  std::u16string_view tail() const;
  // The first value of a name, as the table's own first.
  std::optional<std::u16string_view> first(std::u16string_view name) const;
  HeaderTable table() const;
  // About how many bytes it holds.
  size_t bytes() const { return 2 * m_texts.size() + 4 * m_ends.size(); }

 private:
  std::u16string_view text(size_t i) const {
    uint32_t begin = i ? m_ends[i - 1] : 0;
    return std::u16string_view(m_texts).substr(begin, m_ends[i] - begin);
  }
  KeptU16String m_texts;
  KeptVector<uint32_t> m_ends;  // where each name and each value ends in m_texts
  size_t m_headersEnd = 0;       // where the tail begins
};

// Inserts after the values already stored under the name.
void insertHeader(HeaderTable& table, const std::u16string& name, const std::u16string& value);

constexpr size_t kMaxHeaderText = 0xFFFF;  // bytes a 16-bit length can count

// The record value of a table; false when a text is longer than kMaxHeaderText bytes.
bool encodeHeaders(const HeaderTable& table, std::string& out);
// Reads pairs into table; E_FAIL at the first damage, keeping the pairs read before it.
HRESULT decodeHeaders(const char* data, size_t size, HeaderTable& table);

// A text of UTF-16 units as the same text in bytes, written into room, when it is ASCII and fits there;
// nullopt otherwise, for the caller's conversion.
std::optional<std::string_view> asciiBytes(std::u16string_view text, char* room, size_t size);

std::string encodeCount(int32_t count);
std::optional<int32_t> decodeCount(const char* data, size_t size);

// "<key> - (<id>)".
std::string versionKey(const std::string& key, int32_t id);
// The prefix every version key of a URL starts with.
std::string versionPrefix(const std::string& key);
// The id of a version key given its URL's key text; nullopt when the key carries no readable number.
std::optional<int32_t> versionIdOf(const std::string& versionKey, const std::string& key);

}  // namespace tomelo::cache
