// TPasswordDlg: the modal dialog in which the user types a read-protected book's password, beside the book's icon.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TDialogHelp.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/MfcWin/AfxDialog.h"

// The window in the placeholder's place that holds the book's icon view; it never paints itself.
class TLGUI_API TBookIconHost : public TWnd {
  DECLARE_MESSAGE_MAP()
 public:
  // Makes the icon view of a style in the host's client area and gives it back. The skin's book icon
  // view is entered here by the library that has it; without one the host stays empty.
  using IconViewFactory = CWnd* (*)(TBookIconHost* host, WORD style, const CRect& client);
  static void setIconViewFactory(IconViewFactory factory);

  // Replaces the icon view by the one of style, disabled.
  void setStyle(WORD style);
  CWnd* getIconView() const { return m_pIconView; }

  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnPaint();
  void OnDestroy();

 private:
  void destroyIconView();
  CWnd* m_pIconView = nullptr;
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
