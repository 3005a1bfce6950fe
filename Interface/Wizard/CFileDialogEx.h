// CFileDialogEx: the program's file dialog, the class library's open and save dialog speaking the language of the
// program's packs rather than the system's.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxDlgs.h"

class TLGUI_API CFileDialogEx : public CFileDialog {
  DECLARE_DYNAMIC(CFileDialogEx)
 public:
  CFileDialogEx(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  ~CFileDialogEx() override;

  // A control of the dialog and the string that labels it in an open and in a save dialog.
  struct Label {
    int control;
    UINT openText;
    UINT saveText;
  };
  static const Label kLabels[6];

  BOOL OnInitDialog() override;
  void OnInitDone() override;
};
