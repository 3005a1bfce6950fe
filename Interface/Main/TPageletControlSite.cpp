// TPageletControlSite: the sink part answering the pagelet, and the keys it hands back to the host.
#include "Interface/Main/TPageletControlSite.h"

#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Os/Utils/TTomeloKeyController.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"

// Answers a pagelet's calls to its host and deals with the keys it leaves unused. Reports enter
// through the embedded sink part, which looks up the container window with getContainer and passes
// them to it or to its manager. Keys take a separate path through TranslateAccelerator, which
// needs no container.
BEGIN_INTERFACE_MAP(TPageletControlSite, TOleControlSite)
  INTERFACE_PART(TPageletControlSite, IID_IPageletSink, PageletSink)
END_INTERFACE_MAP()

TPageletControlSite::TPageletControlSite(COleControlContainer* container) : TOleControlSite(container) {}

TPageletContainerView* TPageletControlSite::getContainer() {
  // Only a hit is remembered, so a site asked too early looks again next time. The pointer is not
  // counted and must not be used after the container is gone.
  if (m_pContainer) return m_pContainer;
  // The control's window object lies in the container, whose window holds this site's container.
  CWnd* parent = m_pCtrlCont ? m_pCtrlCont->m_pWnd : nullptr;
  // The class check is what makes the cast below valid, as the parent may be some other window.
  if (parent && parent->IsKindOf(RUNTIME_CLASS(TPageletContainerView)))
    m_pContainer = static_cast<TPageletContainerView*>(parent);
  return m_pContainer;
}

STDMETHODIMP TPageletControlSite::TranslateAccelerator(LPMSG msg, DWORD) {
  if (!msg) return S_FALSE;
  if (TTomeloKeyController::IsProhibitedAccel(msg)) {
    // Switches to the program's module state so that AfxGetApp finds the application; the state
    // returns at the end of this block.
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (main && main->PreTranslateMessage(msg)) return S_OK;
  }
  // A reserved key the main window declined also gets here. TranslateMessage accepts WM_KEYDOWN
  // (0x100), giving S_OK, but not WM_CHAR (0x102), giving S_FALSE.
  if (msg->message >= 0x100 && msg->message <= 0x108) return ::TranslateMessage(msg) ? S_OK : S_FALSE;
  return S_FALSE;
}

// ---- IPageletSink ----

#define TOMELO_SINK_PART()                                \
  METHOD_PROLOGUE(TPageletControlSite, PageletSink)       \
  AFX_MANAGE_STATE(AfxGetStaticModuleState());

STDMETHODIMP TPageletControlSite::XPageletSink::QueryInterface(REFIID iid, void** ppv) {
  TOMELO_SINK_PART()
  return pThis->QueryInterface(iid, ppv);
}
STDMETHODIMP_(ULONG) TPageletControlSite::XPageletSink::AddRef() {
  TOMELO_SINK_PART()
  return pThis->AddRef();
}
STDMETHODIMP_(ULONG) TPageletControlSite::XPageletSink::Release() {
  TOMELO_SINK_PART()
  return pThis->Release();
}

STDMETHODIMP TPageletControlSite::XPageletSink::get_Context(IDispatch** context) {
  // The out pointer is nulled even though the call fails, so the caller never reads a stale one.
  TOMELO_SINK_PART()
  if (context) *context = nullptr;
  return E_NOTIMPL;
}

// The container shows neither status nor progress.
STDMETHODIMP TPageletControlSite::XPageletSink::put_Status(BSTR) {
  TOMELO_SINK_PART()
  return S_OK;
}
STDMETHODIMP TPageletControlSite::XPageletSink::ReportProgress(LONG, LONG) {
  TOMELO_SINK_PART()
  return S_OK;
}

STDMETHODIMP TPageletControlSite::XPageletSink::CreateLoadTab(IUnknown*) {
  TOMELO_SINK_PART()
  return E_NOTIMPL;
}

STDMETHODIMP TPageletControlSite::XPageletSink::ReportResult(HRESULT result) {
  TOMELO_SINK_PART()
  TPageletContainerView* container = pThis->getContainer();
  return container ? HRESULT(container->OnReportResult(result)) : E_FAIL;
}

STDMETHODIMP TPageletControlSite::XPageletSink::SetDestroyCallback(IPageletDestroyCallback* callback) {
  TOMELO_SINK_PART()
  TPageletContainerView* container = pThis->getContainer();
  TPageletContainerManager* manager = container ? container->getManager() : nullptr;
  TPageModel* page = container ? container->getPageModel() : nullptr;
  // The callback is registered under the page, not the container, so all three must be present.
  if (!manager || !page || !callback) return E_FAIL;
  return manager->setDestroyCallback(page, callback);
}
