// Addresses of publishing: a site's posting URL taken apart, and the address of one upload under it.
//
// A site's URL is a URL as the user typed it: its escapes are kept, its user name and password are taken
// out. What a caller appends below it (file and folder names) is raw text: every segment of it is
// percent-encoded whole, so that a name with a space, "#", "?" or "%" arrives as that name. "." and ".."
// segments and control characters are refused anywhere in a path, and an address on another scheme,
// host or port than the site's is refused: the site's credentials go to the site's server alone.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::publish {

struct SiteAddress {
  std::string scheme;     // lower case: http, https, ftp, ftps or file
  std::string authority;  // host and port, host in lower case, a default port left out; empty for file:
  std::string path;       // URL form, from "/" to a final "/"
  std::vector<std::string> segments;  // the path's segments, decoded
  std::string user;       // taken from the URL, decoded
  std::string password;   // taken from the URL, decoded
  bool hadUserInfo = false;

  std::string origin() const { return scheme + "://" + authority; }
  std::string text() const { return origin() + path; }
};

// One upload's destination: its encoded URL and its decoded path segments from the root.
struct PostTarget {
  std::string url;
  std::vector<std::string> segments;
};

// S_OK, WEBPOST_E_UNRECOGNIZED_SCHEME, WEBPOST_E_INVALID_URL, or ERROR_FILENAME_EXCED_RANGE for a URL
// longer than kWebPostMaxUrl.
HRESULT ParseSiteUrl(std::string_view url, SiteAddress& out);

// The destination of `url` (the site's URL and raw names below it) on the site's server: S_OK,
// WEBPOST_E_OTHER_SERVER, WEBPOST_E_INVALID_URL (dot segments, empty segments, no scheme),
// ERROR_INVALID_NAME (control characters) or ERROR_FILENAME_EXCED_RANGE.
HRESULT TargetOf(const SiteAddress& site, std::string_view url, PostTarget& out);

// Every byte but the unreserved ones as %XX.
std::string EncodeSegment(std::string_view raw);

// The URL without its user information, for texts and traces.
std::string WithoutUserInfo(std::string_view url);

}  // namespace tomelo::publish
