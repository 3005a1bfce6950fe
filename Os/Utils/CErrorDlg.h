// CErrorDlg: the modal dialog in which a report with a message identifier is shown: icon, caption and sound of its gravity, its texts, its number, and a help page for some.
#pragma once
#include "Platform/MfcWin/AfxDialog.h"

class CErrorDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 130 };
  CErrorDlg(int gravity, int id, LPCSTR title, LPCSTR description, LPCSTR correction, CWnd* parent = nullptr);
  ~CErrorDlg() override = default;

  BOOL OnInitDialog() override;
  // Every way of closing the dialog ends it with IDOK.
  void OnCancel() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  // The page of the help file that explains a message identifier, or null.
  static LPCSTR HelpPageOf(int id);

  int m_nGravity;
  int m_nId;
  CString m_strTitle;
  CString m_strDescription;
  CString m_strCorrection;
  CFont m_fontTitle;
};
