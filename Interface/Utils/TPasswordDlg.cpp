// The password dialog: one edit for the text; a run without a user cancels it.
#include "Interface/Utils/TPasswordDlg.h"

#include "Platform/Win32/HeadlessUi.h"

TPasswordDlg::TPasswordDlg(WORD bookStyle, CWnd* parent) : CDialog(IDD, parent), m_nBookStyle(bookStyle) {}

BOOL TPasswordDlg::OnInitDialog() {
  m_strPassword.Empty();
  CDialog::OnInitDialog();
  // Nobody can type a password on a run without a user: answering OK would hand back an empty
  // text, on which the global context asks again for ever. A test's driver still presses OK.
  if (tomelo::headless::IsHeadless()) SetDefID(IDCANCEL);
  return TRUE;
}

void TPasswordDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_PASSWORD, m_strPassword);
}
