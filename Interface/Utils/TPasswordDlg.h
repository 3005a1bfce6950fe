// TPasswordDlg: the modal dialog in which the user types a read-protected book's password.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxDialog.h"

class TLGUI_API TPasswordDlg : public CDialog {
 public:
  enum { IDD = 154, IDC_PASSWORD = 1116, IDC_BOOK_ICON = 1117 };
  explicit TPasswordDlg(WORD bookStyle, CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  CString m_strPassword;
  WORD m_nBookStyle;
};
