// CPageSetupDlg: the modal dialog of the printouts' header, footer and margins (here without its fields).
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxDialog.h"

class TLGUI_API CPageSetupDlg : public CDialog {
 public:
  enum { IDD = 187 };
  explicit CPageSetupDlg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
};
