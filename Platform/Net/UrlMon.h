// URL-moniker helpers: protocol information by scheme, URL combination, parsing and queries.
#pragma once
#include <string>
#include "Platform/Com/Unknown.h"

enum PARSEACTION : int {
  PARSE_CANONICALIZE = 1,
  PARSE_FRIENDLY,
  PARSE_SECURITY_URL,
  PARSE_ROOTDOCUMENT,
  PARSE_DOCUMENT,
  PARSE_ANCHOR,
  PARSE_ENCODE,
  PARSE_DECODE,
  PARSE_PATH_FROM_URL,
  PARSE_URL_FROM_PATH,
  PARSE_MIME,
  PARSE_SERVER,
  PARSE_SCHEMA,
  PARSE_SITE,
  PARSE_DOMAIN,
  PARSE_LOCATION,
  PARSE_SECURITY_DOMAIN,
  PARSE_ESCAPE,
  PARSE_UNESCAPE,
};

enum QUERYOPTION : int {
  QUERY_EXPIRATION_DATE = 1,
  QUERY_TIME_OF_LAST_CHANGE,
  QUERY_CONTENT_ENCODING,
  QUERY_CONTENT_TYPE,
  QUERY_REFRESH,
  QUERY_RECOMBINE,
  QUERY_CAN_NAVIGATE,
  QUERY_USES_NETWORK,
  QUERY_IS_CACHED,
  QUERY_IS_INSTALLEDENTRY,
  QUERY_IS_CACHED_OR_MAPPED,
  QUERY_USES_CACHE,
  QUERY_IS_SECURE,
  QUERY_IS_SAFE,
};

// Flags of combination and canonicalisation (the shell's URL flags).
#define URL_ESCAPE_PERCENT 0x00001000u
#define URL_DONT_ESCAPE_EXTRA_INFO 0x02000000u
#define URL_ESCAPE_SPACES_ONLY 0x04000000u
#define URL_DONT_SIMPLIFY 0x08000000u
#define URL_NO_META URL_DONT_SIMPLIFY
#define URL_UNESCAPE 0x10000000u
#define URL_ESCAPE_UNSAFE 0x20000000u

#define INET_E_INVALID_URL ((HRESULT)0x800C0002L)
#define INET_E_DATA_NOT_AVAILABLE ((HRESULT)0x800C0007L)
#define INET_E_UNKNOWN_PROTOCOL ((HRESULT)0x800C000DL)
#define INET_E_DEFAULT_ACTION ((HRESULT)0x800C0011L)
#define INET_E_QUERYOPTION_UNKNOWN ((HRESULT)0x800C0013L)

// What a protocol knows about its own URLs. A method answers INET_E_DEFAULT_ACTION to let the built-in
// rules answer instead.
TOMELO_INTERFACE_IID(IInternetProtocolInfo, "79EAC9EC-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetProtocolInfo : IUnknown {
  STDMETHOD(ParseUrl)(LPCWSTR url, PARSEACTION action, DWORD flags, LPWSTR result, DWORD resultChars,
                      DWORD* resultLength, DWORD reserved) PURE;
  STDMETHOD(CombineUrl)(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD resultChars,
                        DWORD* resultLength, DWORD reserved) PURE;
  STDMETHOD(CompareUrl)(LPCWSTR url1, LPCWSTR url2, DWORD flags) PURE;
  STDMETHOD(QueryInfo)(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bufferBytes,
                       DWORD* resultBytes, DWORD reserved) PURE;
};

// Each function asks the protocol information registered for the URL's scheme (the base's, for a
// combination) first and applies the built-in rules when there is none or it answers INET_E_DEFAULT_ACTION.
// Results: S_OK with *resultLength the characters written; S_FALSE when the buffer is too small, with
// *resultLength the characters needed (terminator included); E_POINTER for missing pointers.

// The relative URL resolved against the base (RFC 3986); unsafe characters escaped unless
// URL_ESCAPE_SPACES_ONLY (blanks only) or URL_DONT_ESCAPE_EXTRA_INFO (nothing after '?' or '#'), dot
// segments removed unless URL_DONT_SIMPLIFY, escapes decoded with URL_UNESCAPE. INET_E_INVALID_URL when the
// base has no scheme or no hierarchy for a relative path.
STDAPI CoInternetCombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD resultChars,
                            DWORD* resultLength, DWORD reserved);
// Built in: PARSE_CANONICALIZE (with the combination's flags), PARSE_SCHEMA and PARSE_DOMAIN (the host).
// INET_E_INVALID_URL for a URL without a scheme (or without a host, for PARSE_DOMAIN), E_NOTIMPL for the
// other actions.
STDAPI CoInternetParseUrl(LPCWSTR url, PARSEACTION action, DWORD flags, LPWSTR result, DWORD resultChars,
                          DWORD* resultLength, DWORD reserved);
// Built in, as a DWORD: QUERY_USES_NETWORK and QUERY_CAN_NAVIGATE for http, https, ftp and gopher (1, 1) and
// for file, res and about (0, 1). INET_E_UNKNOWN_PROTOCOL for another scheme, INET_E_QUERYOPTION_UNKNOWN for
// another option, E_FAIL for a buffer below 4 bytes.
STDAPI CoInternetQueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bufferBytes,
                           DWORD* resultBytes, DWORD reserved);

// S_OK when the two URLs are the same text, S_FALSE otherwise; the protocol information of the first URL's
// scheme is asked first.
STDAPI CoInternetCompareUrl(LPCWSTR url1, LPCWSTR url2, DWORD flags);

enum PSUACTION : int {
  PSU_DEFAULT = 1,
  PSU_SECURITY_URL_ONLY,
};
// The URL that a URL's security is judged by, in memory of CoTaskMemAlloc: the protocol information of its
// scheme answers PARSE_SECURITY_URL first, and an answer of another scheme is asked again (a few times at
// most), so a wrapped URL comes out as the URL it wraps. With PSU_SECURITY_URL_ONLY a URL with a host is cut to
// "scheme://host[:port]/". INET_E_INVALID_URL for a text without a scheme.
STDAPI CoInternetGetSecurityUrl(LPCWSTR url, LPWSTR* securityUrl, PSUACTION action, DWORD reserved);

namespace tomelo::net {

// The protocol information of a scheme (compared without regard to case) for this process; the registry
// keeps a reference until the scheme is registered again or unregistered. A null info unregisters.
HRESULT RegisterProtocolInfo(LPCWSTR scheme, IInternetProtocolInfo* info);
HRESULT UnregisterProtocolInfo(LPCWSTR scheme);
// The registered information with a reference for the caller, or null.
IInternetProtocolInfo* FindProtocolInfo(LPCWSTR scheme);

// CoInternetCombineUrl of the two without flags, at any length; false (and `out` untouched) when it fails.
bool CombineUrl(const std::u16string& base, const std::u16string& relative, std::u16string& out);

}  // namespace tomelo::net
