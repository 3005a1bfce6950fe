// TBackGround: a window background from a bitmap or an icon, copied at its size or stretched, masked and mirrored.
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TGlobalResource.h"

namespace {

HBITMAP loadBitmap(HINSTANCE module, UINT id) {
  return static_cast<HBITMAP>(::LoadImage(module, MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

}  // namespace

TBackGround::TBackGround() : m_pBitmap(new CBitmap) {}

TBackGround::TBackGround(UINT bitmapId) : m_pBitmap(new CBitmap) {
  if (HBITMAP b = loadBitmap(TLFindResourceHandle(MAKEINTRESOURCE(bitmapId), RT_BITMAP), bitmapId)) m_pBitmap->Attach(b);
  readBitmap();
}

TBackGround::TBackGround(CBitmap* bitmap) : m_pBitmap(bitmap), m_callerOwned(true) { readBitmap(); }

TBackGround::TBackGround(HICON icon, BOOL owned) : m_pBitmap(new CBitmap), m_hIcon(icon), m_ownsIcon(owned != FALSE) {}

TBackGround::~TBackGround() {
  delete m_pMask;
  if (!m_callerOwned) delete m_pBitmap;
  // Icon handles belong to the module they were loaded from: an owned one needs no release either.
}

TBackGround* TBackGround::Create(UINT iconId, int) { return new TBackGround(TLLoadIcon(iconId), FALSE); }

void TBackGround::readBitmap() {
  m_bm = BITMAP{};
  if (m_pBitmap && m_pBitmap->m_hObject) m_pBitmap->GetBitmap(&m_bm);
}

void TBackGround::setMask(UINT bitmapId) {
  delete m_pMask;
  m_pMask = new CBitmap;
  if (HBITMAP b = loadBitmap(AfxFindResourceHandle(MAKEINTRESOURCE(bitmapId), RT_BITMAP), bitmapId)) m_pMask->Attach(b);
  m_hasMask = true;
}

void TBackGround::setIcon(HICON icon) {
  m_hIcon = icon;
  m_ownsIcon = false;
}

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
  if (mode != 1) return stretch(dc, dst, src, mode);
  if (!m_pBitmap || !m_pBitmap->m_hObject) return;
  TProgramPaletteScope palette(dc);
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap* old = mem.SelectObject(m_pBitmap);
  if (m_hasMask && m_pMask && m_pMask->m_hObject) {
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
  mem.SelectObject(old);
}

void TBackGround::draw(CDC* dc, int x, int y, int viewMode, WORD mode) {
  if (viewMode != 1 && viewMode != 2) return;
  bit(dc, CRect(x, y, x + getWidth(), y + getHeight()), CRect(0, 0, getWidth(), getHeight()), mode);
}
