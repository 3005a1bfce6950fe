// TPageModeView: the main view in page mode.
#pragma once
#include "Interface/Main/TTavuView.h"

class TLGUI_API TPageModeView : public TTavuView {
  DECLARE_DYNCREATE(TPageModeView)
  DECLARE_MESSAGE_MAP()
 public:
  TPageModeView();
  ~TPageModeView() override;
  void takeOverFrom(TTavuView* previous) override;
};
