// The cache factory: the one door into the cache server, and the process's table of named caches.
#pragma once
#include "Os/Utils/PelinorCache.h"
#include "Platform/Com/AtlCom.h"

class TCacheFactory : public CComObjectRoot,
                      public CComCoClass<TCacheFactory, &CLSID_TCacheFactory>,
                      public IPelinorCacheFactory {
 public:
  DECLARE_REGISTRY(TCacheFactory, "Tomelo.Net.CacheFactory.1", "Tomelo.Net.CacheFactory", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TCacheFactory)
    COM_INTERFACE_ENTRY(IPelinorCacheFactory)
  END_COM_MAP()

  STDMETHOD(CreateCache)(BSTR name, BSTR path) override;
  STDMETHOD(GetCache)(BSTR name, IUnknown** cache) override;
};

// Below HKEY_CURRENT_USER: one sub-key per named cache.
#define TOMELO_CACHE_KEY "Software\\Tomelo\\NetLib\\Cache"
