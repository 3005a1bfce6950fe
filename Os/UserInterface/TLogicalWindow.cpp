// The ten toolkit window classes: their message maps, painting, activation, the edit's font, the text button and the control's tooltip.
#include "Os/UserInterface/TLogicalWindow.h"

#include <algorithm>
#include <memory>

#include "Os/UserInterface/CTTFont.h"

namespace {
// The font description of the toolkit's own controls, in the language pack.
constexpr UINT kControlFontDesc = 25157;
}  // namespace

// Joins MFC window classes to the logical space and adds the behaviour some of them need. TWnd
// prepares the DC through its space before it draws, and TEdit refits its font on each sizing
// before passing the size on. TTextButton shrinks its label until it fits, using fonts that live
// for one drawing only. TOleControl creates a tooltip with its window, relays mouse messages to it
// before the base class handles them, and deletes it in its destructor.
IMPLEMENT_DYNAMIC(TWnd, CWnd)
IMPLEMENT_DYNAMIC(TView, CView)
IMPLEMENT_DYNAMIC(TFormView, CFormView)
IMPLEMENT_DYNAMIC(TOleControl, COleControl)
IMPLEMENT_DYNAMIC(TButton, CButton)
IMPLEMENT_DYNAMIC(TTextButton, TButton)
IMPLEMENT_DYNAMIC(TComboBox, CComboBox)
IMPLEMENT_DYNAMIC(TEdit, CEdit)
IMPLEMENT_DYNAMIC(TProgressCtrl, CProgressCtrl)
IMPLEMENT_DYNAMIC(TStatic, CStatic)

// ---- TWnd ----

BEGIN_MESSAGE_MAP(TWnd, CWnd)
  ON_WM_DESTROY()
  ON_WM_PAINT()
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
  TOMELO_WM(WM_INITIALUPDATE, self->OnInitialUpdate(); *result_ = 0; return true;)
END_MESSAGE_MAP()

void TWnd::OnUpdate(CWnd*, long, CObject*) { Invalidate(TRUE); }

void TWnd::OnPaint() {
  CPaintDC dc(this);
  // Points into the local DC object, so it is valid only during this paint and is cleared before
  // that object goes away.
  m_pPaintInfo = &dc.m_ps;
  // Mapping and clipping must be in place before OnDraw issues its first drawing call.
  OnPrepareDC(&dc, nullptr);
  OnDraw(&dc);
  m_pPaintInfo = nullptr;
}

// ---- TView ----

BEGIN_MESSAGE_MAP(TView, CView)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

int TView::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
  // Calls CWnd directly, so CView's own activation handling is bypassed and the code below
  // replaces it.
  const int result = CWnd::OnMouseActivate(desktop, hitTest, message);
  // A refusal to activate is passed on before any focus is moved.
  if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
  CFrameWnd* frame = GetParentFrame();
  if (!frame) return result;
  const HWND top = desktop ? desktop->m_hWnd : nullptr;
  // If the frame is neither the clicked top-level window nor inside it, activation is answered
  // without touching the focus.
  if (top != frame->m_hWnd && !::IsChild(top, frame->m_hWnd)) return MA_ACTIVATE;
  const HWND focus = ::GetFocus();
  if (frame->GetActiveView() == this && focus != m_hWnd && !::IsChild(m_hWnd, focus)) {
    // The frame already regards this view as active and would not notify it again, so the view is
    // activated directly to regain the focus from outside.
    OnActivateView(TRUE, this, this);
  } else if (CWnd* topLevel = GetTopLevelParent(); topLevel && ::GetActiveWindow() == topLevel->m_hWnd) {
    // Focus is taken only while the top-level window is active.
    SetFocus();
  }
  return result;
}

// Repaints the parent's area beneath the window, for content that shows through it. A null
// rectangle means the whole client area.
void InvalidateUnder(CWnd* wnd, const CRect* rect) {
  CWnd* parent = wnd->GetParent();
  if (!parent) return;
  CRect area;
  if (rect) area = *rect;
  else wnd->GetClientRect(&area);
  // InvalidateRect on the parent expects the parent's client coordinates.
  wnd->MapWindowPoints(parent, &area);
  parent->InvalidateRect(&area, TRUE);
}

void TView::update(CRect* rect) { InvalidateUnder(this, rect); }

// ---- TFormView, TButton, TComboBox, TStatic ----

BEGIN_MESSAGE_MAP(TFormView, CFormView)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(TButton, CButton)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(TComboBox, CComboBox)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(TStatic, CStatic)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
END_MESSAGE_MAP()

// ---- TTextButton ----

void TTextButton::DrawItem(LPDRAWITEMSTRUCT draw) {
  CDC* dc = CDC::FromHandle(draw->hDC);
  // The matching RestoreDC gives the caller back its font, text colour and background mode.
  const int saved = dc->SaveDC();
  CRect item(draw->rcItem);
  UINT state = DFCS_BUTTONPUSH;
  if (draw->itemState & ODS_SELECTED) state |= DFCS_PUSHED;
  if (draw->itemState & ODS_DISABLED) state |= DFCS_INACTIVE;
  dc->DrawFrameControl(&item, DFC_BUTTON, state);
  CRect textRect = item;
  textRect.DeflateRect(2, 2);
  CString text;
  GetWindowText(text);

  auto font = std::make_unique<CTTFont>(kControlFontDesc);
  dc->SelectObject(font.get());
  CSize extent = dc->GetTextExtent(text);
  std::unique_ptr<CFont> smaller;
  while (extent.cx > textRect.Width() || extent.cy > textRect.Height()) {
    LOGFONT lf{};
    CFont* current = smaller ? smaller.get() : font.get();
    current->GetLogFont(&lf);
    // Stops at a height of one unit, so the loop ends even when the text can never fit.
    if (lf.lfHeight >= -1 && lf.lfHeight <= 1) break;
    // Negative heights measure characters and positive ones cells, so the step goes toward zero
    // either way: -12 becomes -11, 16 becomes 15.
    lf.lfHeight += lf.lfHeight > 0 ? -1 : 1;
    auto next = std::make_unique<CFont>();
    next->CreateFontIndirect(&lf);
    // The new font is selected before the move below deletes the previous one, because a font
    // still selected in a DC must not be deleted.
    dc->SelectObject(next.get());
    smaller = std::move(next);
    extent = dc->GetTextExtent(text);
  }
  dc->SetTextColor(::GetSysColor((draw->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Takes the temporary font out of the DC before it is destroyed at the end of the method.
  dc->SelectStockObject(SYSTEM_FONT);
  if (draw->itemState & ODS_FOCUS) {
    CRect focus = item;
    focus.DeflateRect(3, 3);
    dc->DrawFocusRect(&focus);
  }
  dc->RestoreDC(saved);
}

// ---- TEdit ----

BEGIN_MESSAGE_MAP(TEdit, CEdit)
  TOMELO_LOGICAL_ERASE_ENTRY()
  ON_WM_SIZE()
  ON_WM_CHAR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TEdit::~TEdit() { delete m_pFont; }

void TEdit::OnSize(UINT type, int cx, int cy) {
  LOGFONT lf{};
  // The current font supplies face and style. Its description is read before DeleteObject, since
  // it may be the very font held in m_pFont.
  HFONT current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (current) {
    ::GetObject(current, sizeof lf, &lf);
  } else if (!m_pFont) {
    CTTFont described(kControlFontDesc);
    described.GetLogFont(&lf);
  }
  // The font follows the edit's height less two pixels: 20 gives 18, and a height of 0 gives 1,
  // because zero would select a default size.
  lf.lfHeight = std::max(cy - 2, 1);
  if (!m_pFont) m_pFont = new CFont;
  m_pFont->DeleteObject();
  m_pFont->CreateFontIndirect(&lf);
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_pFont->GetSafeHandle()), FALSE);
  m_logicalSpace.OnSize(type, cx, cy);
}

void TEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == 13 || ch == 10) {
    // Enter (13) and line feed (10) go to the parent and never reach the edit. MAKELPARAM puts the
    // repeat count and flags back into one message parameter.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_CHAR, ch, MAKELPARAM(repeat, flags));
    return;
  }
  CEdit::OnChar(ch, repeat, flags);
}

void TEdit::OnDestroy() {
  if (m_pFont) {
    // The edit lets go of the font before it is deleted. The null set afterwards keeps the
    // destructor from deleting it again.
    SendMessage(WM_SETFONT, 0, FALSE);
    delete m_pFont;
    m_pFont = nullptr;
  }
  CEdit::OnDestroy();
}

// ---- TOleControl ----

BEGIN_MESSAGE_MAP(TOleControl, COleControl)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

TOleControl::~TOleControl() { delete std::exchange(m_pToolTip, nullptr); }

void TOleControl::OnFinalRelease() {
  // While a window still exists, the last release does not delete the object here.
  if (!m_hWnd) delete this;
}

void TOleControl::OnSetClientSite() {
  // The control reads no asynchronous properties: setting the site starts no exchange of them.
  m_bDataPathPropertiesLoaded = TRUE;
  COleControl::OnSetClientSite();
}

int TOleControl::OnCreate(LPCREATESTRUCT cs) {
  if (COleControl::OnCreate(cs) == -1) return -1;
  m_pToolTip = new CToolTipCtrl;
  // A tooltip that cannot be created does not fail the control; relayToTip checks for its handle.
  if (m_pToolTip->Create(this, TTS_ALWAYSTIP)) {
    m_pToolTip->Activate(TRUE);
    m_pToolTip->SetDelayTime(TTDT_INITIAL, 50);
    // The largest signed 16-bit value, about 32 seconds, keeps the tip up as long as possible.
    m_pToolTip->SetDelayTime(TTDT_AUTOPOP, 32767);
  }
  return 0;
}

void TOleControl::relayToTip(UINT message, UINT flags, CPoint point) {
  if (!m_pToolTip || !m_pToolTip->m_hWnd) return;
  m_pToolTip->Activate(TRUE);
  // Rebuilds the mouse message from the handler's arguments, because the tooltip takes a MSG and
  // follows the pointer only through relayed events.
  MSG msg{};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = flags;
  msg.lParam = MAKELPARAM(point.x, point.y);
  msg.time = 0;
  msg.pt = point;
  m_pToolTip->RelayEvent(&msg);
}

void TOleControl::OnLButtonDown(UINT flags, CPoint point) {
  // Relayed first, so the tip reacts to the click before the control's own handling runs.
  relayToTip(WM_LBUTTONDOWN, flags, point);
  COleControl::OnLButtonDown(flags, point);
}

void TOleControl::OnLButtonUp(UINT flags, CPoint point) {
  relayToTip(WM_LBUTTONUP, flags, point);
  COleControl::OnLButtonUp(flags, point);
}

void TOleControl::OnMouseMove(UINT flags, CPoint point) {
  relayToTip(WM_MOUSEMOVE, flags, point);
  COleControl::OnMouseMove(flags, point);
}
