// TBackGround: a window background from a bitmap or an icon, copied at its size or stretched, masked and mirrored.
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TGlobalResource.h"

#include <vector>

namespace {

// Paints a bitmap or an icon as a background, the icon taking precedence while one is set. draw()
// places the whole picture through bit(), which copies at size or hands over to stretch() for
// scaling and mirroring. With a mask, the mask is ANDed onto the target first and the picture ORed
// in after it, so the picture must be black where the background shows through.
// setTransparentColor() prepares both from a single colour.
HBITMAP loadBitmap(HINSTANCE module, UINT id) {
  return static_cast<HBITMAP>(::LoadImage(module, MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

}  // namespace

TBackGround::TBackGround() : m_pBitmap(new CBitmap) {}

TBackGround::TBackGround(UINT bitmapId) : m_pBitmap(new CBitmap) {
  if (HBITMAP b = loadBitmap(TLFindResourceHandle(MAKEINTRESOURCE(bitmapId), RT_BITMAP), bitmapId)) m_pBitmap->Attach(b);
  readBitmap();
}

// The caller keeps ownership of the bitmap, but setTransparentColor() writes into its pixels.
TBackGround::TBackGround(CBitmap* bitmap) : m_pBitmap(bitmap), m_callerOwned(true) { readBitmap(); }

TBackGround::TBackGround(HICON icon, BOOL owned) : m_pBitmap(new CBitmap), m_hIcon(icon), m_ownsIcon(owned != FALSE) {}

TBackGround::~TBackGround() {
  delete m_pMask;
  if (!m_callerOwned) delete m_pBitmap;
  // Icon handles belong to the module they were loaded from: an owned one needs no release either.
}

TBackGround* TBackGround::Create(UINT iconId, int) { return new TBackGround(TLLoadIcon(iconId), FALSE); }

// Clears the cached sizes first, so a missing bitmap counts as 0 by 0.
void TBackGround::readBitmap() {
  m_bm = BITMAP{};
  if (m_pBitmap && m_pBitmap->m_hObject) m_pBitmap->GetBitmap(&m_bm);
}

void TBackGround::setMask(UINT bitmapId) {
  delete m_pMask;
  m_pMask = new CBitmap;
  if (HBITMAP b = loadBitmap(AfxFindResourceHandle(MAKEINTRESOURCE(bitmapId), RT_BITMAP), bitmapId)) m_pMask->Attach(b);
  // Set even when the resource did not load; the drawing code also tests the mask's handle and
  // then falls back to a plain copy.
  m_hasMask = true;
}

void TBackGround::setTransparentColor(COLORREF transparent) {
  if (m_hIcon || !m_pBitmap || !m_pBitmap->m_hObject || m_bm.bmWidth <= 0 || m_bm.bmHeight <= 0) return;
  const int width = m_bm.bmWidth, height = m_bm.bmHeight;
  BITMAPINFO info = PxLib::TrueColorRows(width, height);
  std::vector<DWORD> pixels(size_t(width) * size_t(height)), mask(pixels.size(), 0);
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return;
  HBITMAP picture = static_cast<HBITMAP>(m_pBitmap->m_hObject);
  if (::GetDIBits(dc, picture, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS)) {
    // A COLORREF keeps red in the low byte, a DIB pixel keeps blue there, so the bytes are
    // swapped: RGB(255, 128, 0) is 0x0080FF as a COLORREF and 0xFF8000 as the key.
    const DWORD key = DWORD(GetRValue(transparent)) << 16 | DWORD(GetGValue(transparent)) << 8 | GetBValue(transparent);
    // A matching pixel turns black in the picture and white in the mask: AND with white keeps the
    // background and OR with black adds nothing. Elsewhere the mask stays black and clears the
    // target for the picture. The top byte is left out of the comparison.
    for (size_t i = 0; i < pixels.size(); ++i)
      if ((pixels[i] & 0xFFFFFF) == key) pixels[i] = 0, mask[i] = 0xFFFFFF;
    auto* made = new CBitmap;
    void* bits = nullptr;
    // The picture is written last, so failing to create or fill the mask leaves it unchanged. The
    // former mask is deleted only once all three steps succeed.
    if (made->Attach(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)) &&
        ::SetDIBits(dc, static_cast<HBITMAP>(made->m_hObject), 0, UINT(height), mask.data(), &info, DIB_RGB_COLORS) &&
        ::SetDIBits(dc, picture, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS)) {
      delete m_pMask;
      m_pMask = made;
      m_hasMask = true;
    } else {
      delete made;
    }
  }
  ::DeleteDC(dc);
}

// The bitmap is kept, so setting a null icon brings it back.
void TBackGround::setIcon(HICON icon) {
  m_hIcon = icon;
  m_ownsIcon = false;
}

// Reports the system icon size whatever the icon's own size; renderIcon() scales the icon to the
// target.
int TBackGround::getWidth() const {
  if (m_hIcon) return ::GetSystemMetrics(SM_CXICON);
  return m_bm.bmWidth;
}

int TBackGround::getHeight() const {
  if (m_hIcon) return ::GetSystemMetrics(SM_CYICON);
  return m_bm.bmHeight;
}

void TBackGround::renderIcon(CDC* dc, const CRect& dst) {
  TProgramPaletteScope palette(dc);
  ::DrawIconEx(*dc, dst.left, dst.top, m_hIcon, dst.Width(), dst.Height(), 0, nullptr, DI_NORMAL);
}

void TBackGround::bit(CDC* dc, const CRect& dst, const CRect& src, WORD mode) {
  if (m_hIcon) return renderIcon(dc, dst);
  // Only mode 1 exactly is a plain copy. Mode 3, for example, goes to stretch(), where its bit 2
  // flips the picture vertically.
  if (mode != 1) return stretch(dc, dst, src, mode);
  if (!m_pBitmap || !m_pBitmap->m_hObject) return;
  TProgramPaletteScope palette(dc);
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap* old = mem.SelectObject(m_pBitmap);
  if (m_hasMask && m_pMask && m_pMask->m_hObject) {
    // SelectObject returns the picture selected before, which is put back for the second pass.
    CBitmap* image = mem.SelectObject(m_pMask);
    dc->BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), &mem, src.left, src.top, SRCAND);
    mem.SelectObject(image);
    dc->BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), &mem, src.left, src.top, SRCPAINT);
  } else {
    dc->BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), &mem, src.left, src.top, SRCCOPY);
  }
  mem.SelectObject(old);
}

void TBackGround::stretch(CDC* dc, const CRect& dst, const CRect& src, WORD mode) {
  TProgramPaletteScope palette(dc);
  if (m_hIcon) return renderIcon(dc, dst);
  if (!m_pBitmap || !m_pBitmap->m_hObject) return;
  int width = dst.Width(), height = dst.Height();
  if (mode & 4) width = -width;
  if (mode & 2) height = -height;
  // COLORONCOLOR drops surplus pixels instead of combining them, so a shrunken mask keeps its pure
  // black and white and still fits the picture.
  dc->SetStretchBltMode(COLORONCOLOR);
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap* old = mem.SelectObject(m_pBitmap);
  if (m_hasMask && m_pMask && m_pMask->m_hObject) {
    CBitmap* image = mem.SelectObject(m_pMask);
    dc->StretchBlt(dst.left, dst.top, width, height, &mem, src.left, src.top, src.Width(), src.Height(), SRCAND);
    mem.SelectObject(image);
    dc->StretchBlt(dst.left, dst.top, width, height, &mem, src.left, src.top, src.Width(), src.Height(), SRCPAINT);
  } else {
    dc->StretchBlt(dst.left, dst.top, width, height, &mem, src.left, src.top, src.Width(), src.Height(), SRCCOPY);
  }
  // Takes the bitmap out of the memory DC again: GDI allows a bitmap in one DC at a time and does
  // not delete a selected one.
  mem.SelectObject(old);
}

void TBackGround::draw(CDC* dc, int x, int y, int viewMode, WORD mode) {
  if (viewMode != 1 && viewMode != 2) return;
  bit(dc, CRect(x, y, x + getWidth(), y + getHeight()), CRect(0, 0, getWidth(), getHeight()), mode);
}
