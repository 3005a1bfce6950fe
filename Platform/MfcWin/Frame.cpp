// Frames, views, documents and templates: command routing, layout of the first pane, the single-document cycle and the message loop.
#include <algorithm>

#include "Platform/Gui/Controls.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Resources.h"

// Ties frames, views, documents and templates together and runs the application's message loop.
// CSingleDocTemplate::OpenDocumentFile makes or reuses a document and its frame; for a new frame a
// create context carries the document and view class through LoadFrame, OnCreate and CreateView
// until the view adds itself to the document. Commands pass from the frame to the active view, its
// document and template, then to the frame itself and the application. Frames and views delete
// themselves in PostNcDestroy, and an auto-deleting document goes when its last view leaves, so
// pointers to them must not be used after a close.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

const RECT CFrameWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
// A zero size tells SetScrollSizes to work out the page or line step itself.
const SIZE CScrollView::sizeDefault = {0, 0};

namespace {
// What a control bar takes from the frame's client area in RecalcLayout (lParam of WM_SIZEPARENT).
struct SizeParentParams {
  void* hDWP;
  // Starts as the whole client area. Bars cut their share from it as the message reaches them, and
  // what is left goes to the first pane.
  RECT rect;
  SIZE sizeTotal;
  BOOL bStretch;
};

// Resource strings may hold several parts separated by newlines; "Editor\nDocument" gives
// "Editor", and a string without a newline is returned whole.
CString firstLine(UINT id) {
  CString text;
  text.LoadString(id);
  const int nl = text.Find('\n');
  return nl >= 0 ? text.Left(nl) : text;
}
}  // namespace

// ---- CFrameWnd ----

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_ERASEBKGND()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::OnEraseBkgnd(CDC* dc) {
  // A visible active view paints the area itself, so the frame reports the background as erased.
  // Erasing it as well would make the window flicker on each resize.
  if (m_pViewActive && m_pViewActive->GetSafeHwnd() && m_pViewActive->IsWindowVisible()) return TRUE;
  return CWnd::OnEraseBkgnd(dc);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr);
  }
  // The frame draws no title bits of its own style: FWS_ flags are ours, not the window's.
  cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
  return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, LPCSTR menuName,
                       DWORD exStyle, CCreateContext* context) {
  HMENU menu = nullptr;
  if (menuName) {
    HINSTANCE module = AfxFindResourceHandle(menuName, RT_MENU);
    menu = ::LoadMenu(module, menuName);
  }
  // Menu and title are stored before CreateEx, because creating the window already sends messages
  // to this object.
  m_hMenuDefault = menu;
  m_strTitle = windowName ? windowName : "";
  int x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
  // rectDefault holds zeros on the right and bottom, so the subtraction above yields no usable
  // size; a default position therefore brings a default size with it.
  if (rect.left == CW_USEDEFAULT) cx = cy = CW_USEDEFAULT;
  if (!CreateEx(exStyle, className, windowName, style, x, y, cx, cy, parent ? parent->m_hWnd : nullptr, menu, context)) {
    if (menu) ::DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

// One resource id serves the title string, the menu, the accelerator table and the help context. A
// missing menu is no error: the name becomes null and the frame is created without one. The
// accelerators are loaded only once the window exists.
BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = resourceId;
  const CString title = firstLine(resourceId);
  LPCSTR menuName = MAKEINTRESOURCE(resourceId);
  HINSTANCE module = AfxFindResourceHandle(menuName, RT_MENU);
  if (!::FindResource(module, menuName, RT_MENU)) menuName = nullptr;
  if (!Create(nullptr, title, style, rectDefault, parent, menuName, 0, context)) return FALSE;
  m_hAccelTable = ::LoadAccelerators(AfxFindResourceHandle(MAKEINTRESOURCE(resourceId), RT_ACCELERATOR),
                                     MAKEINTRESOURCE(resourceId));
  return TRUE;
}

// An answer of -1 makes window creation fail. The client pane must exist before RecalcLayout,
// which is what gives it its place and size.
int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  if (Default() == -1) return -1;
  auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
  if (!OnCreateClient(cs, context)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  // Without a context or a view class the frame is simply created with no pane, and that counts as
  // success.
  if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  CObject* object = context->m_pNewViewClass->CreateObject();
  if (!object || !object->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete object;
    return nullptr;
  }
  auto* view = static_cast<CWnd*>(object);
  // The empty rectangle is only a start, since OnCreate calls RecalcLayout next. The context goes
  // along so that the view can find its document in its own OnCreate.
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id, context)) return nullptr;
  return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = m_pViewActive;
  if (view == old) return;
  // The new view is stored before either view is told, so a handler that asks the frame for its
  // active view gets the new one. With notify FALSE nobody is told, which the teardown paths rely
  // on.
  m_pViewActive = view;
  if (!notify) return;
  if (old) old->OnActivateView(FALSE, view, old);
  if (view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  SizeParentParams params{};
  ::GetClientRect(m_hWnd, &params.rect);
  params.sizeTotal = {params.rect.right, params.rect.bottom};
  params.bStretch = TRUE;
  // The children are collected before a message is sent, because a bar may change the child list
  // while it handles WM_SIZEPARENT.
  std::vector<HWND> bars;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    if (id != AFX_IDW_PANE_FIRST) bars.push_back(child);
  }
  // Each bar reduces params.rect in turn, so the order of the children decides who gets which
  // edge. With a client area of 800 by 600 and one bar taking 28 from the top, the pane is placed
  // at 0, 28 with a size of 800 by 572.
  for (HWND bar : bars) ::SendMessage(bar, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&params));
  if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)) {
    const RECT& r = params.rect;
    ::SetWindowPos(pane, nullptr, r.left, r.top, std::max(0L, static_cast<long>(r.right - r.left)),
                   std::max(0L, static_cast<long>(r.bottom - r.top)), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CFrameWnd::OnSize(UINT type, int, int) {
  Default();
  // A minimized window has no useful client area, so the panes keep their last sizes until it is
  // restored.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* old) {
  if (m_pViewActive && m_pViewActive->m_hWnd) m_pViewActive->SetFocus();
  else CWnd::OnSetFocus(old);
}

void CFrameWnd::OnDestroy() {
  // The view's window goes down with the frame, so the pointer is cleared first, and silently, to
  // keep handlers from being called during the teardown.
  if (m_pViewActive) SetActiveView(nullptr, FALSE);
  Default();
}

// The document may refuse the close, for instance when the user cancels the save prompt. In the
// main frame an auto-deleting document is closed as a whole; otherwise only this window is
// destroyed. Both ways can delete this object, so nothing may follow them.
void CFrameWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  if (doc && !doc->CanCloseFrame(this)) return;
  CWinApp* app = AfxGetApp();
  if (doc && app && app->m_pMainWnd == this && doc->m_bAutoDelete) {
    doc->OnCloseDocument();  // destroys this frame with the document's views
    return;
  }
  DestroyWindow();
}

void CFrameWnd::PostNcDestroy() {
  // A menu still attached to the window is destroyed together with it, so the handle is tested
  // before it is destroyed here.
  if (m_hMenuDefault && ::IsMenu(m_hMenuDefault)) ::DestroyMenu(m_hMenuDefault);
  m_hMenuDefault = nullptr;
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
  m_hAccelTable = nullptr;
  // Frames must be created with new, and no code may touch the object once its window is gone.
  delete this;
}

// Commands go to the active view (which hands them to its document and template), then to the
// frame itself, then to the application.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // In help mode a command asks for its help instead of running.
  if (m_bHelpMode && lParam == 0) {
    m_dwLastHelpContext = 0x10000 + LOWORD(wParam);
    m_bHelpMode = FALSE;
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable &&
      ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg))
    return TRUE;
  return FALSE;
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  if (sysMenu || !popup) return;
  CCmdUI state;
  state.m_pMenu = popup;
  state.m_nIndexMax = popup->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
    // An update handler may add or remove menu items, which is why the count is read again after
    // each DoUpdate below.
    if (state.m_nID == 0 || state.m_nID == UINT(-1)) continue;  // separators and submenus
    state.m_pSubMenu = nullptr;
    // The second argument, which allows an item without a handler to be disabled, is withheld for
    // ids from 0xF000 up, where the system commands begin.
    state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    state.m_nIndexMax = popup->GetMenuItemCount();
  }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  // Control bars update their own buttons from the frame's handlers.
  SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  return 0;
}

// Makes a new or reloaded frame ready in a fixed order: choose the active view, let the views do
// their initial update, then show the window. Showing it earlier would display views that have not
// yet been filled. The view was set without notice, so it is told of its activation at the end.
void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  if (!m_pViewActive) {
    CWnd* pane = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) SetActiveView(static_cast<CView*>(pane), FALSE);
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  if (makeVisible) {
    int cmdShow = -1;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
      cmdShow = app->m_nCmdShow;
      app->m_nCmdShow = -1;  // only the first showing follows the command line
    }
    ActivateFrame(cmdShow);
    if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
  }
  if (doc) OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  // With -1 the current state decides: a hidden window is shown normally, a minimized one is
  // restored, and a visible one stays as it is.
  if (cmdShow == -1) cmdShow = !IsWindowVisible() ? SW_SHOWNORMAL : (IsIconic() ? SW_RESTORE : SW_SHOW);
  ShowWindow(cmdShow);
  if (::IsWindowVisible(m_hWnd)) BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  if (!addToTitle || !doc) {
    SetWindowText(m_strTitle);
    return;
  }
  CString title = doc->GetTitle();
  // The document's name comes first: "a.txt" in a frame titled "Editor" gives "a.txt - Editor".
  // With an empty frame title the document's name stands alone.
  if (!m_strTitle.IsEmpty()) title += CString(" - ") + m_strTitle;
  SetWindowText(title);
}

void CFrameWnd::SetMessageText(LPCSTR text) {
  // Without a status bar the text is dropped.
  if (CWnd* bar = GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE)) bar->SetWindowText(text);
}

void CFrameWnd::SetMessageText(UINT id) { SetMessageText(CString(firstLine(id))); }

// The help context of the window under a screen point: each window up from it is asked with
// WM_HELPHITTEST (client coordinates) until one answers; 0 when none does.
static DWORD helpContextAt(HWND frame, POINT screen) {
  for (HWND w = ::WindowFromPoint(screen); w; w = ::GetParent(w)) {
    POINT p = screen;
    ::ScreenToClient(w, &p);
    if (const LRESULT context = ::SendMessage(w, WM_HELPHITTEST, 0, MAKELPARAM(p.x, p.y))) return static_cast<DWORD>(context);
    // The frame is the last window asked, so windows above it do not answer for it.
    if (w == frame) break;
  }
  return 0;
}

void CFrameWnd::OnContextHelp() {
  // Help mode: the pointer asks for a window; a click there ends it with that window's help
  // context, Escape or the right button ends it without. A run without input ends it at once.
  if (m_bHelpMode) return;
  m_bHelpMode = TRUE;
  m_dwLastHelpContext = 0;
  HWND frame = m_hWnd;
  ::SetCapture(frame);
  HCURSOR oldCursor = ::SetCursor(::LoadCursor(nullptr, IDC_HELP));
  DWORD context = 0;
  for (bool done = false; !done && ::IsWindow(frame);) {
    MSG msg;
    // A message loop of its own runs until help mode ends. PM_REMOVE takes messages for the whole
    // thread, so those that are not part of choosing a target must be passed on below.
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (tomelo::headless::IsHeadless()) break;
      ::WaitMessage();
      continue;
    }
    switch (msg.message) {
      case WM_LBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
        context = helpContextAt(frame, msg.pt);
        // When no window under the pointer answers, the frame's own help id is used, if it has
        // one.
        if (!context && m_nIDHelp) context = HID_BASE_RESOURCE + m_nIDHelp;
        done = true;
        break;
      case WM_RBUTTONDOWN:
      case WM_CANCELMODE:
        done = true;
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (msg.wParam == VK_ESCAPE) done = true;
        break;
      case WM_COMMAND:
        // A command chosen in help mode asks for that command's help.
        context = HID_BASE_COMMAND + LOWORD(msg.wParam);
        done = true;
        break;
      case WM_QUIT:
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        done = true;
        break;
      default:
        // Other mouse and key messages are swallowed, so that nothing is pressed or typed while a
        // target is being chosen. The rest, such as painting and timers, are dispatched as usual.
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) || (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)) {
          ::SetCursor(::LoadCursor(nullptr, IDC_HELP));
          break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
  }
  // Something else may have taken the capture in the meantime, and that must not be released.
  if (::GetCapture() == frame) ::ReleaseCapture();
  ::SetCursor(oldCursor);
  m_bHelpMode = FALSE;
  m_dwLastHelpContext = context;
  if (context) WinHelp(context, HELP_CONTEXT);
}

// ---- CView ----

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView() {
  // Leaving the document may close it when this was its last view, so the document must not be
  // used after this call.
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr);
  }
  // Keeps the view from painting over sibling windows, such as control bars, that overlap it.
  cs.style |= WS_CLIPSIBLINGS;
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT cs) {
  if (Default() == -1) return -1;
  auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  CFrameWnd* frame = GetParentFrame();
  // Only the frame's current view is cleared; destroying another view leaves the active one in
  // place.
  if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  Default();
}

// Runs the destructor, which takes the view out of its document. Views must therefore be created
// with new.
void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
  CPaintDC dc(this);
  // The device context is prepared before drawing so that OnDraw can work in document coordinates;
  // a scrolling view moves the origin here.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL activate, CView* activateView, CView*) {
  if (activate && activateView == this && m_hWnd) {
    CFrameWnd* frame = GetParentFrame();
    // The focus is taken only when the frame is already the active window, so activating a view in
    // the background does not pull the user away from another window.
    if (frame && ::GetActiveWindow() == frame->m_hWnd) SetFocus();
  }
}

int CView::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
  const int result = CWnd::OnMouseActivate(desktop, hitTest, message);
  // A click that must not activate the window leaves the active view unchanged as well.
  if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
  if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this);
  return result;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CScrollView ----

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SIZE()
END_MESSAGE_MAP()

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
  m_nMapMode = mapMode;
  m_total = total;
  // A page is a tenth of the total and a line a tenth of a page unless given: a total of 1000 by
  // 2000 gives pages of 100 by 200 and lines of 10 by 20.
  m_page = page.cx || page.cy ? CSize(page) : CSize(total.cx / 10, total.cy / 10);
  m_line = line.cx || line.cy ? CSize(line) : CSize(m_page.cx / 10, m_page.cy / 10);
  m_bSized = true;
  // The old position may lie beyond the new total, so it is clamped before the bars are set.
  ScrollToPosition(m_pos);
  UpdateBars();
}

// The window's bars: the total size as the range, the client area as the page. Showing or hiding
// one changes the client area, so the bars are set again until it stays.
void CScrollView::UpdateBars() {
  // Setting a bar can resize the client area and so call OnSize, which comes back here; the flag
  // stops that nested call. The three rounds bound the loop should the bars keep switching each
  // other on and off.
  if (!m_hWnd || !m_bSized || m_bInsideUpdate) return;
  m_bInsideUpdate = true;
  for (int round = 0; round < 3; ++round) {
    CRect before;
    GetClientRect(&before);
    // The range is inclusive, hence total minus 1. With a total of 1000 and a client width of 300,
    // the range 0 to 999 and page 300 let the thumb reach 700, the same limit that
    // ScrollToPosition computes.
    SCROLLINFO h{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, m_total.cx - 1),
                 static_cast<UINT>(before.Width()), m_pos.x, 0};
    SCROLLINFO v{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, m_total.cy - 1),
                 static_cast<UINT>(before.Height()), m_pos.y, 0};
    ::SetScrollInfo(m_hWnd, SB_HORZ, &h, TRUE);
    ::SetScrollInfo(m_hWnd, SB_VERT, &v, TRUE);
    CRect after;
    GetClientRect(&after);
    if (after == before) break;
  }
  m_bInsideUpdate = false;
  ScrollToPosition(m_pos);
}

void CScrollView::ScrollToPosition(POINT point) {
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  // The last position still fills the client area; when everything fits, the limit is 0 and the
  // view cannot scroll.
  const int maxX = std::max(0, m_total.cx - client.Width());
  const int maxY = std::max(0, m_total.cy - client.Height());
  const CPoint next(std::clamp(static_cast<int>(point.x), 0, maxX), std::clamp(static_cast<int>(point.y), 0, maxY));
  // This also ends the mutual calls with UpdateBars, which return here as soon as the position no
  // longer changes.
  if (next == m_pos) return;
  m_pos = next;
  if (!m_hWnd) return;
  Invalidate();
  UpdateBars();
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  dc->SetMapMode(m_nMapMode);
  // Moves the document point m_pos to the window's top left corner. In MM_TEXT, with m_pos.y at
  // 120, a line drawn at y 150 appears at 30.
  dc->SetViewportOrg(-m_pos.x, -m_pos.y);
  CView::OnPrepareDC(dc, info);
}

void CScrollView::Scroll(int bar, UINT code, UINT pos) {
  const bool horizontal = bar == 0;
  int value = horizontal ? m_pos.x : m_pos.y;
  const int line = horizontal ? m_line.cx : m_line.cy;
  const int page = horizontal ? m_page.cx : m_page.cy;
  switch (code) {
    case 0: value -= line; break;   // SB_LINEUP
    case 1: value += line; break;   // SB_LINEDOWN
    case 2: value -= page; break;   // SB_PAGEUP
    case 3: value += page; break;   // SB_PAGEDOWN
    case 4:                         // SB_THUMBPOSITION
    case 5: value = static_cast<int>(pos); break;  // SB_THUMBTRACK
    case 6: value = 0; break;       // SB_TOP
    // The total lies past the last valid position; ScrollToPosition clamps it to the end, as it
    // does for steps that run over either edge.
    case 7: value = horizontal ? m_total.cx : m_total.cy; break;  // SB_BOTTOM
    default: return;
  }
  ScrollToPosition(horizontal ? CPoint(value, m_pos.y) : CPoint(m_pos.x, value));
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) { Scroll(0, code, pos); }
void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) { Scroll(1, code, pos); }
void CScrollView::OnSize(UINT, int, int) {
  Default();
  // A larger window lowers the highest valid position, so the position is corrected before the
  // bars show it.
  ScrollToPosition(m_pos);
  UpdateBars();
}

// ---- CDocument ----

CDocument::~CDocument() {
  // The views may outlive the document. With the pointer cleared, their destructors do not call
  // RemoveView on a deleted object.
  for (CView* view : m_views) view->m_pDocument = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR title) {
  m_strTitle = title ? title : "";
  for (CView* view : m_views) {
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(TRUE);
  }
}

void CDocument::SetPathName(LPCSTR path, BOOL addToRecent) {
  m_strPathName = path ? path : "";
  CString title = m_strPathName;
  const int slash = title.ReverseFind('/');
  // Only the last part of the path becomes the title: "/docs/a.txt" gives "a.txt". SetTitle then
  // refreshes the frames of the views.
  if (slash >= 0) title = title.Mid(slash + 1);
  SetTitle(title);
  CWinApp* app = AfxGetApp();
  if (addToRecent && app) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
  // A view may be offered twice; the second time is ignored, so the list holds each view once.
  if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return;
  m_views.erase(it);
  view->m_pDocument = nullptr;
  // This may delete the document, so it has to be the last step, and callers must not use the
  // document afterwards unless they have turned m_bAutoDelete off.
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // A document left without views closes when it is its own owner; closing guards against re-entry.
  if (m_views.empty() && m_bAutoDelete && !m_bEmbedded && m_pDocTemplate) OnCloseDocument();
}

POSITION CDocument::GetFirstViewPosition() const {
  // A position is the view's index plus 1, which leaves null free to mean the end of the list.
  return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& position) const {
  const auto index = reinterpret_cast<uintptr_t>(position);
  // A position that has become too large because views were removed ends the walk instead of
  // reading past the list.
  if (index == 0 || index > m_views.size()) {
    position = nullptr;
    return nullptr;
  }
  CView* view = m_views[index - 1];
  position = index < m_views.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
  return view;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  // Works on a copy, since an OnUpdate handler may add or remove views and would upset a walk over
  // m_views itself.
  const std::vector<CView*> views = m_views;
  for (CView* view : views)
    if (view != sender) view->OnUpdate(sender, hint, hintObject);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// The old content is cleared only after the file has opened, so a file that cannot be opened
// leaves the document as it was. An error while reading leaves it empty, because a half-read
// document must not remain.
BOOL CDocument::OnOpenDocument(LPCSTR path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
  DeleteContents();
  try {
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    ar.Close();
  } catch (CException* e) {
    e->Delete();
    DeleteContents();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR path) {
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) return FALSE;
  try {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    ar.Close();
    // Closing inside the try block makes an error at this point count as a failed save, and the
    // document then stays marked as modified.
    file.Close();
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

// Destroys the frames, empties the document and, if it is auto-deleting, deletes it; otherwise the
// emptied object stays with its owner. The two flags stop the views that leave on the way from
// starting a second close.
void CDocument::OnCloseDocument() {
  if (m_bClosing) return;
  m_bClosing = TRUE;
  const BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // the views going must not close it again
  // Window handles are collected first, because destroying a frame deletes its views, which take
  // themselves out of m_views. Two views in one frame list it twice, and the IsWindow test skips
  // the second entry.
  std::vector<HWND> frames;
  for (CView* view : m_views) {
    if (CFrameWnd* frame = view->GetParentFrame()) frames.push_back(frame->m_hWnd);
  }
  for (HWND frame : frames)
    if (::IsWindow(frame)) ::DestroyWindow(frame);
  DeleteContents();
  m_bClosing = FALSE;
  m_bAutoDelete = autoDelete;
  if (autoDelete) delete this;
}

// TRUE means the caller may go on and replace or close the document: nothing had changed, the user
// chose No, or the save succeeded.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString prompt = CString("Save changes to ") + (m_strTitle.IsEmpty() ? CString("Untitled") : m_strTitle) + "?";
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDNO: return TRUE;
    default:
      // Without a path there is nowhere to save to: the close is refused rather than the changes lost.
      if (m_strPathName.IsEmpty()) return FALSE;
      return OnSaveDocument(m_strPathName);
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

void CDocument::ReportSaveLoadException(LPCSTR path, CException*, BOOL saving, UINT defaultPromptId) {
  CString prompt;
  if (!prompt.LoadString(defaultPromptId) || prompt.IsEmpty())
    prompt = saving ? "Failed to save document %1." : "Failed to open document %1.";
  prompt.Replace("%1", path ? path : "");
  AfxMessageBox(prompt, MB_ICONEXCLAMATION);
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- templates ----

CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  if (!object || !object->IsKindOf(RUNTIME_CLASS(CDocument))) {
    delete object;
    return nullptr;
  }
  auto* doc = static_cast<CDocument*>(object);
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  // The context lives only for this call. LoadFrame passes it down as the creation parameter, so
  // it must not be kept by a frame or view.
  CCreateContext context;
  context.m_pCurrentFrame = other;
  context.m_pCurrentDoc = doc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  if (!object || !object->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
    delete object;
    return nullptr;
  }
  auto* frame = static_cast<CFrameWnd*>(object);
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
    if (!frame->m_hWnd) delete frame;  // a frame that got a window deleted itself with it
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument* doc) { doc->m_pDocTemplate = nullptr; }

void CDocTemplate::SetDefaultTitle(CDocument* doc) { doc->SetTitle("Untitled"); }

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                       CRuntimeClass* viewClass)
    : CDocTemplate(resourceId, docClass, frameClass, viewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
  if (m_pOnlyDoc) {
    CDocument* doc = m_pOnlyDoc;
    // Both links are cut before the close, so the document's destructor does not call back into a
    // template that is itself being destroyed.
    m_pOnlyDoc = nullptr;
    doc->m_pDocTemplate = nullptr;
    doc->OnCloseDocument();
  }
}

void CSingleDocTemplate::AddDocument(CDocument* doc) {
  CDocTemplate::AddDocument(doc);
  m_pOnlyDoc = doc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* doc) {
  CDocTemplate::RemoveDocument(doc);
  // Only the document held here is forgotten; removing another leaves the current one alone.
  if (m_pOnlyDoc == doc) m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const {
  return m_pOnlyDoc ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(1)) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& position) const {
  CDocument* doc = position ? m_pOnlyDoc : nullptr;
  position = nullptr;
  return doc;
}

// Reuses the one document and its frame if they exist, and creates both otherwise. A null path
// starts an untitled document. Null is returned when the user keeps the old document at the save
// prompt, or when creating, starting or opening fails.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible) {
  CDocument* doc = m_pOnlyDoc;
  CFrameWnd* frame = nullptr;
  bool created = false;
  if (doc) {
    if (!doc->SaveModified()) return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    if (CView* view = doc->GetNextView(pos)) frame = view->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (!doc) return nullptr;
    created = true;
    doc->m_bAutoDelete = FALSE;  // not while its frame is being made
    frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = TRUE;
    if (!frame) {
      // Unlinking first clears the document's template pointer, so its destructor does not call
      // RemoveDocument again.
      RemoveDocument(doc);
      delete doc;
      return nullptr;
    }
  }
  if (!path) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      if (created) frame->DestroyWindow();
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(path)) {
      // Only a frame made by this call is destroyed. Its last view then closes the auto-deleting
      // document, so the document is not deleted here; a reused frame stays open.
      if (created) frame->DestroyWindow();
      return nullptr;
    }
    // Set only after a successful load, so a failed one keeps the former path and title.
    doc->SetPathName(path);
  }
  CWinApp* app = AfxGetApp();
  // Must come before InitialUpdateFrame, which applies the command line's show state only to the
  // main window.
  if (created && app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  if (frame) InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

// ---- the application's message loop ----

namespace {
bool isIdleMessage(const MSG& msg) {
  // Tells whether a message should start a new round of idle work. Pointer moves, paints and
  // timers arrive constantly and change no command state, so they do not.
  return msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE && msg.message != WM_PAINT &&
         msg.message != WM_TIMER && msg.message != WM_KICKIDLE;
}

bool pumpOne(CWinApp* app, MSG& msg) {
  // GetMessage returns 0 for WM_QUIT, and the false result ends the caller's loop.
  if (!::GetMessage(&msg, nullptr, 0, 0)) return false;
  if (!app->PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return true;
}

int runApp(CWinApp* app) {
  LONG idleCount = 0;
  MSG msg;
  for (;;) {
    // Idle work runs only while the queue is empty and stops when OnIdle has no more to do;
    // pumpOne then waits for the next message.
    while (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!app->OnIdle(idleCount++)) break;
    }
    if (!pumpOne(app, msg)) return app->ExitInstance();
    if (isIdleMessage(msg)) idleCount = 0;
  }
}

BOOL idleApp(CWinApp* app, LONG count) {
  // Idle work takes two rounds: count 0 refreshes the buttons and asks for another, and the next
  // clears the temporary maps and ends it. Pointers to temporary wrapper objects must not be kept
  // across idle time.
  if (count == 0) {
    if (CWnd* main = app->m_pMainWnd; main && main->m_hWnd && main->IsWindowVisible()) {
      main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    return TRUE;
  }
  CWnd::DeleteTempMap();
  CGdiObject::DeleteTempMap();
  CDC::DeleteTempMap();
  return FALSE;
}

BOOL preTranslateApp(CWinApp* app, MSG* msg) {
  if (!msg->hwnd) return FALSE;  // thread messages have no window to walk
  CWnd* main = app->m_pMainWnd;
  // The walk goes up from the message's window to the main window, giving each a chance to take
  // the message before it is dispatched.
  return CWnd::WalkPreTranslateTree(main ? main->m_hWnd : nullptr, msg);
}

BOOL pumpApp(CWinApp* app) {
  MSG msg;
  return pumpOne(app, msg) ? TRUE : FALSE;
}

// The variable exists for its initializer, which hands the four loop functions over during static
// initialization, before Run needs them.
const bool registered = [] {
  tomelo::mfc::SetAppLoop({&runApp, &idleApp, &preTranslateApp, &pumpApp});
  return true;
}();
}  // namespace

// The arguments are stored before InitInstance, which may read them. Without an application object
// the result is -1; when InitInstance fails, the loop is skipped but ExitInstance still runs and
// supplies the exit code.
int AfxWinMain(int argc, char** argv) {
  CWinApp::SetCommandLineArguments(argc, argv);
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
