// The URL text core: splitting at the delimiters of RFC 3986, escapes, dot segments and reference resolution.
#include "Platform/Net/UrlText.h"

#include "Platform/Win32/Text.h"

#include <cctype>
#include <cstring>

namespace tomelo::net {

namespace {

// Cuts URL text into pieces and joins them again; query and fragment keep their '?' and '#', so an
// unchanged split joins back to the same text. splitUrl takes off the scheme and leaves the rest
// to splitReference, which resolveUrl also uses for references without a scheme. canonicalizeUrl
// and resolveUrl both change the pieces and then join them, while splitAuthority takes an
// authority further apart for callers that need the host or port. The functions keep no state
// between calls.
bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isUnsafe(unsigned char c) {
  // '%' is not in the set, so escapes already in the text survive. A zero byte is caught by the
  // first test; strchr would otherwise match it against the terminator.
  return c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// The parts of a reference that may lack a scheme: "//authority", path, query, fragment.
void splitReference(std::string_view text, UrlSplit& out) {
  if (text.substr(0, 2) == "//") {
    out.hasAuthority = true;
    text.remove_prefix(2);
    size_t end = text.find_first_of("/?#");
    out.authority = std::string(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  // The fragment is cut off before the query, because a '?' after '#' belongs to the fragment:
  // "p#a?b" has the fragment "#a?b" and no query.
  size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    out.fragment = std::string(text.substr(hash));
    text = text.substr(0, hash);
  }
  size_t question = text.find('?');
  if (question != std::string_view::npos) {
    // With the '?' kept, an empty query ("p?") stays distinct from none ("p").
    out.query = std::string(text.substr(question));
    text = text.substr(0, question);
  }
  out.path = std::string(text);
}

bool isHierarchical(const UrlSplit& u) { return u.hasAuthority || (!u.path.empty() && u.path[0] == '/'); }

}  // namespace

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast matters: tolower is undefined for the negative values a plain char can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  // The colon must be at index 2 or later, so the drive in "c:/x" is not taken for a scheme.
  if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  for (size_t i = 1; i < colon; ++i)
    if (!isSchemeChar(url[i])) return {};
  return std::string(url.substr(0, colon));
}

bool splitUrl(std::string_view url, UrlSplit& out) {
  out = UrlSplit{};
  out.scheme = schemeOf(url);
  if (out.scheme.empty()) return false;
  std::string scheme = out.scheme;
  splitReference(url.substr(scheme.size() + 1), out);
  out.scheme = scheme;
  return true;
}

std::string joinUrl(const UrlSplit& u) {
  std::string out = u.scheme + ":";
  if (u.hasAuthority) out += "//" + u.authority;
  return out + u.path + u.query + u.fragment;
}

// Accepts "c:", "c|/x" and "C:\x" but not "c:x", since a third character must be a slash of either
// kind.
bool isDriveForm(std::string_view text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|') &&
         (text.size() == 2 || text[2] == '/' || text[2] == '\\');
}

bool splitAuthority(std::string_view authority, Authority& out) {
  out = Authority{};
  // The last '@' ends the user part, so "a@b@h" has the user "a@b" and the host "h".
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    out.hasUser = true;
    // The first colon divides user and password, so a password may hold colons itself. hasPassword
    // tells "u:@h" from "u@h".
    size_t colon = info.find(':');
    out.user = std::string(info.substr(0, colon));
    if (colon != std::string_view::npos) {
      out.hasPassword = true;
      out.password = std::string(info.substr(colon + 1));
    }
  }
  size_t portAt = std::string_view::npos;
  // A bracketed host has colons of its own, so a port is looked for only after the ']': "[::1]:80"
  // gives the host "[::1]", brackets kept, and port 80.
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portAt = close + 1;
    }
  } else {
    portAt = authority.rfind(':');
  }
  out.host = std::string(authority.substr(0, portAt));
  if (portAt == std::string_view::npos) return true;
  std::string_view digits = authority.substr(portAt + 1);
  // "h:" is valid and leaves the port as if none were given.
  if (digits.empty()) return true;
  // At most five digits keep stoi within int; "99999" passes here and fails the range test below.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
  int port = std::stoi(std::string(digits));
  if (port > 65535) return false;
  out.port = port;
  return true;
}

bool isNetworkScheme(std::string_view scheme) {
  for (const char* s : {"http", "https", "ftp", "gopher"})
    if (iequals(scheme, s)) return true;
  return false;
}

int defaultPort(std::string_view scheme) {
  struct Row {
    const char* scheme;
    int port;
  };
  for (const Row& r : {Row{"http", 80}, Row{"https", 443}, Row{"ftp", 21}, Row{"gopher", 70}, Row{"socks", 1080}})
    if (iequals(scheme, r.scheme)) return r.port;
  return 0;
}

std::string percentDecode(std::string_view text) { return tomelo::PercentDecoded(text); }

std::string percentEncode(std::string_view text, bool spacesOnly, bool percentToo) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool escape = spacesOnly ? c == ' ' : isUnsafe(c);
    // "%20" stays as it is without percentToo and becomes "%2520" with it.
    if (c == '%' && percentToo) escape = true;
    if (!escape) {
      out += ch;
      continue;
    }
    out += '%';
    // The high and low half of the byte each pick a digit: 0xC3 gives 12 and 3, so "%C3". A
    // character of several UTF-8 bytes becomes several escapes.
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Moves the path from `in` to `out` one segment at a time. Every branch shortens `in`, so the loop
// ends.
std::string removeDotSegments(std::string_view path) {
  std::string in(path), out;
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      // Only two characters go, because the second slash must stay to start the next segment.
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in.size() == 3 ? "/" : in.substr(3);
      // Takes back the last segment written: with "/../c" left and "/a/b" written, the result is
      // "/a/c". When nothing is written yet nothing is removed, so ".." cannot climb above the
      // root.
      size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The search starts at 1, so a leading slash moves together with its segment.
      size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

bool canonicalizeUrl(std::string_view url, const CanonOptions& o, std::string& out) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  // With keepExtra the query and fragment must stay untouched, so trailing blanks that belong to
  // them are not trimmed.
  bool keepTrailing = o.keepExtra && url.find_first_of("?#") != std::string_view::npos;
  while (!keepTrailing && !url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  UrlSplit u;
  if (!splitUrl(url, u)) return false;
  u.scheme = lower(u.scheme);
  auto transform = [&](std::string& part, bool isPath) {
    // The order matters: decoding first lets "%2e%2e" count as a dot segment, and encoding last
    // escapes again the blanks that decoding brought out.
    if (o.decode) part = percentDecode(part);
    if (isPath && o.simplify && isHierarchical(u)) part = removeDotSegments(part);
    if (o.encode) part = percentEncode(part, o.spacesOnly, o.percentToo);
  };
  if (u.hasAuthority) {
    if (o.decode) u.authority = percentDecode(u.authority);
    if (isNetworkScheme(u.scheme)) {
      size_t at = u.authority.rfind('@');
      size_t hostAt = at == std::string::npos ? 0 : at + 1;
      u.authority = u.authority.substr(0, hostAt) + lower(u.authority.substr(hostAt));
      if (u.path.empty()) u.path = "/";
    }
  }
  transform(u.path, true);
  if (!o.keepExtra) {
    transform(u.query, false);
    transform(u.fragment, false);
  }
  out = joinUrl(u);
  return true;
}

bool resolveUrl(std::string_view base, std::string_view relative, bool simplify, std::string& out) {
  auto finish = [&](UrlSplit& t) {
    if (simplify && isHierarchical(t)) t.path = removeDotSegments(t.path);
    out = joinUrl(t);
    return true;
  };
  UrlSplit r;
  // A reference with its own scheme stands alone; the base is not even checked.
  if (splitUrl(relative, r)) return finish(r);
  UrlSplit b;
  if (!splitUrl(base, b)) return false;
  r = UrlSplit{};
  splitReference(relative, r);
  UrlSplit t;
  t.scheme = b.scheme;
  // The fragment comes from the reference in every case; the base's is dropped.
  t.fragment = r.fragment;
  if (r.hasAuthority) {
    t.hasAuthority = true;
    t.authority = r.authority;
    t.path = r.path;
    t.query = r.query;
    return finish(t);
  }
  t.hasAuthority = b.hasAuthority;
  t.authority = b.authority;
  // An empty reference or a bare "#x" means the base itself, so it works even for a base like
  // "mailto:a".
  bool sameDocument = r.path.empty() && r.query.empty();
  if (!sameDocument && !isHierarchical(b)) return false;  // "mailto:a/b" has no folder to resolve in
  if (r.path.empty()) {
    t.path = b.path;
    t.query = r.query.empty() ? b.query : r.query;
    out = joinUrl(t);
    return true;
  }
  t.query = r.query;
  if (r.path[0] == '/') {
    t.path = r.path;
  } else if (b.hasAuthority && b.path.empty()) {
    t.path = "/" + r.path;
  } else {
    // A slash is sure to be found, since a path that gets here starts with one. "/a/b" and "c"
    // give "/a/c".
    size_t slash = b.path.rfind('/');
    t.path = b.path.substr(0, slash + 1) + r.path;
  }
  return finish(t);
}

}  // namespace tomelo::net
