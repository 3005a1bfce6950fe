// TRemoveChoiceDlg: the choice between sending the whole book (or the library's selection) or only the selected page to the trash.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TDialogHelp.h"
#include "Platform/MfcWin/AfxDialog.h"

class TLGUI_API TRemoveChoiceDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    IDD = 155,
    IDC_ICON = 1153,
    IDC_ITEM = 1121,
    IDC_PAGE = 1122,
    IDC_ITEM_TEXT = 1123,
    IDC_PAGE_TEXT = 1124,
    IDS_REMOVE_BOOK = 585,
    IDS_REMOVE_SELECTION = 586,
    IDI_REMOVE = 144,
  };
  explicit TRemoveChoiceDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  // The user chose to remove only the page.
  bool getIsPage() const { return m_bIsPage; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

 private:
  bool m_bIsPage = false;
  TDialogHelp m_help;
  UINT m_nHelpId;
};
