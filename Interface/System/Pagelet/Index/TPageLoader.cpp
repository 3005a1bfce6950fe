// The hidden page loader: its navigator view, the view's watchdog, the companion that swallows pop-ups and the walk over a page's documents.
#include "Interface/System/Pagelet/Index/TPageLoader.h"

#include <chrono>
#include <thread>

#include "Dom/TLDom.h"
#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/Html/AfxHtml.h"

namespace {

// Loads one page at a time in a hidden browser view and passes its documents to a callback. The
// load starts the navigation, then pumps the thread's messages until the view's done flag is set
// or the search is cancelled. Browser events meanwhile build a tree of the page's frames, and
// completion of the top document walks that tree, so the callback runs inside the load on the same
// thread. A watchdog timer ends pages that never complete, and windows a page opens go to a
// companion view that closes itself.
constexpr UINT kCloseView = WM_USER + 2;
constexpr UINT_PTR kWatchdogTimer = 1515;
// Silent, the document only: no pictures, videos, sounds, applets or controls.
constexpr LONG kDownloadControl = 0x40000F00;
// No history entry, no write to the cache, auto-search, browser bar.
constexpr DWORD kNavigateFlags = 58;
// Read each time the watchdog is armed, so a new value leaves a timer already running as it is.
unsigned g_watchdogMs = 5000;

// FALSE for any other property lets the callers' || fall through to the base class.
BOOL answerDownloadControl(DISPID dispid, VARIANT* value) {
  if (dispid != DISPID_AMBIENT_DLCONTROL || !value) return FALSE;
  VariantClear(value);
  value->vt = VT_I4;
  value->lVal = kDownloadControl;
  return TRUE;
}

// A browser without a parent of its own (none, or itself) is the top of a page.
bool hasNoParent(IWebBrowser2* browser) {
  CComPtr<IDispatch> parent;
  if (FAILED(browser->get_Parent(&parent)) || !parent) return true;
  // COM guarantees one pointer per object only for IUnknown, so both sides are asked for it before
  // they are compared.
  CComPtr<IUnknown> self, other;
  browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
  parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&other));
  return self.p == other.p;
}

// Travels through the walk as an address inside a VARIANT. It sits on the stack of walk, so it is
// valid only until WalkFrameTree returns.
struct WalkRecord {
  TPageLoaderCallback callback;
  void* data;
};

// Hands each document of the walk to the load's callback until the page's record is found.
class PageDocumentVisitor final : public IDomElementVisitor {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = riid == IID_IUnknown || riid == IID_IDomElementVisitor ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP VisitDocument(IHTMLDocument2* document, VARIANT param) override { return handOver(document, param); }
  STDMETHODIMP VisitFrame(IHTMLWindow2*, long, VARIANT) override { return S_OK; }
  // A frameset is handed over in phase 2 only, so other phases of the same frameset do not deliver
  // its document again.
  STDMETHODIMP VisitFrameset(IHTMLDocument2* document, long phase, VARIANT param) override {
    return phase == 2 ? handOver(document, param) : S_OK;
  }

 private:
  ~PageDocumentVisitor() = default;
  // The load's data must be a TPageSearchData or null, because it is cast to one here. Once found
  // is set the walk still goes on, but the remaining documents are skipped.
  static HRESULT handOver(IHTMLDocument2* document, const VARIANT& param) {
    auto* record = param.vt == VT_I8 ? reinterpret_cast<WalkRecord*>(intptr_t(param.llVal)) : nullptr;
    if (!record || !document || !record->callback) return S_OK;
    auto* search = static_cast<TPageSearchData*>(record->data);
    if (search && search->found) return S_OK;
    record->callback(document, record->data);
    return S_OK;
  }
  ULONG references = 1;
};

// A page's new window: shown nowhere, navigating nowhere, gone with its first completed document.
class SearchNewWindowView : public CHtmlView {
  DECLARE_MESSAGE_MAP()

 public:
  // Points to a local of NewWindow2 while Create runs, and is cleared there if the view survives.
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
  // Closing is posted, so the view is not destroyed inside its own browser's event.
  void DocumentComplete(IDispatch*, VARIANT*) override { PostMessage(kCloseView, 0, 0); }
  void NewWindow2(IDispatch**, BOOL* cancel) override {
    if (cancel) *cancel = TRUE;
  }
  void OnProgressChange(long, long) override {}
  LRESULT OnClose(WPARAM, LPARAM) {
    Stop();
    DestroyWindow();
    return 0;
  }
};

BEGIN_MESSAGE_MAP(SearchNewWindowView, CHtmlView)
ON_MESSAGE(kCloseView, OnClose)
END_MESSAGE_MAP()

}  // namespace

class SearchHTMLProcessingEngineNavigatorView : public CHtmlView {
  DECLARE_MESSAGE_MAP()

 public:
  explicit SearchHTMLProcessingEngineNavigatorView(TPageLoader* owner) : loader(owner) {}

  BOOL OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) override {
    return answerDownloadControl(dispid, value) || CHtmlView::OnAmbientProperty(site, dispid, value);
  }
  void OnProgressChange(long, long) override {}

  // Starts the interval afresh: at 5000 ms, a frame that completes 4000 ms after the start moves
  // the end to 9000 ms. Nothing is armed once the load is done.
  void armWatchdog() {
    disarmWatchdog();
    if (loader && !loader->done) watchdog = SetTimer(kWatchdogTimer, g_watchdogMs);
  }
  void disarmWatchdog() {
    if (watchdog) KillTimer(kWatchdogTimer);
    watchdog = 0;
  }
  void finish() {
    if (loader) loader->done = true;
    disarmWatchdog();
  }

  TPageLoaderCallback callback = nullptr;
  void* userData = nullptr;
  TPageLoader* loader;
  UINT_PTR watchdog = 0;

 protected:
  // The first browser to navigate is taken as the top one and kept until the window is destroyed.
  // A navigation without a parent begins a new page, so the old frame tree is dropped; a frame's
  // navigation keeps it.
  void BeforeNavigate2(IDispatch* from, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL*) override {
    CComQIPtr<IWebBrowser2> browser(from);
    if (!topBrowser && browser) topBrowser = browser;
    if (browser && hasNoParent(browser)) treeRoot.Release();
  }

  void NavigateComplete2(IDispatch* from, VARIANT*) override {
    if (!treeRoot &&
        FAILED(CoCreateInstance(CLSID_TWebBrowserTreeRoot, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                IID_IWebBrowserTreeRoot, reinterpret_cast<void**>(&treeRoot))))
      return;
    // Each completed navigation, of the top or of a frame, is entered in the tree that walk later
    // visits.
    if (treeRoot) treeRoot->DocumentComplete(from, nullptr);
  }

  void DocumentComplete(IDispatch* from, VARIANT*) override {
    CComQIPtr<IWebBrowser2> browser(from);
    if (!browser || !topBrowser.IsEqualObject(browser)) {
      if (browser && hasNoParent(browser)) {
        // A frame that is a page of its own: the load is over without a document.
        finish();
        Stop();
        return;
      }
      armWatchdog();
      return;
    }
    // The walk comes before finish, so the documents are delivered while the load still waits and
    // its data is alive.
    if (loader && !loader->done) {
      walk();
      finish();
      return;
    }
    disarmWatchdog();
  }

  void NewWindow2(IDispatch** ppDisp, BOOL* cancel) override {
    auto* companion = new SearchNewWindowView;
    bool gone = false;
    companion->gone = &gone;
    const BOOL made = companion->Create(nullptr, "SearchHTMLProcessingEngineNavigatorNewWindowView", WS_CHILD,
                                        CRect(0, 0, 0, 0), this, 0);
    if (!gone) companion->gone = nullptr;
    if (!made || !companion->m_pBrowserApp) {
      // Three outcomes: a window without a browser is destroyed and deletes its view; a failed
      // Create that left the object alive needs a delete; one that set gone has already deleted
      // it.
      if (made) companion->DestroyWindow();
      else if (!gone) delete companion;
      if (cancel) *cancel = TRUE;
      return;
    }
    if (ppDisp) {
      // The caller receives its own reference through the out parameter.
      companion->m_pBrowserApp->AddRef();
      *ppDisp = companion->m_pBrowserApp;
    }
  }

  void OnTimer(UINT_PTR id) {
    if (id != kWatchdogTimer) {
      CHtmlView::OnTimer(id);
      return;
    }
    // Done is set before Stop, so a completion that still arrives finds the load over and does not
    // walk a partial page.
    finish();
    Stop();
  }

  LRESULT OnClose(WPARAM, LPARAM) {
    // Both links are cut first, because destroying the window deletes this view. The next load
    // then makes a new one.
    if (loader) loader->m_view = nullptr;
    loader = nullptr;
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

  void PostNcDestroy() override {
    // The base call deletes the view, so the loader's pointer is cleared before it.
    if (loader) loader->m_view = nullptr;
    CHtmlView::PostNcDestroy();
  }

 private:
  void walk() {
    CComPtr<IDomUtils> utils;
    CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDomUtils, reinterpret_cast<void**>(&utils));
    // Without the tree or the utilities no document is delivered, yet the load still finishes.
    if (!utils || !treeRoot) return;
    WalkRecord record{callback, userData};
    VARIANT param;
    VariantInit(&param);
    param.vt = VT_I8;
    param.llVal = LONGLONG(reinterpret_cast<intptr_t>(&record));
    auto* visitor = new PageDocumentVisitor;
    utils->WalkFrameTree(treeRoot, visitor, param);
    // Gives up the reference the visitor was created with.
    visitor->Release();
  }

  CComPtr<IWebBrowserTreeRoot> treeRoot;
  CComPtr<IWebBrowser2> topBrowser;
};

BEGIN_MESSAGE_MAP(SearchHTMLProcessingEngineNavigatorView, CHtmlView)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(kCloseView, OnClose)
END_MESSAGE_MAP()

HWND TPageLoader::viewWindow() const { return m_view ? m_view->m_hWnd : nullptr; }

void TPageLoader::setWatchdogMs(unsigned ms) { g_watchdogMs = ms; }
unsigned TPageLoader::watchdogMs() { return g_watchdogMs; }

TPageLoader::~TPageLoader() {
  if (SearchHTMLProcessingEngineNavigatorView* view = m_view) {
    m_view = nullptr;
    // With the link cut, PostNcDestroy does not write to the loader being destroyed.
    view->loader = nullptr;
    view->Stop();
    view->DestroyWindow();
  }
  if (m_host) {
    m_host->DestroyWindow();
    // Unlike the view, a plain CWnd does not delete itself with its window.
    delete m_host;
  }
}

int TPageLoader::load(TPageLoaderCallback callback, void* data) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  if (!m_view) {
    CWinApp* app = AfxGetApp();
    CWnd* parent = app ? app->GetMainWnd() : nullptr;
    if (!parent) parent = CWnd::GetDesktopWindow();
    // The window core's desktop takes no children: the view then hangs on a hidden window of the loader.
    if (!parent || !parent->m_hWnd) {
      if (!m_host) {
        m_host = new CWnd;
        if (!m_host->CreateEx(0, AfxRegisterWndClass(0), "SearchHTMLProcessingEngineHost", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr)) {
          delete m_host;
          m_host = nullptr;
          return 0;
        }
      }
      parent = m_host;
    }
    auto* view = new SearchHTMLProcessingEngineNavigatorView(this);
    // Set before Create, so that a view deleting itself during a failed Create can clear it.
    m_view = view;
    if (!view->Create(nullptr, "SearchHTMLProcessingEngineNavigatorView", WS_CHILD, CRect(0, 0, 0, 0), parent, 0)) {
      // A window made before the failure took the view with it (and cleared the link).
      if (m_view) delete view;
      m_view = nullptr;
      return 0;
    }
  }
  m_view->callback = callback;
  m_view->userData = data;
  m_view->disarmWatchdog();
  // The platform's navigation completes the page before it returns: the flag is cleared first, and the
  // watchdog armed now, so that a page that never completes still ends.
  done = false;
  m_view->armWatchdog();
  m_view->Navigate(m_url, kNavigateFlags, nullptr, nullptr, nullptr, 0);
  CWinApp* app = AfxGetApp();
  // Browser events and the watchdog arrive through this pump; cancel is checked once a turn, after
  // the queue is drained.
  while (!done) {
    if (m_cancelled && m_cancelled->load()) break;
    MSG msg;
    bool any = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        // Posted again, since the quit was removed from the queue and the thread's outer loop must
        // still see it.
        PostQuitMessage(0);
        return 0;
      }
      CWnd* main = app ? app->GetMainWnd() : nullptr;
      if (main && main->PreTranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // Rests only when the queue was empty, which keeps the wait from spinning without delaying
    // messages.
    if (!any && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The view may have been destroyed by a message dispatched above.
  if (m_view) {
    m_view->disarmWatchdog();
    // The record lives only for this call.
    m_view->userData = nullptr;
    if (!done) m_view->Stop();
  }
  return 0;
}
