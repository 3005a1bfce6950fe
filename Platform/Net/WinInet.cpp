// WinINet's URL functions on the URL text core: cracking into parts, creating from parts, canonicalising, combining.
#include "Platform/Net/WinInet.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Platform/Net/UrlText.h"
#include "Platform/Win32/LastError.h"

using namespace tomelo::net;

namespace {

struct SchemeName {
  INTERNET_SCHEME number;
  const char* name;
};
const SchemeName kSchemes[] = {
    {INTERNET_SCHEME_FTP, "ftp"},       {INTERNET_SCHEME_GOPHER, "gopher"},     {INTERNET_SCHEME_HTTP, "http"},
    {INTERNET_SCHEME_HTTPS, "https"},   {INTERNET_SCHEME_FILE, "file"},         {INTERNET_SCHEME_NEWS, "news"},
    {INTERNET_SCHEME_MAILTO, "mailto"}, {INTERNET_SCHEME_SOCKS, "socks"},       {INTERNET_SCHEME_JAVASCRIPT, "javascript"},
    {INTERNET_SCHEME_VBSCRIPT, "vbscript"}, {INTERNET_SCHEME_RES, "res"},
};

INTERNET_SCHEME schemeNumber(std::string_view scheme) {
  for (const SchemeName& s : kSchemes)
    if (iequals(scheme, s.name)) return s.number;
  return INTERNET_SCHEME_UNKNOWN;
}

const char* schemeName(INTERNET_SCHEME number) {
  if (number == INTERNET_SCHEME_DEFAULT) return "http";
  for (const SchemeName& s : kSchemes)
    if (s.number == number) return s.name;
  return nullptr;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Copies a result into the caller's buffer under the size rules of the WinINet calls.
BOOL deliver(const std::string& text, LPSTR buffer, LPDWORD length) {
  if (!length) return fail(ERROR_INVALID_PARAMETER);
  DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (!buffer || *length < needed) {
    *length = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), needed);
  *length = needed - 1;
  return TRUE;
}

// A part of the cracked text; absent parts (a user that is not written) have no place.
struct Piece {
  size_t at = 0;
  size_t length = 0;
  bool present = false;
};

class Cracker {
 public:
  Cracker(LPCSTR url, DWORD flags) : url_(url), decode_((flags & ICU_DECODE) != 0) {}

  // False when a buffer was too small; the other parts are still delivered.
  bool give(const Piece& piece, LPSTR& out, DWORD& length) {
    if (!out) {
      if (length == 0) return true;
      // An empty part has no pointer: a zero length would read as "up to the terminator" when the record is
      // handed back to InternetCreateUrlA.
      out = piece.present && piece.length ? const_cast<LPSTR>(url_) + piece.at : nullptr;
      length = static_cast<DWORD>(piece.length);
      return true;
    }
    if (length == 0) return true;
    std::string_view raw(url_ + piece.at, piece.present ? piece.length : 0);
    std::string text = decode_ ? percentDecode(raw) : std::string(raw);
    if (text.size() + 1 > length) {
      length = static_cast<DWORD>(text.size() + 1);
      return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    length = static_cast<DWORD>(text.size());
    return true;
  }

 private:
  LPCSTR url_;
  bool decode_;
};

std::string part(LPCSTR text, DWORD length) { return text ? std::string(text, length ? length : std::strlen(text)) : ""; }

CanonOptions canonOptions(DWORD flags) {
  CanonOptions o;
  o.decode = (flags & ICU_DECODE) != 0;
  o.encode = (flags & ICU_NO_ENCODE) == 0;
  o.spacesOnly = (flags & ICU_ENCODE_SPACES_ONLY) != 0;
  o.percentToo = (flags & ICU_ENCODE_PERCENT) != 0;
  o.simplify = (flags & ICU_NO_META) == 0;
  o.keepExtra = (flags & ICU_BROWSER_MODE) != 0;
  return o;
}

}  // namespace

BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA uc) {
  if (!url || !uc || uc->dwStructSize != sizeof(URL_COMPONENTSA)) return fail(ERROR_INVALID_PARAMETER);
  bool pointerMode = (!uc->lpszScheme && uc->dwSchemeLength) || (!uc->lpszHostName && uc->dwHostNameLength) ||
                     (!uc->lpszUserName && uc->dwUserNameLength) || (!uc->lpszPassword && uc->dwPasswordLength) ||
                     (!uc->lpszUrlPath && uc->dwUrlPathLength) || (!uc->lpszExtraInfo && uc->dwExtraInfoLength);
  if (pointerMode && (flags & ICU_DECODE)) return fail(ERROR_INVALID_PARAMETER);
  std::string_view text(url, urlLength ? urlLength : std::strlen(url));

  std::string scheme = schemeOf(text);
  if (scheme.empty()) return fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  INTERNET_SCHEME number = schemeNumber(scheme);
  bool isFile = number == INTERNET_SCHEME_FILE;
  size_t pos = scheme.size() + 1;
  bool hasAuthority = text.substr(pos, 2) == "//";
  if (number == INTERNET_SCHEME_RES || (!hasAuthority && !isFile)) return fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);

  Piece schemePiece{0, scheme.size(), true}, host, user, password, path, extra;
  int port = -1;
  size_t pathStart = pos;
  if (hasAuthority) {
    size_t authStart = pos + 2;
    size_t authEnd = text.find_first_of("/?#", authStart);
    if (authEnd == std::string_view::npos) authEnd = text.size();
    std::string_view authority = text.substr(authStart, authEnd - authStart);
    pathStart = authEnd;
    host = {authStart, 0, true};
    if (isFile && authority.size() == 2 && isDriveForm(authority)) {
      pathStart = authStart;
    } else {
      Authority a;
      if (!splitAuthority(authority, a)) return fail(ERROR_INTERNET_INVALID_URL);
      size_t hostAt = authStart;
      if (a.hasUser) {
        user = {authStart, a.user.size(), true};
        if (a.hasPassword) password = {authStart + a.user.size() + 1, a.password.size(), true};
        hostAt = authStart + authority.rfind('@') + 1;
      }
      host = {hostAt, a.host.size(), true};
      port = a.port;
    }
  }
  size_t pathEnd = text.find_first_of("?#", pathStart);
  if (pathEnd == std::string_view::npos) pathEnd = text.size();
  bool wantsExtra = uc->dwExtraInfoLength != 0;
  path = {pathStart, (wantsExtra ? pathEnd : text.size()) - pathStart, true};
  extra = {pathEnd, text.size() - pathEnd, true};

  Cracker cracker(url, flags);
  bool fits = cracker.give(schemePiece, uc->lpszScheme, uc->dwSchemeLength);
  fits = cracker.give(host, uc->lpszHostName, uc->dwHostNameLength) && fits;
  fits = cracker.give(user, uc->lpszUserName, uc->dwUserNameLength) && fits;
  fits = cracker.give(password, uc->lpszPassword, uc->dwPasswordLength) && fits;
  fits = cracker.give(path, uc->lpszUrlPath, uc->dwUrlPathLength) && fits;
  fits = cracker.give(extra, uc->lpszExtraInfo, uc->dwExtraInfoLength) && fits;
  uc->nScheme = number;
  uc->nPort = static_cast<INTERNET_PORT>(port >= 0 ? port : isFile ? 0 : defaultPort(scheme));
  return fits ? TRUE : fail(ERROR_INSUFFICIENT_BUFFER);
}

BOOL InternetCreateUrlA(LPURL_COMPONENTSA uc, DWORD flags, LPSTR url, LPDWORD length) {
  if (!uc || !length || uc->dwStructSize != sizeof(URL_COMPONENTSA)) return fail(ERROR_INVALID_PARAMETER);
  std::string scheme = part(uc->lpszScheme, uc->dwSchemeLength);
  if (scheme.empty()) {
    const char* name = schemeName(uc->nScheme);
    if (!name) return fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    scheme = name;
  }
  std::string host = part(uc->lpszHostName, uc->dwHostNameLength);
  std::string user = part(uc->lpszUserName, uc->dwUserNameLength);
  std::string password = part(uc->lpszPassword, uc->dwPasswordLength);
  std::string path = part(uc->lpszUrlPath, uc->dwUrlPathLength);
  std::string extra = part(uc->lpszExtraInfo, uc->dwExtraInfoLength);
  if (flags & ICU_ESCAPE) {
    path = percentEncode(path, false, false);
    extra = percentEncode(extra, false, false);
  }
  INTERNET_SCHEME number = schemeNumber(scheme);
  bool slashes = !host.empty() || !user.empty() || isNetworkScheme(scheme) || number == INTERNET_SCHEME_FILE ||
                 number == INTERNET_SCHEME_RES;
  std::string out = scheme + ":";
  if (slashes) out += "//";
  if (!user.empty()) out += user + (password.empty() ? "" : ":" + password) + "@";
  out += host;
  if (!host.empty() && uc->nPort != 0 && uc->nPort != defaultPort(scheme)) out += ":" + std::to_string(uc->nPort);
  if (!host.empty() && !path.empty() && path[0] != '/') out += "/";
  out += path + extra;
  return deliver(out, url, length);
}

BOOL InternetCanonicalizeUrlA(LPCSTR url, LPSTR buffer, LPDWORD length, DWORD flags) {
  if (!url || !length) return fail(ERROR_INVALID_PARAMETER);
  std::string out;
  if (!canonicalizeUrl(url, canonOptions(flags), out)) return fail(ERROR_INTERNET_INVALID_URL);
  return deliver(out, buffer, length);
}

BOOL InternetCombineUrlA(LPCSTR base, LPCSTR relative, LPSTR buffer, LPDWORD length, DWORD flags) {
  if (!base || !relative || !length) return fail(ERROR_INVALID_PARAMETER);
  std::string combined, out;
  if (!resolveUrl(base, relative, (flags & ICU_NO_META) == 0, combined) ||
      !canonicalizeUrl(combined, canonOptions(flags), out))
    return fail(ERROR_INTERNET_INVALID_URL);
  return deliver(out, buffer, length);
}
