// The remove dialog: which of the book or the page may go, and the current book forgotten when the book goes.
#include "Interface/Utils/TRemoveChoiceDlg.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Gui/Controls.h"

namespace {
// Asks whether the current item or only its page is to be removed, and keeps the answer in
// m_bIsPage; the removal itself is the caller's. OnInitDialog disables what may not go and
// preselects the page where it can. OnOK reads the buttons and, for the item, clears the context's
// current book. Cancelling leaves the context as it was.
constexpr int kLibraryMode = 1;
}

BEGIN_MESSAGE_MAP(TRemoveChoiceDlg, CDialog)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TRemoveChoiceDlg::TRemoveChoiceDlg(CWnd* parent) : CDialog(IDD, parent), m_nHelpId(0x20000 + IDD) {}

int TRemoveChoiceDlg::OnCreate(LPCREATESTRUCT cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  m_help.attach(this, m_nHelpId);
  return 0;
}

void TRemoveChoiceDlg::OnDestroy() {
  m_help.detach();
  CDialog::OnDestroy();
}

BOOL TRemoveChoiceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  TModelPtr<TBookModel> book;
  int viewMode = 0;
  if (TContextModel::gContext) {
    TContextModel::gContext->getBook(&book);
    viewMode = TContextModel::gContext->getViewMode();
  }
  bool itemAllowed = true;
  CString text;
  if (book) {
    SetDlgItemText(IDC_ITEM_TEXT, book->getName());
    text.LoadString(IDS_REMOVE_BOOK);
  } else {
    SetDlgItemText(IDC_ITEM_TEXT, "");
    text.LoadString(IDS_REMOVE_SELECTION);
    // With no current book the item is the library's selection, so an empty one leaves nothing to
    // remove.
    TPtrArray* selection = TLibraryManager::getSelection();
    if (!selection || selection->isEmpty()) itemAllowed = false;
  }
  SetDlgItemText(IDC_ITEM, text);

  TModelPtr<TPageModel> page;
  if (book) book->getSelectedPage(&page);
  SetDlgItemText(IDC_PAGE_TEXT, page ? static_cast<LPCSTR>(page->getTitle()) : "");

  if (HICON icon = TLLoadIcon(IDI_REMOVE)) ::SendMessage(::GetDlgItem(m_hWnd, IDC_ICON), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);

  if (book && !canRemoveBook(book)) itemAllowed = false;
  if (!itemAllowed) {
    GetDlgItem(IDC_ITEM)->EnableWindow(FALSE);
    GetDlgItem(IDC_ITEM_TEXT)->EnableWindow(FALSE);
  }
  // A removable page is preselected even when its book may not go, but not in library mode, where
  // the item is the only choice.
  if (page && canRemoveOnlyPage(page) && viewMode != kLibraryMode) {
    CheckDlgButton(IDC_PAGE, BST_CHECKED);
    CheckDlgButton(IDC_ITEM, BST_UNCHECKED);
    m_bIsPage = true;
  } else {
    GetDlgItem(IDC_PAGE_TEXT)->EnableWindow(FALSE);
    GetDlgItem(IDC_PAGE)->EnableWindow(FALSE);
    CheckDlgButton(IDC_ITEM, BST_CHECKED);
    CheckDlgButton(IDC_PAGE, BST_UNCHECKED);
    m_bIsPage = false;
    // OK is disabled only here, where neither the page nor the item can go.
    if (!itemAllowed) GetDlgItem(IDOK)->EnableWindow(FALSE);
  }
  return TRUE;
}

void TRemoveChoiceDlg::OnOK() {
  if (IsDlgButtonChecked(IDC_ITEM) == BST_CHECKED) {
    // The context lets go of the book before the caller removes it. TInterfaceUtils::deleteToTrash
    // fetched its own pointer before opening the dialog, so it still knows which book to take.
    if (TContextModel::gContext) TContextModel::gContext->setBook(nullptr, false);
    m_bIsPage = false;
  } else {
    m_bIsPage = true;
  }
  CDialog::OnOK();
}
