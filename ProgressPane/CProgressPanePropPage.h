// CProgressPanePropPage: the control's one property page, which has nothing to set.
#pragma once
#include "Platform/MfcWin/AfxCtl.h"
#include "ProgressPane/ProgressPaneIds.h"

class CProgressPanePropPage : public COlePropertyPage {
  DECLARE_DYNCREATE(CProgressPanePropPage)
 public:
  enum { IDD = IDD_PROPPAGE_PROGRESSPANE };
  CProgressPanePropPage() : COlePropertyPage(IDD, IDS_PROGRESSPANE_PPG_CAPTION) {}
};
