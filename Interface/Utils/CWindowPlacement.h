// CWindowPlacement: the hook that gives a window back its saved position, size and show state at its first showing and stores them when it is destroyed.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/CSubclassWnd.h"

class TLGUI_API CWindowPlacement : public CSubclassWnd {
  DECLARE_DYNAMIC(CWindowPlacement)
 public:
  // name: the binary value of the preference section "Interface\Placement" that holds the placement.
  explicit CWindowPlacement(LPCSTR name);
  ~CWindowPlacement() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void Restore(WINDOWPOS* position);
  virtual void Save();

  static LPCSTR SectionName();
  // The show command of the saved placement (SW_SHOW when none was saved).
  UINT GetSavedShowCmd() const { return m_pPlacement->showCmd; }
  // Whether a placement was read from the preferences, and that placement.
  bool IsRestored() const { return m_bRestored; }
  const WINDOWPLACEMENT& GetSavedPlacement() const { return *m_pPlacement; }

 protected:
  bool m_bRestored = false;
  WINDOWPLACEMENT* m_pPlacement = nullptr;
  bool m_bFirstShowPending = true;
  int m_nShowCmd = -1;
  CString m_strName;
};
