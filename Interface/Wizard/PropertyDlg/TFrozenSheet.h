// TFrozenSheet: a wizard sheet's Back, Next, Finish and Cancel buttons and its system menu disabled while a page
// works, and given back as they were.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxDlgs.h"

class TLGUI_API TFrozenSheet {
 public:
  // Disables the four buttons and removes the system menu, remembering what was there.
  void Freeze(CWnd* sheet);
  // Gives back what Freeze took; nothing when not frozen.
  void Thaw();
  bool IsFrozen() const { return m_pSheet != nullptr; }

 private:
  static constexpr int kButtons[4] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL};
  CWnd* m_pSheet = nullptr;
  BOOL m_abEnabled[4] = {};
  BOOL m_bHadSystemMenu = FALSE;
};
