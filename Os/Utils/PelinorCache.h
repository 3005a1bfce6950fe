// The network cache's COM interfaces, shared by the cache server and by every library that reads the cache.
#pragma once
#include "Platform/Com/Unknown.h"

// The cache server's factory class ("Tomelo.Net.CacheFactory"), served in process.
TOMELO_GUID(CLSID_TCacheFactory, "7E00A400-CA0B-11D1-829E-0060979B3BF2");

struct IPelinorCacheEntry;

// Hands out the named caches ("Network", "Filter"), one per name and process.
TOMELO_INTERFACE_IID(IPelinorCacheFactory, "770099DD-BAF9-11CE-8C82-00AA004BA90B");
struct IPelinorCacheFactory : IUnknown {
  // With a null path the folder comes from the registry. S_OK made, S_FALSE the name exists already, E_FAIL
  // no folder.
  STDMETHOD(CreateCache)(BSTR name, BSTR path) PURE;
  // The named cache (made on first use) as an IUnknown carrying one reference.
  STDMETHOD(GetCache)(BSTR name, IUnknown** cache) PURE;
};

// One named cache: any number of versions of each URL, a version being the internal-form id of the URL.
TOMELO_INTERFACE_IID(IPelinorCache, "770099AA-BAF9-11CE-8C82-00AA004BA90B");
struct IPelinorCache : IUnknown {
  // A new writable version of the URL, held by the caller until its Commit or Remove.
  STDMETHOD(CreateEntry)(BSTR url, IPelinorCacheEntry** entry) PURE;
  STDMETHOD(RemoveEntry)(BSTR url) PURE;
  // Flags 0: the latest version; bit 0 (1, 3): exactly the URL's version id (E_INVALIDARG for a URL without
  // one); bit 1 alone (2): that version, else the latest. E_FAIL when there is no such version.
  STDMETHOD(GetEntry)(BSTR url, IPelinorCacheEntry** entry, LONG flags) PURE;
  // The cache folder.
  STDMETHOD(get_Path)(BSTR* path) PURE;
};

// Marks an object as a cache; no methods of its own.
TOMELO_INTERFACE_IID(IPelinorCacheIdentity, "79EAC9EA-BAF9-11CE-8C82-00AA004BA90B");
struct IPelinorCacheIdentity : IUnknown {};

// The cache's two mode bits; non-zero gives body files the URL's extension.
TOMELO_INTERFACE_IID(IPelinorCacheMode, "77009A00-BAF9-11CE-8C82-00AA004BA90B");
struct IPelinorCacheMode : IUnknown {
  STDMETHOD(put_Mode)(LONG mode) PURE;
  // The two bits sign-extended: a stored 2 reads -2, 3 reads -1.
  STDMETHOD(get_Mode)(LONG* mode) PURE;
};

// The commits of many versions in a row (the resources of a page) made durable together: one sync of the
// cache's records for all that were committed meanwhile, each body synced before the record that names it.
TOMELO_INTERFACE_IID(IPelinorCacheGroupCommit, "77009A01-BAF9-11CE-8C82-00AA004BA90B");
struct IPelinorCacheGroupCommit : IUnknown {
  // Commits a writable entry of this cache as its Commit does, but returns once the version is queued for
  // the disk; lookups of its URL wait until it is stored. S_FALSE as Commit for an entry it cannot commit.
  STDMETHOD(CommitLater)(IPelinorCacheEntry* entry) PURE;
  // Returns once every version committed before the call is on the disk.
  STDMETHOD(Flush)() PURE;
};

// Freshness states of GetFreshness.
enum : LONG { kCacheFresh = 3, kCacheStale = 4, kCacheUndecided = 5 };

// One cached version of one URL: its headers and its body file. A missing out pointer gives E_INVALIDARG.
// A writable entry also answers ISequentialStream, whose Write appends to the body file through the handle
// that created it, until Commit, Remove or release.
TOMELO_INTERFACE_IID(IPelinorCacheEntry, "770099BB-BAF9-11CE-8C82-00AA004BA90B");
struct IPelinorCacheEntry : IUnknown {
  STDMETHOD(Commit)() PURE;
  STDMETHOD(Remove)() PURE;
  STDMETHOD(GetLocalFile)(BSTR* path) PURE;
  STDMETHOD(get_Url)(BSTR* url) PURE;
  // The index-th value (0 the first) of a header, names matched without regard to case; "X-Mime-Type" reads
  // "Content-Type" up to its first ';'. S_FALSE and a null value when there is none.
  STDMETHOD(GetHeader)(BSTR name, LONG index, BSTR* value) PURE;
  STDMETHOD(SetHeader)(BSTR name, BSTR value) PURE;
  STDMETHOD(GetHeaderCount)(BSTR name, LONG* count) PURE;
  STDMETHOD(GetHeaderAt)(LONG index, BSTR* name, BSTR* value) PURE;
  // kCacheFresh or kCacheStale for a cached local file against the file's time of change, else kCacheUndecided.
  STDMETHOD(GetFreshness)(LONG* state) PURE;
  STDMETHOD(RemoveHeader)(BSTR name) PURE;
  STDMETHOD(Clone)(IPelinorCacheEntry** copy) PURE;
};
