// CDirPickerDlg: the choice of a folder of the file system through the shell's folder browser, with the program's captions.
#pragma once
#include "Platform/Gui/CommonDialogs.h"
#include "Platform/MfcWin/AfxWin.h"

class CDirPickerDlg {
 public:
  explicit CDirPickerDlg(CWnd* owner = nullptr) : m_pOwner(owner) {}
  CDirPickerDlg(const CDirPickerDlg&) = default;
  CDirPickerDlg& operator=(const CDirPickerDlg&) = default;
  ~CDirPickerDlg() = default;

  // Empty: the browser opens with nothing chosen by the program.
  void SetInitPath(LPCSTR path) { m_initPath = path ? path : ""; }
  void SetTitle(LPCSTR title) { m_title = title ? title : ""; }
  // Modal; true when a folder with a file-system path was chosen. A cancel empties the selected path.
  bool AskDir();
  const CString& GetSelectedPath() const { return m_selectedPath; }

  // The browser's callback: the initial selection and the captions, then OK only on file-system folders.
  static int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM value, LPARAM data);

 private:
  CString m_initPath;
  CString m_selectedPath;
  CString m_title;
  CWnd* m_pOwner;
};
