// The publisher module: its class, its type library's registration and its entry points.
#include "BookPress/BookPressLib.h"
#include "BookPress/SimplePublisher.h"
#include "Platform/Com/Guid.h"
#include "Platform/Com/TypeLib.h"

CComModule _Module;

#ifndef SELFREG_E_TYPELIB
#define SELFREG_E_TYPELIB HRESULT(0x80040200)
#endif

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_SimplePublisher, SimplePublisher)
END_OBJECT_MAP()

const tomelo::com::TypeLibDescription kBookPressLibrary(LIBID_BOOKPRESSLib, 1, 0, kBookPressLibName);

HRESULT registerTypeLibrary() {
  _Module.GetModuleInstance();
  return SUCCEEDED(tomelo::com::RegisterTypeLib(kBookPressLibrary, _Module.GetModulePath().c_str(), nullptr))
             ? S_OK
             : SELFREG_E_TYPELIB;
}

}  // namespace

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  HRESULT hr = _Module.RegisterServer(FALSE);
  return SUCCEEDED(hr) ? registerTypeLibrary() : hr;
}

// Keys already gone are no failure: unregistering twice is as good as once.
STDAPI DllUnregisterServer() {
  _Module.UnregisterServer();
  UnRegisterTypeLib(LIBID_BOOKPRESSLib, 1, 0, 0, 0);
  return S_OK;
}
