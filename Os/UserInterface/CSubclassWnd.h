// CSubclassWnd: a chain of hooks on one window's procedure, each watching and altering the window's messages.
#pragma once
#include "Platform/MfcWin/AfxWin.h"

// The newest hook of a window sees its messages first and passes what it does not keep to the one
// installed before it, the oldest to the window's own procedure. Hooks may be removed in any order; all
// go when the window is destroyed, before its procedure sees WM_NCDESTROY. The program-wide map of
// hooked windows is locked: windows of several threads are hooked (dialogs run on threads of their own).
class CSubclassWnd : public CObject {
  DECLARE_DYNAMIC(CSubclassWnd)
 public:
  CSubclassWnd() = default;
  ~CSubclassWnd() override;
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;

  // Installs this hook on the window, or removes it when given none; TRUE.
  BOOL HookWindow(CWnd* wnd);
  BOOL HookWindow(HWND hwnd);
  BOOL IsHooked() const { return m_hWnd != nullptr; }
  HWND GetHookedWindow() const { return m_hWnd; }
  // Passes the message on: to the hook installed before this one, else to the window's procedure.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // WindowProc with the thread's current message.
  LRESULT Default();

 protected:
  CWnd* m_pWndHooked = nullptr;
  HWND m_hWnd = nullptr;

 private:
  static LRESULT CALLBACK HookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void unhook();

  WNDPROC m_pOldWndProc = nullptr;
  CSubclassWnd* m_pNext = nullptr;
};
