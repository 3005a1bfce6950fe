// The password dialog: the book's icon in the placeholder's place, one edit for the text; a run without a user cancels it.
#include "Interface/Utils/TPasswordDlg.h"

#include <algorithm>

#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Platform/Win32/HeadlessUi.h"

BEGIN_MESSAGE_MAP(TBookIconHost, TWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

void TBookIconHost::OnPaint() { ValidateRect(nullptr); }

void TBookIconHost::OnDestroy() {
  destroyIconView();
  TWnd::OnDestroy();
}

void TBookIconHost::destroyIconView() {
  if (!m_pIconView) return;
  CBookIconView* view = m_pIconView;
  m_pIconView = nullptr;
  view->DestroyWindow();
}

void TBookIconHost::setStyle(WORD style) {
  destroyIconView();
  TBookStyle* book = TBookStyles::getBookStyle(style);
  if (!book || !GetSafeHwnd() || book->getWidth() <= 0 || book->getHeight() <= 0) return;
  CRect client;
  GetClientRect(&client);
  if (client.Width() <= 0 || client.Height() <= 0) return;
  const double scale = std::max(double(book->getWidth()) / client.Width(), double(book->getHeight()) / client.Height());
  const CSize size(int(book->getWidth() / scale), int(book->getHeight() / scale));
  const CRect place(CPoint(client.left + (client.Width() - size.cx) / 2, client.top + (client.Height() - size.cy) / 2),
                    size);
  auto* view = new CBookIconView(GetDlgCtrlID(), short(style));
  view->setLogicalSpace(size.cx, size.cy);
  view->setLogicalPoint(place.TopLeft());
  view->setLogicalSize(size);
  // A view whose window could not be made has deleted itself with it.
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, place, this, style))
    return;
  CClientDC dc(this);
  view->logicalResizeAndPos(&dc);
  view->EnableWindow(FALSE);
  m_pIconView = view;
}

BEGIN_MESSAGE_MAP(TPasswordDlg, CDialog)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TPasswordDlg::TPasswordDlg(WORD bookStyle, CWnd* parent)
    : CDialog(IDD, parent), m_nBookStyle(bookStyle), m_nHelpId(0x20000 + IDD) {}

int TPasswordDlg::OnCreate(LPCREATESTRUCT cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  m_help.attach(this, m_nHelpId);
  return 0;
}

void TPasswordDlg::OnDestroy() {
  m_help.detach();
  m_pIconHost = nullptr;  // the host deletes itself with its window
  CDialog::OnDestroy();
}

BOOL TPasswordDlg::OnInitDialog() {
  m_strPassword.Empty();
  CDialog::OnInitDialog();
  CenterWindow();
  if (!m_pIconHost) {
    if (CWnd* placeholder = GetDlgItem(IDC_BOOK_ICON)) {
      CRect place;
      placeholder->GetWindowRect(&place);
      ScreenToClient(&place);
      placeholder->DestroyWindow();
      m_pIconHost = new TBookIconHost;
      m_pIconHost->setLogicalSpace(place.Width() * 2, place.Height() * 2);
      m_pIconHost->setLogicalPoint(place.TopLeft());
      m_pIconHost->setLogicalSize(place.Size());
      if (!m_pIconHost->Create(AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, place, this, IDC_BOOK_ICON)) {
        delete m_pIconHost;
        m_pIconHost = nullptr;
      }
    }
  }
  if (m_pIconHost) m_pIconHost->setStyle(m_nBookStyle);
  UpdateData(FALSE);
  // Nobody can type a password on a run without a user: answering OK would hand back an empty
  // text, on which the global context asks again for ever. A test's driver still presses OK.
  if (tomelo::headless::IsHeadless()) SetDefID(IDCANCEL);
  return TRUE;
}

void TPasswordDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_PASSWORD, m_strPassword);
}
