// The controller library module: its three classes and its entry points.
#include "Control/TBookControler.h"
#include "Control/TChapterControler.h"
#include "Control/TContextControler.h"
// The objects' destructors release the models they hold.
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TSummaryModel.h"

CComModule _Module;

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TBookControler, TBookControler)
  OBJECT_ENTRY(CLSID_TContextControler, TContextControler)
  OBJECT_ENTRY(CLSID_TChapterControler, TChapterControler)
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
