// The protocols' own pages: the error table, the templates of the packs and of this library, escaping.
#include "Net/Protocol/NetPages.h"

#include <cstdio>

#include "Net/Protocol/NetLib.h"
#include "Os/Utils/THTMLString.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"

namespace tomelo::netlib {

namespace {

// Turns failures, redirects and plug-in content into HTML text, and GUIDs into readable names.
// ErrorPageId picks a page id from a first-match table, and ErrorPage formats that page with the
// result code and the caller's text. RefreshPage and EmbedPage fill short templates through the
// message formatter. Text from outside is escaped before it becomes an argument, and ErrorPage and
// RefreshPage return an empty string when formatting fails, so callers must expect one.
struct PageRow {
  HRESULT result;
  DWORD detail;  // 0: any
  UINT page;     // 0: none
};

// The first matching row wins, so rows with a detail must stand before the row with detail 0 for
// the same result. INET_E_RESOURCE_NOT_FOUND with detail 2 gives 10019, while detail 5 passes both
// special rows and gives 10005.
const PageRow kPages[] = {
    {INET_E_INVALID_URL, 0, 10004},
    {INET_E_NO_SESSION, 0, 10003},
    {INET_E_CANNOT_CONNECT, 0, 10003},
    {INET_E_RESOURCE_NOT_FOUND, 2, 10019},
    {INET_E_RESOURCE_NOT_FOUND, 3, 10019},
    {INET_E_RESOURCE_NOT_FOUND, 0, 10005},
    {INET_E_OBJECT_NOT_FOUND, 0, 10003},
    {INET_E_DATA_NOT_AVAILABLE, 0, 10003},
    {INET_E_DOWNLOAD_FAILURE, 0, 10005},
    {INET_E_AUTHENTICATION_REQUIRED, 0, 0},
    {INET_E_NO_VALID_MEDIA, 0, 10003},
    {INET_E_CONNECTION_TIMEOUT, 0, 10006},
    {INET_E_INVALID_REQUEST, 0, 10003},
    {INET_E_UNKNOWN_PROTOCOL, 0, 10007},
    {CLASS_E_CLASSNOTAVAILABLE, 0, 10007},
    {INET_E_SECURITY_PROBLEM, 0, 10003},
    {INET_E_CANNOT_LOAD_DATA, 0, 10045},
    {TL_E_MIME_NOT_SHOWN, 0, 10046},
    {INET_E_CANNOT_INSTANTIATE_OBJECT, 0, 10003},
    {INET_E_REDIRECT_FAILED, 0, 10003},
    {INET_E_REDIRECT_TO_DIR, 0, 0},
    {INET_E_CANNOT_LOCK_REQUEST, 0, 10003},
    {E_ABORT, 0, 0},
};

CString registryDefault(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  char text[512] = {};
  // One byte is held back because a registry string may be stored without its terminator; the
  // zeroed buffer then still ends in one. A value longer than 511 bytes makes the query fail and
  // counts as absent, as does any type but REG_SZ.
  DWORD type = 0, size = sizeof(text) - 1;
  LSTATUS st = RegQueryValueEx(h, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(h);
  return st == ERROR_SUCCESS && type == REG_SZ ? CString(text) : CString();
}

// Standard formatting of a page; a template naming an argument it was not given makes no page.
template <class... A>
CString formatPage(UINT id, const A&... args) {
  THTMLString page;
  try {
    if (!page.StdFormat(id, args...)) return {};
  } catch (CMemoryException* e) {
    // MFC throws exceptions by pointer, and the handler that ends one has to delete it.
    e->Delete();
    return {};
  }
  return page;
}

}  // namespace

// A result of 0 covers both a failure missing from the table and a listed one without a page, such
// as E_ABORT.
UINT ErrorPageId(HRESULT result, DWORD detail) {
  for (const PageRow& row : kPages)
    if (row.result == result && (row.detail == 0 || row.detail == detail)) return row.page;
  return 0;
}

CString HtmlEscape(LPCSTR text) {
  CString out;
  // Each source character is looked at once and entities go straight to the output, so their own
  // '&' is not escaped again: a<b&c becomes a&lt;b&amp;c. Null gives an empty string.
  for (LPCSTR p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += *p;
    }
  }
  return out;
}

CString ErrorPage(UINT id, HRESULT result, LPCSTR text) {
  char code[16];
  // The cast prints the failure code as plain hexadecimal, for example 0x800CFF01 for
  // TL_E_MIME_NOT_SHOWN. That takes 11 bytes with the terminator, which fits in the buffer.
  std::snprintf(code, sizeof code, "0x%08X", unsigned(result));
  CString escaped = HtmlEscape(text);
  // Page 10003 is given both arguments even when text is null; the second is then an empty string.
  // An empty but non-null text also counts as text for the other pages.
  if (id == 10003 || text) return formatPage(id, code, static_cast<LPCSTR>(escaped));
  return formatPage(id);
}

CString RefreshPage(const CString& target) {
  char text[512] = {};
  int length = LoadString(_Module.GetResourceInstance(), IDS_NET_REFRESH_PAGE, text, sizeof text);
  std::string out;
  // Kept in a named variable so that the pointer passed as an argument stays valid until the
  // formatting is done.
  CString escaped = HtmlEscape(target);
  const auto args = MakeMessageArgs(static_cast<LPCSTR>(escaped));
  if (length <= 0 || !FormatMessageText(text, MessageArgs(args), false, out)) return {};
  return CString(out.c_str());
}

CString EmbedPage(const CString& type, const CString& source) {
  CString escapedType = HtmlEscape(type), escapedSource = HtmlEscape(source);
  const auto args = MakeMessageArgs(static_cast<LPCSTR>(escapedType), static_cast<LPCSTR>(escapedSource));
  std::string out;
  // The text is a message template, where "%%" comes out as one percent sign, so the page reads
  // WIDTH=100%.
  FormatMessageText("<HTML><BODY LEFTMARGIN=0 TOPMARGIN=0> <EMBED WIDTH=100%% HEIGHT=100%% FULLSCREEN=yes "
                    "SRC=\"embed:%2\"></BODY></HTML>",
                    MessageArgs(args), false, out);
  return CString(out.c_str());
}

CString GuidName(REFGUID guid) {
  std::string text = com::guidToString(guid);
  CString name = registryDefault("Interface\\" + text);
  if (!name.IsEmpty()) return name;
  name = registryDefault("CLSID\\" + text);
  if (!name.IsEmpty()) return "[CLSID] " + name;
  return CString(text.c_str());
}

}  // namespace tomelo::netlib
