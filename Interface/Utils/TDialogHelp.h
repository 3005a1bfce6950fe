// TDialogHelp: the context help a small dialog carries while its window exists.
#pragma once
#include "Interface/Utils/CHtmlHelpHook.h"

// Made in the dialog's WM_CREATE, unhooked and deleted in its WM_DESTROY (or with the dialog object).
class TDialogHelp {
 public:
  TDialogHelp() = default;
  TDialogHelp(const TDialogHelp&) = delete;
  TDialogHelp& operator=(const TDialogHelp&) = delete;
  ~TDialogHelp() { detach(); }

  void attach(CWnd* dialog, UINT helpId) {
    detach();
    m_nHelpID = helpId;
    m_pHook = new CHtmlHelpHook;
    m_pHook->HookWindow(dialog);
  }
  void detach() {
    if (!m_pHook) return;
    if (m_pHook->IsHooked()) m_pHook->HookWindow(static_cast<CWnd*>(nullptr));
    delete m_pHook;
    m_pHook = nullptr;
  }
  UINT helpId() const { return m_nHelpID; }

 private:
  CHtmlHelpHook* m_pHook = nullptr;
  UINT m_nHelpID = 0;
};
