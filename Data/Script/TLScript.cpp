// The script library module: its three classes, the type library's registration, its entry points and the
// factory that turns a model into its script object.

#include "Data/Script/TScriptContext.h"
#include "Data/Script/TScriptEngine.h"
#include "Data/Script/TWebBrowserExternal.h"
#include "Platform/Com/TypeLib.h"

CComModule _Module;

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TScriptContext, TScriptContext)
  OBJECT_ENTRY(CLSID_TWebBrowserExternal, TWebBrowserExternal)
  OBJECT_ENTRY(CLSID_TScriptEngine, TScriptEngine)
END_OBJECT_MAP()

constexpr HRESULT kTypeLibraryNotRegistered = HRESULT(0x80040200);

const tomelo::com::TypeLibDescription kScriptLibrary(LIBID_ScriptLib, 1, 0, kScriptLibName);

// HKCR\TypeLib\{LIBID}\1.0: the library's name, its flags and the module that carries it.
HRESULT registerTypeLibrary() {
  return SUCCEEDED(tomelo::com::RegisterTypeLib(kScriptLibrary, _Module.GetModulePath().c_str(), nullptr))
             ? S_OK
             : kTypeLibraryNotRegistered;
}

void unregisterTypeLibrary() { UnRegisterTypeLib(LIBID_ScriptLib, 1, 0, 0, 0); }

}  // namespace

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }

// A live script object keeps the module loaded.
STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  HRESULT hr = _Module.RegisterServer(FALSE);
  return SUCCEEDED(hr) ? registerTypeLibrary() : hr;
}

// Keys already gone are no failure: unregistering twice is as good as once.
STDAPI DllUnregisterServer() {
  _Module.UnregisterServer();
  unregisterTypeLibrary();
  return S_OK;
}
