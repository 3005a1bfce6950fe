// The folder picker: the shell's browser rooted at the desktop, captions from the language pack, a file-system folder as the answer.
#include "Os/UserInterface/CDirPickerDlg.h"

#include "Platform/Win32/ShellFolders.h"
#include "Resources/ResourceIds.h"

namespace {

// Lets the user pick a folder in the shell's browser. AskDir runs it modally, and the shell calls
// BrowseCallback meanwhile to set the captions and the start folder and to switch OK.
CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

int CALLBACK CDirPickerDlg::BrowseCallback(HWND dialog, UINT message, LPARAM value, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    // TRUE says that the data is a path, not an item list.
    if (data) ::SendMessage(dialog, BFFM_SETSELECTION, TRUE, data);
    ::SetDlgItemText(dialog, IDOK, loaded(IDS_BUTTON_OK));
    ::SetDlgItemText(dialog, IDCANCEL, loaded(IDS_PROGRESS_CANCEL));
    ::SetWindowText(dialog, loaded(IDS_DIR_PICKER_CAPTION));
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    const BOOL real = value && SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(value), path);
    ::SendMessage(dialog, BFFM_ENABLEOK, 0, real ? 1 : 0);
  }
  return 0;
}

bool CDirPickerDlg::AskDir() {
  char name[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr;
  info.pidlRoot = nullptr;  // the desktop
  info.pszDisplayName = name;
  info.lpszTitle = m_title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &BrowseCallback;
  // The browser gets a pointer into m_initPath, which must stay unchanged until the modal call
  // returns.
  info.lParam = m_initPath.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(static_cast<LPCSTR>(m_initPath));
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  if (!chosen) {
    m_selectedPath.Empty();
    if (CWnd* main = AfxGetMainWnd()) main->EndWaitCursor();
    return false;
  }
  char path[MAX_PATH] = {};
  const bool real = SHGetPathFromIDList(chosen, path);
  // The item list belongs to the caller and is freed on both outcomes.
  ILFree(chosen);
  // The earlier selected path stays here, whereas a cancel empties it.
  if (!real) return false;
  m_selectedPath = path;
  return true;
}
