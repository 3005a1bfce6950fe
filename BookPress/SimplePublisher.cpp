// SimplePublisher: the publisher's members over the Web Publishing API and the connected site's provider.
#include "BookPress/SimplePublisher.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Platform/Com/ComText.h"
#include "Platform/Publish/PublishUrl.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

// Publishes files and folders to web sites along two routes. Site listing, creation and
// whole-folder posts go through function pointers that FinalConstruct looks up in WebPost.dll;
// PostFile and NewPostDir go through m_site, the provider interface that ConnectSite obtains, so
// ConnectSite must come first. Results of both routes pass through RecordResult into m_lastError
// and m_fromProvider, which the error getters read and the next recorded call overwrites.
// DisconnectSite commits and releases the connection, and FinalRelease does so for a site still
// connected before it unloads the library.
constexpr char kVersion[] = "Simple Publisher : 1.0";
constexpr char kSitesKey[] = "Software\\MicroSoft\\WebPost\\Sites\\";
// The longest local path a post takes, in characters.
constexpr size_t kMaxPostPath = 259;
constexpr size_t kUrlRoom = 1000;

// Own codes are positive and so pass SUCCEEDED; this range test is what makes them failures. A
// code added after 1798010 needs the upper bound moved.
bool isOwnCode(LONG code) { return code >= kPublishEmptyDirPath && code <= kPublishSiteDisconnected; }

std::string narrow(BSTR text) {
  return text ? tomelo::com::toUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

HRESULT giveText(const std::string& text, BSTR* out) {
  std::u16string wide = tomelo::com::toUtf16(text);
  *out = SysAllocStringLen(wide.data(), UINT(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Links are resolved before the cut, so ConnectSite compares where a library really lies; a path
// that can't be resolved is cut as it stands. "/opt/app/p.so" gives "/opt/app".
std::string folderOf(const std::string& path) {
  char resolved[PATH_MAX];
  std::string real = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  size_t slash = real.rfind('/');
  return slash == std::string::npos ? std::string() : real.substr(0, slash);
}

// Gives the form folderOf returns, without a final slash; the size test keeps "/" itself.
std::string realFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  std::string real = realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  return real;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The post list of a folder, in the order the file system gives its entries: a sub-folder (its path
// with a final "/") to the folder's URL and then its own entries under URL + name + "/", a file to URL
// + name.
void walk(const std::string& folder, const std::string& url, std::vector<std::pair<std::string, std::string>>& out) {
  DIR* dir = opendir(folder.c_str());
  // A folder that can't be opened adds nothing and reports no error; the entry its parent made for
  // it stays in the list.
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Following these two would recurse without end.
    if (name == "." || name == "..") continue;
    std::string path = joined(folder, name);
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems give no entry type, so trying to open the path as a folder decides.
    if (entry->d_type == DT_UNKNOWN) {
      DIR* probe = opendir(path.c_str());
      isFolder = probe != nullptr;
      if (probe) closedir(probe);
    }
    if (isFolder) {
      // Names are appended to the URL without a separator, so the first URL must end in "/". With
      // "/a" and "u/", sub-folder b gives ("/a/b/", "u/"), and file c within it ("/a/b/c",
      // "u/b/c").
      out.emplace_back(path + "/", url);
      walk(path, url + name + "/", out);
    } else {
      out.emplace_back(path, url + name);
    }
  }
  closedir(dir);
}

}  // namespace

const char* OwnCodeText(LONG code) {
  switch (code) {
    case kPublishEmptyDirPath: return "Empty Dir Path";
    case kPublishNoPostEx: return "No WpPostExtA function";
    case kPublishNoCreateSiteEx: return "No pCreateSiteExA";
    case kPublishNoWebPost: return "Cannot found WebPost DLL";
    case kPublishCancelled: return "Publish canceled by user";
    case kPublishNoSiteConnected: return "No Site connected";
    case kPublishMissingFunction: return "Missing function in WebPost.dll";
    case kPublishUnknownProvider: return "The site uses an unknown provider";
    case kPublishSiteWithoutKeys: return "The site exists but not his keys";
    case kPublishNoProviderInterface: return "Cannot get interface for this provider";
    case kPublishSiteDisconnected: return "Site deconnected";
    default: return nullptr;
  }
}

// Returns S_OK even when the library, an entry or the provider list fails: the object is still
// created, and the reason waits in m_lastError.
HRESULT SimplePublisher::FinalConstruct() {
  m_api.library = LoadLibrary("WebPost.dll");
  if (m_api.library) {
    // A missing entry leaves its slot null, which checkBinding turns into a code below.
    auto entry = [this](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
          reinterpret_cast<void*>(GetProcAddress(m_api.library, name)));
    };
    entry(m_api.createSiteEx, "WpCreateSiteExA");
    entry(m_api.createSite, "WpCreateSiteA");
    entry(m_api.deleteSite, "WpDeleteSiteA");
    entry(m_api.listSites, "WpListSitesA");
    entry(m_api.getErrorString, "WpGetErrorStringA");
    entry(m_api.doesSiteExist, "WpDoesSiteExistA");
    entry(m_api.post, "WpPostA");
    entry(m_api.postEx, "WpPostExA");
    entry(m_api.enumProviders, "WpEnumProvidersA");
  }
  m_lastError = checkBinding();
  m_fromProvider = false;
  if (m_lastError != 0) return S_OK;
  DWORD size = 0, count = 0;
  // The first call has no buffer and only asks for the size and count; the second fills the
  // records. Any result but S_OK, even another success code, ends the listing.
  HRESULT hr = m_api.enumProviders(&size, nullptr, &count);
  if (hr != S_OK) {
    m_lastError = hr;
    return S_OK;
  }
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size + 1]());
  if (!buffer) {
    m_lastError = E_OUTOFMEMORY;
    return S_OK;
  }
  auto* records = reinterpret_cast<WPPROVINFOA*>(buffer.get());
  hr = m_api.enumProviders(&size, records, &count);
  if (hr != S_OK) {
    m_lastError = hr;
    return S_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    const WPPROVINFOA& r = records[i];
    // Copied into strings of their own, because the record buffer is freed on return.
    m_providers.push_back({r.lpszProviderName ? r.lpszProviderName : "", r.lpszProviderCLSID ? r.lpszProviderCLSID : "",
                           r.lpszDllPath ? r.lpszDllPath : ""});
  }
  return S_OK;
}

void SimplePublisher::FinalRelease() {
  // The order matters: the results DisconnectSite records may ask getErrorString for text, so the
  // library must still be loaded.
  if (m_site) DisconnectSite(nullptr);
  m_providers.clear();
  if (m_api.library) FreeLibrary(m_api.library);
  m_api = WebPostApi();
}

// The first gap found decides the code: with WpPostExA and WpPostA both missing, the answer is
// 1798001, not 1798006.
LONG SimplePublisher::CheckBinding(const WebPostApi& api) {
  if (!api.library) return kPublishNoWebPost;
  if (!api.createSiteEx) return kPublishNoCreateSiteEx;
  if (!api.postEx) return kPublishNoPostEx;
  if (!api.createSite || !api.deleteSite || !api.listSites || !api.getErrorString || !api.doesSiteExist || !api.post ||
      !api.enumProviders)
    return kPublishMissingFunction;
  return 0;
}

// Replaces any earlier failure, so a caller must read the last error before using another API
// member. It tests the pointers already found and doesn't load the library again.
bool SimplePublisher::bindingReady() {
  m_lastError = checkBinding();
  m_fromProvider = false;
  return m_lastError == 0;
}

void SimplePublisher::RecordResult(HRESULT result, bool fromProvider, const char* label) {
  const bool failed = result < 0 || isOwnCode(result);
  if (!failed) {
    m_lastError = 0;
    m_fromProvider = false;
  } else if (result == WEBPOST_E_CONNECTION_ABORTED || result == WEBPOST_E_CONNECTION_RESET) {
    m_lastError = kPublishSiteDisconnected;
    m_fromProvider = false;
  } else if (result == WEBPOST_E_CANCELLED) {
    m_lastError = kPublishCancelled;
    m_fromProvider = false;
  } else {
    // The origin is kept because the text of a provider's code comes from the connected site, not
    // from WebPost.dll.
    m_lastError = result;
    m_fromProvider = fromProvider;
  }
  // Fetched only now, since get_LastErrorString reads the state set above. If that fails, text
  // stays null and prints as empty.
  BSTR text = nullptr;
  get_LastErrorString(&text);
  char line[512];
  std::snprintf(line, sizeof line, "\n%s -> %ld  : %s", label, long(m_lastError), narrow(text).c_str());
  SysFreeString(text);
  OutputDebugStringA(line);
}

void SimplePublisher::trace(const std::string& text) const {
  char line[512];
  std::snprintf(line, sizeof line, "%s", text.c_str());
  OutputDebugStringA(line);
}

// A null out is accepted, as internal calls pass nullptr. A failure returns S_FALSE, which
// SUCCEEDED accepts, so callers must look at the code.
HRESULT SimplePublisher::giveError(LONG* out) const {
  if (out) *out = m_lastError;
  return outcome();
}

STDMETHODIMP SimplePublisher::get_Version(BSTR* version) {
  if (!version) return E_INVALIDARG;
  return giveText(kVersion, version);
}

// Asks the sources in turn: the fixed texts, the connected provider for a code it returned, then
// the API, with "?" when that call fails or is unavailable.
STDMETHODIMP SimplePublisher::get_LastErrorString(BSTR* text) {
  if (!text) return E_INVALIDARG;
  if (const char* own = OwnCodeText(m_lastError)) return giveText(own, text);
  if (m_fromProvider) return PostErrorString(m_lastError, text);
  if (!m_api.getErrorString) return giveText("?", text);
  // The first call only asks for the length. For 20 characters the buffer has 22 zeroed bytes and
  // room is 21; the copy stops at 21 even if the API raises room.
  DWORD length = 0;
  m_api.getErrorString(UINT(m_lastError), nullptr, &length);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(length) + 2]());
  if (!buffer) return E_OUTOFMEMORY;
  DWORD room = length + 1;
  if (FAILED(m_api.getErrorString(UINT(m_lastError), buffer.get(), &room))) return giveText("?", text);
  return giveText(std::string(buffer.get(), strnlen(buffer.get(), std::min<size_t>(room, length + 1))), text);
}

STDMETHODIMP SimplePublisher::get_LastErrorCode(LONG* code) {
  if (!code) return E_INVALIDARG;
  *code = m_lastError;
  return S_OK;
}

STDMETHODIMP SimplePublisher::get_IsTomeloCode(LONG* own) {
  if (!own) return E_INVALIDARG;
  *own = isOwnCode(m_lastError) ? 1 : 0;
  return S_OK;
}

STDMETHODIMP SimplePublisher::get_CheckSystem(LONG* IsOk) {
  if (!IsOk) return E_INVALIDARG;
  bindingReady();
  *IsOk = m_lastError == 0 ? 1 : 0;
  return S_OK;
}

STDMETHODIMP SimplePublisher::get_NbSites(LONG* count) {
  if (!count) return E_INVALIDARG;
  if (!bindingReady()) return E_FAIL;
  DWORD size = 0, sites = 0;
  RecordResult(m_api.listSites(&size, nullptr, &sites), false, "WpListSite for get_NbSites");
  if (m_lastError != 0) return E_FAIL;
  *count = LONG(sites);
  return S_OK;
}

// Lists the sites afresh on each call, so an index, counted from 0, holds only while the list
// doesn't change.
HRESULT SimplePublisher::siteField(LONG index, int field, BSTR* out, const char* label1, const char* label2) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  LONG count = 0;
  if (HRESULT hr = get_NbSites(&count); FAILED(hr)) return m_lastError != 0 ? HRESULT(m_lastError) : hr;
  if (index < 0 || index >= count) return E_INVALIDARG;
  DWORD size = 0, sites = 0;
  RecordResult(m_api.listSites(&size, nullptr, &sites), false, label1);
  if (m_lastError != 0) return E_FAIL;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size_t(size) + 1]());
  if (!buffer) return E_OUTOFMEMORY;
  auto* records = reinterpret_cast<WPSITEINFOA*>(buffer.get());
  RecordResult(m_api.listSites(&size, records, &sites), false, label2);
  if (m_lastError != 0) return E_FAIL;
  // The list may have shrunk since the count: index 2 passes the first test with 3 sites but is
  // refused here if 2 remain.
  if (DWORD(index) >= sites) return E_INVALIDARG;
  const char* text = field == 0 ? records[index].lpszSiteName : records[index].lpszSiteURL;
  return giveText(text ? text : "", out);
}

STDMETHODIMP SimplePublisher::get_SiteNames(LONG NumSite, BSTR* SiteName) {
  return siteField(NumSite, 0, SiteName, "WpListSite for get_SiteNames 1", "WpListSite for get_SiteNames 2");
}

STDMETHODIMP SimplePublisher::get_SiteURLs(LONG NumSite, BSTR* URL) {
  return siteField(NumSite, 1, URL, "WpListSite for get_SitesURL 1", "WpListSite for get_SitesURL 2");
}

STDMETHODIMP SimplePublisher::CreateSite(BSTR SiteName, BSTR URL) {
  if (!bindingReady()) return S_FALSE;
  // The temporary strings live until the whole statement ends, so their pointers stay valid during
  // the call.
  RecordResult(m_api.createSite(narrow(SiteName).c_str(), nullptr, narrow(URL).c_str(), nullptr, 0), false,
               "WpCreateSite");
  return outcome();
}

STDMETHODIMP SimplePublisher::CreateFullSite(BSTR SiteName, BSTR URL, BSTR UserName, BSTR Password) {
  if (!bindingReady()) return S_FALSE;
  // Held in a named string, unlike the other arguments, so that this copy can be overwritten after
  // the call.
  std::string password = narrow(Password);
  RecordResult(m_api.createSiteEx(narrow(SiteName).c_str(), nullptr, narrow(URL).c_str(), nullptr,
                                  narrow(UserName).c_str(), password.c_str(), 0, 0, 0),
               false, "WpCreateSiteEx");
  std::fill(password.begin(), password.end(), '\0');
  return outcome();
}

STDMETHODIMP SimplePublisher::DeleteSite(BSTR SiteName) {
  if (!bindingReady()) return S_FALSE;
  RecordResult(m_api.deleteSite(narrow(SiteName).c_str()), false, "WpDeleteSite");
  return outcome();
}

// The answer is set to 0 before the binding test, so that early return leaves a defined value.
STDMETHODIMP SimplePublisher::SiteExists(BSTR SiteName, LONG* Exist) {
  if (!Exist) return E_INVALIDARG;
  *Exist = 0;
  if (!bindingReady()) return S_FALSE;
  BOOL exists = FALSE;
  RecordResult(m_api.doesSiteExist(narrow(SiteName).c_str(), &exists), false, "WpDoesSiteExists");
  *Exist = exists ? 1 : 0;
  return outcome();
}

STDMETHODIMP SimplePublisher::PostDir(BSTR SiteName, BSTR DirPath) {
  std::string path = narrow(DirPath);
  // Tested before the binding, so an empty path gives 1798000 even where WebPost.dll is missing.
  if (path.empty()) {
    RecordResult(kPublishEmptyDirPath, false, "WpPost");
    return outcome();
  }
  if (!bindingReady()) return S_FALSE;
  std::string name = narrow(SiteName);
  LPSTR paths[1] = {path.data()};
  // The length counts the final zero: "News" gives 5.
  DWORD nameLength = DWORD(name.size() + 1), urlLength = 0;
  RecordResult(m_api.post(nullptr, 1, paths, &nameLength, name.data(), &urlLength, nullptr, WPF_NO_WIZARD), false,
               "WpPost");
  return outcome();
}

STDMETHODIMP SimplePublisher::FullPostDir(BSTR SiteName, BSTR DirPath, BSTR URL) {
  std::string path = narrow(DirPath);
  if (path.empty()) {
    RecordResult(kPublishEmptyDirPath, false, "WpPostEx");
    return outcome();
  }
  if (!bindingReady()) return S_FALSE;
  std::string name = narrow(SiteName);
  std::string url = narrow(URL);
  std::vector<char> buffer;
  // An empty URL goes as a null pointer with length 0. Otherwise 1000 spare characters and a final
  // zero follow it, so a 30-character URL gives a buffer and a urlLength of 1031.
  if (!url.empty()) {
    buffer.assign(url.begin(), url.end());
    buffer.resize(url.size() + kUrlRoom + 1, '\0');
  }
  LPSTR paths[1] = {path.data()};
  DWORD nameLength = DWORD(name.size() + 1), urlLength = DWORD(buffer.size());
  RecordResult(m_api.postEx(nullptr, 1, paths, &nameLength, name.data(), &urlLength,
                            buffer.empty() ? nullptr : buffer.data(), nullptr, nullptr, WPF_NO_WIZARD),
               false, "WpPostEx");
  return outcome();
}

// Finds the site's provider in the registry, matches it to the list from FinalConstruct, binds to
// the site and logs in; a stage that fails ends the call. The old connection is closed first, so
// it is gone even when the new one fails.
STDMETHODIMP SimplePublisher::ConnectSite(BSTR SiteName, LONG* ErrCode) {
  if (m_site) DisconnectSite(nullptr);
  LONG exists = 0;
  SiteExists(SiteName, &exists);
  if (m_lastError != 0 || !exists) return giveError(ErrCode);
  const std::string name = narrow(SiteName);
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, (kSitesKey + name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    RecordResult(kPublishSiteWithoutKeys, false, "ConnectSite Clef");
    return giveError(ErrCode);
  }
  char value[1000] = {};
  // One byte is held back so the zeroed array keeps a terminator.
  DWORD size = sizeof value - 1, type = 0;
  std::string provider;
  if (RegQueryValueEx(key, "Provider", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
      type == REG_SZ)
    provider.assign(value, strnlen(value, size));
  RegCloseKey(key);
  // Also reached when the value is missing, too long or not REG_SZ.
  if (provider.empty()) provider = kWebPostDefaultProvider;
  // The match is on the exact text, case included; if two providers share a CLSID, the later one
  // wins.
  const ProviderInfo* found = nullptr;
  for (const ProviderInfo& p : m_providers)
    if (p.clsid == provider) found = &p;
  if (!found) {
    RecordResult(kPublishUnknownProvider, false, "Searching provider");
    return giveError(ErrCode);
  }
  // A provider's code is run only from the program's own folder.
  PFN_WPPBINDTOSITEW bind = nullptr;
  // Both sides must be equal, so a library in a sub-folder is refused too. Refusal, a failed load
  // and a missing entry all leave bind null and end in the same code below.
  if (folderOf(found->library) == realFolder(tomelo::win32::ProgramFolder())) {
    if (HMODULE library = LoadLibrary(found->library.c_str()))
      bind = reinterpret_cast<PFN_WPPBINDTOSITEW>(reinterpret_cast<void*>(GetProcAddress(library, "WppBindToSiteW")));
  }
  if (!bind) {
    RecordResult(kPublishSiteWithoutKeys, false, "ConnectSite Clef");
    return giveError(ErrCode);
  }
  std::u16string wideName = tomelo::com::toUtf16(name);
  void* site = nullptr;
  RecordResult(bind(nullptr, wideName.c_str(), nullptr, IID_IWPSite, 0xFFFFFFFF, 0, &site), false,
               "WppbindtoSite IWPSite");
  m_site = static_cast<IWPSite*>(site);
  // Covers a bind that reports success but gives no interface, which would otherwise leave no
  // error recorded.
  if (!m_site) {
    if (m_lastError == 0) m_lastError = kPublishNoProviderInterface;
    return giveError(ErrCode);
  }
  // A failure here or in the login leaves m_site set, so DisconnectSite or the next ConnectSite
  // still has to release it.
  RecordResult(m_site->NetworkConnect(nullptr, nullptr), true, "NetWorkConnect");
  if (m_lastError == 0) RecordResult(m_site->ServerLogin(nullptr, nullptr), true, "ServerLogin");
  return giveError(ErrCode);
}

STDMETHODIMP SimplePublisher::DisconnectSite(LONG* ErrCode) {
  if (!m_site) {
    RecordResult(kPublishNoSiteConnected, false, "DisconnectSite");
    return giveError(ErrCode);
  }
  // The three steps run whatever the earlier ones returned, and ErrCode tells the last result
  // recorded.
  RecordResult(m_site->Commit(), true, "Commit");
  RecordResult(m_site->ServerLogout(), true, "ServerLgout");
  RecordResult(m_site->NetworkDisconnect(), true, "NetworkDisconnect");
  // Released after the recording, because RecordResult asks the site itself for the text of a
  // provider failure.
  m_site->Release();
  m_site = nullptr;
  return giveError(ErrCode);
}

STDMETHODIMP SimplePublisher::PostFile(BSTR FullFileName, BSTR FullUrlDest, LONG* ErrCode) {
  if (!m_site) {
    RecordResult(kPublishNoSiteConnected, false, "DisconnectSite");
    return giveError(ErrCode);
  }
  std::u16string path = FullFileName ? std::u16string(FullFileName, SysStringLen(FullFileName)) : std::u16string();
  // A path of 259 UTF-16 units passes and 260 is refused. The Win32 code is wrapped as an HRESULT
  // because RecordResult would take the plain positive value as success.
  if (path.size() > kMaxPostPath) {
    RecordResult(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), false, "PostFiles");
    return giveError(ErrCode);
  }
  std::u16string url = FullUrlDest ? std::u16string(FullUrlDest, SysStringLen(FullUrlDest)) : std::u16string();
  std::vector<char16_t> urlBuffer(url.begin(), url.end());
  urlBuffer.push_back(0);
  LPWSTR paths[1] = {path.data()};
  // Unlike the name length in PostDir, this leaves out the final zero: 20 for a 20-character URL
  // in a buffer of 21.
  DWORD urlLength = DWORD(url.size());
  // Recursion is off; NewPostDir lists the contents of each sub-folder itself.
  RecordResult(m_site->PostFiles(1, paths, &urlLength, urlBuffer.data(), WPF_NO_RECURSIVE_POST), true, "PostFiles");
  return giveError(ErrCode);
}

STDMETHODIMP SimplePublisher::PostErrorString(LONG ErrCode, BSTR* pMes) {
  if (!pMes) return E_INVALIDARG;
  if (!m_site) {
    giveText("", pMes);
    return S_OK;
  }
  // Holds one element more than GetError is told of, reset to zero below so that SysAllocString
  // finds an end. If GetError writes nothing, the text is empty.
  std::vector<char16_t> buffer(4096 + 1, 0);
  DWORD type = 0;
  m_site->GetError(&type, HRESULT(ErrCode), 4096, buffer.data());
  buffer.back() = 0;
  *pMes = SysAllocString(buffer.data());
  return S_OK;
}

STDMETHODIMP SimplePublisher::NewPostDir(BSTR DirPath, BSTR URL, LONG* pRes) {
  if (!m_site) {
    RecordResult(kPublishNoSiteConnected, false, "DisconnectSite");
    return giveError(pRes);
  }
  // An empty path would be the root of the disk.
  const std::string folder = narrow(DirPath);
  if (folder.empty()) {
    RecordResult(kPublishEmptyDirPath, false, "NewPostDir");
    return giveError(pRes);
  }
  std::vector<std::pair<std::string, std::string>> entries;
  // The whole tree is listed before the first post, each sub-folder ahead of its contents.
  walk(folder, narrow(URL), entries);
  for (const auto& [path, url] : entries) {
    trace("\n" + path + " -> " + tomelo::publish::WithoutUserInfo(url));
    CComBSTR file{std::string_view(path)}, destination{std::string_view(url)};
    PostFile(file, destination, nullptr);
    // A failed entry is logged and the loop goes on; each PostFile replaces m_lastError, so pRes
    // tells how the last entry went.
    if (m_lastError != 0) {
      BSTR text = nullptr;
      PostErrorString(m_lastError, &text);
      char line[512];
      // The cast to 32 bits keeps a negative code at eight hex digits where long has 64 bits:
      // -2147467259 prints as 80004005.
      std::snprintf(line, sizeof line, "\nError %lx %s", static_cast<unsigned long>(uint32_t(m_lastError)),
                    narrow(text).c_str());
      SysFreeString(text);
      OutputDebugStringA(line);
    }
  }
  return giveError(pRes);
}
