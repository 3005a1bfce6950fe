// Encoding and reading of the records of "cache.db".
#include "Net/Cache/CacheRecord.h"

#include <algorithm>
#include <cstdlib>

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

void appendUtf16(std::u16string& out, std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    out.append(utf8.begin(), utf8.end());
  else
    out += Utf8ToUtf16(utf8);
}

}  // namespace

HRESULT PackedHeaders::decode(const char* data, size_t size, PackedHeaders& out) {
  // The pairs in record order, in memory of the thread's that stays for the next record.
  struct Pair {
    uint32_t begin, nameEnd, end;
  };
  thread_local std::u16string texts;
  thread_local std::vector<Pair> pairs;
  texts.clear();
  pairs.clear();
  HRESULT hr = forEachPair(data, size, [&](std::string_view name, std::string_view value) {
    auto begin = uint32_t(texts.size());
    appendUtf16(texts, name);
    auto nameEnd = uint32_t(texts.size());
    appendUtf16(texts, value);
    pairs.push_back({begin, nameEnd, uint32_t(texts.size())});
  });
  auto nameOf = [&](const Pair& pair) { return std::u16string_view(texts).substr(pair.begin, pair.nameEnd - pair.begin); };
  // Table order as insertHeader makes it: by name, the values of one name in record order.
  for (size_t i = 1; i < pairs.size(); ++i)
    for (size_t j = i; j > 0 && nameOf(pairs[j]) < nameOf(pairs[j - 1]); --j) std::swap(pairs[j], pairs[j - 1]);
  out.m_texts.clear();
  out.m_texts.reserve(texts.size());
  out.m_ends.clear();
  out.m_ends.reserve(2 * pairs.size());
  for (const Pair& pair : pairs) {
    out.m_texts.append(texts.data() + pair.begin, pair.nameEnd - pair.begin);
    out.m_ends.push_back(uint32_t(out.m_texts.size()));
    out.m_texts.append(texts.data() + pair.nameEnd, pair.end - pair.nameEnd);
    out.m_ends.push_back(uint32_t(out.m_texts.size()));
  }
  out.m_headersEnd = out.m_texts.size();
  return hr;
}

void PackedHeaders::setTail(std::u16string_view tail) {
  m_texts.resize(m_headersEnd);
  m_texts += tail;
}

std::u16string_view PackedHeaders::tail() const { return std::u16string_view(m_texts).substr(m_headersEnd); }

std::optional<std::u16string_view> PackedHeaders::first(std::u16string_view wanted) const {
  for (size_t i = 0; i < size(); ++i)
    if (name(i) == wanted) return value(i);
  return std::nullopt;
}

HeaderTable PackedHeaders::table() const {
  HeaderTable out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back(std::u16string(name(i)), std::u16string(value(i)));
  return out;
}

void insertHeader(HeaderTable& table, const std::u16string& name, const std::u16string& value) {
  auto after = std::upper_bound(table.begin(), table.end(), name,
                                [](const std::u16string& n, const auto& pair) { return n < pair.first; });
  table.insert(after, {name, value});
}

bool encodeHeaders(const HeaderTable& table, std::string& out) {
  out.clear();
  for (const auto& [name, value] : table) {
    std::string n = Utf16ToUtf8(name), v = Utf16ToUtf8(value);
    if (n.size() > kMaxHeaderText || v.size() > kMaxHeaderText) return false;
    put16(out, kNameMarker);
    put16(out, static_cast<uint16_t>(n.size()));
    out += n;
    put16(out, kValueMarker);
    put16(out, static_cast<uint16_t>(v.size()));
    out += v;
  }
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

std::string versionPrefix(const std::string& key) { return key + " - ("; }

std::string versionKey(const std::string& key, int32_t id) { return versionPrefix(key) + std::to_string(id) + ")"; }

std::optional<int32_t> versionIdOf(const std::string& vkey, const std::string& key) {
  std::string prefix = versionPrefix(key);
  if (vkey.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const char* digits = vkey.c_str() + prefix.size();
  char* stop = nullptr;
  long v = std::strtol(digits, &stop, 10);
  if (stop == digits) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace tomelo::cache
