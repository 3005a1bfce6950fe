// The branding module: its classes, its type library's registration and its entry points.
#include "Branding/BrandingLib.h"
#include "Branding/TBrandingInfo.h"
#include "Branding/TBrandingViewer.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Registry.h"

CComModule _Module;

#ifndef SELFREG_E_TYPELIB
#define SELFREG_E_TYPELIB HRESULT(0x80040200)
#endif

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TBrandingViewer, TBrandingViewer)
  OBJECT_ENTRY(CLSID_TBrandingInfo, TBrandingInfo)
END_OBJECT_MAP()

std::string libraryKey() { return "TypeLib\\" + tomelo::com::guidToString(LIBID_BRANDINGLib); }

// HKCR\TypeLib\{LIBID}\1.0: the library's name, its flags and the module that carries it.
HRESULT registerTypeLibrary() {
  const std::string version = libraryKey() + "\\1.0";
  _Module.GetModuleInstance();
  const std::string& path = _Module.GetModulePath();
  LSTATUS rc = RegSetValue(HKEY_CLASSES_ROOT, version.c_str(), REG_SZ, kBrandingLibName, sizeof kBrandingLibName - 1);
  if (rc == ERROR_SUCCESS) rc = RegSetValue(HKEY_CLASSES_ROOT, (version + "\\FLAGS").c_str(), REG_SZ, "0", 1);
  if (rc == ERROR_SUCCESS)
    rc = RegSetValue(HKEY_CLASSES_ROOT, (version + "\\0\\linux64").c_str(), REG_SZ, path.c_str(), DWORD(path.size()));
  return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_TYPELIB;
}

void unregisterTypeLibrary() {
  const std::string version = libraryKey() + "\\1.0";
  for (const char* sub : {"\\0\\linux64", "\\0", "\\FLAGS", ""}) RegDeleteKey(HKEY_CLASSES_ROOT, (version + sub).c_str());
  RegDeleteKey(HKEY_CLASSES_ROOT, libraryKey().c_str());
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
  unregisterTypeLibrary();
  return S_OK;
}
