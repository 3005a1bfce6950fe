// CFileDialogEx: the program's file dialog, with the arguments of the class library's.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxDlgs.h"

class TLGUI_API CFileDialogEx : public CFileDialog {
  DECLARE_DYNAMIC(CFileDialogEx)
 public:
  CFileDialogEx(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  ~CFileDialogEx() override;
};
