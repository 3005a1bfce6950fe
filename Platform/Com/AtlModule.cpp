// Interface-map lookup and CComModule: class objects of the object map and the standard class registration.
#include <dlfcn.h>

#include "Platform/Com/AtlCom.h"
#include "Platform/Com/AtlRegistrar.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"

namespace tomelo::com {

// Finds interfaces through a table and manages the classes listed in a module's object map. Init
// stores the map and the module path that the other methods depend on; GetClassObject makes a
// class object on first demand and keeps it in the map entry until Term releases it. Registration
// walks the same map, and a class can be written either from a script resource or as a fixed set
// of keys. The mutex guards the cached class objects.
HRESULT queryFromMap(void* object, const InterfaceEntry* entries, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // COM compares objects by their IUnknown pointer, so it comes from the first entry every time.
  if (riid == IID_IUnknown && entries[0].cast) {
    IUnknown* p = entries[0].cast(object);
    p->AddRef();
    *ppv = p;
    return S_OK;
  }
  for (const InterfaceEntry* e = entries; e->iid || e->cast || e->query; ++e) {
    if (e->query) {
      // A query entry without an iid is asked for every interface not found before it. When it
      // fails the search goes on, and ppv is cleared in case it was written.
      if (e->iid && *e->iid != riid) continue;
      if (SUCCEEDED(e->query(object, riid, ppv))) return S_OK;
      *ppv = nullptr;
      continue;
    }
    if (*e->iid == riid) {
      IUnknown* p = e->cast(object);
      p->AddRef();  // through the interface: an aggregated object counts on its outer unknown
      *ppv = p;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

}  // namespace tomelo::com

namespace {

LONG setText(HKEY root, const std::string& path, const char* valueName, const std::string& text) {
  HKEY key;
  LONG rc = RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
  return rc;
}

}  // namespace

HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE h, const GUID*) {
  m_pObjMap = objectMap;
  m_hInst = h;
  Dl_info info;
  // The map lies in the module's own data, so its address leads dladdr to the file the module was
  // loaded from. RegisterClassHelper writes this path as the server.
  if (objectMap && dladdr(objectMap, &info) && info.dli_fname) m_path = info.dli_fname;
  return S_OK;
}

HINSTANCE CComModule::GetModuleInstance() {
  // Looked up each time: a module the loader kept mapped after its release gets a new handle at its
  // next load, while its objects, this one included, live on.
  if (m_pObjMap) {
    HMODULE h = nullptr;
    if (GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(m_pObjMap), &h))
      m_hInst = h;
  }
  return m_hInst;
}

HRESULT CComModule::UpdateRegistryFromResource(UINT resourceId, BOOL bRegister, _ATL_REGMAP_ENTRY* map) {
  return UpdateRegistryFromResource(MAKEINTRESOURCE(resourceId), bRegister, map);
}

HRESULT CComModule::UpdateRegistryFromResource(LPCSTR resourceName, BOOL bRegister, _ATL_REGMAP_ENTRY* map) {
  CRegObject registrar;
  // Quotes are doubled so that the path can stand inside a quoted text of the script. The entries
  // of map go in as they are and, being added later, win over MODULE if they use that name.
  registrar.AddReplacement("MODULE", tomelo::com::quoteForScript(m_path));
  for (; map && map->szKey; ++map) registrar.AddReplacement(map->szKey, map->szData);
  HINSTANCE module = GetModuleInstance();
  if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  return bRegister ? registrar.ResourceRegister(module, resourceName, "REGISTRY")
                   : registrar.ResourceUnregister(module, resourceName, "REGISTRY");
}

void CComModule::Term() {
  std::lock_guard<std::mutex> g(m_csObjMap);
  if (!m_pObjMap) return;
  // Each slot is emptied as its class object is released, so a second Term releases nothing twice
  // and a later GetClassObject makes a new one.
  for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e)
    if (IUnknown* cf = std::exchange(e->pCF, nullptr)) cf->Release();
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!m_pObjMap) return CLASS_E_CLASSNOTAVAILABLE;
  for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
    if (*e->pclsid != clsid) continue;
    IUnknown* cf;
    {
      // Creation and AddRef share one lock, so two callers get the same class object and Term
      // cannot release it in between. The mutex is not recursive: pfnGetClassObject must not come
      // back into this method or Term.
      std::lock_guard<std::mutex> g(m_csObjMap);
      if (!e->pCF) {
        HRESULT hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                          reinterpret_cast<void**>(&e->pCF));
        if (FAILED(hr)) return hr;
      }
      cf = e->pCF;
      cf->AddRef();
    }
    HRESULT hr = cf->QueryInterface(riid, ppv);
    cf->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComModule::RegisterServer(BOOL, const CLSID* pCLSID) {
  if (!m_pObjMap) return E_UNEXPECTED;
  for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
    // A null pCLSID means every class. The walk stops at the first failure and leaves the classes
    // before it registered; a CLSID that matches no entry ends in S_OK.
    if (pCLSID && *pCLSID != *e->pclsid) continue;
    HRESULT hr = e->pfnUpdateRegistry(TRUE);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CComModule::UnregisterServer(const CLSID* pCLSID) {
  if (!m_pObjMap) return E_UNEXPECTED;
  for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
    if (pCLSID && *pCLSID != *e->pclsid) continue;
    HRESULT hr = e->pfnUpdateRegistry(FALSE);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CComModule::UnregisterServer(BOOL, const CLSID* pCLSID) { return UnregisterServer(pCLSID); }

HRESULT CComModule::UpdateRegistryClass(const CLSID& clsid, const char* progId, const char* viProgId,
                                        UINT descriptionId, DWORD flags, BOOL bRegister) {
  return bRegister ? RegisterClassHelper(clsid, progId, viProgId, descriptionId, flags)
                   : UnregisterClassHelper(clsid, progId, viProgId);
}

HRESULT CComModule::RegisterClassHelper(const CLSID& clsid, const char* progId, const char* viProgId, UINT,
                                        DWORD flags) {
  // Descriptions would come from the module's string table; the classes registered this way have none.
  const std::string description;
  const std::string clsidText = tomelo::com::guidToString(clsid);
  const std::string clsidKey = "CLSID\\" + clsidText;
  LONG rc = ERROR_SUCCESS;
  auto set = [&](const std::string& path, const char* name, const std::string& text) {
    // After the first failure the later calls do nothing, so rc holds the first error and the keys
    // already written stay.
    if (rc == ERROR_SUCCESS) rc = setText(HKEY_CLASSES_ROOT, path, name, text);
  };
  if (progId && *progId) {
    set(progId, nullptr, description);
    set(std::string(progId) + "\\CLSID", nullptr, clsidText);
  }
  if (viProgId && *viProgId) {
    set(viProgId, nullptr, description);
    set(std::string(viProgId) + "\\CLSID", nullptr, clsidText);
    if (progId && *progId) set(std::string(viProgId) + "\\CurVer", nullptr, progId);
  }
  set(clsidKey, nullptr, description);
  if (progId && *progId) set(clsidKey + "\\ProgID", nullptr, progId);
  if (viProgId && *viProgId) set(clsidKey + "\\VersionIndependentProgID", nullptr, viProgId);
  set(clsidKey + "\\InprocServer32", nullptr, m_path);
  // THREADFLAGS_BOTH wins when both flags are set. With neither, no ThreadingModel is written, and
  // COM then keeps the class to the main apartment thread.
  if (flags & (THREADFLAGS_APARTMENT | THREADFLAGS_BOTH))
    set(clsidKey + "\\InprocServer32", "ThreadingModel", (flags & THREADFLAGS_BOTH) ? "both" : "Apartment");
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(rc));
}

HRESULT CComModule::UnregisterClassHelper(const CLSID& clsid, const char* progId, const char* viProgId) {
  LONG rc = ERROR_SUCCESS;
  auto remove = [&](const std::string& path) {
    // Unlike registration, removal carries on after an error, so one stuck key does not keep the
    // others; the first error is still returned.
    LONG r = tomelo::com::deleteRegistryTree(HKEY_CLASSES_ROOT, path);
    if (rc == ERROR_SUCCESS) rc = r;
  };
  // The check for an empty name matters: an empty path would open HKEY_CLASSES_ROOT itself, and
  // the tree delete would clear it.
  if (progId && *progId) remove(progId);
  if (viProgId && *viProgId) remove(viProgId);
  remove("CLSID\\" + tomelo::com::guidToString(clsid));
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(rc));
}
