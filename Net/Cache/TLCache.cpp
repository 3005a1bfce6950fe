// The cache server module: its class, its entry points, and the per-user cache keys written at first start.
#include "Net/Cache/TCacheFactory.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/AtlRegistrar.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellFolders.h"

CComModule _Module;

namespace {

constexpr UINT kCacheKeysScript = 1537;

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TCacheFactory, TCacheFactory)
END_OBJECT_MAP()

// Per-user data that would lie below the program folder lies below $XDG_DATA_HOME/Tomelo instead.
std::string userDataFolder() {
  std::string data;
  if (!tomelo::win32::SpecialFolderPath(CSIDL_APPDATA, &data)) return {};
  return data + "/Tomelo";
}

// Where the standard caches go: the folder the "Filter" cache names, else the user's application data.
std::string installPath() {
  TRegKey key;
  CString path;
  if (key.Open(HKEY_CURRENT_USER, TOMELO_CACHE_KEY "\\Filter", KEY_READ) == ERROR_SUCCESS &&
      key.QueryValue(path, "AbsolutePath") != ERROR_SUCCESS && key.QueryValue(path, "Path") == ERROR_SUCCESS) {
    CString folder(userDataFolder().c_str());
    TPath::AddPath(folder, path);
    path = folder;
  }
  if (!path.IsEmpty()) return static_cast<LPCSTR>(path);
  char user[1024];
  DWORD size = sizeof user;
  CString folder(userDataFolder().c_str());
  TPath::AddPath(folder, "Users");
  TPath::AddPath(folder, GetUserNameA(user, &size) ? user : "Default");
  TPath::AddPath(folder, "Application Data");
  return static_cast<LPCSTR>(folder);
}

// The keys of the two standard caches, written once per user, when the cache key is missing.
HRESULT ensureCacheKeys() {
  TRegKey existing;
  if (existing.Open(HKEY_CURRENT_USER, TOMELO_CACHE_KEY, KEY_READ) == ERROR_SUCCESS) return S_OK;
  std::string install = installPath();
  if (install.empty()) return E_FAIL;
  CRegObject registrar;
  registrar.AddReplacement("COMPANY", "Tomelo");
  registrar.AddReplacement("NETWORK_PROTOCOL", "pelinor");
  registrar.AddReplacement("INSTALL_PATH", tomelo::com::quoteForScript(install));
  registrar.AddReplacement("NETWORK_NAME", "Network");
  registrar.AddReplacement("FILTER_NAME", "Filter");
  registrar.AddReplacement("CLSID_CacheFactory", tomelo::com::guidToString(CLSID_TCacheFactory));
  HINSTANCE module = _Module.GetModuleInstance();
  if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  return registrar.ResourceRegister(module, MAKEINTRESOURCE(kCacheKeysScript), "REGISTRY");
}

// The start of the module, run by the loader at each load (the loader keeps a released module mapped
// and starts it again at its next load, which may find another profile's registry or a cleaned one).
// A failed start keeps the classes from being served; a module the loader never started serves none.
HRESULT started = CO_E_NOTINITIALIZED;

struct ModuleLife {
  ModuleLife() { _Module.Init(ObjectMap, nullptr); }
  ~ModuleLife() { _Module.Term(); }
} moduleLife;

}  // namespace

STDAPI_(BOOL) DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) started = ensureCacheKeys();
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv) *ppv = nullptr;
  return FAILED(started) ? started : _Module.GetClassObject(clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return FAILED(started) ? started : _Module.RegisterServer(FALSE); }

STDAPI DllUnregisterServer() { return _Module.UnregisterServer(); }
