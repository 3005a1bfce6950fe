// CMemDC: an off-screen copy of one rectangle of a DC, drawn in the target's coordinates and copied back at the end.
#include <algorithm>

#include "Os/UserInterface/CDib.h"

namespace {

// Puts a DC in plain pixel coordinates for a copy, and back.
class PixelMapping {
 public:
  explicit PixelMapping(CDC* dc) : dc_(dc), saved_(dc->SaveDC()) {
    dc_->SetMapMode(MM_TEXT);
    dc_->SetWindowOrg(0, 0);
    dc_->SetViewportOrg(0, 0);
  }
  ~PixelMapping() { dc_->RestoreDC(saved_); }
  PixelMapping(const PixelMapping&) = delete;
  PixelMapping& operator=(const PixelMapping&) = delete;

 private:
  CDC* dc_;
  int saved_;
};

}  // namespace

CMemDC::CMemDC(CDC* target, const CRect& rect, CPalette* palette, BOOL copyBackground) : m_pTarget(target) {
  CRect device = rect;
  target->LPtoDP(&device);
  device.NormalizeRect();
  m_device = device;
  if (palette) {
    m_pOldPalette = target->SelectPalette(palette, TRUE);
    target->RealizePalette();
    m_hasPalette = true;
  }
  CreateCompatibleDC(target);
  m_saved = SaveDC();
  m_bitmap.CreateCompatibleBitmap(target, std::max(1, device.Width()), std::max(1, device.Height()));
  SelectObject(&m_bitmap);
  if (copyBackground) {
    PixelMapping plain(target);
    BitBlt(0, 0, device.Width(), device.Height(), target, device.left, device.top, SRCCOPY);
  }
  // The target's mapping, moved so that the rectangle's top-left lands on the bitmap's origin.
  SetMapMode(target->GetMapMode());
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  ::GetWindowExtEx(*target, &windowExt);
  ::GetViewportExtEx(*target, &viewportExt);
  SetWindowExt(windowExt.cx, windowExt.cy);
  SetViewportExt(viewportExt.cx, viewportExt.cy);
  SetWindowOrg(target->GetWindowOrg());
  const CPoint viewportOrg = target->GetViewportOrg();
  SetViewportOrg(viewportOrg.x - device.left, viewportOrg.y - device.top);
}

CMemDC::~CMemDC() {
  {
    PixelMapping plainTarget(m_pTarget);
    PixelMapping plainSelf(this);
    m_pTarget->BitBlt(m_device.left, m_device.top, m_device.Width(), m_device.Height(), this, 0, 0, SRCCOPY);
  }
  RestoreDC(m_saved);
  DeleteDC();
  m_bitmap.DeleteObject();
  if (m_hasPalette) m_pTarget->SelectPalette(m_pOldPalette, TRUE);
}
