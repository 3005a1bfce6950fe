// TLibraryModeView: the main view in library mode.
#pragma once
#include "Interface/Main/TTavuView.h"

class TLGUI_API TLibraryModeView : public TTavuView {
  DECLARE_DYNCREATE(TLibraryModeView)
  DECLARE_MESSAGE_MAP()
 public:
  TLibraryModeView();
  ~TLibraryModeView() override;
  void takeOverFrom(TTavuView* previous) override;
  void OnOpenSystemBookOnTheStand(UINT id);
};
