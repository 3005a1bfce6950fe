// The book-picture window of the import loop: one disabled book icon of the style, scaled to the window and centred.
#include "Interface/Wizard/PropertyDlg/TBookIconWnd.h"

#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TBookStyles.h"

BEGIN_MESSAGE_MAP(TBookIconWnd, TWnd)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

TBookIconWnd::~TBookIconWnd() {
  if (m_pHelpHook) m_pHelpHook->HookWindow(static_cast<CWnd*>(nullptr));
  delete m_pHelpHook;
  delete[] m_pHelpIds;
}

CRect TBookIconWnd::FitPicture(int w, int h, int sw, int sh) {
  // A window or a style without size gets no picture (the scale would have no value).
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return CRect(0, 0, 0, 0);
  const float scale = std::max(float(sw) / float(w), float(sh) / float(h));
  const int pw = int(float(sw) / scale), ph = int(float(sh) / scale);
  return CRect(w / 2 - pw / 2, h / 2 - ph / 2, w / 2 + pw / 2, h / 2 + ph / 2);
}

void TBookIconWnd::dropIcon() {
  if (m_pHelpHook) {
    m_pHelpHook->HookWindow(static_cast<CWnd*>(nullptr));
    delete m_pHelpHook;
    m_pHelpHook = nullptr;
  }
  delete[] m_pHelpIds;
  m_pHelpIds = nullptr;
  // The icon deletes itself once its window is gone.
  if (m_pIconView && ::IsWindow(m_pIconView->m_hWnd)) m_pIconView->DestroyWindow();
  m_pIconView = nullptr;
}

void TBookIconWnd::ShowStyle(int style) {
  dropIcon();
  CRect client;
  GetClientRect(&client);
  TBookStyle* picture = TBookStyles::getBookStyle(style);
  const CRect r = picture ? FitPicture(client.Width(), client.Height(), picture->getWidth(), picture->getHeight())
                          : CRect(0, 0, 0, 0);
  if (r.IsRectEmpty()) return;
  auto* view = new CBookIconView(GetDlgCtrlID(), short(style));
  view->setLogicalSpace(r.Width(), r.Height());
  view->setLogicalPoint(r.TopLeft());
  view->setLogicalSize(r.Size());
  // A view whose window cannot be made deletes itself.
  if (!view->Create(nullptr, "BookIconView", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r, this, UINT(style)))
    return;
  m_pIconView = view;
  m_pHelpIds = new DWORD[4]{DWORD(style), HELP_ID_ICON, 0, 0};
  m_pHelpHook = new CHtmlHelpHook(m_pHelpIds);
  m_pHelpHook->HookWindow(view);
  CClientDC dc(this);
  view->logicalResizeAndPos(&dc);
  view->EnableWindow(FALSE);
}

void TBookIconWnd::OnDestroy() {
  dropIcon();
  TWnd::OnDestroy();
}

void TBookIconWnd::OnPaint() { CPaintDC dc(this); }
