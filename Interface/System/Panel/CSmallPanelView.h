// CSmallPanelView: the panel's always-visible strip: page turning, online, fold, context help, hide and the modes.
#pragma once
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/CResInfo.h"

// Declares the strip as a fixed page that overrides the event handlers to keep its buttons in step
// with the context, and owns its button record, palette hook and background.
class CColorPaletteHook;

class TLGUI_API CSmallPanelView : public CPanelView {
  DECLARE_MESSAGE_MAP()
 public:
  CSmallPanelView(int width = 0, int height = 0, int backgroundId = 0);

  void OnOnlineChanged(bool online) override;
  void OnNextPagePresent(bool present) override;
  void OnPrevPagePresent(bool present) override;
  void OnViewModeChanged(int mode) override;
  void OnBookChanged(TBookModel* oldBook, TBookModel* newBook) override;

  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  // OnDraw paints the whole client area, so erasing first would only add flicker.
  BOOL OnEraseBkgnd(CDC*) { return FALSE; }

 protected:
  CResButtonInfo m_buttons{"PANEL_SMALL"};
  CColorPaletteHook* m_pPaletteHook = nullptr;
  CDib m_smallBackground;
};
