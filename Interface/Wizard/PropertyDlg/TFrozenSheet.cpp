// The sheet frozen while a page works: its buttons and system menu taken away and given back as they were.
#include "Interface/Wizard/PropertyDlg/TFrozenSheet.h"

void TFrozenSheet::Freeze(CWnd* sheet) {
  if (!sheet || !sheet->GetSafeHwnd() || m_pSheet) return;
  m_pSheet = sheet;
  for (int i = 0; i < 4; ++i) {
    CWnd* button = sheet->GetDlgItem(kButtons[i]);
    m_abEnabled[i] = button && button->IsWindowEnabled();
    if (button) button->EnableWindow(FALSE);
  }
  m_bHadSystemMenu = (sheet->GetStyle() & WS_SYSMENU) != 0;
  if (m_bHadSystemMenu) sheet->ModifyStyle(WS_SYSMENU, 0);
}

void TFrozenSheet::Thaw() {
  CWnd* sheet = m_pSheet;
  m_pSheet = nullptr;
  if (!sheet || !sheet->GetSafeHwnd()) return;
  for (int i = 0; i < 4; ++i)
    if (CWnd* button = sheet->GetDlgItem(kButtons[i])) button->EnableWindow(m_abEnabled[i]);
  if (m_bHadSystemMenu) sheet->ModifyStyle(0, WS_SYSMENU);
}
