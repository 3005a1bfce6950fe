// The progress pane library's module: its application object, class factory, type library and COM entry points.
#include "Platform/MfcWin/AfxCtl.h"
#include "ProgressPane/CDlgThread.h"
#include "ProgressPane/CProgressPaneCtrl.h"
#include "ProgressPane/ProgressPaneIds.h"
#include "ProgressPane/ProgressPaneLib.h"

namespace {

class CProgressPaneApp : public COleControlModule {};

CProgressPaneApp theApp;
const tomelo::com::TypeLibDescription progressPaneLibrary(LIBID_PROGRESSPANELib, 1, 0, "PROGRESSPANELib");

class CProgressPaneFactory : public COleObjectFactory {
 public:
  CProgressPaneFactory()
      : COleObjectFactory(CLSID_ProgressPaneCtrl, RUNTIME_CLASS(CProgressPaneCtrl), TRUE, PROGRESSPANE_PROGID) {}
  BOOL UpdateRegistry(BOOL bRegister) override {
    if (!bRegister) return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
    return AfxOleRegisterControlClass(AfxGetInstanceHandle(), m_clsid, m_lpszProgID, IDS_PROGRESSPANE,
                                      IDB_PROGRESSPANE, afxRegApartmentThreading, CProgressPaneCtrl::kMiscStatus,
                                      LIBID_PROGRESSPANELib, 1, 0);
  }
} controlFactory;

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllGetClassObject(clsid, riid, ppv);
}

// A dialog thread outlives its control (the control does not wait for it) and runs this library's code.
STDAPI DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (CDlgThread::Running() > 0) return S_FALSE;
  return AfxDllCanUnloadNow();
}

STDAPI DllRegisterServer() { return AfxDllUpdateRegistry(LIBID_PROGRESSPANELib, 1, 0, TRUE); }

STDAPI DllUnregisterServer() { return AfxDllUpdateRegistry(LIBID_PROGRESSPANELib, 1, 0, FALSE); }
