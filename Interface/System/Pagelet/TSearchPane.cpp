// TSearchPane: its caption, text field and look buttons, and the finds they start through the pagelet's search interface.
#include "Interface/System/Pagelet/TSearchPane.h"

#include "Interface/System/Pagelet/IPageletControl.h"
#include "Interface/Utils/CResInfo.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

namespace {
// Shows a caption, a text field and search buttons, and turns button commands and the Enter key
// into finds. Each command calls search with its own mode, which reads the field and passes the
// text to the search interface given by setSearch. Without that interface the commands do nothing,
// and without a field the text is empty. On its way out the pane tells its parent, so that the
// parent can drop it.
constexpr UINT kCaptionText = 19200;
constexpr UINT kCaptionFont = 25159;
constexpr UINT kCaptionFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
const CRect kCaptionRect(10, 5, 0, 25);  // right: the client's edge
const CRect kEditRect(10, 27, 280, 49);
}  // namespace

BEGIN_MESSAGE_MAP(TSearchPane, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SHOWWINDOW()
  ON_WM_CHAR()
  ON_COMMAND(kCloseId, OnClose)
  ON_COMMAND(kFirstId, OnFirst)
  ON_COMMAND(kPreviousId, OnPrevious)
  ON_COMMAND(kNextId, OnNext)
  ON_COMMAND(kLastId, OnLast)
  ON_EN_KILLFOCUS(kEditId, OnEditKillFocus)
END_MESSAGE_MAP()

void TSearchPane::setText(const CString& text) {
  if (m_edit && m_edit->m_hWnd) m_edit->SetWindowText(text);
}

CString TSearchPane::getText() const {
  CString text;
  if (m_edit && m_edit->m_hWnd) m_edit->GetWindowText(text);
  return text;
}

int TSearchPane::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CResButtonInfo buttons("PAGELET_SEARCH");
  buttons.LoadInfo();
  CClientDC dc(this);
  OnPrepareDC(&dc);
  buttons.CreateAllButtons(this);
  auto* edit = new TEdit;
  // The field gets its logical place first and is created with an empty rectangle;
  // logicalResizeAndPos then works out the real one through the prepared device context.
  edit->setLogicalPoint(kEditRect.TopLeft());
  edit->setLogicalSize(kEditRect.Size());
  edit->setLogicalSpace(kEditRect.Width(), kEditRect.Height());
  if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_WANTRETURN | ES_MULTILINE, CRect(0, 0, 0, 0), this,
                    kEditId)) {
    delete edit;
    // A field that cannot be created does not stop the pane: m_edit stays null, and the methods
    // that use it check for that.
    return 0;
  }
  m_edit = edit;
  m_edit->logicalResizeAndPos(&dc);
  addChild(m_edit);
  return 0;
}

// The parent forgets the pane before it is gone.
void TSearchPane::OnDestroy() {
  // Sent rather than posted, so the parent handles it while the pane's window handle is still
  // valid.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_PAGELET_CHILDGONE, reinterpret_cast<WPARAM>(m_hWnd), 0);
  // Only the pointer is dropped. The child window is destroyed after this handler, and setText and
  // getText then leave it alone.
  m_edit = nullptr;
  TWnd::OnDestroy();
}

void TSearchPane::OnShowWindow(BOOL show, UINT status) {
  TWnd::OnShowWindow(show, status);
  if (!show) return;
  UpdateBackground();
  if (m_edit && m_edit->m_hWnd) m_edit->SetFocus();
}

void TSearchPane::OnChar(UINT ch, UINT repeat, UINT flags) {
  // Enter searches with mode 3, the same as the next button.
  if (ch == 13) {
    search(3);
    return;
  }
  TWnd::OnChar(ch, repeat, flags);
}

void TSearchPane::OnClose() {
  if (m_search) m_search->HideSearchPane();
}

void TSearchPane::search(long mode) {
  if (!m_search) return;
  const CString text = getText();
  CComBSTR bstr(tomelo::com::toUtf16(static_cast<LPCSTR>(text)).c_str());
  LONG found = 0;
  // The mode is set first because Find is given only the text. The count or flag it returns is not
  // used here.
  m_search->put_SearchMode(mode);
  m_search->Find(bstr, &found);
}

void TSearchPane::OnDraw(CDC* dc) {
  TWnd::OnDraw(dc);
  CString caption;
  {
    // The braces limit the application's module state to loading the string.
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    TLLoadString(kCaptionText, caption);
  }
  CRect client;
  GetClientRect(&client);
  const CRect logical = DPtoLP(client);
  CRect text = kCaptionRect;
  text.right = logical.right;
  // Restoring the context later also takes the local font out of it before the font is destroyed.
  const int saved = dc->SaveDC();
  CTTFont font(kCaptionFont);
  dc->SelectObject(&font);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(caption, caption.GetLength(), &text, kCaptionFlags);
  dc->RestoreDC(saved);
  // A fresh context without the logical mapping makes the line exactly one pixel high: in a client
  // area 300 high it fills row 299.
  CClientDC window(this);
  CRect bottom = client;
  bottom.top = bottom.bottom - 1;
  CBrush black(RGB(0, 0, 0));
  window.FrameRect(&bottom, &black);
}
