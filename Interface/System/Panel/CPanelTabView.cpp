// The panel's view and tab control: creation of the pages and tabs, the layout at creation, folding in steps,
// moving the panel by the view or the tab row, and the stored choice of tab.
#include "Interface/System/Panel/CPanelTabView.h"

#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/System/Panel/CFilePanelView.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/System/Panel/CNavigationPanelView.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/System/Panel/CSmallPanelView.h"
#include "Interface/System/Panel/CToolsPanelView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/UserInterface/TCustomPalette.h"

namespace {

// Builds the panel's content and keeps its nested windows fitted to each other. OnCreate makes the
// pages, the tab control and the small page, lays them out and then selects a tab. After that,
// size runs outwards: StepPages changes the height of the shown page, and fitAround grows or
// shrinks the tab control, the view and the frame round it. Pages and tab control are siblings
// under the view, so the tab control shows and hides pages by window handle. Dragging the view or
// the tab row moves the whole frame, and the selected tab is stored when the tab control is
// destroyed.
constexpr int kPanelBackground = 21578;
constexpr int kFoldButton = 40011;
constexpr const char kPanelPageField[] = "Panel_Page";
// Both tables, makePage and the stored tab number share one index from 0 to 4. Reordering one
// alone would put a title on the wrong page, and reordering all still changes what an already
// stored number opens.
constexpr int kPageIds[CPanelTabCtrl::kPageCount] = {131, 132, 133, 134, 180};
constexpr UINT kTabTexts[CPanelTabCtrl::kPageCount] = {85, 86, 87, 88, 120};
constexpr int kSmallWidth = 216, kSmallHeight = 20;

CPanelView* makePage(int i, CSize extent) {
  switch (i) {
    case 0: return new CFilePanelView(extent.cx, extent.cy, 0);
    case 1: return new CToolsPanelView(extent.cx, extent.cy, 0);
    case 2: return new CShelfPanelView(extent.cx, extent.cy, 0);
    case 3: return new CNavigationPanelView(extent.cx, extent.cy, 0);
    default: return new CSharePanelView(extent.cx, extent.cy, 0);
  }
}

TModelPtr<TPropertyObjectModel> contextDefaults(bool create) {
  TModelPtr<TPropertyObjectModel> defaults;
  if (TContextModel::gContext) defaults.Attach(TContextModel::gContext->getDefaultProperty(create));
  return defaults;
}

}  // namespace

// ---- the tab control ----

BEGIN_MESSAGE_MAP(CPanelTabCtrl, CTabCtrl)
  ON_NOTIFY_REFLECT(TCN_SELCHANGE, OnSelChange)
  ON_NOTIFY_REFLECT(TCN_GETOBJECT, OnGetObject)
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CPanelTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // The pages are siblings lying over this control, so WS_CLIPSIBLINGS keeps its painting off
  // them. TCS_FOCUSNEVER leaves the keyboard focus where it was when a tab is clicked.
  return CTabCtrl::Create(style | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TCS_FOCUSNEVER, rect, parent, id);
}

int CPanelTabCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CTabCtrl::OnCreate(cs) == -1) return -1;
  m_hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  m_background.Load(UINT(kPanelBackground));
  // With this style the control sends TCN_GETOBJECT when something is dragged over a tab, and
  // OnGetObject answers by unfolding the pages.
  SendMessage(TCM_SETEXTENDEDSTYLE, TCS_EX_REGISTERDROP, TCS_EX_REGISTERDROP);
  return 0;
}

void CPanelTabCtrl::OnDestroy() {
  // Read while the control still has its items. A value of -1 for no selection may be stored;
  // SelectInitialPage rejects it and opens page 0.
  const int selected = GetCurSel();
  m_background.DeleteObject();
  CTabCtrl::OnDestroy();
  if (TModelPtr<TPropertyObjectModel> defaults = contextDefaults(true)) defaults->putLong(kPanelPageField, selected);
}

void CPanelTabCtrl::SelectInitialPage(const HWND pages[kPageCount], int index) {
  for (int i = 0; i < kPageCount; ++i) m_pages[i] = pages[i];
  if (index == -1) {
    LONG stored = 0;
    TModelPtr<TPropertyObjectModel> defaults = contextDefaults(false);
    index = defaults && defaults->getLong(kPanelPageField, stored) && stored >= 0 && stored < kPageCount ? int(stored)
                                                                                                         : 0;
  }
  if (index < 0 || index >= kPageCount) index = 0;
  // SetCurSel sends no TCN_SELCHANGE, so the page has to be shown explicitly.
  ShowPage(m_pages[index]);
  SetCurSel(index);
}

void CPanelTabCtrl::ShowPage(HWND page) {
  if (m_hShownPage && m_hShownPage != page) ::ShowWindow(m_hShownPage, SW_HIDE);
  m_hShownPage = page;
  if (!page) return;
  // The page size is worked back from the tab control, the reverse of fitAround: the display
  // area's right and bottom are the page size plus the margins. A newly chosen page therefore
  // takes over the current height, folded or not.
  CRect display;
  GetClientRect(&display);
  AdjustRect(FALSE, &display);
  ::SetWindowPos(page, nullptr, 0, 0, display.right - m_margins.left - m_margins.right,
                 display.bottom - m_margins.top - m_margins.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
  if (CWnd* view = GetParent())
    if (CWnd* small = view->GetDlgItem(CPanelTabView::kSmallPageId)) small->InvalidateRect(nullptr, FALSE);
}

void CPanelTabCtrl::OnSelChange(NMHDR*, LRESULT* result) {
  const int selected = GetCurSel();
  if (selected >= 0 && selected < kPageCount) ShowPage(m_pages[selected]);
  *result = 0;
}

void CPanelTabCtrl::stepParent(int how) {
  if (auto* view = dynamic_cast<CPanelTabView*>(GetParent())) view->StepPages(how);
}

void CPanelTabCtrl::OnGetObject(NMHDR*, LRESULT* result) {
  stepParent(1);
  *result = 0;
}

BOOL CPanelTabCtrl::OnEraseBkgnd(CDC* dc) {
  Default();
  CRect item;
  if (!m_background.GetSafeHandle() || !GetItemRect(0, &item)) return TRUE;
  CRect client;
  GetClientRect(&client);
  const CRect strip(client.left, item.top, client.right, item.bottom);
  m_background.GdiDraw(dc, &strip, &strip);
  return TRUE;
}

void CPanelTabCtrl::OnLButtonDown(UINT flags, CPoint point) {
  SetCapture();
  m_bDragging = true;
  m_dragStart = panel::frameClientPoint(this, point);
  // Unfold before the base handler changes the selection, since ShowPage sizes the new page from
  // the tab control, which has its full height by then.
  stepParent(1);
  CTabCtrl::OnLButtonDown(flags, point);
}

void CPanelTabCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (m_bDragging) panel::moveFrameBy(this, m_dragStart, panel::frameClientPoint(this, point));
  CTabCtrl::OnMouseMove(flags, point);
}

void CPanelTabCtrl::OnLButtonUp(UINT flags, CPoint point) {
  if (m_bDragging) {
    ::ReleaseCapture();
    m_bDragging = false;
  }
  CTabCtrl::OnLButtonUp(flags, point);
}

// Answered here because the default handling of WM_SETCURSOR asks the parent first, and the view
// would put its move cursor over the tabs.
BOOL CPanelTabCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (hitTest != HTCLIENT) return CTabCtrl::OnSetCursor(wnd, hitTest, message);
  ::SetCursor(m_hCursor);
  return TRUE;
}

// ---- the view ----

BEGIN_MESSAGE_MAP(CPanelTabView, CView)
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEWHEEL()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPanelTabView::CPanelTabView() { m_hMoveCursor = ::LoadCursor(nullptr, IDC_SIZEALL); }
CPanelTabView::~CPanelTabView() = default;

BOOL CPanelTabView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = GetPopClassName();
  return CView::PreCreateWindow(cs);
}

int CPanelTabView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  m_background.Load(UINT(kPanelBackground));
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  // The order matters: the tabs store the page handles, and the small page comes last so that it
  // can be raised above the tab control it overlaps.
  createPages();
  createTabs();
  createSmallPage();
  bool restored = false;
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->IsKindOf(RUNTIME_CLASS(CPanelFrame)))
    if (CWindowPlacement* placement = static_cast<CPanelFrame*>(frame)->GetWinPlacement())
      restored = placement->IsRestored();
  // Layout comes before the first selection, because ShowPage takes the page's size from the
  // finished tab control.
  layOut(restored);
  HWND handles[CPanelTabCtrl::kPageCount] = {};
  for (int i = 0; i < CPanelTabCtrl::kPageCount; ++i) handles[i] = m_pages[i] ? m_pages[i]->m_hWnd : nullptr;
  m_tabCtrl.SelectInitialPage(handles, -1);
  return 0;
}

void CPanelTabView::createPages() {
  CClientDC dc(this);
  for (int i = 0; i < CPanelTabCtrl::kPageCount; ++i) {
    CPanelView* page = makePage(i, m_pageExtent);
    page->setLogicalSpace(m_pageExtent.cx, m_pageExtent.cy);
    page->setLogicalPoint(CPoint(0, 0));
    page->setLogicalSize(m_pageExtent);
    if (!page->Create(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                      CRect(CPoint(0, 0), m_pageExtent), this, UINT(kPageIds[i]))) {
      // A window that was never made leaves the object to us.
      if (!page->m_hWnd) delete page;
      // The slot stays null, but createTabs still inserts its tab with a null handle, so tab and
      // page indices keep matching.
      continue;
    }
    page->logicalResizeAndPos(&dc);
    m_pages[i] = page;
  }
}

void CPanelTabView::createTabs() {
  m_tabCtrl.Create(WS_VISIBLE, CRect(0, 0, 100, 100), this, kTabId);
  for (int i = 0; i < CPanelTabCtrl::kPageCount; ++i) {
    CString text;
    text.LoadString(kTabTexts[i]);
    m_tabCtrl.InsertItem(TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM | TCIF_STATE, i, text, -1,
                         reinterpret_cast<LPARAM>(m_pages[i] ? m_pages[i]->m_hWnd : nullptr));
  }
  // One point: the font mapper takes the face's smallest size.
  m_tabFont.CreatePointFont(10, "MS Sans Serif");
  // The control keeps only the font's handle, so the font is a member and lives until OnDestroy.
  m_tabCtrl.SetFont(&m_tabFont);
}

void CPanelTabView::createSmallPage() {
  auto* small = new CSmallPanelView(0, 0, 0);
  small->setLogicalSpace(kSmallWidth, kSmallHeight);
  small->setLogicalPoint(CPoint(0, 0));
  small->setLogicalSize(CSize(kSmallWidth, kSmallHeight));
  if (!small->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, kSmallWidth, kSmallHeight), this,
                     kSmallPageId)) {
    if (!small->m_hWnd) delete small;
    return;
  }
  CClientDC dc(this);
  small->logicalResizeAndPos(&dc);
  ::SetWindowPos(small->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  m_pSmallPage = small;
}

void CPanelTabView::placeSmallPage() {
  if (!m_pSmallPage) return;
  CRect client;
  GetClientRect(&client);
  // Right-aligned with one pixel left over: a client width of 400 gives x = 183, and the page ends
  // at 399.
  m_pSmallPage->SetWindowPos(nullptr, client.Width() - kSmallWidth - 1, 1, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPanelTabView::layOut(bool restored) {
  placeSmallPage();
  CRect item;
  m_tabCtrl.GetItemRect(0, &item);
  // The small page ends at 1 + 20 = 21, and the tab height is taken off that line: tabs 18 pixels
  // high put the control at y = 3.
  m_tabCtrl.SetWindowPos(nullptr, 0, 21 - item.Height(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  CRect display;
  m_tabCtrl.GetClientRect(&display);
  m_tabCtrl.AdjustRect(FALSE, &display);
  // The pages get their position only here; ShowPage and StepPages resize them with SWP_NOMOVE.
  for (CPanelView* page : m_pages)
    if (page)
      page->SetWindowPos(nullptr, display.left - 1, display.top + 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A restored frame has already given the view its size, so here size runs inwards, from the view
  // to the tab control. The page follows in SelectInitialPage.
  if (restored) {
    CRect client;
    GetClientRect(&client);
    const CRect& margins = m_tabCtrl.GetMargins();
    m_tabCtrl.SetWindowPos(nullptr, 0, 0, client.Width() - margins.left, client.Height() - margins.top + 2,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    placeSmallPage();
    CRect area;
    m_tabCtrl.GetClientRect(&area);
    m_tabCtrl.AdjustRect(FALSE, &area);
    // The fold state is read back from the restored size: a display area no higher than the bottom
    // margin means folded.
    setFoldCheck(area.Height() <= margins.bottom);
    return;
  }
  fitAround(m_pages[0] ? m_pages[0]->m_hWnd : nullptr);
}

void CPanelTabView::fitAround(HWND page) {
  if (page) {
    CRect client;
    ::GetClientRect(page, &client);
    const CRect& margins = m_tabCtrl.GetMargins();
    CRect needed(0, 0, client.Width() + margins.left + margins.right, client.Height() + margins.top + margins.bottom);
    // AdjustRect turns the wanted display area into a window rectangle whose left and top may fall
    // below zero. Only right and bottom are used as the size, which is what ShowPage relies on
    // when it works backwards.
    m_tabCtrl.AdjustRect(TRUE, &needed);
    m_tabCtrl.SetWindowPos(nullptr, 0, 0, needed.right, needed.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CRect tabs;
  m_tabCtrl.GetClientRect(&tabs);
  SetWindowPos(nullptr, 0, 0, tabs.Width(), tabs.Height() + 3, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  placeSmallPage();
  fitFrame();
}

void CPanelTabView::fitFrame() {
  CFrameWnd* frame = GetParentFrame();
  if (frame && frame->IsKindOf(RUNTIME_CLASS(CPanelFrame))) static_cast<CPanelFrame*>(frame)->FitToView(7);
}

void CPanelTabView::setFoldCheck(bool folded) {
  if (!m_pSmallPage) return;
  if (CIconView* fold = m_pSmallPage->GetButton(kFoldButton)) fold->SetCheck(folded);
}

// Makes one folding step and tells whether the height changed. 1 opens and 2 folds at once; 3 and
// 4 move by 2 pixels, with the last step cut to the limit. For a full height of 100, folding by 4
// goes 100, 98 and so on to 2, then 1, never 0. In cases 3 and 4 the fold button changes only on
// the call that finds the limit already reached, which returns false.
bool CPanelTabView::StepPages(int how) {
  HWND page = m_tabCtrl.GetShownPage();
  if (!page) return false;
  CRect client;
  ::GetClientRect(page, &client);
  const int height = client.Height(), full = m_pageExtent.cy;
  int wanted = height;
  switch (how) {
    case 1:
      wanted = full;
      setFoldCheck(false);
      break;
    case 2:
      wanted = height > 1 ? 1 : height;
      setFoldCheck(true);
      break;
    case 3:
      if (height >= full) setFoldCheck(false);
      else wanted = std::min(full, height + 2);
      break;
    case 4:
      if (height <= 1) setFoldCheck(true);
      else wanted = std::max(1, height - 2);
      break;
    default:
      return false;
  }
  if (wanted == height) return false;
  ::SetWindowPos(page, nullptr, 0, 0, m_pageExtent.cx, wanted,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOZORDER);
  fitAround(page);
  // Paint now: FoldPages loops without returning to the message queue, so the steps in between
  // would otherwise not be seen.
  UpdateWindow();
  return true;
}

// Ends because each step moves towards the full height or 1 and StepPages returns false there, as
// it does for an unknown value.
void CPanelTabView::FoldPages(int how) {
  while (StepPages(how)) {
  }
}

void CPanelTabView::OnLButtonDown(UINT flags, CPoint point) {
  SetCapture();
  m_bDragging = true;
  m_dragStart = panel::frameClientPoint(this, point);
  CView::OnLButtonDown(flags, point);
}

void CPanelTabView::OnMouseMove(UINT flags, CPoint point) {
  if (m_bDragging) panel::moveFrameBy(this, m_dragStart, panel::frameClientPoint(this, point));
  CView::OnMouseMove(flags, point);
}

void CPanelTabView::OnLButtonUp(UINT flags, CPoint point) {
  if (m_bDragging) {
    ::ReleaseCapture();
    m_bDragging = false;
  }
  CView::OnLButtonUp(flags, point);
}

void CPanelTabView::OnLButtonDblClk(UINT, CPoint) {
  CIconView* fold = m_pSmallPage ? m_pSmallPage->GetButton(kFoldButton) : nullptr;
  // A checked button means folded, so the new state is its opposite; without the button a double
  // click just folds.
  const bool folded = fold ? !fold->GetCheck() : true;
  if (fold) fold->SetCheck(folded);
  FoldPages(folded ? 2 : 1);
}

BOOL CPanelTabView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (hitTest != HTCLIENT) return CView::OnSetCursor(wnd, hitTest, message);
  ::SetCursor(m_hMoveCursor);
  return TRUE;
}

BOOL CPanelTabView::OnMouseWheel(UINT, short delta, CPoint) {
  // One notch runs the fold to its end, not a single step: turning the wheel away from the user
  // folds, towards the user opens.
  FoldPages(delta <= 0 ? 3 : 4);
  return BOOL(Default());
}

void CPanelTabView::OnClose() {
  // SendMessage returns only after the child has handled its close, so the children go before the
  // view itself. Each pointer is cleared at once so that nothing here uses it again.
  if (m_pSmallPage) m_pSmallPage->SendMessage(WM_CLOSE);
  m_pSmallPage = nullptr;
  if (m_tabCtrl.m_hWnd) m_tabCtrl.SendMessage(WM_CLOSE);
  for (CPanelView*& page : m_pages) {
    if (page) page->SendMessage(WM_CLOSE);
    page = nullptr;
  }
  Default();
}

void CPanelTabView::OnDestroy() {
  m_background.DeleteObject();
  m_tabFont.DeleteObject();
  CView::OnDestroy();
  deleteHook(m_pHelpHook);
  deleteHook(m_pPaletteHook);
}

BOOL CPanelTabView::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  CMemDC mem(dc, client, CColorPaletteHook::GetPalette());
  if (m_background.GetSafeHandle()) m_background.GdiDraw(&mem, &client);
  return TRUE;
}
