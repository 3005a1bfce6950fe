// TPasswordDlg: the modal dialog in which the user types a read-protected book's password, beside the book's icon.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TDialogHelp.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/MfcWin/AfxDialog.h"

class CBookIconView;

// The window in the placeholder's place that holds the book's icon view; it never paints itself.
class TLGUI_API TBookIconHost : public TWnd {
  DECLARE_MESSAGE_MAP()
 public:
  // Replaces the icon view by the one of style, fitted and centred in the host, disabled; none for a
  // style the look does not have.
  void setStyle(WORD style);
  CBookIconView* getIconView() const { return m_pIconView; }

  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnPaint();
  void OnDestroy();

 private:
  void destroyIconView();
  CBookIconView* m_pIconView = nullptr;
};

class TLGUI_API TPasswordDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 154, IDC_PASSWORD = 1116, IDC_BOOK_ICON = 1117 };
  explicit TPasswordDlg(WORD bookStyle, CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

  CString m_strPassword;
  WORD m_nBookStyle;
  TBookIconHost* m_pIconHost = nullptr;

 private:
  TDialogHelp m_help;
  UINT m_nHelpId;
};
