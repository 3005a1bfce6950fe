// TBookModeView: the main view in book mode.
#pragma once
#include "Interface/Book/TBrowserModeView.h"

class TLGUI_API TBookModeView : public TBrowserModeView {
  DECLARE_DYNCREATE(TBookModeView)
  DECLARE_MESSAGE_MAP()
 public:
  TBookModeView();
  ~TBookModeView() override;
};
