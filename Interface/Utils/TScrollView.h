// TScrollView: an empty scroll view of 100 x 100 in text units, created by its run-time class.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class TLGUI_API TScrollView : public CScrollView {
  DECLARE_DYNCREATE(TScrollView)
 public:
  TScrollView() = default;
  void OnInitialUpdate() override;
  void OnDraw(CDC*) override {}
  int GetScrollMapMode() const { return m_nMapMode; }
};
