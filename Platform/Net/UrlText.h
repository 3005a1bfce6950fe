// The URL text core shared by the WinINet and URL-moniker functions: splitting, escapes, dot segments, resolution.
#pragma once
#include <string>
#include <string_view>

namespace tomelo::net {

// A URL split at its delimiters, every part as written (no escape decoded). A scheme has at least two
// characters, so that "c:/x" is never read as one.
struct UrlSplit {
  std::string scheme;       // without ':'
  bool hasAuthority = false;  // "//" follows the colon
  std::string authority;    // between "//" and the path
  std::string path;         // up to '?' or '#'
  std::string query;        // from '?' (included) up to '#'
  std::string fragment;     // from '#' (included)
};

// The scheme of a text ("http" of "http://a"), or empty when it has none.
std::string schemeOf(std::string_view url);
bool splitUrl(std::string_view url, UrlSplit& out);
std::string joinUrl(const UrlSplit& u);

// The authority's parts; false for a port that is not a number up to 65535. A drive form ("c:" or "c|")
// is no host: it is left to the caller.
struct Authority {
  std::string user, password, host;
  bool hasUser = false, hasPassword = false;
  int port = -1;  // -1 when none is written
};
bool splitAuthority(std::string_view authority, Authority& out);

bool isDriveForm(std::string_view text);  // "c:" or "c|", optionally followed by a path
std::string lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);

// The schemes whose URLs name a host on the network, and their default ports (0 when none).
bool isNetworkScheme(std::string_view scheme);
int defaultPort(std::string_view scheme);

std::string percentDecode(std::string_view text);
// Escapes what is not safe in a URL: controls, blank, bytes from 0x80 and " < > \ ^ ` { | }; only the
// blank with spacesOnly; '%' as well with percentToo.
std::string percentEncode(std::string_view text, bool spacesOnly, bool percentToo);

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view path);

// How a URL is brought into canonical form; the WinINet and shell flags both map onto it.
struct CanonOptions {
  bool decode = false;        // decode escapes first
  bool encode = true;         // escape unsafe characters
  bool spacesOnly = false;    // ... only blanks
  bool percentToo = false;    // ... and '%'
  bool simplify = true;       // remove "." and ".." segments
  bool keepExtra = false;     // leave what follows '?' or '#' as it is (browser mode)
};
// False when the text has no scheme.
bool canonicalizeUrl(std::string_view url, const CanonOptions& options, std::string& out);

// RFC 3986 section 5.2.2 (a relative reference resolved against an absolute base). False when the base has no
// scheme, or has no hierarchy ("mailto:x", neither "//" nor a path from "/") while the reference is more than
// a fragment.
bool resolveUrl(std::string_view base, std::string_view relative, bool simplify, std::string& out);

}  // namespace tomelo::net
