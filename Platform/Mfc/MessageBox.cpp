// AfxMessageBox over the platform's message box.
#include "Platform/Mfc/MessageBox.h"

#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"

// Shows a message box without an owner window, captioned with the application name from the
// current module state, or a fixed fallback when there is none.
int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  LPCSTR caption = app && app->m_pszAppName ? app->m_pszAppName : "Tomelo";
  return MessageBoxA(nullptr, text, caption, type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  CString text;
  text.LoadString(textId);
  return AfxMessageBox(text, type, helpId);
}
