// The internal: protocol: the URL forms, resources of the packs by number or name, hooks, combination.
#include "Net/Protocol/TInternalProtocol.h"

#include <cstring>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

namespace {

// Answers internal: URLs either from RT_HTML resources or by handing the request to another
// protocol object. setUrl stores the path in m_text, and doStart tries its sources in a fixed
// order: //web/ paths, registry hooks, the resource prefixes, and last the cancelled page. For a
// resource, serveResource finds the bytes, setText turns them into m_page and m_total, and
// reportText announces them; doRead then hands them out from m_position. doCombineUrl and
// doQueryInfo work from their arguments alone and need no started request.
const char kNavigationCanceled[] = "about:NavigationCanceled";

bool startsWith(const CString& text, LPCSTR prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The path after "internal:", or false for another scheme (the whole scheme is compared).
bool pathOf(LPCWSTR url, CString& path) {
  std::string text = tomelo::com::toUtf8(url ? url : u"");
  size_t colon = text.find(':');
  // Exactly the characters before the first colon are compared, so "intern:", "internals:" and
  // "Internal:" are all refused; a null URL became empty text above and has no colon.
  if (colon == std::string::npos || text.compare(0, colon, "internal") != 0) return false;
  path = text.substr(colon + 1).c_str();
  return true;
}

// The value name looked up is the whole path, such as "//skin/a.htm", and its data is the
// replacement URL. A missing key or value gives an empty string, which doStart takes as no hook.
CString findHook(const CString& path) {
  TRegKey hooks, internal;
  if (hooks.Open(HKEY_CURRENT_USER, TOMELO_NETLIB_HOOKS_KEY) != ERROR_SUCCESS) return {};
  if (internal.Open(hooks, "internal") != ERROR_SUCCESS) return {};
  CString url;
  if (internal.QueryValue(url, path) != ERROR_SUCCESS) return {};
  return url;
}

// A non-zero decimal number or "&" and a number is a resource number; any other text a resource name.
LPCSTR resourceName(const CString& name, std::string& keep) {
  LPCSTR text = name;
  if (*text == '&') return MAKEINTRESOURCE(std::strtoul(text + 1, nullptr, 10));
  char* end = nullptr;
  unsigned long number = std::strtoul(text, &end, 10);
  // "12" is number 12, while "12a" stays a name because the conversion stops at the "a". Zero is
  // left out because strtoul also returns it when there are no digits.
  if (*text && end && !*end && number) return MAKEINTRESOURCE(number);
  // The name is copied so that the returned pointer depends on the caller's string only; keep must
  // live as long as the id is used.
  keep = text;
  return keep.c_str();
}

}  // namespace

HRESULT TInternalProtocol::setUrl(LPCWSTR url) {
  CString path;
  if (!pathOf(url, path)) return INET_E_UNKNOWN_PROTOCOL;
  m_text = path;
  m_delegateUrl = tomelo::com::toUtf8(url).c_str();
  return S_OK;
}

HRESULT TInternalProtocol::doStart() {
  m_position = 0;
  const CString& path = m_text;
  // Mid(6) drops "//web/", so "//web/a/b" is passed on as "/a/b". This test comes before the
  // hooks, so a hook cannot replace a //web/ path.
  if (startsWith(path, "//web/")) return delegateToUrl(TAppInfo().BuildTomeloWebUrl("/" + path.Mid(6)));
  CString hook = findHook(path);
  if (!hook.IsEmpty()) return delegateToUrl(hook);
  struct Row {
    const char* prefix;
    bool (*pack)(CString&);
  };
  // A row without a pack function leaves the pack path empty, which makes serveResource search for
  // the module that holds the resource.
  static const Row rows[] = {{"///", nullptr},
                             {"//language/", &TLanguage::GetCurrentLanguageDllPath},
                             {"//skin/", &TLookAndFeel::GetCurrentLookAndFeelDllPath},
                             {"//neutral/", &TLanguage::GetNeutralLanguageDllPath}};
  for (const Row& row : rows) {
    if (!startsWith(path, row.prefix)) continue;
    CString pack;
    // A pack whose path cannot be found falls back to the same search as "///".
    if (row.pack && !row.pack(pack)) pack.Empty();
    return serveResource(pack, path.Mid(int(std::strlen(row.prefix))));
  }
  return delegateToUrl(kNavigationCanceled);
}

HRESULT TInternalProtocol::serveResource(const CString& packPath, const CString& name) {
  std::string keep;
  LPCSTR id = resourceName(name, keep);
  HINSTANCE library = nullptr;
  bool loaded = false;
  if (!packPath.IsEmpty()) {
    // Loaded as a data file, the pack only supplies resources and none of its code runs. If
    // loading fails the request ends with E_FAIL; there is no second search.
    library = LoadLibraryEx(packPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    loaded = library != nullptr;
  } else {
    // This handle was not loaded here, so loaded stays false and it must not be freed below.
    library = TLFindResourceHandle(id, RT_HTML);
  }
  if (!library) return E_FAIL;
  HRSRC found = FindResource(library, id, RT_HTML);
  if (!found) {
    if (loaded) FreeLibrary(library);
    return delegateToUrl(kNavigationCanceled);
  }
  HGLOBAL data = LoadResource(library, found);
  DWORD size = SizeofResource(library, found);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(data));
  // setText copies the bytes, which has to happen before FreeLibrary takes away the memory they
  // lie in.
  setText(bytes, bytes ? size : 0);
  if (loaded) FreeLibrary(library);
  reportText();
  return S_OK;
}

void TInternalProtocol::setText(const BYTE* bytes, ULONG size) {
  std::string raw(reinterpret_cast<const char*>(bytes), size);
  LPWSTR type = nullptr;
  std::string found;
  // The type is judged from the bytes, with text/html as the proposal. On failure found stays
  // empty, and the page is served without expansion.
  if (SUCCEEDED(FindMimeFromData(nullptr, nullptr, raw.data(), size, u"text/html", 0, &type, 0)) && type)
    found = tomelo::com::toUtf8(type);
  if (type) CoTaskMemFree(type);
  // The raw bytes are the page unless the expansion below succeeds; binary data, a failed
  // StdFormat and a lack of memory all leave them in place.
  m_page = CString(raw.data(), int(raw.size()));
  if (found.rfind("text/", 0) == 0) {
    THTMLString page;
    try {
      // StdFormat takes a C string, so the text ends at the first zero byte; without one, the
      // whole text is used.
      std::string text = raw.substr(0, raw.find('\0'));
      if (page.StdFormat(text.c_str())) m_page = page;
    } catch (CMemoryException* e) {
      e->Delete();
    }
  }
  // The size reported is that of the page served, which the expansion may have changed.
  m_total = m_page.GetLength();
  ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, tomelo::com::toUtf16(found).c_str());
}

HRESULT TInternalProtocol::doRead(void* buffer, ULONG size, ULONG* read) {
  return readText(m_page, m_position, buffer, size, read);
}

HRESULT TInternalProtocol::doCombineUrl(LPCWSTR base, LPCWSTR relative, DWORD, LPWSTR result, DWORD resultChars,
                                        DWORD* resultLength, DWORD) {
  if (!resultLength) return E_INVALIDARG;
  if (!relative || !result) return E_POINTER;
  std::u16string rel(relative);
  size_t letters = 0;
  while (letters < rel.size() && ((rel[letters] >= u'a' && rel[letters] <= u'z') || (rel[letters] >= u'A' && rel[letters] <= u'Z')))
    ++letters;
  if (letters > 0 && letters < rel.size() && rel[letters] == u':') {
    *resultLength = DWORD(rel.size() + 1);
    if (resultChars < rel.size() + 1) return S_FALSE;
    std::memcpy(result, rel.c_str(), (rel.size() + 1) * sizeof(char16_t));
    return S_OK;
  }
  CString path;
  if (!pathOf(base, path)) return INET_E_INVALID_URL;
  std::string relText = tomelo::com::toUtf8(relative);
  std::string p = static_cast<LPCSTR>(path);
  size_t cut;
  if (!relText.empty() && relText[0] == '/') {
    relText.erase(0, 1);
    size_t slash = std::string::npos;
    for (int i = 0, at = -1; i < 3; ++i) {
      at = int(p.find('/', size_t(at + 1)));
      if (at < 0) break;
      slash = size_t(at);
    }
    cut = slash == std::string::npos ? p.size() : slash + 1;
  } else {
    size_t last = p.rfind('/');
    cut = last == std::string::npos ? 0 : last + 1;
  }
  std::u16string out = tomelo::com::toUtf16("internal:" + p.substr(0, cut) + relText);
  // The 10 is the nine characters of "internal:" and the terminator, so the last example needs 11
  // + 5 + 10 = 26. This counts UTF-8 bytes, which can exceed the UTF-16 units really written.
  DWORD needed = DWORD(cut + relText.size() + 10);
  if (resultChars < needed || resultChars < out.size() + 1) {
    *resultLength = std::max<DWORD>(needed, DWORD(out.size() + 1));
    return S_FALSE;
  }
  std::memcpy(result, out.c_str(), (out.size() + 1) * sizeof(char16_t));
  *resultLength = DWORD(out.size());
  return S_OK;
}

HRESULT TInternalProtocol::doQueryInfo(LPCWSTR url, QUERYOPTION option, DWORD, LPVOID buffer, DWORD bufferBytes,
                                       DWORD* resultBytes, DWORD) {
  if (option != QUERY_USES_NETWORK) return E_NOTIMPL;
  if (!buffer || bufferBytes < sizeof(DWORD)) return E_FAIL;
  // The answer comes from the URL text alone: 1 for //web/ paths, which doStart sends to a web
  // URL, and 0 for the others.
  DWORD answer = tomelo::com::toUtf8(url ? url : u"").find("//web/") != std::string::npos ? 1 : 0;
  std::memcpy(buffer, &answer, sizeof answer);
  if (resultBytes) *resultBytes = bufferBytes;
  return S_OK;
}
