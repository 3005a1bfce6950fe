// TNewHtmlWindow and TNewWindowListener: a new window's first navigation made a page of the book, a frame window showing the live page, or nothing.
#include "Interface/System/Pagelet/TNewHtmlWindow.h"

#include "Control/TLControl.h"
#include "Data/Models/TPageModel.h"
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

namespace {
// Resource id of the icon given to the frame's window class in openFrameWindow.
constexpr UINT kFrameIcon = 128;
// Without WS_THICKFRAME or WS_MAXIMIZEBOX the user cannot resize the frame, so it keeps the size
// worked out from the page's request.
constexpr DWORD kFrameStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}  // namespace

BEGIN_MESSAGE_MAP(TNewHtmlWindow, THtmlView)
  ON_MESSAGE(WM_WBPAGELET_NAVIGATEBROWSER, OnNavigateBrowser)
END_MESSAGE_MAP()

TNewHtmlWindow::TNewHtmlWindow(TPageModel* page, long bookNavigation)
    : m_newListener(new TNewWindowListener(page, bookNavigation)) {
  // The back pointer is set before the listener is registered, because openFrameWindow refuses to
  // work without an owner.
  m_newListener->m_owner = this;
  setListener(m_newListener);
}

TNewHtmlWindow::~TNewHtmlWindow() {
  // Detached before the delete, so the base class is not left holding a pointer to a dead listener
  // while its own destructor runs.
  setListener(nullptr);
  delete m_newListener;
}

// The 100 by 100 rectangle is only a starting size; openFrameWindow gives the window the width and
// height the browser reports.
BOOL TNewHtmlWindow::Create(CWnd* parent, DWORD style) {
  return THtmlView::Create(nullptr, "TNewHtmlWindow", style, CRect(0, 0, 100, 100), parent, 0);
}

LRESULT TNewHtmlWindow::OnNavigateBrowser(WPARAM browser, LPARAM url) {
  return tomelo::pagelet::navigateDeferred(browser, url);
}

// Decides in a fixed order: an address without TPelinorUrlInfo goes ahead, a scheme that is not
// plain is cancelled, a set m_value turns the navigation into a book page, and otherwise a frame
// window is tried.
void TNewWindowListener::OnBeforeNavigate2(IDispatch* dispatch, VARIANT* url, VARIANT*, VARIANT*, VARIANT* postData,
                                           VARIANT* headers, VARIANT_BOOL* cancel) {
  CComQIPtr<IWebBrowser2> browser(dispatch);
  TUrl u(textOf(url));
  if (!dynamic_cast<TPelinorUrlInfo*>(u.getExtendedInfo())) {
    if (cancel) *cancel = VARIANT_FALSE;
    return;
  }
  if (!isPlainScheme(u.getScheme(false))) {
    if (cancel) *cancel = VARIANT_TRUE;
    return;
  }
  if (m_value) {
    TModelPtr<TPageModel> page;
    int added = 0;
    CComBSTR address = bstrOf(textOf(url));
    CComBSTR headerText = bstrOf(textOf(headers));
    if (SUCCEEDED(navigateInBook(dispatch, address, 0, nullptr, postData, headerText, &page, &added)) && page) {
      CComPtr<IBookControler> controler;
      if (SUCCEEDED(controler.CoCreateInstance(CLSID_TBookControler, nullptr,
                                               CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER))) {
        CComVariant shown;
        shown.vt = VT_I8;
        // The variant carries the bare pointer and counts nothing; the local page pointer keeps
        // the model alive during Execute.
        shown.llVal = reinterpret_cast<LONG_PTR>(static_cast<TPageModel*>(page));
        controler->Execute(IBookControler::GIVEN_PAGE, IBookControler::RIGHT, shown);
      }
    }
    if (cancel) *cancel = VARIANT_TRUE;
    return;
  }
  if (browser && openFrameWindow(browser)) {
    tomelo::pagelet::postNavigation(m_owner, browser, u.simpleUrlString(true));
    // Set only after success, so a failed attempt can be repeated, while a later navigation finds
    // the flag and is cancelled.
    m_frameWindowOpened = 1;
    return;
  }
  if (cancel) *cancel = VARIANT_TRUE;
}

BOOL TNewWindowListener::openFrameWindow(IWebBrowser2* browser) {
  if (!m_owner || !m_owner->m_hWnd || m_frameWindowOpened) return FALSE;
  CComPtr<IInternetStatus> status;
  if (SUCCEEDED(status.CoCreateInstance(CLSID_TInternetStatus, nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)) &&
      status) {
    // Starts at 1, so a status query that fails without writing a value counts as online, just as
    // a missing status object does.
    LONG online = 1;
    status->IsOnline(&online, nullptr);
    if (!online) return FALSE;
  }
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  long left = 0, top = 0, width = 0, height = 0;
  browser->get_Left(&left);
  browser->get_Top(&top);
  browser->get_Width(&width);
  browser->get_Height(&height);
  m_owner->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  // With a 3 pixel dialog frame and a 23 pixel caption, a 400 by 300 page at (10, 20) gets right =
  // 10 + 400 + 6 = 416 and bottom = 20 + 300 + 9 + 23 = 352.
  const CRect frame(left, top, left + width + 2 * ::GetSystemMetrics(SM_CXDLGFRAME),
                    top + height + 3 * ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION));
  // No pointer is kept, since a CFrameWnd deletes itself once its window is gone.
  auto* window = new CFrameWnd;
  const CString windowClass = AfxRegisterWndClass(0, nullptr, nullptr, ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kFrameIcon)));
  if (!window->Create(windowClass, "", kFrameStyle, frame, nullptr)) return FALSE;
  m_owner->SetParent(window);
  m_owner->ShowWindow(SW_SHOW);
  return TRUE;
}
