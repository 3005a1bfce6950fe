// The WinINet functions the program calls: URL cracking, creation, canonicalisation and combination, Internet dates.
#pragma once
#include "Platform/Win32/WinTypes.h"

typedef WORD INTERNET_PORT;

enum INTERNET_SCHEME : int {
  INTERNET_SCHEME_PARTIAL = -2,
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_DEFAULT = 0,
  INTERNET_SCHEME_FTP,
  INTERNET_SCHEME_GOPHER,
  INTERNET_SCHEME_HTTP,
  INTERNET_SCHEME_HTTPS,
  INTERNET_SCHEME_FILE,
  INTERNET_SCHEME_NEWS,
  INTERNET_SCHEME_MAILTO,
  INTERNET_SCHEME_SOCKS,
  INTERNET_SCHEME_JAVASCRIPT,
  INTERNET_SCHEME_VBSCRIPT,
  INTERNET_SCHEME_RES,
  INTERNET_SCHEME_FIRST = INTERNET_SCHEME_FTP,
  INTERNET_SCHEME_LAST = INTERNET_SCHEME_RES,
};

// For each text part: a null pointer with a non-zero length asks for a pointer into the cracked text and
// its length (null for an empty part); a buffer with its size (terminator included) asks for a copy; a zero length for nothing.
struct URL_COMPONENTSA {
  DWORD dwStructSize;  // sizeof(URL_COMPONENTSA)
  LPSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPSTR lpszUserName;
  DWORD dwUserNameLength;
  LPSTR lpszPassword;
  DWORD dwPasswordLength;
  LPSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};
typedef URL_COMPONENTSA* LPURL_COMPONENTSA;
typedef URL_COMPONENTSA URL_COMPONENTS;
typedef LPURL_COMPONENTSA LPURL_COMPONENTS;

#define INTERNET_MAX_HOST_NAME_LENGTH 256
#define INTERNET_MAX_USER_NAME_LENGTH 128
#define INTERNET_MAX_PASSWORD_LENGTH 128
#define INTERNET_MAX_PATH_LENGTH 2048
#define INTERNET_MAX_SCHEME_LENGTH 32
#define INTERNET_MAX_URL_LENGTH (INTERNET_MAX_SCHEME_LENGTH + sizeof("://") + INTERNET_MAX_PATH_LENGTH)

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_GOPHER_PORT 70
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_DEFAULT_SOCKS_PORT 1080

#define ICU_ESCAPE 0x80000000u
#define ICU_USERNAME 0x40000000u
#define ICU_NO_ENCODE 0x20000000u
#define ICU_DECODE 0x10000000u
#define ICU_NO_META 0x08000000u
#define ICU_ENCODE_SPACES_ONLY 0x04000000u
#define ICU_BROWSER_MODE 0x02000000u
#define ICU_ENCODE_PERCENT 0x00001000u

#define INTERNET_RFC1123_FORMAT 0
#define INTERNET_RFC1123_BUFSIZE 30

#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_INVALID_URL (INTERNET_ERROR_BASE + 5)
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME (INTERNET_ERROR_BASE + 6)

// Splits scheme://user:password@host:port/path?query#fragment (length 0: up to the terminator). The extra
// information is the query with the fragment; when it is not asked for, the path keeps it. The port is the
// one written, else the scheme's default (0 when it has none). A "file" URL has no host (file:///home/a,
// file:/home/a; the drive form file://c:/a has the path c:/a). Fails, with the error code set, for a text
// without a scheme of two characters or more and for URLs without "//" other than "file"
// (ERROR_INTERNET_UNRECOGNIZED_SCHEME: javascript:, mailto:, about: ...), for "res" URLs, which name a
// module by its path rather than a host (the same error: their users split them), for a malformed port
// (ERROR_INTERNET_INVALID_URL) and for a buffer too small (ERROR_INSUFFICIENT_BUFFER, the length set to the
// size needed). ICU_DECODE decodes escapes into buffers and cannot be used with pointers
// (ERROR_INVALID_PARAMETER).
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA components);

// The URL of the parts (a length 0 reads a text up to its terminator): the scheme text, else the scheme
// number's name (INTERNET_SCHEME_DEFAULT is http); "//" for http, https, ftp, gopher, file and res and for
// any URL with a host or user; the port unless it is 0 or the scheme's default; a "/" before a path that
// lacks one when there is a host. ICU_ESCAPE escapes unsafe characters of path and extra information.
// *length is the buffer's size; too small: ERROR_INSUFFICIENT_BUFFER with *length the size needed
// (terminator included); success: *length the characters written.
BOOL InternetCreateUrlA(LPURL_COMPONENTSA components, DWORD flags, LPSTR url, LPDWORD length);

// Canonical form: scheme in lower case (and the host of http, https, ftp and gopher, whose empty path becomes
// "/"), "." and ".." segments removed unless ICU_NO_META, unsafe characters escaped unless ICU_NO_ENCODE
// (ICU_ENCODE_SPACES_ONLY: blanks only; ICU_ENCODE_PERCENT: '%' as well), escapes decoded with ICU_DECODE,
// and with ICU_BROWSER_MODE what follows '?' or '#' left as it is (trailing blanks included). Fails with
// ERROR_INTERNET_INVALID_URL for a text without a scheme. Buffer sizes as InternetCreateUrlA.
BOOL InternetCanonicalizeUrlA(LPCSTR url, LPSTR buffer, LPDWORD length, DWORD flags);
// The relative URL resolved against the base (RFC 3986), then canonicalised with the flags.
BOOL InternetCombineUrlA(LPCSTR base, LPCSTR relative, LPSTR buffer, LPDWORD length, DWORD flags);

// "Sun, 06 Nov 1994 08:49:37 GMT" (29 characters and the terminator) from the date of the record, its day
// of the week worked out from the date. Only INTERNET_RFC1123_FORMAT; a buffer below
// INTERNET_RFC1123_BUFSIZE gives ERROR_INSUFFICIENT_BUFFER, fields out of range ERROR_INVALID_PARAMETER.
BOOL InternetTimeFromSystemTimeA(const SYSTEMTIME* time, DWORD format, LPSTR buffer, DWORD size);
// Reads the RFC 1123, RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994")
// forms, in UTC unless a numeric zone ("+0200") follows; FALSE for a text that holds no such date.
BOOL InternetTimeToSystemTimeA(LPCSTR text, SYSTEMTIME* time, DWORD reserved);

// Connected state and offline mode.
#define INTERNET_OPTION_CONNECTED_STATE 50
#define INTERNET_STATE_CONNECTED 0x00000001
#define INTERNET_STATE_DISCONNECTED 0x00000002
#define INTERNET_STATE_DISCONNECTED_BY_USER 0x00000010
#define INTERNET_STATE_IDLE 0x00000100
#define INTERNET_STATE_BUSY 0x00000200
#define ISO_FORCE_DISCONNECTED 0x00000001
#define INTERNET_CONNECTION_MODEM 0x01
#define INTERNET_CONNECTION_LAN 0x02
#define INTERNET_CONNECTION_PROXY 0x04
#define INTERNET_CONNECTION_OFFLINE 0x20
#define INTERNET_CONNECTION_CONFIGURED 0x40
#define ERROR_INTERNET_INVALID_OPTION (INTERNET_ERROR_BASE + 9)
#define ERROR_INTERNET_BAD_OPTION_LENGTH (INTERNET_ERROR_BASE + 10)

typedef void* HINTERNET;

struct INTERNET_CONNECTED_INFO {
  DWORD dwConnectedState;
  DWORD dwFlags;
};

// TRUE when a network interface other than the loopback is up and running; *flags (optional) gets
// INTERNET_CONNECTION_LAN and INTERNET_CONNECTION_CONFIGURED, and INTERNET_CONNECTION_OFFLINE while the user works
// offline. There is no dial-up here: INTERNET_CONNECTION_MODEM is never reported.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
// Only INTERNET_OPTION_CONNECTED_STATE, without a handle, with an INTERNET_CONNECTED_INFO. The offline mode the
// user chose is kept per user in the registry (HKCU "...\Internet Settings", value "GlobalUserOffline"), so
// every process of the user sees it: INTERNET_STATE_DISCONNECTED_BY_USER while it is set, else
// INTERNET_STATE_CONNECTED. Setting INTERNET_STATE_DISCONNECTED_BY_USER sets it, INTERNET_STATE_CONNECTED clears
// it. Other options fail with ERROR_INTERNET_INVALID_OPTION, a short buffer with ERROR_INSUFFICIENT_BUFFER.
BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length);
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);
inline BOOL InternetQueryOption(HINTERNET h, DWORD option, LPVOID buffer, LPDWORD length) {
  return InternetQueryOptionA(h, option, buffer, length);
}
inline BOOL InternetSetOption(HINTERNET h, DWORD option, LPVOID buffer, DWORD length) {
  return InternetSetOptionA(h, option, buffer, length);
}

namespace tomelo::net {
// Where InternetGetConnectedState reads whether the machine is on a network: by default the network
// interfaces; tests put a fixed answer in its place (null restores the interfaces).
using ConnectedStateSource = BOOL (*)(LPDWORD flags);
void SetConnectedStateSource(ConnectedStateSource source);
}  // namespace tomelo::net

inline BOOL InternetCrackUrl(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA components) {
  return InternetCrackUrlA(url, urlLength, flags, components);
}
inline BOOL InternetCreateUrl(LPURL_COMPONENTSA components, DWORD flags, LPSTR url, LPDWORD length) {
  return InternetCreateUrlA(components, flags, url, length);
}
inline BOOL InternetCanonicalizeUrl(LPCSTR url, LPSTR buffer, LPDWORD length, DWORD flags) {
  return InternetCanonicalizeUrlA(url, buffer, length, flags);
}
inline BOOL InternetCombineUrl(LPCSTR base, LPCSTR relative, LPSTR buffer, LPDWORD length, DWORD flags) {
  return InternetCombineUrlA(base, relative, buffer, length, flags);
}
inline BOOL InternetTimeFromSystemTime(const SYSTEMTIME* time, DWORD format, LPSTR buffer, DWORD size) {
  return InternetTimeFromSystemTimeA(time, format, buffer, size);
}
inline BOOL InternetTimeToSystemTime(LPCSTR text, SYSTEMTIME* time, DWORD reserved) {
  return InternetTimeToSystemTimeA(text, time, reserved);
}
