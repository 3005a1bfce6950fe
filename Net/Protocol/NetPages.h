// The pages the protocols write in place of data: error pages, the refresh page of a redirect, the embed page.
#pragma once

// Identifiers of the library's own resources.
#define IDS_NET_REFRESH_PAGE 30100
#define IDR_NET_REGISTRY 1530

#ifndef RC_INVOKED
#include "Platform/Mfc/CString.h"

namespace tomelo::netlib {

// The HTML page id of a failure with the handler's detail code (0 matches any detail); 0 when it has none.
UINT ErrorPageId(HRESULT result, DWORD detail);
// The page of that id from the language packs: page 10003 gets the result code and the text as its two
// arguments, the others the same two when there is a text and none otherwise. The text is the caller's and
// is HTML-escaped. Empty when no pack holds the page.
CString ErrorPage(UINT id, HRESULT result, LPCSTR text);
// The META REFRESH page to target (string 30100 of this library), the target escaped for the attribute.
CString RefreshPage(const CString& target);
// The full-window EMBED page of a plug-in type, whose source is "embed:" and the source given.
CString EmbedPage(const CString& type, const CString& source);
// The text with '&', '<', '>', '"' and '\'' written as entities.
CString HtmlEscape(LPCSTR text);
// The name of an interface (HKCR\Interface\{guid}), else "[CLSID] " and a class's name, else the GUID's text.
CString GuidName(REFGUID guid);

}  // namespace tomelo::netlib
#endif
