// TPageModeView: the main view in page mode, the book mode with its own identity.
#pragma once
#include "Interface/Book/TBookModeView.h"

class TLGUI_API TPageModeView : public TBookModeView {
  DECLARE_DYNCREATE(TPageModeView)
  DECLARE_MESSAGE_MAP()
 public:
  TPageModeView();
  ~TPageModeView() override;
};
