// CPanelTabView and CPanelTabCtrl: the panel's view that lays out the small page, the tab row and the five pages,
// folds and unfolds them and moves the panel; and its tab control.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/CDib.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxWin.h"

class CColorPaletteHook;
class CHtmlHelpHook;
class CPanelView;

class TLGUI_API CPanelTabCtrl : public CTabCtrl {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kPageCount = 5;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Index -1 takes the stored "Panel_Page" (the first tab when missing or out of range).
  void SelectInitialPage(const HWND pages[kPageCount], int index);
  void ShowPage(HWND page);
  HWND GetShownPage() const { return m_hShownPage; }
  const CRect& GetMargins() const { return m_margins; }

  void OnSelChange(NMHDR*, LRESULT* result);
  void OnGetObject(NMHDR*, LRESULT* result);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

 protected:
  void stepParent(int how);

  CDib m_background;
  HWND m_hShownPage = nullptr;
  CPoint m_dragStart;
  bool m_bDragging = false;
  HWND m_pages[kPageCount] = {};
  CRect m_margins{0, 4, 4, 22};
  HCURSOR m_hCursor = nullptr;
};

class TLGUI_API CPanelTabView : public CView {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kSmallPageId = 139;
  static constexpr int kTabId = 10;

  CPanelTabView();
  ~CPanelTabView() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnDraw(CDC*) override {}

  // Steps until a step changes nothing.
  void FoldPages(int how);
  // 1 unfold at once, 2 fold at once, 3 unfold a step, 4 fold a step; true when the shown page changed height.
  bool StepPages(int how);

  CPanelView* GetSmallPage() const { return m_pSmallPage; }
  CPanelTabCtrl& GetTabCtrl() { return m_tabCtrl; }
  CPanelView* GetPage(int i) const { return i >= 0 && i < CPanelTabCtrl::kPageCount ? m_pages[i] : nullptr; }
  const CSize& GetPageExtent() const { return m_pageExtent; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnClose();
  void OnDestroy();
  BOOL OnEraseBkgnd(CDC* dc);

 protected:
  void createPages();
  void createTabs();
  void createSmallPage();
  // The small page at the top right, the tab row level with its bottom and the pages in the display area.
  void layOut(bool restored);
  void placeSmallPage();
  // The tab control round the page, the view round the tab control and the frame round the view.
  void fitAround(HWND page);
  void setFoldCheck(bool folded);
  void fitFrame();

  CPanelView* m_pSmallPage = nullptr;
  CPanelTabCtrl m_tabCtrl;
  CPanelView* m_pages[CPanelTabCtrl::kPageCount] = {};
  CPoint m_dragStart;
  bool m_bDragging = false;
  HCURSOR m_hMoveCursor = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  CFont m_tabFont;
  CSize m_pageExtent{504, 63};
  CDib m_background;
  CColorPaletteHook* m_pPaletteHook = nullptr;
};
