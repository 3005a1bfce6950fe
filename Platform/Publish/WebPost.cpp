// WebPost.dll: the Web Publishing API (sites, posts, error texts, providers) and the provider binding it serves.
#include "Platform/Publish/WebPost.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Com/ComText.h"
#include "Platform/Publish/PublishErrors.h"
#include "Platform/Publish/PublishUrl.h"
#include "Platform/Publish/SiteStore.h"
#include "Platform/Publish/WebPostSite.h"
#include "Platform/Win32/HeadlessUi.h"

// Exports the C entries for managing sites, posting files and listing providers, and hands out
// bound sites. Site management goes to the site store; both post entries meet in postThrough,
// which binds a WebPostSite and takes it through connect, login, post, commit and teardown. The
// two listing entries build rows of strings that giveRecords packs into the caller's buffer,
// normally over two calls: one for the size, one for the data. WppBindToSiteW gives the site
// object itself to the caller, who then makes those calls in the same order.
#define WEBPOST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tomelo::publish;

namespace {

struct Provider {
  const char* name;
  const char* clsid;
};

// One library serves every scheme; the classes tell the site's kind.
constexpr Provider kProviders[] = {
    {"WebDAV (http, https)", kWebPostDefaultProvider},
    {"FTP (ftp, ftps)", "{478992d2-af17-4e76-939d-d016883e0ddd}"},
    {"Folder (file)", "{a76e3266-7d91-42c6-8dc0-f9046e071e40}"},
};

// dladdr finds the library holding this very function, whatever path it was loaded from. When
// realpath fails, the loader's own spelling stands; an empty string means the library was not
// found.
std::string modulePath() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&modulePath), &info) || !info.dli_fname) return std::string();
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

// The parse result is not looked at, because CreateSite reports a bad URL itself. Anything without
// an ftp, ftps or file scheme falls to the default class.
const char* providerForUrl(const std::string& url) {
  SiteAddress address;
  ParseSiteUrl(url, address);
  if (address.scheme == "ftp" || address.scheme == "ftps") return kProviders[1].clsid;
  if (address.scheme == "file") return kProviders[2].clsid;
  return kProviders[0].clsid;
}

// Records first, their strings after them, in one buffer the caller sized with a first call.
template <class Record, class Fill>
HRESULT giveRecords(LPDWORD size, Record* buffer, LPDWORD count, const std::vector<std::vector<std::string>>& rows,
                    Fill fill) {
  if (!size || !count) return E_INVALIDARG;
  size_t needed = rows.size() * sizeof(Record);
  for (const auto& row : rows)
    for (const auto& text : row) needed += text.size() + 1;
  if (needed > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  *count = DWORD(rows.size());
  // A null buffer is a question and succeeds; a buffer too small gets an error. Both learn the
  // size and count, and nothing is written to the buffer.
  if (!buffer || *size < needed) {
    bool asked = !buffer;
    *size = DWORD(needed);
    return asked ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  // Strings start right after the last record, so the record pointers lead into the caller's own
  // buffer and end with it.
  char* strings = reinterpret_cast<char*>(buffer) + rows.size() * sizeof(Record);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<LPSTR> placed;
    for (const auto& text : rows[i]) {
      std::memcpy(strings, text.c_str(), text.size() + 1);
      placed.push_back(strings);
      strings += text.size() + 1;
    }
    // Fields that fill does not set, such as dwFlags and dwPriority, read as zero. This must come
    // before dwSize and fill, or it would clear them.
    std::memset(&buffer[i], 0, sizeof(Record));
    buffer[i].dwSize = sizeof(Record);
    // The pointers stand in the order of the row's texts; the fill functions pick them by index,
    // so a row and its fill must change together.
    fill(buffer[i], placed);
  }
  *size = DWORD(needed);
  return S_OK;
}

// Says nothing for PasswordKeeper::None, so a site created without a stored password raises no
// message.
void tellWherePasswordIs(const std::string& site, PasswordKeeper kept) {
  std::string text;
  if (kept == PasswordKeeper::SecretService)
    text = "The password of the site \"" + site + "\" is kept in the desktop's secret store (its keyring).";
  else if (kept == PasswordKeeper::File)
    text = "No secret store (Secret Service) answers on this desktop: the password of the site \"" + site +
           "\" is kept in the file " + PasswordFilePath() + ", which only you can read.";
  else
    return;
  MessageBoxA(nullptr, text.c_str(), "Web Publishing", MB_OK | MB_ICONINFORMATION);
}

std::string textOf(LPCSTR text) { return text ? std::string(text) : std::string(); }

HRESULT postThrough(DWORD count, LPSTR* paths, LPDWORD siteNameLength, LPSTR siteName, LPDWORD urlLength, LPSTR url,
                    LPCSTR user, LPCSTR password, DWORD flags) {
  if (!siteName || !count || !paths) return E_INVALIDARG;
  // Without a length, or with zero, the scan stops at 256 characters. That is one past the longest
  // name, so an overlong name is not cut down to a valid one.
  size_t nameLength = strnlen(siteName, siteNameLength && *siteNameLength ? *siteNameLength : kWebPostMaxSiteName + 1);
  std::string name(siteName, nameLength);
  WebPostSite* site = nullptr;
  if (HRESULT hr = WebPostSite::Bind(name, &site); FAILED(hr)) return hr;
  // Must come before NetworkConnect, which fetches the stored password only when none is set yet.
  site->useCredentials(textOf(user), textOf(password));
  Site stored;
  ReadSite(name, stored);
  // The caller's address counts only when its length is not zero and its first character is not
  // the terminator; otherwise the post goes to the site's own URL.
  std::string target = url && urlLength && *urlLength && url[0] ? std::string(url, strnlen(url, *urlLength)) : stored.url;
  std::string finalUrl;
  HRESULT hr = site->NetworkConnect(nullptr, nullptr);
  // Each step runs only if the one before succeeded, and hr keeps the first failure. The teardown
  // below runs either way, and Release gives back the reference from Bind.
  if (SUCCEEDED(hr)) hr = site->ServerLogin(nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = site->post(count, paths, target, !(flags & WPF_NO_RECURSIVE_POST), finalUrl);
  if (SUCCEEDED(hr)) hr = site->Commit();
  site->ServerLogout();
  site->NetworkDisconnect();
  site->Release();
  // The terminator must fit too: an address of 20 characters needs a length of at least 21. If it
  // does not fit, the buffer stays as it was and the post still counts as a success.
  if (SUCCEEDED(hr) && url && urlLength && *urlLength > finalUrl.size())
    std::memcpy(url, finalUrl.c_str(), finalUrl.size() + 1);
  return hr;
}

}  // namespace

WEBPOST_EXPORT HRESULT WpCreateSiteExA(LPCSTR siteName, LPCSTR, LPCSTR siteUrl, LPCSTR providerClsid, LPCSTR userName,
                                       LPCSTR password, DWORD_PTR, DWORD_PTR, DWORD) {
  if (!siteName || !siteUrl) return E_INVALIDARG;
  // A class given by the caller wins; null or an empty string lets the URL's scheme choose.
  std::string provider = providerClsid && *providerClsid ? providerClsid : providerForUrl(siteUrl);
  PasswordKeeper kept = PasswordKeeper::None;
  HRESULT hr = CreateSite(siteName, siteUrl, provider, textOf(userName), textOf(password), kept);
  if (SUCCEEDED(hr)) tellWherePasswordIs(siteName, kept);
  return hr;
}

WEBPOST_EXPORT HRESULT WpCreateSiteA(LPCSTR siteName, LPCSTR localBaseDir, LPCSTR siteUrl, LPCSTR providerClsid,
                                     DWORD flags) {
  return WpCreateSiteExA(siteName, localBaseDir, siteUrl, providerClsid, nullptr, nullptr, 0, 0, flags);
}

WEBPOST_EXPORT HRESULT WpDeleteSiteA(LPCSTR siteName) {
  if (!siteName) return E_INVALIDARG;
  return DeleteSite(siteName);
}

WEBPOST_EXPORT HRESULT WpDoesSiteExistA(LPCSTR siteName, BOOL* exists) {
  if (!siteName || !exists) return E_INVALIDARG;
  bool found = false;
  HRESULT hr = SiteExists(siteName, found);
  *exists = found ? TRUE : FALSE;
  return hr;
}

WEBPOST_EXPORT HRESULT WpListSitesA(LPDWORD size, WPSITEINFOA* sites, LPDWORD count) {
  std::vector<std::vector<std::string>> rows;
  for (const Site& site : ListSites()) rows.push_back({site.name, site.url});
  return giveRecords(size, sites, count, rows, [](WPSITEINFOA& r, const std::vector<LPSTR>& s) {
    r.lpszSiteName = s[0];
    r.lpszSiteURL = s[1];
  });
}

WEBPOST_EXPORT HRESULT WpEnumProvidersA(LPDWORD size, WPPROVINFOA* providers, LPDWORD count) {
  const std::string library = modulePath();
  std::vector<std::vector<std::string>> rows;
  for (const Provider& p : kProviders) rows.push_back({p.name, p.clsid, library});
  return giveRecords(size, providers, count, rows, [](WPPROVINFOA& r, const std::vector<LPSTR>& s) {
    r.lpszProviderName = s[0];
    r.lpszProviderCLSID = s[1];
    r.lpszDllPath = s[2];
  });
}

WEBPOST_EXPORT HRESULT WpGetErrorStringA(UINT code, LPSTR buffer, LPDWORD length) {
  if (!length) return E_INVALIDARG;
  std::string text = ErrorText(HRESULT(code));
  if (!buffer) {
    *length = DWORD(text.size());
    return S_OK;
  }
  // A length equal to the text's is still too small, as the terminator needs a place. The length
  // given back leaves the terminator out, so a caller must allocate one more.
  if (*length <= text.size()) {
    *length = DWORD(text.size());
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = DWORD(text.size());
  return S_OK;
}

WEBPOST_EXPORT HRESULT WpPostA(HWND, DWORD count, LPSTR* localPaths, LPDWORD siteNameLength, LPSTR siteName,
                               LPDWORD urlLength, LPSTR url, DWORD flags) {
  // Null credentials become empty strings, which useCredentials ignores, so the site's own are
  // used.
  return postThrough(count, localPaths, siteNameLength, siteName, urlLength, url, nullptr, nullptr, flags);
}

WEBPOST_EXPORT HRESULT WpPostExA(HWND, DWORD count, LPSTR* localPaths, LPDWORD siteNameLength, LPSTR siteName,
                                 LPDWORD urlLength, LPSTR url, LPCSTR userName, LPCSTR password, DWORD flags) {
  return postThrough(count, localPaths, siteNameLength, siteName, urlLength, url, userName, password, flags);
}

// The site's own address is used: `url` is not.
WEBPOST_EXPORT HRESULT WppBindToSiteW(HWND, LPCWSTR siteName, LPCWSTR, REFIID riid, DWORD, DWORD, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!siteName) return E_INVALIDARG;
  if (riid != IID_IWPSite && riid != IID_IUnknown) return E_NOINTERFACE;
  WebPostSite* site = nullptr;
  // The reference from Bind passes to the caller, who must Release it; hence no AddRef here.
  if (HRESULT hr = WebPostSite::Bind(tomelo::com::toUtf8(std::u16string_view(siteName)), &site); FAILED(hr)) return hr;
  *out = static_cast<IWPSite*>(site);
  return S_OK;
}
