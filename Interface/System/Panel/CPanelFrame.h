// CPanelFrame: the floating tool panel beside the main window: its popup frame round the tabbed view.
#pragma once

#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class CColorPaletteHook;
class CPanelTabView;
class CToolTipCtrl;
class CWindowPlacement;

class TLGUI_API CPanelFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CPanelFrame)
  DECLARE_MESSAGE_MAP()
 public:
  CPanelFrame();
  ~CPanelFrame() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnClose();
  void OnDestroy();
  void OnShowWindow(BOOL show, UINT status);
  void OnContextHelp();

  // 7: the frame 2 pixels larger than the view on every side; 2: the same height and edges, keeping the
  // bottom; anything else keeps the frame's rectangle.
  void FitToView(int how);
  // The colour of the highlighter (40038) or sticker (40039) button; 0 for any other id.
  WORD GetFilterFromID(int controlId);
  // Virtual: a test's panel without windows can count what the library tells it.
  virtual void ChangeBookSelection(int count);
  CWindowPlacement* GetWinPlacement() { return m_pPlacement; }
  CPanelTabView* GetTabView() const { return m_pView; }
  // The tooltips of the panel's buttons.
  CToolTipCtrl* GetToolTip() { return m_pToolTip; }

  // Where a panel of `size` goes on a first start: beside the main window (right, below, left, above, in that
  // order) where the screen has room; otherwise below the main window's caption and menu bar (the `headerHeight`
  // pixels at its top); always inside `screen`.
  static RECT FirstPlacement(const RECT& main, SIZE size, const RECT& screen, int headerHeight);
  // Moves a panel that has no saved placement to its first place beside `main`.
  void PlaceBeside(CWnd* main);

 protected:
  CPanelTabView* m_pView = nullptr;
  CToolTipCtrl* m_pToolTip = nullptr;
  CWindowPlacement* m_pPlacement = nullptr;
  CColorPaletteHook* m_pPaletteHook = nullptr;
};
