// The typed address: where it goes, its place after the selection or at the end, and the new page shown.
#include "Interface/Utils/TPageUrlDlg.h"

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelNames.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxFrame.h"

// Offers an address prefilled from the current page, then adds the entered one as a page and shows
// it. OnInitDialog settles the book and the radio buttons, and OnOK checks the text, opens the
// surf book if that was chosen, adds the page and moves to it. The help object is attached and
// detached with the window.
BEGIN_MESSAGE_MAP(TPageUrlDlg, CDialog)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TPageUrlDlg::TPageUrlDlg(TPageModel* page, CWnd* parent) : CDialog(IDD, parent), m_page(page), m_nHelpId(0x20000 + IDD) {}

int TPageUrlDlg::OnCreate(LPCREATESTRUCT cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  m_help.attach(this, m_nHelpId);
  return 0;
}

void TPageUrlDlg::OnDestroy() {
  m_help.detach();
  CDialog::OnDestroy();
}

void TPageUrlDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_URL, m_strUrl);
}

BOOL TPageUrlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  TModelPtr<TBookModel> book;
  if (m_page) {
    book.Attach(m_page->getBook());
  } else if (TContextModel::gContext) {
    TContextModel::gContext->getBook(&book);
    if (book) book->getSelectedPage(&m_page);
  }
  // Without a book, or in a system book, the current book cannot be chosen, and the surf book is
  // preselected.
  const bool toSurfBook = !book || isSystemBook(book);
  GetDlgItem(IDC_CURRENT_BOOK)->EnableWindow(toSurfBook ? FALSE : TRUE);
  CheckDlgButton(IDC_CURRENT_BOOK, toSurfBook ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(IDC_SURF_BOOK, toSurfBook ? BST_CHECKED : BST_UNCHECKED);
  if (m_page) {
    TModelPtr<TContentModel> content;
    content.Attach(m_page->getContent());
    if (content) {
      TUrl url(content->getUrl());
      // The program's own pages have no address a user could type again.
      m_strUrl = url.getScheme() == "internal" ? CString() : url.simpleUrlString(true);
    }
  }
  // The text must reach the edit before it can be selected; selected whole, it is replaced by the
  // first key typed.
  UpdateData(FALSE);
  ::SendMessage(::GetDlgItem(m_hWnd, IDC_URL), EM_SETSEL, 0, -1);
  return TRUE;
}

void TPageUrlDlg::OnOK() {
  // Without an address there is no page to make: the dialog stays for one, instead of adding a page that can
  // never show anything.
  CString typed;
  // Read straight from the control, because m_strUrl is filled only by the data exchange in
  // CDialog::OnOK below.
  GetDlgItemText(IDC_URL, typed);
  typed.Trim();
  if (typed.IsEmpty()) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_URL));
    return;
  }
  CDialog::OnOK();
  // The modal window still exists after CDialog::OnOK, so its buttons can be read. SendMessage
  // returns only when the command has been handled, so that happens before the page is added.
  if (IsDlgButtonChecked(IDC_SURF_BOOK) == BST_CHECKED) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
      if (CView* view = frame->GetActiveView()) view->SendMessage(WM_COMMAND, ID_OPEN_SURF_BOOK, 0);
  }
  CComPtr<IBookControler> controler;
  TModelPtr<TPageModel> page;
  TBookUtils::addUrlPage(m_strUrl, &controler, &page);
  if (!page) return;
  page->setTitle(m_strUrl);
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  TModelPtr<TPageModel> selected;
  if (book) book->getSelectedPage(&selected);
  // A reader on the summary page stays there; otherwise the book turns to the new page.
  if (selected && selected->isKindOf(T_SUMMARY_MODEL_NAME)) return;
  controler->Execute(IBookControler::GIVEN_PAGE, 1, tlcontrol::modelVariant(static_cast<TObjectModel*>(page)));
}
