// The Web book's preview: the hidden view that loads the start page, the frame window made for it once the page is
// complete, the time-out that ends a load that never completes, and the hidden view that swallows pop-ups.
#include "Interface/Wizard/TWebBookPreview.h"

#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"

namespace {

constexpr UINT kFrameIcon = 128;
constexpr DWORD kFrameStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// Dispatches the thread's messages until done is set; false when a quit request came (asked for again).
bool dispatchUntil(const BOOL& done) {
  CWinApp* app = AfxGetApp();
  while (!done) {
    MSG msg;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(0);
      return false;
    }
    if (app && app->PreTranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return true;
}

// A page's new window: a hidden view that navigates nowhere, so that no pop-up is ever shown; it goes with the
// preview's view.
class TPreviewNewWindowView : public CHtmlView {
  DECLARE_MESSAGE_MAP()

 protected:
  void BeforeNavigate2(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL* cancel) override {
    if (cancel) *cancel = TRUE;
  }
  void NavigateComplete2(IDispatch*, VARIANT*) override {}
  void DocumentComplete(IDispatch*, VARIANT*) override { PostMessage(THtmlViewerNavigatorView::WM_CLOSE_VIEW, 0, 0); }
  void NewWindow2(IDispatch**, BOOL* cancel) override {
    if (cancel) *cancel = TRUE;
  }
  LRESULT OnCloseView(WPARAM, LPARAM) {
    Stop();
    DestroyWindow();
    return 0;
  }
};

BEGIN_MESSAGE_MAP(TPreviewNewWindowView, CHtmlView)
ON_MESSAGE(THtmlViewerNavigatorView::WM_CLOSE_VIEW, OnCloseView)
END_MESSAGE_MAP()

}  // namespace

// ---- the preview ----

TWebBookPreview::TWebBookPreview() = default;

TWebBookPreview::~TWebBookPreview() {
  if (m_pView && ::IsWindow(m_pView->m_hWnd)) Close();
  if (m_pView) m_pView->detach();
  if (m_wndHost.m_hWnd) m_wndHost.DestroyWindow();
}

void TWebBookPreview::Close() {
  if (!m_pView) return;
  m_pView->PostMessage(THtmlViewerNavigatorView::WM_CLOSE_VIEW, 0, 0);
  m_pView->detach();
  m_pView = nullptr;
}

void TWebBookPreview::Open(LPCSTR title, const RECT& rect, LPCSTR url) {
  Close();
  m_strUrl = url ? url : "";
  m_rcWindow = rect;
  m_strTitle = title ? title : "";
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CWinApp* app = AfxGetApp();
  CWnd* parent = app ? app->GetMainWnd() : nullptr;
  if (!parent || !parent->m_hWnd) {
    if (!m_wndHost.m_hWnd &&
        !m_wndHost.CreateEx(0, AfxRegisterWndClass(0), "HtmlViewerNavigatorHost", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr))
      return;
    parent = &m_wndHost;
  }
  auto* view = new THtmlViewerNavigatorView(this);
  m_pView = view;
  if (!view->Create(nullptr, "HtmlViewerNavigatorView", WS_CHILD, CRect(0, 0, 0, 0), parent, 0)) {
    // A window made before the failure took the view with it and cleared m_pView.
    delete m_pView;
    m_pView = nullptr;
    return;
  }
  // The flag is cleared and the time-out armed before the navigation: the page may complete within it, and a page
  // that never completes a document still ends the wait.
  m_bDone = FALSE;
  view->startTimeout();
  // A path is navigated as the file it names, as the browser takes one typed in its address bar.
  const CString address = m_strUrl.Left(1) == "/" ? "file://" + m_strUrl : m_strUrl;
  view->Navigate2(address, THtmlViewerNavigatorView::NAVIGATE_FLAGS);
  dispatchUntil(m_bDone);
}

// ---- the view ----

BEGIN_MESSAGE_MAP(THtmlViewerNavigatorView, CHtmlView)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(THtmlViewerNavigatorView::WM_CLOSE_VIEW, OnCloseView)
END_MESSAGE_MAP()

void THtmlViewerNavigatorView::startTimeout() {
  stopTimeout();
  m_nTimer = SetTimer(ID_TIMEOUT, TIMEOUT_DELAY);
}

void THtmlViewerNavigatorView::stopTimeout() {
  if (m_nTimer) KillTimer(ID_TIMEOUT);
  m_nTimer = 0;
}

void THtmlViewerNavigatorView::BeforeNavigate2(IDispatch* from, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL*) {
  CComQIPtr<IWebBrowser2> browser(from);
  if (!m_spTopBrowser && browser) m_spTopBrowser = browser;
}

void THtmlViewerNavigatorView::DocumentComplete(IDispatch* from, VARIANT*) {
  CComPtr<IUnknown> completed;
  if (from) from->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&completed));
  const bool top = m_spTopBrowser && completed && m_spTopBrowser.IsEqualObject(completed);
  if (top && m_pOwner && !m_pOwner->m_bDone) {
    showInFrame();
    if (m_pOwner) m_pOwner->m_bDone = TRUE;
  }
  stopTimeout();
  // A frame completed: the page is still coming, and the wait goes on for at most the time-out.
  if (m_pOwner && !m_pOwner->m_bDone) startTimeout();
}

void THtmlViewerNavigatorView::showInFrame() {
  const CRect& r = m_pOwner->m_rcWindow;
  MoveWindow(0, 0, r.Width(), r.Height());
  const CRect frameRect(r.left, r.top, r.left + r.Width() + 2 * ::GetSystemMetrics(SM_CXDLGFRAME),
                        r.top + r.Height() + 2 * ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION));
  auto* frame = new THtmlViewerNavigatorFrame(this);
  const CString windowClass =
      AfxRegisterWndClass(0, nullptr, nullptr, ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kFrameIcon)));
  if (!frame->Create(windowClass, m_pOwner->m_strTitle, kFrameStyle, frameRect, nullptr)) return;  // it deleted itself
  m_pFrame = frame;
  SetParent(frame);
  frame->SendMessage(WM_SIZE, SIZE_RESTORED, 0);
  ShowWindow(SW_SHOW);
}

void THtmlViewerNavigatorView::NewWindow2(IDispatch** ppDisp, BOOL* cancel) {
  auto* hidden = new TPreviewNewWindowView;
  // A view whose window cannot be made deletes itself with it.
  if (!hidden->Create(nullptr, "HtmlViewerNavigatorNewWindowView", WS_CHILD, CRect(0, 0, 0, 0), this, 0)) {
    if (cancel) *cancel = TRUE;
    return;
  }
  if (!hidden->m_pBrowserApp) {
    hidden->DestroyWindow();
    if (cancel) *cancel = TRUE;
    return;
  }
  if (ppDisp) {
    hidden->m_pBrowserApp->AddRef();
    *ppDisp = hidden->m_pBrowserApp;
  }
}

void THtmlViewerNavigatorView::OnTimer(UINT_PTR id) {
  if (id != ID_TIMEOUT) {
    CHtmlView::OnTimer(id);
    return;
  }
  stopTimeout();
  if (m_pOwner) m_pOwner->m_bDone = TRUE;
}

LRESULT THtmlViewerNavigatorView::OnCloseView(WPARAM, LPARAM) {
  Stop();
  if (m_pFrame && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->DestroyWindow();  // the view goes with it
  else DestroyWindow();
  return 0;
}

void THtmlViewerNavigatorView::OnDestroy() {
  stopTimeout();
  m_spTopBrowser.Release();
  CHtmlView::OnDestroy();
}

void THtmlViewerNavigatorView::PostNcDestroy() {
  // The owner must not reach a view that is gone, whichever way its window went (the frame closed by the user).
  if (m_pOwner && m_pOwner->m_pView == this) m_pOwner->m_pView = nullptr;
  if (m_pOwner && !m_pOwner->m_bDone) m_pOwner->m_bDone = TRUE;
  CHtmlView::PostNcDestroy();
}

// ---- the frame ----

BEGIN_MESSAGE_MAP(THtmlViewerNavigatorFrame, CFrameWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

void THtmlViewerNavigatorFrame::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  if (!m_pView || !::IsWindow(m_pView->m_hWnd) || m_pView->GetParent() != this) return;
  CRect client;
  GetClientRect(&client);
  ::AdjustWindowRectEx(&client, m_pView->GetStyle(), FALSE, WS_EX_CLIENTEDGE);
  m_pView->SetWindowPos(nullptr, client.left, client.top, client.Width(), client.Height(),
                        SWP_NOACTIVATE | SWP_NOZORDER);
}
