// The page DOM module: its classes and its entry points.
#include "Dom/TDomUtils.h"
#include "Dom/THighlighterManager.h"
#include "Dom/TWebBrowserTreeRoot.h"

CComModule _Module;

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TWebBrowserTreeRoot, TWebBrowserTreeRoot)
  OBJECT_ENTRY(CLSID_TDomUtils, TDomUtils)
  OBJECT_ENTRY(CLSID_THighlighterManager, THighlighterManager)
END_OBJECT_MAP()

}  // namespace

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }

// Keys already gone are no failure: unregistering twice is as good as once.
STDAPI DllUnregisterServer() {
  _Module.UnregisterServer();
  return S_OK;
}
