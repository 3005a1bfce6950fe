// Class identifiers of the system's own URL protocol handlers and browser document, as the registry seeds them.
#pragma once
#include "Platform/Win32/WinTypes.h"

namespace tomelo::win32 {

constexpr int hexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

constexpr uint32_t hexField(const char* s, int from, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = hexDigit(s[from + i]);
    if (d < 0) throw "bad digit in a class identifier";  // fails the constant evaluation
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

// The GUID of a braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", at compile time, so that
// each identifier is written once, in the form the registry stores.
constexpr GUID guidFromText(const char* s) {
  GUID g{};
  g.Data1 = hexField(s, 1, 8);
  g.Data2 = static_cast<uint16_t>(hexField(s, 10, 4));
  g.Data3 = static_cast<uint16_t>(hexField(s, 15, 4));
  const int at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(hexField(s, at[i], 2));
  return g;
}

}  // namespace tomelo::win32

// Registered under HKEY_CLASSES_ROOT\PROTOCOLS\Handler\<scheme>, value "CLSID".
#define TOMELO_CLSID_TEXT_HTTP_PROTOCOL "{79EAC9E2-BAF9-11CE-8C82-00AA004BA90B}"
#define TOMELO_CLSID_TEXT_FTP_PROTOCOL "{79EAC9E3-BAF9-11CE-8C82-00AA004BA90B}"
#define TOMELO_CLSID_TEXT_HTTPS_PROTOCOL "{79EAC9E5-BAF9-11CE-8C82-00AA004BA90B}"
#define TOMELO_CLSID_TEXT_FILE_PROTOCOL "{79EAC9E7-BAF9-11CE-8C82-00AA004BA90B}"
#define TOMELO_CLSID_TEXT_RES_PROTOCOL "{E9B0AFB4-FE81-460E-9991-477BD2CE885E}"
#define TOMELO_CLSID_TEXT_ABOUT_PROTOCOL "{3089929F-922D-4E1E-87BB-CF6778455E3F}"
#define TOMELO_CLSID_TEXT_JAVASCRIPT_PROTOCOL "{88CB228C-3655-4D00-AA65-0E301DAFFDC1}"
// The class the browser shows its in-place types with: HKEY_CLASSES_ROOT\CLSID\{…}\BrowseInPlace
// exists, and every browsable type's "CLSID" value names it.
#define TOMELO_CLSID_TEXT_BROWSER_DOCUMENT "{7AE3EACD-D501-465E-8E01-394E66570424}"

inline constexpr CLSID CLSID_HttpProtocol = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_HTTP_PROTOCOL);
inline constexpr CLSID CLSID_FtpProtocol = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_FTP_PROTOCOL);
inline constexpr CLSID CLSID_HttpSProtocol = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_HTTPS_PROTOCOL);
inline constexpr CLSID CLSID_FileProtocol = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_FILE_PROTOCOL);
inline constexpr CLSID CLSID_ResProtocol = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_RES_PROTOCOL);
inline constexpr CLSID CLSID_AboutProtocol = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_ABOUT_PROTOCOL);
inline constexpr CLSID CLSID_JavascriptProtocol = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_JAVASCRIPT_PROTOCOL);
inline constexpr CLSID CLSID_BrowserDocument = tomelo::win32::guidFromText(TOMELO_CLSID_TEXT_BROWSER_DOCUMENT);
