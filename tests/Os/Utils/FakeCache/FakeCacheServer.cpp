// A stand-in of the network cache server for the cache-access tests: caches "Network" and "Filter" held in memory.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Os/Utils/PelinorCache.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Net/UrlMon.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/Time.h"

// ATL's macros and class templates refer to the module object by exactly this name, so it cannot
// be renamed.
CComModule _Module;

namespace {

using Headers = std::vector<std::pair<std::u16string, std::u16string>>;  // lower-case names, in order added

// The versions of every URL of one cache, by the canonical simple text of the URL.
struct Store {
  // Entries hold the Store of the cache that made them, so Commit and GetEntry meet on this one
  // lock.
  std::mutex lock;
  // Each list is in commit order with the newest version last. Committing an id twice keeps both,
  // and a search by id finds the earlier one.
  std::map<std::string, std::vector<Headers>> versions;
};

// Only the letters A to Z are folded; other characters are kept as they are.
std::u16string lowered(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

// The key and the extended text of a URL, option "root" taken off, and its version id (0 without one).
struct UrlKey {
  std::string key, extended;
  bool internal = false;
  LONG id = 0;
};
UrlKey keyOf(BSTR url) {
  TUrl u(url);
  UrlKey k;
  if (u.getExtendedScheme() == TPelinorUrlInfo::kScheme) {
    auto* info = static_cast<TPelinorUrlInfo*>(u.getExtendedInfo());
    // The option must go before the texts below are built, or the extended text would still carry
    // it.
    info->clearOption("root");
    k.internal = true;
    k.id = info->getId();
  }
  k.key = (LPCSTR)u.simpleUrlString(true);
  k.extended = (LPCSTR)u.extendedUrlString(true);
  return k;
}

std::u16string hexId(LONG id) {
  char text[16];
  // The conversion to unsigned gives at most eight digits, which fit the buffer: 26 becomes "1a"
  // and -1 becomes "ffffffff". Stored ids are compared as text, so both sides must be written by
  // this function.
  snprintf(text, sizeof text, "%x", unsigned(id));
  return tomelo::com::toUtf16(text);
}

// The index counts among headers of the same name, because it is decremented on a name match
// alone: index 1 skips the first match and returns the second. A negative index finds nothing. The
// pointer leads into the given list and is valid while that list is unchanged.
const std::u16string* header(const Headers& h, std::u16string_view name, LONG index) {
  std::u16string n = lowered(name);
  for (const auto& [key, value] : h)
    if (key == n && index-- == 0) return &value;
  return nullptr;
}

}  // namespace

// An entry works on its own copy of the headers. One from CreateEntry is writable until its
// Commit, while one from GetEntry is a read-only snapshot. The shared pointer lets an entry
// outlive its cache.
class CFakeEntry : public CComObjectRoot, public IPelinorCacheEntry {
 public:
  BEGIN_COM_MAP(CFakeEntry)
    COM_INTERFACE_ENTRY(IPelinorCacheEntry)
  END_COM_MAP()

  std::shared_ptr<Store> store;
  UrlKey url;
  Headers headers;
  bool writable = false;

  STDMETHODIMP Commit() override {
    // S_FALSE is a success code, so SUCCEEDED holds although nothing was stored; a second Commit
    // ends here.
    if (!writable || !store) return S_FALSE;
    // An id header set by the caller is kept; otherwise the id comes from the URL, which gives "0"
    // for a URL without one.
    if (!header(headers, u"x-url-id", 0)) headers.emplace_back(u"x-url-id", hexId(url.id));
    writable = false;
    std::lock_guard<std::mutex> guard(store->lock);
    store->versions[url.key].push_back(headers);
    return S_OK;
  }
  STDMETHODIMP Remove() override { return S_FALSE; }
  // The body file a test named in "X-LocalFile" (a full path here), else none.
  STDMETHODIMP GetLocalFile(BSTR* path) override {
    if (!path) return E_INVALIDARG;
    *path = nullptr;
    const std::u16string* file = header(headers, u"x-localfile", 0);
    if (!file) return S_FALSE;
    *path = SysAllocStringLen(file->data(), UINT(file->size()));
    return S_OK;
  }
  STDMETHODIMP get_Url(BSTR* out) override { return out ? CComBSTR(url.extended).CopyTo(out) : E_INVALIDARG; }
  STDMETHODIMP GetHeader(BSTR name, LONG index, BSTR* value) override {
    if (!name || !value) return E_INVALIDARG;
    *value = nullptr;
    std::u16string_view n(name, SysStringLen(name));
    // X-Mime-Type is not stored: it is a view of Content-Type without its parameters. This name is
    // matched with its exact case, while the others ignore case.
    bool mime = n == u"X-Mime-Type";
    const std::u16string* found = header(headers, mime ? u"content-type" : n, index);
    if (!found) return S_FALSE;
    // Without a semicolon find returns npos and substr keeps the whole text; "text/html;
    // charset=utf-8" becomes "text/html".
    std::u16string text = mime ? found->substr(0, found->find(u';')) : *found;
    *value = SysAllocStringLen(text.data(), UINT(text.size()));
    return S_OK;
  }
  STDMETHODIMP SetHeader(BSTR name, BSTR value) override {
    if (!name || !value) return E_INVALIDARG;
    if (!writable) return S_FALSE;
    std::u16string_view n(name, SysStringLen(name));
    // Headers are appended, never replaced, so setting a name twice leaves the second value at
    // index 1.
    headers.emplace_back(n == u"X-Mime-Type" ? u"content-type" : lowered(n), std::u16string(value, SysStringLen(value)));
    return S_OK;
  }
  STDMETHODIMP GetHeaderCount(BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetHeaderAt(LONG, BSTR*, BSTR*) override { return E_NOTIMPL; }
  // A cached "file" URL is fresh while the file has not changed more than 0x3000000 units after the cached date.
  STDMETHODIMP GetFreshness(LONG* state) override {
    if (!state) return E_INVALIDARG;
    *state = kCacheUndecided;
    std::u16string wide = tomelo::com::toUtf16(url.extended);
    DWORD network = 0, used = 0;
    // A URL that needs the network stays undecided. When the query itself fails, the scheme check
    // below decides.
    if (SUCCEEDED(CoInternetQueryInfo(wide.c_str(), QUERY_USES_NETWORK, 0, &network, 4, &used, 0)) && network)
      return S_OK;
    TUrl u(url.extended.c_str());
    if (u.getScheme() != "file") return S_OK;
    ULONGLONG cached = 0;
    const std::u16string* date = header(headers, u"date", 0);
    // X-Local-Date counts just when there is no Date header.
    if (!date) date = header(headers, u"x-local-date", 0);
    SYSTEMTIME st;
    FILETIME ft;
    // With no date, or one that cannot be parsed, cached stays 0 and an ordinary file comes out
    // stale.
    if (date && InternetTimeToSystemTimeA(tomelo::com::toUtf8(*date).c_str(), &st, 0) && SystemTimeToFileTime(&st, &ft))
      cached = tomelo::win32::FileTimeToTicks(ft);
    std::string path = std::string((LPCSTR)u.getHost()) + (LPCSTR)u.getFile();
    struct stat info;
    // The state has already been set to undecided, so the caller gets that value together with the
    // failure.
    if (stat(path.c_str(), &info) != 0) return E_FAIL;
    // FILETIME counts units of 100 ns, so 0x3000000, or 50331648 units, is about 5.03 seconds. The
    // allowance is added to the cached date because an unsigned difference would wrap when the
    // file is older than the cached copy.
    ULONGLONG changed = tomelo::win32::FileTimeToTicks(tomelo::win32::FileTimeFromTimespec(info.st_mtim));
    *state = cached + 0x3000000 >= changed ? kCacheFresh : kCacheStale;
    return S_OK;
  }
  STDMETHODIMP RemoveHeader(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IPelinorCacheEntry**) override { return E_NOTIMPL; }
};

class CFakeCache : public CComObjectRoot, public IPelinorCache {
 public:
  BEGIN_COM_MAP(CFakeCache)
    COM_INTERFACE_ENTRY(IPelinorCache)
  END_COM_MAP()

  std::shared_ptr<Store> store = std::make_shared<Store>();

  HRESULT makeEntry(const UrlKey& key, const Headers& headers, bool writable, IPelinorCacheEntry** out) {
    CComObject<CFakeEntry>* entry = nullptr;
    HRESULT hr = CComObject<CFakeEntry>::CreateInstance(&entry);
    if (FAILED(hr)) return hr;
    entry->store = store;
    // The entry carries the URL that was asked for: a request for id 5 answered with version 6
    // still shows id 5 in get_Url.
    entry->url = key;
    entry->headers = headers;
    entry->writable = writable;
    // CreateInstance returns an object with no references, so this one is the reference the caller
    // receives and must release.
    entry->AddRef();
    *out = entry;
    return S_OK;
  }

  STDMETHODIMP CreateEntry(BSTR url, IPelinorCacheEntry** entry) override {
    if (!entry) return E_INVALIDARG;
    // Nothing reaches the store yet; the new entry shows up in GetEntry after its Commit.
    return makeEntry(keyOf(url), {}, true, entry);
  }
  STDMETHODIMP RemoveEntry(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetEntry(BSTR url, IPelinorCacheEntry** entry, LONG flags) override {
    if (!entry) return E_INVALIDARG;
    *entry = nullptr;
    UrlKey key = keyOf(url);
    // The lock is held until makeEntry has copied the headers, since h and back() refer into the
    // list that a Commit may reallocate.
    std::lock_guard<std::mutex> guard(store->lock);
    auto it = store->versions.find(key.key);
    if (it == store->versions.end() || it->second.empty()) return E_FAIL;
    // Either bit asks for the version named in the URL, which therefore must have an id. Bit 1
    // turns a missing version into a failure; bit 2 alone goes on to the newest.
    if (flags & 3) {
      if (!key.internal) return E_INVALIDARG;
      for (const Headers& h : it->second) {
        const std::u16string* id = header(h, u"x-url-id", 0);
        if (id && *id == hexId(key.id)) return makeEntry(key, h, false, entry);
      }
      if (flags & 1) return E_FAIL;
    }
    return makeEntry(key, it->second.back(), false, entry);
  }
  STDMETHODIMP get_Path(BSTR* path) override { return path ? CComBSTR(u"/fake/").CopyTo(path) : E_INVALIDARG; }
};

namespace {

// The caches of the process, by name; names other than "Network" and "Filter" have no folder.
std::mutex gTableLock;
// The table owns a reference to each cache, which keeps contents between GetCache calls and gives
// the same object for the same name.
std::map<std::u16string, CComPtr<IPelinorCache>> gCaches;

}  // namespace

class CFakeCacheFactory : public CComObjectRoot,
                          public CComCoClass<CFakeCacheFactory, &CLSID_TCacheFactory>,
                          public IPelinorCacheFactory {
 public:
  DECLARE_REGISTRY(CFakeCacheFactory, "Tomelo.Net.CacheFactory.1", "Tomelo.Net.CacheFactory", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(CFakeCacheFactory)
    COM_INTERFACE_ENTRY(IPelinorCacheFactory)
  END_COM_MAP()

  STDMETHODIMP CreateCache(BSTR name, BSTR) override {
    // A null name is treated as empty, and so is refused below like any unknown name.
    std::u16string n(name ? name : u"");
    std::lock_guard<std::mutex> guard(gTableLock);
    // S_FALSE counts as success, which lets GetCache call this for new and existing caches alike.
    if (gCaches.count(n)) return S_FALSE;
    if (n != u"Network" && n != u"Filter") return E_FAIL;
    CComObject<CFakeCache>* cache = nullptr;
    HRESULT hr = CComObject<CFakeCache>::CreateInstance(&cache);
    if (FAILED(hr)) return hr;
    // The assignment takes the first reference to the new object, whose count is still zero.
    gCaches[n] = cache;
    return S_OK;
  }
  STDMETHODIMP GetCache(BSTR name, IUnknown** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // CreateCache locks the table itself and the mutex is not recursive, so it has to run before
    // the guard below is taken. It also refuses a null name before find could use it.
    HRESULT hr = CreateCache(name, nullptr);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(gTableLock);
    auto it = gCaches.find(name);
    // The table may have been emptied between the two locks.
    if (it == gCaches.end()) return E_FAIL;
    return it->second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
  }
};

// Drops every cache and what it holds, so the next test of the process starts from empty caches.
extern "C" __attribute__((visibility("default"))) void FakeCacheServerForget() {
  // Declared outside the locked block, so the caches are released after the lock is free. Entries
  // still held elsewhere keep their Store through their shared pointer.
  std::map<std::u16string, CComPtr<IPelinorCache>> dropped;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    dropped.swap(gCaches);
  }
}

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TCacheFactory, CFakeCacheFactory)
END_OBJECT_MAP()

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }
STDAPI DllCanUnloadNow() { return S_FALSE; }  // the caches live as long as the process
// FALSE registers the classes without a type library.
STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }
STDAPI DllUnregisterServer() { return _Module.UnregisterServer(); }
