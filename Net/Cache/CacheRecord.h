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

#include "Platform/Win32/WinTypes.h"

namespace tomelo::cache {

// Headers in table order: by lower-case name (UTF-16 code units, a prefix first), values of a name in the
// order they were added.
using HeaderTable = std::vector<std::pair<std::u16string, std::u16string>>;

// A record's pairs in table order, as the bytes of a record (invariant 2): what a stored version keeps of its
// headers between lookups, the record as it was read wherever it was in that order already. Names and values
// are the record's UTF-8; readers convert a text as they hand it out.
class HeaderRun {
 public:
  struct Pair {
    std::string_view name, value;
  };
  class Iterator {
   public:
    explicit Iterator(const char* at) : m_at(at) {}
    Pair operator*() const;
    Iterator& operator++();
    bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

   private:
    const char* m_at;
  };

  HeaderRun() = default;
  // bytes as tableOrder gave them, count their pairs.
  HeaderRun(std::string_view bytes, size_t count) : m_bytes(bytes), m_count(count) {}
  // The pairs of a record as decodeHeaders reads them into a table, in the table's order, as record bytes:
  // a prefix of the record itself when its pairs stand in that order, else bytes of the thread's that stay
  // until its next call. E_FAIL at the first damage, with the pairs before it.
  static HRESULT tableOrder(std::string_view record, std::string_view& out, size_t& count);

  size_t size() const { return m_count; }
  Iterator begin() const { return Iterator(m_bytes.data()); }
  Iterator end() const { return Iterator(m_bytes.data() + m_bytes.size()); }
  Pair at(size_t i) const;
  // The first value of a name, as the table's own first.
  std::optional<std::string_view> first(std::string_view name) const;
  HeaderTable table() const;

 private:
  std::string_view m_bytes;
  size_t m_count = 0;
};

// A record's text as an entry hands it out in UTF-8: bytes that are no UTF-8 replaced, as the table's UTF-16
// holds them.
std::string utf8AsRead(std::string_view utf8);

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
// What a version key puts between its URL's key text and its id.
constexpr std::string_view kVersionOpen = " - (";
// The prefix every version key of a URL starts with.
std::string versionPrefix(const std::string& key);
// The id of a version key given its URL's key text; nullopt when the key carries no readable number.
std::optional<int32_t> versionIdOf(const std::string& versionKey, const std::string& key);
// The same for a version key known to start with its URL's prefix of prefixSize bytes.
std::optional<int32_t> versionIdAfter(std::string_view versionKey, size_t prefixSize);

}  // namespace tomelo::cache
