// THTMLProcessingEngine: the hidden navigator view that loads a page, its watchdog, and the companion that swallows pop-ups.
#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"

#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/Html/AfxHtml.h"

namespace {

constexpr UINT kCloseView = WM_USER + 2;

CString narrowUrl(const VARIANT* url) {
  const VARIANT* value = url && url->vt == (VT_BYREF | VT_VARIANT) ? url->pvarVal : url;
  if (!value || value->vt != VT_BSTR || !value->bstrVal) return CString();
  return CString(tomelo::com::toUtf8(value->bstrVal).c_str());
}

// Both views answer the control's download question alike: silent, no pictures, media, Java or controls.
BOOL answerDownloadControl(DISPID dispid, VARIANT* value) {
  if (dispid != DISPID_AMBIENT_DLCONTROL || !value) return FALSE;
  VariantClear(value);
  value->vt = VT_I4;
  value->lVal = THTMLProcessingEngine::kDownloadControl;
  return TRUE;
}

// A page's new window: shown nowhere, navigating nowhere, gone with its first completed document.
class HTMLProcessingEngineNavigatorNewWindowView : public CHtmlView {
  DECLARE_MESSAGE_MAP()

 public:
  // Set when the class library deletes the view with its window.
  bool* gone = nullptr;
  void PostNcDestroy() override {
    if (gone) *gone = true;
    CHtmlView::PostNcDestroy();
  }
  BOOL OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) override {
    return answerDownloadControl(dispid, value) || CHtmlView::OnAmbientProperty(site, dispid, value);
  }

 protected:
  void BeforeNavigate2(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL* cancel) override {
    if (cancel) *cancel = TRUE;
  }
  void NavigateComplete2(IDispatch*, VARIANT*) override {}
  void DocumentComplete(IDispatch*, VARIANT*) override { PostMessage(kCloseView, 0, 0); }
  void NewWindow2(IDispatch**, BOOL* cancel) override {
    if (cancel) *cancel = TRUE;
  }
  LRESULT OnClose(WPARAM, LPARAM) {
    Stop();
    DestroyWindow();
    return 0;
  }
};

BEGIN_MESSAGE_MAP(HTMLProcessingEngineNavigatorNewWindowView, CHtmlView)
ON_MESSAGE(kCloseView, OnClose)
END_MESSAGE_MAP()

class HTMLProcessingEngineNavigatorView : public CHtmlView {
  DECLARE_MESSAGE_MAP()

 public:
  HTMLProcessingEngineNavigatorView(THTMLProcessingEngine* owner, TDHTMLDocumentCallback documents,
                                    TDHTMLAnnotationCallback annotations, void* data)
      : engine(owner), documentCallback(documents), annotationCallback(annotations), userData(data) {}

  BOOL OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) override {
    return answerDownloadControl(dispid, value) || CHtmlView::OnAmbientProperty(site, dispid, value);
  }

  bool* gone = nullptr;
  void PostNcDestroy() override {
    if (gone) *gone = true;
    CHtmlView::PostNcDestroy();
  }

  void armWatchdog() {
    disarmWatchdog();
    if (!engine->done) watchdog = SetTimer(THTMLProcessingEngine::kWatchdogTimer, THTMLProcessingEngine::kWatchdogDelay);
  }
  void disarmWatchdog() {
    if (watchdog) KillTimer(THTMLProcessingEngine::kWatchdogTimer);
    watchdog = 0;
  }

 protected:
  void BeforeNavigate2(IDispatch* from, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL*) override {
    CComQIPtr<IWebBrowser2> browser(from);
    if (!topBrowser && browser) topBrowser = browser;
    CComPtr<IDispatch> parent;
    // A browser without parent is a new page: its frames make a new tree.
    if (browser && (FAILED(browser->get_Parent(&parent)) || !parent)) treeRoot.Release();
  }

  void NavigateComplete2(IDispatch* from, VARIANT* url) override {
    TUrl address(narrowUrl(url));
    address.canonicalize(TUrl::kCanonicalFlags);
    if (!treeRoot)
      CoCreateInstance(CLSID_TWebBrowserTreeRoot, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowserTreeRoot,
                       reinterpret_cast<void**>(&treeRoot));
    if (auto* info = dynamic_cast<TPelinorUrlInfo*>(address.getExtendedInfo())) info->setOption("no-reload");
    if (treeRoot) treeRoot->DocumentComplete(from, CComBSTR(static_cast<LPCSTR>(address.extendedUrlString(true))));
  }

  void DocumentComplete(IDispatch* from, VARIANT*) override {
    CComPtr<IUnknown> completed;
    if (from) from->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&completed));
    if (!engine->done && topBrowser && completed && topBrowser.IsEqualObject(completed)) {
      disarmWatchdog();
      handOver();
      engine->done = true;
      PostMessage(kCloseView, 0, 0);
      return;
    }
    // A frame completed: the page is still coming, so the watchdog starts again.
    armWatchdog();
  }

  void NewWindow2(IDispatch** ppDisp, BOOL* cancel) override {
    auto* companion = new HTMLProcessingEngineNavigatorNewWindowView;
    bool gone = false;
    companion->gone = &gone;
    const BOOL made = companion->Create(nullptr, "HTMLProcessingEngineNavigatorNewWindowView", WS_CHILD,
                                        CRect(0, 0, 0, 0), this, 0);
    if (!gone) companion->gone = nullptr;
    if (!made) {
      // A window made before the failure took the view with it; otherwise the view is still ours.
      if (!gone) delete companion;
      if (cancel) *cancel = TRUE;
      return;
    }
    if (!companion->m_pBrowserApp) {
      companion->DestroyWindow();
      if (cancel) *cancel = TRUE;
      return;
    }
    if (ppDisp) {
      companion->m_pBrowserApp->AddRef();
      *ppDisp = companion->m_pBrowserApp;
    }
  }

  void OnTimer(UINT_PTR id) {
    if (id != THTMLProcessingEngine::kWatchdogTimer) {
      CHtmlView::OnTimer(id);
      return;
    }
    disarmWatchdog();
    engine->done = true;
    PostMessage(kCloseView, 0, 0);
  }

  LRESULT OnClose(WPARAM, LPARAM) {
    Stop();
    DestroyWindow();
    return 0;
  }

  void OnDestroy() {
    disarmWatchdog();
    treeRoot.Release();
    topBrowser.Release();
    CHtmlView::OnDestroy();
  }

 private:
  void handOver() {
    CComPtr<IDomUtils> utils;
    CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDomUtils, reinterpret_cast<void**>(&utils));
    if (annotationCallback) annotationCallback(treeRoot, userData);
    if (!utils || !treeRoot) return;
    TDHTMLDocumentVisitRecord record{documentCallback, userData};
    IDomElementVisitor* visitor = TDHTMLDocumentVisitor::create();
    utils->WalkFrameTree(treeRoot, visitor, tlshare::paramOfRecord(&record));
    visitor->Release();
  }

  THTMLProcessingEngine* engine;
  TDHTMLDocumentCallback documentCallback;
  TDHTMLAnnotationCallback annotationCallback;
  void* userData;
  UINT_PTR watchdog = 0;
  CComPtr<IWebBrowserTreeRoot> treeRoot;
  CComPtr<IWebBrowser2> topBrowser;
};

BEGIN_MESSAGE_MAP(HTMLProcessingEngineNavigatorView, CHtmlView)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(kCloseView, OnClose)
END_MESSAGE_MAP()

}  // namespace

int THTMLProcessingEngine::process(TDHTMLDocumentCallback documentCallback, TDHTMLAnnotationCallback annotationCallback,
                                   void* userData) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CWinApp* app = AfxGetApp();
  CWnd* mainWindow = app ? app->GetMainWnd() : nullptr;
  CWnd* parent = mainWindow ? mainWindow : CWnd::GetDesktopWindow();
  // Without a main window and before the platform has a desktop, the view hangs on a hidden
  // window of this load, which takes it along when the load is over.
  CWnd host;
  if (!parent || !parent->m_hWnd) {
    if (!host.CreateEx(0, AfxRegisterWndClass(0), "HTMLProcessingEngineHost", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr))
      return 0;
    parent = &host;
  }
  auto* view = new HTMLProcessingEngineNavigatorView(this, documentCallback, annotationCallback, userData);
  bool gone = false;
  view->gone = &gone;
  const BOOL made = view->Create(nullptr, "HTMLProcessingEngineNavigatorView", WS_CHILD, CRect(0, 0, 0, 0), parent, 0);
  if (!gone) view->gone = nullptr;
  if (!made) {
    // Nothing would ever end the wait below. A window made before the failure took the view with it.
    if (!gone) delete view;
    if (host.m_hWnd) host.DestroyWindow();
    return 0;
  }
  done = false;
  // The platform's navigation completes the page before it returns, so the flag is cleared first
  // and the watchdog armed now: a page that never completes a document still ends.
  view->armWatchdog();
  view->Navigate(url, kNavigateFlags, nullptr, nullptr, nullptr, 0);
  while (!done) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(0);
        if (host.m_hWnd) host.DestroyWindow();
        return 0;
      }
      AFX_MANAGE_STATE(AfxGetAppModuleState());
      CWnd* main = app ? app->GetMainWnd() : nullptr;
      if (main && main->PreTranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  if (host.m_hWnd) host.DestroyWindow();
  return 0;
}
