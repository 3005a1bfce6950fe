// The cache's reading of URLs: the internal prefix as TPelinorUrlInfo reads it, the parts as TUrl cracks them, scheme and host lower-cased.
#include "Net/Cache/CacheUrl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"

namespace tomelo::cache {

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Where the scheme ends (at its ':'), or npos when the text has none.
size_t schemeEnd(const std::string& url) {
  for (size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return i > 0 ? i : std::string::npos;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::string::npos;
  }
  return std::string::npos;
}

// The authority's bounds after "scheme://", or false when the URL has none.
bool authority(const std::string& url, size_t& begin, size_t& end) {
  size_t colon = schemeEnd(url);
  if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) return false;
  begin = colon + 3;
  end = url.find_first_of("/?#", begin);
  if (end == std::string::npos) end = url.size();
  return true;
}

// Lower-cases a part; ASCII without capitals is its own lower case in every locale, and is left as it is.
void lowerPart(std::string& url, size_t begin, size_t end) {
  auto unchanged = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z'); };
  if (begin >= end || std::all_of(url.begin() + begin, url.begin() + end, unchanged)) return;
  for (size_t i = begin; i < end; ++i) url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
}

// The scheme and host lower-cased: the parts of a URL whose letter case never tells two resources apart.
std::string canonical(std::string url) {
  size_t colon = schemeEnd(url);
  if (colon == std::string::npos) return url;
  lowerPart(url, 0, colon);
  size_t begin, end;
  if (!authority(url, begin, end)) return url;
  size_t at = url.rfind('@', end);
  size_t hostBegin = (at != std::string::npos && at >= begin) ? at + 1 : begin;
  lowerPart(url, hostBegin, end);
  return url;
}

int base35Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'y') return c - 'a' + 10;
  return -1;
}

// The internal form the program itself writes, "<scheme>:(id=<1 to 6 base-35 digits>)<url>", read without
// the general reader: it comes at every store and lookup. Six digits never overflow the id; any other
// text goes to the general reader.
bool parseOwnInternal(const std::string& text, CacheUrl& u) {
  static const std::string lead = std::string(TPelinorUrlInfo::kScheme) + ":(id=";
  // The general reader stops at a NUL, as the C text it reads does.
  if (text.compare(0, lead.size(), lead) != 0 || text.find('\0') != std::string::npos) return false;
  size_t at = lead.size();
  int32_t id = 0;
  for (; at < text.size() && at - lead.size() < 7; ++at) {
    int digit = base35Digit(text[at]);
    if (digit < 0) break;
    id = id * 35 + digit;
  }
  size_t digits = at - lead.size();
  if (digits == 0 || digits > 6 || at >= text.size() || text[at] != ')') return false;
  u.internal = true;
  u.id = id;
  u.plain = canonical(text.substr(at + 1));
  return true;
}

}  // namespace

CacheUrl CacheUrl::parse(const std::string& text) {
  CacheUrl u;
  if (parseOwnInternal(text, u)) return u;
  TPelinorUrlInfo info;
  CString rest = info.parse(text.c_str());
  u.internal = TPelinorUrlInfo::isInternal(text.c_str());
  u.id = info.getId();
  u.noCache = info.hasOption("no-cache") != 0;
  u.noReload = info.hasOption("no-reload") != 0;
  u.plain = canonical(std::string(static_cast<LPCSTR>(rest), rest.GetLength()));
  return u;
}

std::string_view internalHead(int32_t id, char (&room)[kInternalHeadRoom], bool noCache, bool noReload) {
  static_assert(std::string_view(TPelinorUrlInfo::kScheme).size() + 32 <= kInternalHeadRoom);
  auto put = [](char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); };
  char* at = put(room, TPelinorUrlInfo::kScheme);
  *at++ = ':';
  if (id == 0) return std::string_view(room, size_t(at - room));
  at = put(at, "(id=");
  at = std::to_chars(at, room + kInternalHeadRoom, static_cast<uint32_t>(id), 35).ptr;
  if (noCache) at = put(at, ",no-cache");
  if (noReload) at = put(at, ",no-reload");
  *at++ = ')';
  return std::string_view(room, size_t(at - room));
}

// The text TPelinorUrlInfo::build makes, made without its CStrings: it comes at every version read.
std::string buildInternal(const std::string& plain, int32_t id, bool noCache, bool noReload) {
  std::string_view url(plain.c_str());  // as a C text, up to a NUL
  char room[kInternalHeadRoom];
  std::string_view head = internalHead(id, room, noCache, noReload);
  // Made in room of its own size: the text of a kept version is kept as long.
  std::string out;
  out.reserve(head.size() + url.size());
  return out.append(head).append(url);
}

std::string CacheUrl::extendedText() const {
  return internal ? buildInternal(plain, id, noCache, noReload) : plain;
}

std::string CacheUrl::scheme() const {
  TUrl url(plain.c_str());
  return lower(std::string(static_cast<LPCSTR>(url.getScheme())));
}

std::string CacheUrl::host() const {
  // The host names a folder of the cache: its letter case never tells two hosts apart.
  TUrl url(plain.c_str());
  return lower(std::string(static_cast<LPCSTR>(url.getHost())));
}

std::string CacheUrl::extension() const {
  // The program's one reading of an extension: at most six characters with the dot, never a
  // name that only begins with a dot.
  TUrl url(plain.c_str());
  CString extension = url.getExtension();
  return std::string(static_cast<LPCSTR>(extension), extension.GetLength());
}

std::string CacheUrl::hostAndPath() const {
  TUrl url(plain.c_str());
  return host() + std::string(static_cast<LPCSTR>(url.getFile()));
}

}  // namespace tomelo::cache
