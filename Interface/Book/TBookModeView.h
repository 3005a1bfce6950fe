// TBookModeView: the main view in book mode.
#pragma once
#include "Interface/Main/TTavuView.h"

class TLGUI_API TBookModeView : public TTavuView {
  DECLARE_DYNCREATE(TBookModeView)
  DECLARE_MESSAGE_MAP()
 public:
  TBookModeView();
  ~TBookModeView() override;
  void takeOverFrom(TTavuView* previous) override;
};
