// The page DOM module: its classes and its entry points.
#include <string>

#include "Dom/TDomStickerCallback.h"
#include "Dom/TDomUtils.h"
#include "Dom/THighlighterManager.h"
#include "Dom/TStickerManager.h"
#include "Dom/TWebBrowserTreeRoot.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Registry.h"

CComModule _Module;

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TWebBrowserTreeRoot, TWebBrowserTreeRoot)
  OBJECT_ENTRY(CLSID_TDomUtils, TDomUtils)
  OBJECT_ENTRY(CLSID_THighlighterManager, THighlighterManager)
  OBJECT_ENTRY(CLSID_TStickerManager, TStickerManager)
  OBJECT_ENTRY(CLSID_TDomStickerCallback, TDomStickerCallback)
END_OBJECT_MAP()

}  // namespace

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

// The sticker callback's members are described by a dispatch table in place of the type library; its key
// is written all the same, for whoever looks the library up by its identifier.
STDAPI DllRegisterServer() {
  HRESULT hr = _Module.RegisterServer(FALSE);
  if (FAILED(hr)) return hr;
  const std::string key = "TypeLib\\" + tomelo::com::guidToString(LIBID_AnnotationLib) + "\\1.0";
  static const char kName[] = "Annotation 1.0 Type Library";
  LSTATUS status = RegSetValue(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, kName, sizeof kName - 1);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Keys already gone are no failure: unregistering twice is as good as once.
STDAPI DllUnregisterServer() {
  _Module.UnregisterServer();
  RegDeleteKey(HKEY_CLASSES_ROOT, ("TypeLib\\" + tomelo::com::guidToString(LIBID_AnnotationLib) + "\\1.0").c_str());
  RegDeleteKey(HKEY_CLASSES_ROOT, ("TypeLib\\" + tomelo::com::guidToString(LIBID_AnnotationLib)).c_str());
  return S_OK;
}
