// Cache access through the cache server's factory, and the offline test of a document.
#include "Os/Utils/CacheAccess.h"

#include "Platform/Com/AtlBase.h"
#include "Platform/Net/UrlMon.h"

namespace {

// Class context 7: in-process server, in-process handler, local server.
constexpr DWORD kFactoryContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The result tells whether the question was answered at all, which callers must keep apart from an
// answer of 0.
bool queryDword(LPCWSTR url, QUERYOPTION option, DWORD& answer) {
  answer = 0;
  DWORD used = 0;
  return SUCCEEDED(CoInternetQueryInfo(url, option, 0, &answer, sizeof answer, &used, 0));
}

bool hasVersion(LPCWSTR url, LPCWSTR cacheName) {
  CComPtr<IPelinorCacheEntry> entry;
  // Flags 3 have bit 0 set, so only the exact version named by the URL counts; a URL without a
  // version id fails and gives false.
  return SUCCEEDED(CacheGetEntry(url, cacheName, &entry, 3));
}

}  // namespace

HRESULT GetCache(LPCWSTR name, IPelinorCache** cache) {
  if (!cache) return E_INVALIDARG;
  *cache = nullptr;
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) return hr;
  CComPtr<IPelinorCacheFactory> factory;
  hr = CoCreateInstance(CLSID_TCacheFactory, nullptr, kFactoryContext, IID_IPelinorCacheFactory,
                        reinterpret_cast<void**>(&factory));
  CoUninitialize();
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> unknown;
  CComBSTR cacheName(name);
  hr = factory->GetCache(cacheName, &unknown);
  if (FAILED(hr)) return hr;
  // A factory that reports success without an object is turned into a failure, so S_OK from here
  // comes with a usable pointer.
  if (!unknown) return E_FAIL;
  return unknown->QueryInterface(IID_IPelinorCache, reinterpret_cast<void**>(cache));
}

HRESULT CacheGetEntry(LPCWSTR url, LPCWSTR cacheName, IPelinorCacheEntry** entry, LONG flags) {
  if (!entry) return E_INVALIDARG;
  *entry = nullptr;
  CComPtr<IPelinorCache> cache;
  HRESULT hr = GetCache(cacheName, &cache);
  if (FAILED(hr)) return hr;
  CComBSTR text(url);
  return cache->GetEntry(text, entry, flags);
}

HRESULT CacheFlush(LPCWSTR cacheName) {
  CComPtr<IPelinorCache> cache;
  HRESULT hr = GetCache(cacheName, &cache);
  if (FAILED(hr)) return hr;
  CComQIPtr<IPelinorCacheGroupCommit> group(cache.p);
  // S_FALSE means the cache offers no group commit interface. It is a success code, so a test with
  // FAILED does not catch it.
  return group ? group->Flush() : S_FALSE;
}

HRESULT CacheGetMime(LPCWSTR url, BSTR* mime) {
  if (!mime) return E_INVALIDARG;
  *mime = nullptr;
  CComPtr<IPelinorCacheEntry> entry;
  // Flag 1 asks for exactly the version in the URL, with no fallback to the latest one.
  HRESULT hr = CacheGetEntry(url, u"Network", &entry, 1);
  if (FAILED(hr)) return hr;
  CComBSTR header(u"X-Mime-Type");
  // A recorded "text/html; charset=utf-8" is returned as "text/html".
  return entry->GetHeader(header, 0, mime);
}

HRESULT CacheCheckUrlFreshness(LPCWSTR url, LONG* state) {
  if (!state) return E_INVALIDARG;
  CComPtr<IPelinorCacheEntry> entry;
  // When the entry cannot be had, *state keeps the caller's value; it is not cleared first.
  HRESULT hr = CacheGetEntry(url, u"Network", &entry, 1);
  if (FAILED(hr)) return hr;
  return entry->GetFreshness(state);
}

HRESULT CheckDocumentLocalAccessibility(LPCWSTR url, DWORD* flags) {
  if (!flags) return E_INVALIDARG;
  *flags = kDocNotAccessible;
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) return hr;
  // Replaces the "not accessible" bit by "accessible" and adds the given bit. A network URL found
  // in "Network" ends as 2 + 8 = 10, one found only in "Filter" as 2 + 16 = 18, and one in neither
  // stays 1.
  auto accessible = [flags](DWORD also) { *flags = (*flags & ~DWORD(kDocNotAccessible)) | kDocAccessible | also; };
  DWORD usesNetwork = 0;
  bool asked = queryDword(url, QUERY_USES_NETWORK, usesNetwork);
  if (!asked || usesNetwork == 0) {
    *flags |= kDocLocalScheme;
    DWORD canNavigate = 0;
    bool navigable = queryDword(url, QUERY_CAN_NAVIGATE, canNavigate) && canNavigate != 0;
    // A scheme that answers "no network" is accessible at once, giving 4 + 2 = 6. One that cannot
    // answer is flagged as local too, but must also be navigable; otherwise it stays at 5 unless a
    // cache has it.
    if ((asked && usesNetwork == 0) || navigable) accessible(0);
  }
  if (hasVersion(url, u"Network"))
    accessible(kDocInNetworkCache);
  else if (hasVersion(url, u"Filter"))
    accessible(kDocInFilterCache);
  // Balances the CoInitialize above; the entries opened by hasVersion are already released by now.
  CoUninitialize();
  return S_OK;
}
