// TBookStandModeView: the main view in book stand mode.
#pragma once
#include "Interface/Main/TTavuView.h"

class TLGUI_API TBookStandModeView : public TTavuView {
  DECLARE_DYNCREATE(TBookStandModeView)
  DECLARE_MESSAGE_MAP()
 public:
  TBookStandModeView();
  ~TBookStandModeView() override;
  void takeOverFrom(TTavuView* previous) override;
};
