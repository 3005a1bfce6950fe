// The in-place edit: the text taken from the caller, the endings by key or by focus, the font following the height.
#include "Interface/Utils/TInPlaceEdit.h"

// Edits a caller's string in a small edit window that closes itself. Creation moves the text from
// the target into the window; Enter, Escape and loss of focus each post WM_CLOSE, and only
// OnKillFocus writes text back. The target must therefore outlive the window.
BEGIN_MESSAGE_MAP(TInPlaceEdit, CEdit)
  ON_WM_KILLFOCUS()
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

TInPlaceEdit::TInPlaceEdit(CString* target, const LOGFONT* font) : m_pTarget(target) {
  if (font) {
    m_logFont = *font;
    return;
  }
  NONCLIENTMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) m_logFont = metrics.lfMessageFont;
}

BOOL TInPlaceEdit::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= ES_CENTER | ES_AUTOHSCROLL;
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return CEdit::PreCreateWindow(cs);
}

int TInPlaceEdit::OnCreate(LPCREATESTRUCT cs) {
  if (CEdit::OnCreate(cs) == -1) return -1;
  if (m_pTarget) {
    SetWindowText(*m_pTarget);
    // Emptied here so that a cancelled edit leaves the caller an empty string.
    m_pTarget->Empty();
  }
  SetFocus();
  SetSel(0, -1);
  return 0;
}

BOOL TInPlaceEdit::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return CEdit::PreTranslateMessage(msg);
  if (msg->wParam == VK_RETURN) {
    PostMessage(WM_CLOSE);
  } else if (msg->wParam == VK_ESCAPE) {
    // Set before the close is posted, so that the loss of focus which follows does not write the
    // text back.
    m_bCancelled = true;
    PostMessage(WM_CLOSE);
  }
  ::TranslateMessage(msg);
  ::DispatchMessage(msg);
  return TRUE;
}

void TInPlaceEdit::OnKillFocus(CWnd* next) {
  CEdit::OnKillFocus(next);
  // A focus loss after a mouse activation is passed over once, without storing or closing.
  if (!m_bActivating) {
    if (!m_bCancelled && m_pTarget) GetWindowText(*m_pTarget);
    PostMessage(WM_CLOSE);
  }
  m_bActivating = false;
}

int TInPlaceEdit::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
  m_bActivating = true;
  return CEdit::OnMouseActivate(desktop, hitTest, message);
}

void TInPlaceEdit::OnSize(UINT type, int cx, int cy) {
  CEdit::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  // Two pixels less than the client height, but at least 1, since a font height of 0 would mean
  // the default size: 20 gives 18, 2 gives 1.
  m_logFont.lfHeight = client.Height() - 2 > 1 ? client.Height() - 2 : 1;
  // The old font must go first, as a CFont can hold only one handle.
  m_font.DeleteObject();
  if (m_font.CreateFontIndirect(&m_logFont)) SetFont(&m_font);
}
