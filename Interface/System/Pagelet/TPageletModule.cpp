// The Pagelet library's module: its start (the browser-site container manager), its type library and the COM entry points.
#include "Interface/System/Pagelet/PageletLib.h"
#include "Interface/System/Pagelet/TIEControlSite.h"
#include "Platform/MfcWin/AfxCtl.h"

namespace {

class TPageletModule : public COleControlModule {
 public:
  BOOL InitInstance() override {
    if (!COleControlModule::InitInstance()) return FALSE;
    m_pOccManager = new TPageletOccManager;
    AfxEnableControlContainer(m_pOccManager);
    return TRUE;
  }
  int ExitInstance() override {
    if (AfxGetModuleState()->m_pOccManager == m_pOccManager) AfxGetModuleState()->m_pOccManager = nullptr;
    delete std::exchange(m_pOccManager, nullptr);
    return COleControlModule::ExitInstance();
  }

 private:
  TPageletOccManager* m_pOccManager = nullptr;
};

TPageletModule theModule;
const tomelo::com::TypeLibDescription pageletLibrary(LIBID_PageletLib, 1, 0, "PageletLib");

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllGetClassObject(clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllCanUnloadNow();
}

STDAPI DllRegisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!AfxOleRegisterTypeLib(AfxGetInstanceHandle(), LIBID_PageletLib)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
  return S_OK;
}

STDAPI DllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!AfxOleUnregisterTypeLib(LIBID_PageletLib, 1, 0)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
  return S_OK;
}
