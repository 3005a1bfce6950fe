// The tool panel's popup: its window class, placement "Panel", tooltips, keys passed to the main window, the frame
// fitted round its view, and the page tools' colours.
#include "Interface/System/Panel/CPanelFrame.h"

#include <algorithm>

#include "Interface/Main/DeleteHook.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/System/Panel/CPanelTabView.h"
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Platform/MfcWin/AfxCmn.h"

// A popup frame that makes its hooks, its tooltip control and one tab view in OnCreate, closes the
// view in OnClose and frees the rest in OnDestroy. Size runs both ways: a restored placement sizes
// the view, and later the view resizes the frame through FitToView. Keyboard messages are
// redirected to the main window before this frame sees them. Tool colours and selection counts
// pass through the view's pages, so a null view or page is tolerated throughout.
IMPLEMENT_DYNCREATE(CPanelFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CPanelFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_SHOWWINDOW()
  ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
END_MESSAGE_MAP()

namespace {
// Index of the tools page in the tab view's page order; it must follow makePage there.
constexpr int kToolsPage = 1;
}  // namespace

CPanelFrame::CPanelFrame() = default;
CPanelFrame::~CPanelFrame() = default;

BOOL CPanelFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = GetPopClassName();
  // The sunken client edge of a frame: the 2 pixels the view is fitted into.
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return CFrameWnd::PreCreateWindow(cs);
}

int CPanelFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  m_pPlacement = new CWindowPlacement("Panel");
  m_pPlacement->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  m_pToolTip = new CToolTipCtrl;
  if (m_pToolTip->Create(this, TTS_ALWAYSTIP)) {
    m_pToolTip->Activate(TRUE);
    m_pToolTip->SetDelayTime(TTDT_INITIAL, 250);
    // The autopop delay is a signed 16-bit number of milliseconds, so 32767, about 33 seconds, is
    // the longest possible.
    m_pToolTip->SetDelayTime(TTDT_AUTOPOP, 32767);
  } else {
    delete m_pToolTip;
    m_pToolTip = nullptr;
  }
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  CRect rect;
  if (m_pPlacement->IsRestored()) {
    const RECT& saved = m_pPlacement->GetSavedPlacement().rcNormalPosition;
    // The client edge takes 2 pixels on each side, so a saved width of 224 gives a view 220 wide.
    rect.SetRect(0, 0, saved.right - saved.left - 4, saved.bottom - saved.top - 4);
  } else {
    GetClientRect(&rect);
  }
  // The member is set before Create because the view's OnCreate calls back into FitToView, which
  // needs it. That OnCreate also asks for the placement, so m_pPlacement has to exist by now.
  m_pView = new CPanelTabView;
  if (!m_pView->Create(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, this, 0)) {
    if (!m_pView->m_hWnd) delete m_pView;
    m_pView = nullptr;
  }
  return 0;
}

void CPanelFrame::OnClose() {
  if (m_pView && m_pView->m_hWnd) m_pView->SendMessage(WM_CLOSE);
  m_pView = nullptr;
  CFrameWnd::OnClose();
}

void CPanelFrame::OnDestroy() {
  CFrameWnd::OnDestroy();
  deleteHook(m_pPaletteHook);
  deleteHook(m_pPlacement);
  if (m_pToolTip && m_pToolTip->GetSafeHwnd()) m_pToolTip->DestroyWindow();
  delete m_pToolTip;
  m_pToolTip = nullptr;
}

void CPanelFrame::OnShowWindow(BOOL show, UINT status) {
  Default();
  (void)status;
  // The view is created without WS_VISIBLE, so it appears only when it is shown here together with
  // the frame.
  if (m_pView && m_pView->m_hWnd) m_pView->ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
}

BOOL CPanelFrame::PreTranslateMessage(MSG* msg) {
  const UINT m = msg->message;
  if (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP && m != WM_LBUTTONDBLCLK && m != WM_RBUTTONDBLCLK && m_pToolTip &&
      m_pToolTip->m_hWnd) {
    m_pToolTip->Activate(TRUE);
    m_pToolTip->RelayEvent(msg);
  }
  if (m >= WM_KEYFIRST && m <= WM_KEYLAST) {
    // Keys pressed in the panel are the main window's: its view and its accelerators.
    CWnd* main = AfxGetMainWnd();
    // When the panel is itself the main window, walking the tree from it would call this method
    // again without end.
    if (main && main->m_hWnd != m_hWnd) {
      CFrameWnd* mainFrame = dynamic_cast<CFrameWnd*>(main);
      CView* view = mainFrame ? mainFrame->GetActiveView() : nullptr;
      // WalkPreTranslateTree climbs from the message's window up to the main one, so the target
      // must lie inside that tree. The change also outlasts the call: a key nobody translates is
      // dispatched to the main window's view.
      msg->hwnd = view && view->m_hWnd ? view->m_hWnd : main->m_hWnd;
      if (CWnd::WalkPreTranslateTree(main->m_hWnd, msg)) return TRUE;
    }
  }
  return CFrameWnd::PreTranslateMessage(msg);
}

void CPanelFrame::OnContextHelp() {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
}

void CPanelFrame::FitToView(int how) {
  if (!m_pView || !m_pView->m_hWnd) return;
  CRect frame;
  GetWindowRect(&frame);
  CRect grown;
  m_pView->GetWindowRect(&grown);
  // These are the client edge's 2 pixels: a view at (100, 100, 320, 220) needs a frame at (98, 98,
  // 322, 222).
  grown.InflateRect(2, 2);
  CRect wanted = frame;
  if (how == 7) {
    wanted = grown;
  } else if (how == 2) {
    wanted.left = grown.left;
    wanted.right = grown.right;
    wanted.top = frame.bottom - grown.Height();
  }
  SetWindowPos(nullptr, wanted.left, wanted.top, wanted.Width(), wanted.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
}

// Tries four places beside the main window, then falls back to overlapping it. With main (100,
// 100, 900, 700), a 224 by 124 panel, a 1024 by 768 screen and a header of 50, no side has room,
// so x is 900 - 224 = 676 and y is max(150, 644) = 644.
RECT CPanelFrame::FirstPlacement(const RECT& main, SIZE size, const RECT& screen, int headerHeight) {
  const int w = size.cx, h = size.cy;
  const auto fits = [&](int x, int y) {
    return x >= screen.left && y >= screen.top && x + w <= screen.right && y + h <= screen.bottom;
  };
  const auto clampX = [&](int x) { return std::max<int>(screen.left, std::min<int>(x, screen.right - w)); };
  const auto clampY = [&](int y) { return std::max<int>(screen.top, std::min<int>(y, screen.bottom - h)); };
  // Only the coordinate along the main window's edge is clamped. The other stays exact, so a side
  // without room is rejected instead of sliding the panel over the main window.
  const POINT beside[] = {
      {main.right, clampY(main.top)},
      {clampX(main.left), main.bottom},
      {main.left - w, clampY(main.top)},
      {clampX(main.left), main.top - h},
  };
  for (const POINT& p : beside)
    if (fits(p.x, p.y)) return RECT{p.x, p.y, p.x + w, p.y + h};
  // No room beside it: over the main window's lower part, never over its caption or its menu bar.
  const int x = clampX(main.right - w);
  const int y = clampY(std::max<int>(main.top + headerHeight, screen.bottom - h));
  return RECT{x, y, x + w, y + h};
}

void CPanelFrame::PlaceBeside(CWnd* main) {
  if (!main || !main->m_hWnd || (m_pPlacement && m_pPlacement->IsRestored())) return;
  CRect frame, own, client;
  main->GetWindowRect(&frame);
  main->GetClientRect(&client);
  main->ClientToScreen(&client);
  GetWindowRect(&own);
  const RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  // The distance from the window's top to its client area covers the border, caption and menu bar.
  const RECT r = FirstPlacement(frame, SIZE{own.Width(), own.Height()}, screen, client.top - frame.top);
  SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

WORD CPanelFrame::GetFilterFromID(int controlId) {
  if (controlId != 40038 && controlId != 40039) return 0;
  CPanelView* tools = m_pView ? m_pView->GetPage(kToolsPage) : nullptr;
  CIconView* button = tools ? tools->GetButton(controlId) : nullptr;
  return button ? WORD(button->GetFilter()) : 0;
}

void CPanelFrame::ChangeBookSelection(int count) {
  if (!m_pView) return;
  for (int i = 0; i < CPanelTabCtrl::kPageCount; ++i)
    if (CPanelView* page = m_pView->GetPage(i)) page->OnBookSelectionChanged(count);
}
