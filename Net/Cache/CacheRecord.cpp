// Encoding and reading of the records of "cache.db".
#include "Net/Cache/CacheRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/Win32/Text.h"

namespace tomelo::cache {

namespace {

constexpr uint16_t kNameMarker = 0x0201;
constexpr uint16_t kValueMarker = 0x0202;

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

bool read16(const unsigned char*& p, const unsigned char* end, uint16_t& v) {
  if (end - p < 2) return false;
  v = static_cast<uint16_t>(p[0] | (p[1] << 8));
  p += 2;
  return true;
}

bool readText(const unsigned char*& p, const unsigned char* end, std::string_view& text) {
  uint16_t length;
  if (!read16(p, end, length) || end - p < length) return false;
  text = std::string_view(reinterpret_cast<const char*>(p), length);
  p += length;
  return true;
}

// Hands each named pair of a record to onPair in record order; E_FAIL at the first damage, after the pairs
// before it.
template <class OnPair>
HRESULT forEachPair(const char* data, size_t size, OnPair onPair) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const unsigned char* end = p + size;
  std::string_view name, text;
  while (p < end) {
    uint16_t marker;
    if (!read16(p, end, marker)) return E_FAIL;
    if (marker == kNameMarker) {
      if (!readText(p, end, name)) return E_FAIL;
    } else if (marker == kValueMarker) {
      if (!readText(p, end, text)) return E_FAIL;
      if (!name.empty()) onPair(name, text);
      name = {};  // a value without a name is dropped
    } else {
      return E_FAIL;
    }
  }
  return S_OK;
}

void putText(std::string& out, uint16_t marker, std::string_view text) {
  put16(out, marker);
  put16(out, static_cast<uint16_t>(text.size()));
  out.append(text);
}

uint16_t lengthAt(const char* at) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::string utf8AsRead(std::string_view utf8) {
  return IsAscii(utf8) ? std::string(utf8) : Utf16ToUtf8(Utf8ToUtf16(utf8));
}

HeaderRun::Pair HeaderRun::Iterator::operator*() const {
  uint16_t nameSize = lengthAt(m_at + 2);
  const char* value = m_at + 4 + nameSize + 4;
  return {std::string_view(m_at + 4, nameSize), std::string_view(value, lengthAt(value - 2))};
}

HeaderRun::Iterator& HeaderRun::Iterator::operator++() {
  Pair pair = **this;
  m_at = pair.value.data() + pair.value.size();
  return *this;
}

HeaderRun::Pair HeaderRun::at(size_t i) const {
  Iterator it = begin();
  while (i--) ++it;
  return *it;
}

HRESULT HeaderRun::tableOrder(std::string_view record, std::string_view& out, size_t& count) {
  // Most records were written by encodeHeaders from a table: each pair follows the one before, ASCII names in
  // order. Those are kept as they are, up to the end of their last pair.
  const char* next = record.data();
  std::string_view last;
  bool inPlace = true;
  count = 0;
  HRESULT hr = forEachPair(record.data(), record.size(), [&](std::string_view name, std::string_view value) {
    ++count;
    if (!inPlace) return;
    inPlace = name.data() - 4 == next && IsAscii(name) && !(name < last);
    last = name;
    next = value.data() + value.size();
  });
  if (inPlace) {
    out = record.substr(0, size_t(next - record.data()));
    return hr;
  }
  // Any other record is put in table order as insertHeader makes it: by the names' UTF-16 units, the values
  // of one name in record order.
  struct Pair {
    std::u16string units;
    std::string_view name, value;
  };
  thread_local std::vector<Pair> pairs;
  thread_local std::string ordered;
  pairs.clear();
  forEachPair(record.data(), record.size(), [&](std::string_view name, std::string_view value) {
    pairs.push_back({Utf8ToUtf16(name), name, value});
  });
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.units < b.units; });
  ordered.clear();
  for (const Pair& pair : pairs) {
    putText(ordered, kNameMarker, pair.name);
    putText(ordered, kValueMarker, pair.value);
  }
  out = ordered;
  return hr;
}

std::optional<std::string_view> HeaderRun::first(std::string_view wanted) const {
  for (Pair pair : *this)
    if (pair.name == wanted) return pair.value;
  return std::nullopt;
}

HeaderTable HeaderRun::table() const {
  HeaderTable out;
  out.reserve(size());
  for (Pair pair : *this) out.emplace_back(Utf8ToUtf16(pair.name), Utf8ToUtf16(pair.value));
  return out;
}

void insertHeader(HeaderTable& table, const std::u16string& name, const std::u16string& value) {
  auto after = std::upper_bound(table.begin(), table.end(), name,
                                [](const std::u16string& n, const auto& pair) { return n < pair.first; });
  table.insert(after, {name, value});
}

namespace {

// Puts a table text in UTF-8; false when it is longer than a record counts. ASCII goes in without a copy.
bool putUnits(std::string& out, uint16_t marker, std::u16string_view text) {
  if (!IsAscii(text)) {
    std::string utf8 = Utf16ToUtf8(text);
    if (utf8.size() > kMaxHeaderText) return false;
    putText(out, marker, utf8);
    return true;
  }
  if (text.size() > kMaxHeaderText) return false;
  put16(out, marker);
  put16(out, static_cast<uint16_t>(text.size()));
  for (char16_t u : text) out.push_back(static_cast<char>(u));
  return true;
}

}  // namespace

bool encodeHeaders(const HeaderTable& table, std::string& out) {
  out.clear();
  for (const auto& [name, value] : table)
    if (!putUnits(out, kNameMarker, name) || !putUnits(out, kValueMarker, value)) return false;
  return true;
}

HRESULT decodeHeaders(const char* data, size_t size, HeaderTable& table) {
  return forEachPair(data, size, [&](std::string_view name, std::string_view value) {
    insertHeader(table, Utf8ToUtf16(name), Utf8ToUtf16(value));
  });
}

std::optional<std::string_view> asciiBytes(std::u16string_view text, char* room, size_t size) {
  if (text.size() > size) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0x80) return std::nullopt;
    room[i] = char(text[i]);
  }
  return std::string_view(room, text.size());
}

std::string encodeCount(int32_t count) {
  auto v = static_cast<uint32_t>(count);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

std::optional<int32_t> decodeCount(const char* data, size_t size) {
  if (size < 4) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::string versionPrefix(const std::string& key) { return key + std::string(kVersionOpen); }

std::string versionKey(const std::string& key, int32_t id) { return versionPrefix(key) + std::to_string(id) + ")"; }

std::optional<int32_t> versionIdOf(const std::string& vkey, const std::string& key) {
  std::string prefix = versionPrefix(key);
  if (vkey.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return versionIdAfter(vkey, prefix.size());
}

std::optional<int32_t> versionIdAfter(std::string_view vkey, size_t prefixSize) {
  // Read as a C text, up to a NUL: short rests in room of the stack, as nearly all are.
  std::string_view rest = vkey.substr(prefixSize);
  char room[64];
  std::string longer;
  const char* digits = room;
  if (rest.size() < sizeof room) {
    std::memcpy(room, rest.data(), rest.size());
    room[rest.size()] = '\0';
  } else {
    longer.assign(rest);
    digits = longer.c_str();
  }
  char* stop = nullptr;
  long v = std::strtol(digits, &stop, 10);
  if (stop == digits) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace tomelo::cache
