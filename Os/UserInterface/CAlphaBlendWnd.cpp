// Blended child windows, their dragging and size limit, and the sticky note with its close button and resize grip.
#include "Os/UserInterface/CAlphaBlendWnd.h"

#include <algorithm>
#include <vector>

// Mixes a window's own colour or bitmap with what the device context already shows, lets the
// window be dragged inside its parent, and builds a sticky note on top of that. OnDraw picks
// between blend and paintPlain by the drawing mode and the dragging flag, which the mouse handlers
// set and the note's grip switches through notifications. The bitmap slots borrow the caller's
// handles and share one natural size, which blend uses for its buffers and OnWindowPosChanging as
// a limit.
IMPLEMENT_DYNAMIC(CAlphaBlendWnd, TWnd)
IMPLEMENT_DYNAMIC(CPostItWnd, CAlphaBlendWnd)

namespace {

CSize bitmapSize(const CBitmap& bitmap) {
  BITMAP bm{};
  if (!bitmap.m_hObject || !bitmap.GetBitmap(&bm)) return CSize(0, 0);
  return CSize(bm.bmWidth, bm.bmHeight);
}

BITMAPINFO rowsInfo(CSize size) { return PxLib::TrueColorRows(size.cx, size.cy); }

// Each pixel takes four bytes, so 10 by 5 needs 200. When GDI fails the result is empty, and blend
// then falls back to the plain colour or the single opacity, or gives up if the captured pixels
// are missing.
std::vector<BYTE> readRows(CDC* dc, const CBitmap& bitmap, CSize size) {
  std::vector<BYTE> bytes(size_t(size.cx) * size_t(size.cy) * 4);
  BITMAPINFO info = rowsInfo(size);
  if (!::GetDIBits(dc->m_hDC, HBITMAP(bitmap.m_hObject), 0, UINT(size.cy), bytes.data(), &info, DIB_RGB_COLORS))
    bytes.clear();
  return bytes;
}

}  // namespace

// ---- CAlphaBlendWnd ----

BEGIN_MESSAGE_MAP(CAlphaBlendWnd, TWnd)
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

CAlphaBlendWnd::CAlphaBlendWnd() {
  CDC screen;
  if (screen.CreateCompatibleDC(nullptr)) {
    m_nBitsPixel = screen.GetDeviceCaps(BITSPIXEL);
    m_nBytesPixel = m_nBitsPixel / 8;
  }
}

// The handles belong to the caller, and a CBitmap deletes what it still holds when it is
// destroyed, so both must be let go here.
CAlphaBlendWnd::~CAlphaBlendWnd() {
  m_backBitmap.Detach();
  m_maskBitmap.Detach();
}

int CAlphaBlendWnd::SetBackColor(COLORREF color) {
  m_clrBack = color;
  // Both ways of painting prefer a bitmap to the colour, so the colour shows only once the bitmap
  // is gone.
  m_backBitmap.Detach();
  return 1;
}

int CAlphaBlendWnd::SetOpacity(BYTE opacity) {
  m_opacity = opacity;
  // A mask overrides the single opacity in blend, so it has to go for the new value to count.
  m_maskBitmap.Detach();
  return 1;
}

int CAlphaBlendWnd::attach(CBitmap& slot, const CBitmap& other, CBitmap* bitmap) {
  // Letting go first keeps the caller's former bitmap from being deleted, and leaves the slot
  // empty when the call fails.
  slot.Detach();
  BITMAP bm{};
  if (!bitmap || !bitmap->m_hObject || !::GetObject(bitmap->m_hObject, sizeof bm, &bm)) return 0;
  if (!slot.Attach(bitmap->m_hObject)) return 0;
  const CSize size(bm.bmWidth, bm.bmHeight);
  // Back and mask are read side by side, byte for byte, so a second bitmap of another size is
  // refused and the natural size stays as it was.
  if (other.m_hObject && bitmapSize(other) != size) {
    slot.Detach();
    return 0;
  }
  m_nWidth = size.cx;
  m_nHeight = size.cy;
  return 1;
}

int CAlphaBlendWnd::SetBackBitmap(CBitmap* bitmap) { return attach(m_backBitmap, m_maskBitmap, bitmap); }
int CAlphaBlendWnd::SetMaskBitmap(CBitmap* bitmap) { return attach(m_maskBitmap, m_backBitmap, bitmap); }

void CAlphaBlendWnd::InvalidateRectByParent(const CRect* rect) { InvalidateUnder(this, rect); }

void CAlphaBlendWnd::OnDraw(CDC* dc) {
  const int saved = dc->SaveDC();
  dc->SetMapMode(MM_TEXT);
  CRect dst(0, 0, m_nWidth, m_nHeight);
  if (m_eBitMode != 0) GetClientRect(&dst);
  if (m_bDragging || m_eFastDrawingMode == 0) paintPlain(dc, dst);
  else blend(dc, dst);
  dc->RestoreDC(saved);
}

void CAlphaBlendWnd::paintPlain(CDC* dc, const CRect& dst) {
  if (!m_backBitmap.m_hObject) {
    dc->FillSolidRect(&dst, m_clrBack);
    return;
  }
  CDC source;
  if (!source.CreateCompatibleDC(dc)) return;
  CBitmap* old = source.SelectObject(&m_backBitmap);
  dc->SetStretchBltMode(COLORONCOLOR);
  dc->StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), &source, 0, 0, m_nWidth, m_nHeight, SRCCOPY);
  source.SelectObject(old);
}

void CAlphaBlendWnd::blend(CDC* dc, const CRect& dst) {
  if (m_nWidth <= 0 || m_nHeight <= 0) return;
  const CSize size(m_nWidth, m_nHeight);
  CDC memory;
  CBitmap captured;
  if (!memory.CreateCompatibleDC(dc) || !captured.CreateCompatibleBitmap(dc, size.cx, size.cy)) return;
  CBitmap* old = memory.SelectObject(&captured);
  memory.SetStretchBltMode(COLORONCOLOR);
  // What the context already shows becomes the background, scaled to natural size so that the
  // mixing works on buffers of equal size.
  memory.StretchBlt(0, 0, size.cx, size.cy, dc, dst.left, dst.top, dst.Width(), dst.Height(), SRCCOPY);
  // GetDIBits and SetDIBits need a bitmap that is not selected into a context, so it is selected
  // again only for the final copy.
  memory.SelectObject(old);

  if (m_nBitsPixel == 8) {
    // A palette display: no blending, the back bitmap or the palette's entry 251.
    if (m_backBitmap.m_hObject) paintPlain(dc, dst);
    else dc->FillSolidRect(&dst, PALETTEINDEX(251));
    return;
  }
  // At depths that are neither 8 nor at least 16 nothing is mixed, and the captured area is copied
  // back unchanged.
  if (m_nBitsPixel >= 16) {
    std::vector<BYTE> pixels = readRows(&memory, captured, size);
    std::vector<BYTE> back, mask;
    if (m_backBitmap.m_hObject) back = readRows(&memory, m_backBitmap, size);
    if (m_maskBitmap.m_hObject) mask = readRows(&memory, m_maskBitmap, size);
    if (pixels.empty()) return;
    const BYTE colour[4] = {GetBValue(m_clrBack), GetGValue(m_clrBack), GetRValue(m_clrBack), 0};
    for (size_t i = 0; i < pixels.size(); ++i) {
      // With a mask each channel has its own weight. For opacity 127, a background byte of 0 and a
      // colour byte of 255, the result is (0 * 127 + 255 * 128) / 255 = 128.
      const unsigned a = mask.empty() ? m_opacity : mask[i];
      const unsigned t = back.empty() ? colour[i % 4] : back[i];
      pixels[i] = BYTE((pixels[i] * a + t * (255 - a)) / 255);
    }
    BITMAPINFO info = rowsInfo(size);
    ::SetDIBits(memory.m_hDC, HBITMAP(captured.m_hObject), 0, UINT(size.cy), pixels.data(), &info, DIB_RGB_COLORS);
  }
  old = memory.SelectObject(&captured);
  dc->SetStretchBltMode(COLORONCOLOR);
  dc->StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), &memory, 0, 0, size.cx, size.cy, SRCCOPY);
  memory.SelectObject(old);
}

int CAlphaBlendWnd::OnCreate(LPCREATESTRUCT cs) {
  m_nWidth = cs->cx;
  m_nHeight = cs->cy;
  return CWnd::OnCreate(cs);
}

void CAlphaBlendWnd::OnLButtonDown(UINT, CPoint point) {
  SetCapture();
  m_bDragging = true;
  Invalidate(TRUE);
  m_dragOffset = point;
  Default();
}

void CAlphaBlendWnd::OnMouseMove(UINT flags, CPoint point) {
  if ((flags & MK_LBUTTON) && m_bDragging) {
    CWnd* parent = GetParent();
    // Taking the press position off the mouse position in the parent gives the new corner: pressed
    // at (10, 5) and now at (114, 59), the window goes to (104, 54).
    MapWindowPoints(parent, &point, 1);
    point -= m_dragOffset;
    SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (m_eFastDrawingMode == 1) InvalidateRectByParent();
  }
  TWnd::OnMouseMove(flags, point);
}

void CAlphaBlendWnd::OnLButtonUp(UINT, CPoint) {
  ::ReleaseCapture();
  // The flag must drop before the repaint, or OnDraw would still paint plain instead of blended.
  m_bDragging = false;
  InvalidateRectByParent();
  Default();
}

void CAlphaBlendWnd::OnWindowPosChanging(WINDOWPOS* pos) {
  CWnd::OnWindowPosChanging(pos);
  if (m_eBitMode != 0 || (pos->flags & SWP_NOSIZE)) return;
  // Only growth is limited: with a natural size of 200 by 100, a request for 250 by 80 becomes 200
  // by 80.
  pos->cx = std::min(pos->cx, m_nWidth);
  pos->cy = std::min(pos->cy, m_nHeight);
}

// ---- the masked buttons ----

BEGIN_MESSAGE_MAP(CMaskedButton, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CMaskedButton::LoadBitmap(UINT id, COLORREF mask) {
  m_clrMask = mask;
  if (!m_dib.Load(id)) {
    m_nWidth = m_nHeight = 0;
    return FALSE;
  }
  m_dib.SetColorBlackSource(mask);
  const CSize size = m_dib.GetSize();
  m_nWidth = size.cx;
  m_nHeight = size.cy;
  return TRUE;
}

// LoadBitmap must come first, because the window takes its size from the loaded image. The id
// travels in the menu argument, as for any child window, and is what the note's message map
// matches.
BOOL CMaskedButton::Create(LPCSTR name, CWnd* parent, CPoint at, UINT id) {
  m_hNotify = parent ? parent->m_hWnd : nullptr;
  return CreateEx(0, AfxRegisterWndClass(0), name, WS_CHILD | WS_VISIBLE, at.x, at.y, m_nWidth, m_nHeight,
                  m_hNotify, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

void CMaskedButton::OnPaint() {
  CPaintDC dc(this);
  CRect at(0, 0, m_nWidth, m_nHeight);
  m_dib.GdiDraw(&dc, &at, nullptr, FILTER_NONE, TRUE);
}

BEGIN_MESSAGE_MAP(CMaskedButtonClose, CMaskedButton)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CMaskedButtonClose::OnLButtonDown(UINT, CPoint) {
  Default();
  // The note takes this button with it: nothing of the object is touched afterwards.
  ::DestroyWindow(::GetParent(m_hWnd));
}

BEGIN_MESSAGE_MAP(CMaskedButtonResize, CMaskedButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CMaskedButtonResize::notify(UINT code) {
  NMHDR header{m_hWnd, UINT_PTR(GetDlgCtrlID()), code};
  ::SendMessage(m_hNotify, WM_NOTIFY, WPARAM(header.idFrom), LPARAM(&header));
}

void CMaskedButtonResize::OnLButtonDown(UINT, CPoint point) {
  SetCapture();
  m_pressPoint = point;
  notify(POSTIT_GRIP_PRESSED);
  Default();
}

void CMaskedButtonResize::OnMouseMove(UINT flags, CPoint point) {
  // Without the capture the press did not begin on this grip, so a mouse passing with the button
  // held must not resize the note.
  if (!(flags & MK_LBUTTON) || ::GetCapture() != m_hWnd) return CWnd::OnMouseMove(flags, point);
  POINT corner{point.x + m_pressPoint.x, point.y + m_pressPoint.y};
  ::MapWindowPoints(m_hWnd, m_hNotify, &corner, 1);
  ::SetWindowPos(m_hNotify, nullptr, 0, 0, std::max<LONG>(corner.x, 20), std::max<LONG>(corner.y, 20),
                 SWP_NOMOVE | SWP_NOZORDER);
}

void CMaskedButtonResize::OnLButtonUp(UINT, CPoint) {
  ::ReleaseCapture();
  notify(POSTIT_GRIP_RELEASED);
  Default();
}

// ---- CPostItWnd ----

BEGIN_MESSAGE_MAP(CPostItWnd, CAlphaBlendWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_NOTIFY(POSTIT_GRIP_PRESSED, 2, OnGripPressed)
  ON_NOTIFY(POSTIT_GRIP_RELEASED, 2, OnGripReleased)
END_MESSAGE_MAP()

BOOL CPostItWnd::SetText(UINT stringId) { return m_text.LoadString(stringId); }

int CPostItWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CAlphaBlendWnd::OnCreate(cs) == -1) return -1;
  // A COLORREF is 0x00BBGGRR, so this is full red and green, yellow. This call and the next also
  // let go of a back or mask bitmap set before creation.
  SetBackColor(0x00FFFF);
  SetOpacity(127);
  m_close.LoadBitmap(IDB_POSTIT_CLOSE, 0xC0C0C0);
  m_grip.LoadBitmap(IDB_POSTIT_GRIP, 0xC0C0C0);
  if (m_capabilities & POSTIT_CLOSE)
    m_close.Create("CMaskedButtonClose", this, CPoint(cs->cx - m_close.GetBitmapWidth(), 0), 1);
  if (m_capabilities & POSTIT_RESIZE)
    m_grip.Create("CMaskedButtonResize", this,
                  CPoint(cs->cx - m_grip.GetBitmapWidth(), cs->cy - m_grip.GetBitmapHeight()), 2);
  return 0;
}

void CPostItWnd::placeButtons(int cx, int cy) {
  const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  // Buttons that were not enabled have no window and are skipped. In a 200 by 100 note a 12 by 12
  // grip goes to (188, 88).
  if (m_close.m_hWnd) m_close.SetWindowPos(nullptr, cx - m_close.GetBitmapWidth(), 0, 0, 0, flags);
  if (m_grip.m_hWnd)
    m_grip.SetWindowPos(nullptr, cx - m_grip.GetBitmapWidth(), cy - m_grip.GetBitmapHeight(), 0, 0, flags);
}

void CPostItWnd::OnSize(UINT type, int cx, int cy) {
  m_logicalSpace.OnSize(type, cx, cy);
  placeButtons(cx, cy);
}

void CPostItWnd::OnDestroy() {
  CWnd* target = m_pNotify ? m_pNotify : GetParent();
  if (target) {
    NMHDR header{m_hWnd, UINT_PTR(GetDlgCtrlID()), POSTIT_CLOSED};
    target->SendMessage(WM_NOTIFY, WPARAM(header.idFrom), LPARAM(&header));
  }
  CAlphaBlendWnd::OnDestroy();
}

void CPostItWnd::OnGripPressed(NMHDR*, LRESULT* result) {
  // The grip holds the capture, so the note gets no mouse moves and is not dragged; the flag makes
  // it paint plain while its size changes.
  m_bDragging = true;
  *result = 0;
}

void CPostItWnd::OnGripReleased(NMHDR*, LRESULT* result) {
  m_bDragging = false;
  InvalidateRectByParent();
  *result = 0;
}

void CPostItWnd::OnDraw(CDC* dc) {
  CAlphaBlendWnd::OnDraw(dc);
  if (m_text.IsEmpty()) return;
  // Restoring this state brings back the former font, colour and background mode together. Without
  // a font of its own the note writes in the context's current one.
  const int saved = dc->SaveDC();
  dc->SetMapMode(MM_TEXT);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(m_clrFont);
  if (m_font.m_hObject) dc->SelectObject(&m_font);
  CRect area;
  GetClientRect(&area);
  area.DeflateRect(m_margins.left, m_margins.top, m_margins.right, m_margins.bottom);
  dc->DrawText(m_text, &area, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  dc->RestoreDC(saved);
}
