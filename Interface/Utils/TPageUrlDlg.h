// TPageUrlDlg: the dialog that adds a typed address as a page, to the current book or to the surf book.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TDialogHelp.h"
#include "Platform/MfcWin/AfxDialog.h"

class TLGUI_API TPageUrlDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    IDD = 157,
    IDC_CURRENT_BOOK = 1135,
    IDC_SURF_BOOK = 1133,
    IDC_URL = 1134,
    ID_OPEN_SURF_BOOK = 15813,
  };
  // page: a page or chapter whose book receives the address; null takes the current book's selection.
  explicit TPageUrlDlg(TPageModel* page = nullptr, CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

  CString m_strUrl;

 private:
  TModelPtr<TPageModel> m_page;
  TDialogHelp m_help;
  UINT m_nHelpId;
};
