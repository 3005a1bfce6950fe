// The progress pane's property page and its class factory.
#include "ProgressPane/CProgressPanePropPage.h"

#include "ProgressPane/ProgressPaneLib.h"

// Lets COM create the property page: the static factory object joins the module's factories when
// the library loads, and its UpdateRegistry writes or removes the page class's registry entries.
IMPLEMENT_DYNCREATE(CProgressPanePropPage, COlePropertyPage)

namespace {

class CProgressPanePropPageFactory : public COleObjectFactory {
 public:
  CProgressPanePropPageFactory()
      : COleObjectFactory(CLSID_ProgressPanePropPage, RUNTIME_CLASS(CProgressPanePropPage), TRUE,
                          PROGRESSPANE_PPG_PROGID) {}
  BOOL UpdateRegistry(BOOL bRegister) override {
    if (!bRegister) return AfxOleUnregisterClass(m_clsid, nullptr);
    return AfxOleRegisterPropertyPageClass(AfxGetInstanceHandle(), m_clsid, IDS_PROGRESSPANE_PPG);
  }
} pageFactory;

}  // namespace
