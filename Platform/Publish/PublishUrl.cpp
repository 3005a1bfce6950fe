// Addresses of publishing: parsing a site's URL, building an upload's destination, encoding its segments.
#include "Platform/Publish/PublishUrl.h"

#include <cctype>

#include "Platform/Publish/WebPost.h"

namespace tomelo::publish {
namespace {

// Takes addresses apart and puts them together again in one normal form, so that different
// spellings of a server compare equal. ParseSiteUrl fills a SiteAddress from the typed URL;
// TargetOf holds an upload's address against it and yields an encoded URL together with decoded
// segments. Both start with split, which lowers scheme and host and drops a default port. The
// site's own path counts as already escaped and the text below it as raw names, so each part is
// encoded or decoded just once.
std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, which bytes from 0x80 up would be
  // where char is signed; hence the cast.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isEscape(std::string_view text, size_t i) {
  // Both digits must lie inside the text, so "%4" at the end is no escape and the reads at i + 1
  // and i + 2 stay in bounds.
  return text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
}

// %XX escapes decoded; a "%" that starts no escape stays itself.
std::string decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isEscape(text, i)) {
      // One pass only: "%2541" becomes "%41", not "A".
      out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool hasControl(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

const char* defaultPort(const std::string& scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  if (scheme == "ftp") return "21";
  if (scheme == "ftps") return "990";
  return "";
}

// Host and port as compared: the host lowered, a default port dropped.
std::string normalAuthority(std::string_view authority, const std::string& scheme) {
  std::string out = lower(authority);
  size_t colon = out.rfind(':');
  // A "]" after the last colon means that the colon belongs to an IPv6 address: "[::1]" stays
  // whole, while "[::1]:80" under http loses its port.
  if (colon != std::string::npos && out.find(']', colon) == std::string::npos) {
    std::string port = out.substr(colon + 1);
    if (port.empty() || port == defaultPort(scheme)) out.erase(colon);
  }
  return out;
}

struct Parts {
  std::string scheme;
  std::string userInfo;
  bool hasUserInfo = false;
  std::string authority;
  std::string rest;  // from the first "/" after the authority, "" when none
};

bool split(std::string_view url, Parts& out) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  out.scheme = lower(url.substr(0, sep));
  for (char c : out.scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  std::string_view after = url.substr(sep + 3);
  size_t slash = after.find('/');
  std::string_view authority = after.substr(0, slash);
  out.rest = slash == std::string_view::npos ? std::string() : std::string(after.substr(slash));
  // The last "@" ends the user information, so an unescaped "@" in a password stays in the
  // password: "me:a@b@Host:21" under ftp gives "me:a@b" and "host".
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    out.hasUserInfo = true;
    out.userInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  out.authority = normalAuthority(authority, out.scheme);
  return true;
}

bool isDotSegment(std::string_view segment) { return segment == "." || segment == ".."; }

bool isKept(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// A path already in URL form: its escapes kept, other bytes outside the URL's set encoded.
std::string normalPathSegment(std::string_view segment) {
  static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@";
  std::string out;
  for (size_t i = 0; i < segment.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(segment[i]);
    if (isEscape(segment, i)) {
      out.append(segment.substr(i, 3));
      i += 2;
    } else if (std::isalnum(c) || kAllowed.find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      // A "%" that starts no escape comes here too: "a b%20c%" becomes "a%20b%20c%25".
      out += EncodeSegment(std::string_view(&segment[i], 1));
    }
  }
  return out;
}

HRESULT tooLong(size_t length) {
  return length > kWebPostMaxUrl ? HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) : S_OK;
}

}  // namespace

std::string EncodeSegment(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : raw) {
    if (isKept(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string WithoutUserInfo(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  size_t start = sep + 3;
  size_t end = url.find('/', start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

HRESULT ParseSiteUrl(std::string_view url, SiteAddress& out) {
  out = SiteAddress();
  if (HRESULT hr = tooLong(url.size()); FAILED(hr)) return hr;
  if (hasControl(url)) return WEBPOST_E_INVALID_URL;
  Parts parts;
  if (!split(url, parts)) return WEBPOST_E_INVALID_URL;
  const std::string& s = parts.scheme;
  if (s != "http" && s != "https" && s != "ftp" && s != "ftps" && s != "file") return WEBPOST_E_UNRECOGNIZED_SCHEME;
  if (s == "file") {
    if (parts.hasUserInfo || (!parts.authority.empty() && parts.authority != "localhost")) return WEBPOST_E_INVALID_URL;
    // "localhost" and no host mean the same for file addresses, so the empty form is kept;
    // TargetOf clears it likewise before it compares.
    parts.authority.clear();
  } else if (parts.authority.empty()) {
    return WEBPOST_E_INVALID_URL;
  }
  if (parts.rest.find_first_of("?#") != std::string::npos) return WEBPOST_E_INVALID_URL;
  out.scheme = s;
  out.authority = parts.authority;
  if (parts.hasUserInfo) {
    out.hadUserInfo = true;
    // Cut at the first colon before decoding, so an escaped colon stays in its part: "me:a%3Ab"
    // gives the user "me" and the password "a:b".
    size_t colon = parts.userInfo.find(':');
    out.user = decode(parts.userInfo.substr(0, colon));
    if (colon != std::string::npos) out.password = decode(parts.userInfo.substr(colon + 1));
  }
  out.path = "/";
  std::string_view rest = parts.rest;
  size_t start = rest.empty() ? 0 : 1;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view segment = rest.substr(start, end - start);
    start = end + 1;
    // Doubled slashes are dropped here, while TargetOf refuses them in the names below the site: a
    // path of "/My%20Web//x" gives the segments "My Web" and "x" and the path "/My%20Web/x/".
    if (segment.empty()) continue;
    std::string decoded = decode(segment);
    // Tested after decoding, so "%2e%2e" is caught like "..". A "/" decoded from "%2F" is refused
    // because the segments are later joined with "/", where one name would turn into two levels.
    if (isDotSegment(decoded) || decoded.find('/') != std::string::npos || hasControl(decoded))
      return WEBPOST_E_INVALID_URL;
    out.segments.push_back(decoded);
    out.path += normalPathSegment(segment) + "/";
  }
  // Measured again, since encoding lengthens the text: a space typed as one byte takes three as
  // "%20".
  return tooLong(out.text().size());
}

HRESULT TargetOf(const SiteAddress& site, std::string_view url, PostTarget& out) {
  out = PostTarget();
  Parts parts;
  if (!split(url, parts)) return WEBPOST_E_INVALID_URL;
  if (parts.scheme != site.scheme) return WEBPOST_E_OTHER_SERVER;
  if (site.scheme == "file" && parts.authority == "localhost") parts.authority.clear();
  if (parts.authority != site.authority) return WEBPOST_E_OTHER_SERVER;
  // Below the site's path the text is names; elsewhere the whole path is.
  std::string_view rest = parts.rest;
  std::string path;
  // site.path ends in "/", so a site at "/web/" does not claim "/website/a".
  if (rest.substr(0, site.path.size()) == site.path) {
    path = site.path;
    out.segments = site.segments;
    rest.remove_prefix(site.path.size());
  } else if (std::string(rest) + "/" == site.path) {
    // The address is the site's own folder, written without its final slash.
    path = site.path;
    out.segments = site.segments;
    rest = std::string_view();
  } else {
    path = "/";
    if (!rest.empty()) rest.remove_prefix(1);
  }
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    bool last = end == std::string_view::npos;
    if (last) end = rest.size();
    std::string_view segment = rest.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) return WEBPOST_E_INVALID_URL;
    // Compared raw, as these names are not decoded: "%2e%2e" here is a plain name and goes out as
    // "%252e%252e".
    if (isDotSegment(segment)) return WEBPOST_E_INVALID_URL;
    if (hasControl(segment)) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    out.segments.emplace_back(segment);
    // The URL gets the encoded name and the segments the raw one: "50% off.htm" is sent as
    // "50%25%20off.htm".
    path += EncodeSegment(segment);
    // A final "/" is kept in the URL but adds no segment, so "a" and "a/" have the same segments.
    if (!last) path += '/';
  }
  out.url = site.origin() + path;
  return tooLong(out.url.size());
}

}  // namespace tomelo::publish
