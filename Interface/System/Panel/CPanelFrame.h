// CPanelFrame: the floating tool panel beside the main window (here the popup window with its placement, no pages).
#pragma once
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class CColorPaletteHook;
class CToolTipCtrl;
class CWindowPlacement;

class TLGUI_API CPanelFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CPanelFrame)
  DECLARE_MESSAGE_MAP()
 public:
  CPanelFrame();
  ~CPanelFrame() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnClose();
  void OnDestroy();
  void OnContextHelp();

  // The colour of the highlighter (40038) or sticker (40039) button; 0 for any other id.
  WORD GetFilterFromID(int controlId);
  void ChangeBookSelection(int count);
  // Every count the library's selection reported, for tests, until the panel's pages come.
  static std::vector<int>& RecordedSelectionCounts();
  CWindowPlacement* GetWinPlacement() { return m_pPlacement; }
  // The tooltips of the panel's buttons.
  CToolTipCtrl* GetToolTip() { return m_pToolTip; }

 protected:
  CWindowPlacement* m_pPlacement = nullptr;
  CColorPaletteHook* m_pPaletteHook = nullptr;
  CToolTipCtrl* m_pToolTip = nullptr;
};
