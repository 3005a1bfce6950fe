// The cache's reading of URLs: the internal prefix with its id and options, the scheme and host lower-cased.
#include "Net/Cache/CacheUrl.h"

#include <cctype>
#include <climits>

namespace tomelo::cache {

namespace {

constexpr const char* kPrefix = "pelinor:";

int base35Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (l >= 'a' && l <= 'y') return l - 'a' + 10;
  return -1;
}

// The id of an "id=" option as strtol reads base 35: blanks and a sign first, saturating; false when no
// digit was read.
bool readBase35(const std::string& text, int32_t& id) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  bool any = false;
  for (; i < text.size() && base35Digit(text[i]) >= 0; ++i) {
    any = true;
    value = value * 35 + base35Digit(text[i]);
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (!any) return false;
  if (negative) value = -value;
  id = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
  return true;
}

std::string base35(uint32_t v) {
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxy";
  std::string out;
  do {
    out.insert(out.begin(), digits[v % 35]);
    v /= 35;
  } while (v);
  return out;
}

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

// The scheme and host lower-cased: the parts of a URL whose letter case never tells two resources apart.
std::string canonical(std::string url) {
  size_t colon = schemeEnd(url);
  if (colon == std::string::npos) return url;
  for (size_t i = 0; i < colon; ++i) url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
  size_t begin, end;
  if (!authority(url, begin, end)) return url;
  size_t at = url.rfind('@', end);
  size_t hostBegin = (at != std::string::npos && at >= begin) ? at + 1 : begin;
  for (size_t i = hostBegin; i < end; ++i) url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
  return url;
}

}  // namespace

CacheUrl CacheUrl::parse(const std::string& text) {
  CacheUrl u;
  std::string rest = text;
  if (rest.compare(0, 8, kPrefix) == 0) {
    u.internal = true;
    rest = rest.substr(8);
    size_t close = rest.empty() || rest[0] != '(' ? std::string::npos : rest.find(')');
    if (close != std::string::npos) {
      std::string options = rest.substr(1, close - 1);
      rest = rest.substr(close + 1);
      while (!options.empty()) {
        size_t cut = options.find(';');
        if (cut == std::string::npos) cut = options.find(',');
        std::string option = options.substr(0, cut);
        options = cut == std::string::npos ? std::string() : options.substr(cut + 1);
        if (option.compare(0, 3, "id=") == 0)
          readBase35(option.substr(3), u.id);
        else if (option == "no-cache")
          u.noCache = true;
        else if (option == "no-reload")
          u.noReload = true;
      }
    }
  }
  u.plain = canonical(rest);
  return u;
}

std::string buildInternal(const std::string& plain, int32_t id, bool noCache, bool noReload) {
  if (id == 0) return kPrefix + plain;
  std::string out = std::string(kPrefix) + "(id=" + base35(static_cast<uint32_t>(id));
  if (noCache) out += ",no-cache";
  if (noReload) out += ",no-reload";
  return out + ")" + plain;
}

std::string CacheUrl::extendedText() const {
  return internal ? buildInternal(plain, id, noCache, noReload) : plain;
}

std::string CacheUrl::scheme() const {
  size_t colon = schemeEnd(plain);
  return colon == std::string::npos ? std::string() : plain.substr(0, colon);
}

std::string CacheUrl::host() const {
  size_t begin, end;
  if (!authority(plain, begin, end)) return {};
  std::string host = plain.substr(begin, end - begin);
  size_t at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(0, close + 1);
  }
  size_t port = host.find(':');
  return lower(port == std::string::npos ? host : host.substr(0, port));
}

std::string CacheUrl::extension() const {
  size_t begin, end;
  size_t pathBegin = authority(plain, begin, end) ? end : (schemeEnd(plain) == std::string::npos ? 0 : schemeEnd(plain) + 1);
  size_t pathEnd = plain.find_first_of("?#", pathBegin);
  std::string path = plain.substr(pathBegin, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathBegin);
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = last.rfind('.');
  return dot == std::string::npos ? std::string() : last.substr(dot);
}

std::string CacheUrl::hostAndPath() const {
  size_t begin, end;
  if (!authority(plain, begin, end)) {
    size_t colon = schemeEnd(plain);
    return colon == std::string::npos ? plain : plain.substr(colon + 1);
  }
  size_t pathEnd = plain.find_first_of("?#", end);
  return host() + plain.substr(end, pathEnd == std::string::npos ? std::string::npos : pathEnd - end);
}

}  // namespace tomelo::cache
