// The door of every library (but the internal protocol) into the network cache: caches, entries and what they tell.
#pragma once
#include "Os/Utils/PelinorCache.h"

// Results of CheckDocumentLocalAccessibility, combined.
enum : DWORD {
  kDocNotAccessible = 1,  // the starting value, cleared when a test below succeeds
  kDocAccessible = 2,     // can be shown without the network
  kDocLocalScheme = 4,    // the scheme does not use the network
  kDocInNetworkCache = 8,
  kDocInFilterCache = 16,  // asked only when the "Network" cache has no version
};

// Each function answers E_INVALIDARG without its out pointer and passes on, unchanged, the first failure of
// COM, of the cache factory, of the cache or of the entry. Nothing is traced.

// The named cache ("Network", "Filter") with a reference for the caller.
HRESULT GetCache(LPCWSTR name, IPelinorCache** cache);
// The entry of the URL in the named cache; the flags go to IPelinorCache::GetEntry unchanged (1: exactly the
// version id of the internal URL; 2: that, else the latest version; 0: the latest).
HRESULT CacheGetEntry(LPCWSTR url, LPCWSTR cacheName, IPelinorCacheEntry** entry, LONG flags);
// Returns once every version committed to the named cache so far is on the disk (a page's resources are
// committed without waiting for it, together).
HRESULT CacheFlush(LPCWSTR cacheName);
// The MIME type recorded for the URL's version in "Network" ("Content-Type" up to its first ';'); S_FALSE and
// a null text when the version has none.
HRESULT CacheGetMime(LPCWSTR url, BSTR* mime);
// The freshness state (kCacheFresh, kCacheStale, kCacheUndecided) of the URL's version in "Network".
HRESULT CacheCheckUrlFreshness(LPCWSTR url, LONG* state);
// Whether the document can be shown without the network, from its scheme and the two caches; S_OK whenever
// COM could be started.
HRESULT CheckDocumentLocalAccessibility(LPCWSTR url, DWORD* flags);
