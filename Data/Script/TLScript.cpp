// The script library module: its three classes, the type library's registration, its entry points and the
// factory that turns a model into its script object.
#include <cstring>

#include "Data/Script/TScriptContext.h"
#include "Data/Script/TScriptEngine.h"
#include "Data/Script/TWebBrowserExternal.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Registry.h"

CComModule _Module;

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TScriptContext, TScriptContext)
  OBJECT_ENTRY(CLSID_TWebBrowserExternal, TWebBrowserExternal)
  OBJECT_ENTRY(CLSID_TScriptEngine, TScriptEngine)
END_OBJECT_MAP()

constexpr HRESULT kTypeLibraryNotRegistered = HRESULT(0x80040200);

std::string libraryKey() {
  OLECHAR text[40];
  StringFromGUID2(LIBID_ScriptLib, text, 40);
  return "TypeLib\\" + tomelo::com::toUtf8(text);
}

// HKCR\TypeLib\{LIBID}\1.0: the library's name, its flags and the module that carries it.
HRESULT registerTypeLibrary() {
  const std::string version = libraryKey() + "\\1.0";
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, version.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return kTypeLibraryNotRegistered;
  const std::string& path = _Module.GetModulePath();
  LSTATUS rc = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kScriptLibName),
                             DWORD(strlen(kScriptLibName) + 1));
  if (rc == ERROR_SUCCESS) rc = RegSetValue(key, "FLAGS", REG_SZ, "0", 2);
  if (rc == ERROR_SUCCESS) rc = RegSetValue(key, "0\\linux64", REG_SZ, path.c_str(), DWORD(path.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : kTypeLibraryNotRegistered;
}

void unregisterTypeLibrary() {
  const std::string version = libraryKey() + "\\1.0";
  for (const char* sub : {"\\0\\linux64", "\\0", "\\FLAGS", ""}) RegDeleteKey(HKEY_CLASSES_ROOT, (version + sub).c_str());
  RegDeleteKey(HKEY_CLASSES_ROOT, libraryKey().c_str());
}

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
