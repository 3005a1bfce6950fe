// CHtmlHelpHook: the hook that answers a window's context help (F1, the help-mode click) with the pop-up text of its control's help id.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/CSubclassWnd.h"

struct HELPINFO;

class TLGUI_API CHtmlHelpHook : public CSubclassWnd {
  DECLARE_DYNAMIC(CHtmlHelpHook)
 public:
  // table: pairs (control id, help id) ended by (0, 0), not owned; null takes the default table.
  explicit CHtmlHelpHook(DWORD* table = nullptr);
  ~CHtmlHelpHook() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnHelpInfo(HELPINFO* info);

  // Tells the frame's pending help request that this window answers it.
  static void announceAsking(HWND window);
  // The table of the program's buttons that every hook without a table uses.
  static DWORD* DefaultTable();

 protected:
  DWORD* m_pTable;
};
