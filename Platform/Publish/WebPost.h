// The Web Publishing API as the program sees it: the entries of WebPost.dll, its records and result codes,
// and the site interface its providers hand out.
//
// Sites live in the registry under HKCU\Software\MicroSoft\WebPost\Sites\<name> (values "URL", "Provider",
// "UserName"); a site's password is never there: it is kept in the desktop's secret store, or in a file of
// its own readable by the user alone. The providers live in WebPost.dll itself, which exports
// WppBindToSiteW beside the API.
#pragma once
#include "Platform/Com/Unknown.h"
#include "Platform/Win32/WinTypes.h"

// One site of WpListSitesA: the strings point into the same buffer, after the records.
struct WPSITEINFOA {
  DWORD dwSize;
  DWORD dwFlags;
  LPSTR lpszSiteName;
  LPSTR lpszSiteURL;
};

// One provider of WpEnumProvidersA.
struct WPPROVINFOA {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwPriority;
  LPSTR lpszProviderName;
  LPSTR lpszProviderCLSID;
  LPSTR lpszDllPath;
};

// Post flags: a folder's sub-folders are left out; no question is asked of the user.
#define WPF_NO_RECURSIVE_POST 0x00000001
#define WPF_NO_WIZARD 0x00000002

// The provider every site without a "Provider" value uses: it publishes to http, https (WebDAV),
// ftp, ftps and file: addresses alike.
inline constexpr char kWebPostDefaultProvider[] = "{02b5e1d1-8b7c-11d0-ad45-00aa00a219aa}";

// Result codes of the API and of its providers (besides E_INVALIDARG, E_OUTOFMEMORY and the Win32
// file codes): the Internet codes keep their Win32 numbers.
#define WEBPOST_E_CANCELLED HRESULT(0xC0042116)               // the transfer was stopped
#define WEBPOST_E_CLEARTEXT_REFUSED HRESULT(0x80042117)       // the password would travel unencrypted, not agreed
#define WEBPOST_E_OTHER_SERVER HRESULT(0x80042118)            // the address lies outside the site's server
#define WEBPOST_E_TIMEOUT HRESULT(0x80072EE2)                 // 12002
#define WEBPOST_E_INVALID_URL HRESULT(0x80072EE5)             // 12005
#define WEBPOST_E_UNRECOGNIZED_SCHEME HRESULT(0x80072EE6)     // 12006
#define WEBPOST_E_NAME_NOT_RESOLVED HRESULT(0x80072EE7)       // 12007
#define WEBPOST_E_LOGIN_FAILURE HRESULT(0x80072EEF)           // 12015
#define WEBPOST_E_CANNOT_CONNECT HRESULT(0x80072EFD)          // 12029
#define WEBPOST_E_CONNECTION_ABORTED HRESULT(0x80072EFE)      // 12030
#define WEBPOST_E_CONNECTION_RESET HRESULT(0x80072EFF)        // 12031
#define WEBPOST_E_CERTIFICATE HRESULT(0x80072F0D)             // 12045
// An HTTP status of 400 and above: 0x80190000 + status. An FTP reply of 400 and above: 0x801A0000 + reply.
#define WEBPOST_E_HTTP_BASE 0x80190000u
#define WEBPOST_E_FTP_BASE 0x801A0000u
inline constexpr HRESULT WebPostHttpStatus(long status) { return HRESULT(WEBPOST_E_HTTP_BASE + uint32_t(status)); }
inline constexpr HRESULT WebPostFtpReply(long reply) { return HRESULT(WEBPOST_E_FTP_BASE + uint32_t(reply)); }

// The longest site name, and the longest address a site or a post takes.
inline constexpr size_t kWebPostMaxSiteName = 255;
inline constexpr size_t kWebPostMaxUrl = 2048;

// The site a provider is bound to. Texts are UTF-16; every call answers S_OK or a code above.
TOMELO_INTERFACE_IID(IWPSite, "5261F720-6C4C-11CF-86B1-00AA0060F86C");
struct IWPSite : IUnknown {
  STDMETHOD(NetworkConnect)(LPCWSTR userName, LPCWSTR password) PURE;
  STDMETHOD(ServerLogin)(LPCWSTR userName, LPCWSTR password) PURE;
  // Each path (a file, or a folder, which ends with "/" or not) goes to the address: a file to the
  // address itself, or under it with its own name when the address ends with "/"; a folder is made at
  // the address, with its content under it unless the flags hold WPF_NO_RECURSIVE_POST. The address's
  // length in characters comes in and the final address's goes out.
  STDMETHOD(PostFiles)(DWORD count, LPWSTR* localPaths, LPDWORD urlLength, LPWSTR url, DWORD flags) PURE;
  STDMETHOD(Commit)() PURE;
  STDMETHOD(ServerLogout)() PURE;
  STDMETHOD(NetworkDisconnect)() PURE;
  // The text of a code, cut to the buffer's size in characters and terminated.
  STDMETHOD(GetError)(LPDWORD errorType, HRESULT code, DWORD bufferLength, LPWSTR buffer) PURE;
};

// The entries of WebPost.dll, looked up by name.
typedef HRESULT (*PFN_WPCREATESITEEXA)(LPCSTR siteName, LPCSTR localBaseDir, LPCSTR siteUrl, LPCSTR providerClsid,
                                       LPCSTR userName, LPCSTR password, DWORD_PTR, DWORD_PTR, DWORD flags);
typedef HRESULT (*PFN_WPCREATESITEA)(LPCSTR siteName, LPCSTR localBaseDir, LPCSTR siteUrl, LPCSTR providerClsid,
                                     DWORD flags);
typedef HRESULT (*PFN_WPDELETESITEA)(LPCSTR siteName);
// size (in bytes, in/out), the buffer or null, count (out): a null buffer answers the size and count.
typedef HRESULT (*PFN_WPLISTSITESA)(LPDWORD size, WPSITEINFOA* sites, LPDWORD count);
// length (in: buffer characters; out: the text's length without its terminator); a null buffer
// answers the length.
typedef HRESULT (*PFN_WPGETERRORSTRINGA)(UINT code, LPSTR buffer, LPDWORD length);
typedef HRESULT (*PFN_WPDOESSITEEXISTA)(LPCSTR siteName, BOOL* exists);
// The URL buffer, when given, receives the address the paths went to, if it fits.
typedef HRESULT (*PFN_WPPOSTA)(HWND owner, DWORD count, LPSTR* localPaths, LPDWORD siteNameLength, LPSTR siteName,
                               LPDWORD urlLength, LPSTR url, DWORD flags);
// As WpPostA; a user name and a password, when given, stand for the site's own.
typedef HRESULT (*PFN_WPPOSTEXA)(HWND owner, DWORD count, LPSTR* localPaths, LPDWORD siteNameLength, LPSTR siteName,
                                 LPDWORD urlLength, LPSTR url, LPCSTR userName, LPCSTR password, DWORD flags);
typedef HRESULT (*PFN_WPENUMPROVIDERSA)(LPDWORD size, WPPROVINFOA* providers, LPDWORD count);
typedef HRESULT (*PFN_WPPBINDTOSITEW)(HWND owner, LPCWSTR siteName, LPCWSTR url, REFIID riid, DWORD flags,
                                      DWORD reserved, void** site);
