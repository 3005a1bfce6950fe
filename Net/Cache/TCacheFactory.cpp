// The factory's table of named caches and the folders it finds for them in the registry.
#include "Net/Cache/TCacheFactory.h"

#include <map>
#include <mutex>

#include "Net/Cache/TCache.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComText.h"

namespace {

// One cache per name and process; names compare exactly, letter case included.
// Made on first use, so destroyed while the module object still lives, releasing every cache.
struct NameTable {
  ~NameTable() {
    for (auto& [name, cache] : caches) cache->Release();
  }
  std::recursive_mutex lock;
  std::map<std::string, TCache*> caches;  // one reference each
};

NameTable& names() {
  static NameTable table;
  return table;
}

// The folder and mode of a name's registry key; false when the key or a non-empty folder value is missing.
bool folderFromRegistry(const std::string& name, std::string& folder, DWORD& mode) {
  TRegKey root, key;
  if (root.Open(HKEY_CURRENT_USER, TOMELO_CACHE_KEY, KEY_READ) != ERROR_SUCCESS) return false;
  if (key.Open(root, name.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
  CString text;
  if (key.QueryValue(text, "AbsolutePath") != ERROR_SUCCESS && key.QueryValue(text, "Path") != ERROR_SUCCESS)
    return false;
  mode = 0;
  key.QueryValue(mode, "AddExtension");
  folder = static_cast<LPCSTR>(text);
  return !folder.empty();
}

}  // namespace

STDMETHODIMP TCacheFactory::CreateCache(BSTR name, BSTR path) {
  if (!name) return E_INVALIDARG;
  std::string cacheName = tomelo::com::toUtf8(name);
  NameTable& table = names();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  if (table.caches.count(cacheName)) return S_FALSE;
  std::string folder;
  DWORD mode = 0;
  bool fromRegistry = !path;
  if (fromRegistry) {
    if (!folderFromRegistry(cacheName, folder, mode)) return E_FAIL;
    if (!TPath::CreateDirectoryA(folder.c_str())) return E_FAIL;
  } else {
    folder = tomelo::com::toUtf8(path);
  }
  CComObject<TCache>* cache = nullptr;
  HRESULT hr = CComObject<TCache>::CreateInstance(&cache);
  if (FAILED(hr)) return hr;
  cache->AddRef();
  cache->setPath(folder);
  if (fromRegistry) cache->put_Mode(LONG(mode));
  table.caches.emplace(cacheName, cache);
  return S_OK;
}

STDMETHODIMP TCacheFactory::GetCache(BSTR name, IUnknown** cache) {
  if (!cache) return E_INVALIDARG;
  *cache = nullptr;
  if (!name) return E_INVALIDARG;
  std::string cacheName = tomelo::com::toUtf8(name);
  NameTable& table = names();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  if (!table.caches.count(cacheName)) {
    HRESULT hr = CreateCache(name, nullptr);
    if (FAILED(hr)) return hr;
  }
  auto it = table.caches.find(cacheName);
  if (it == table.caches.end()) return E_FAIL;
  return it->second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(cache));
}
