// The program's file dialog: the common dialog's fixed texts replaced by the language packs' once it is ready.
#include "Interface/Wizard/CFileDialogEx.h"

#include "Os/Utils/TGlobalResource.h"

IMPLEMENT_DYNAMIC(CFileDialogEx, CFileDialog)

// OK, Cancel, the folder, file-name and file-type labels, the read-only box.
const CFileDialogEx::Label CFileDialogEx::kLabels[6] = {
    {IDOK, 928, 929}, {IDCANCEL, 930, 930}, {stc4, 931, 932}, {stc3, 933, 933}, {stc2, 935, 934}, {chx1, 936, 936}};

CFileDialogEx::CFileDialogEx(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                             CWnd* parent)
    : CFileDialog(openFileDialog, defaultExt, fileName, flags, filter, parent) {}

CFileDialogEx::~CFileDialogEx() = default;

BOOL CFileDialogEx::OnInitDialog() {
  CFileDialog::OnInitDialog();
  return TRUE;
}

void CFileDialogEx::OnInitDone() {
  for (const Label& label : kLabels) {
    CString text;
    if (TLLoadString(m_bOpenFileDialog ? label.openText : label.saveText, text)) SetControlText(label.control, text);
  }
}
