// TPictureWnd: the picture stretched into the largest centred rectangle of its proportions.
#include "Interface/Utils/TPictureWnd.h"

#include <algorithm>

#include "Os/UserInterface/CDib.h"

// Owns one TBackGround and draws it scaled to the window. Constructors and SetPicture supply the
// picture, and each OnDraw computes its place afresh with FitRect, so a resize needs no stored
// layout.
IMPLEMENT_DYNAMIC(TPictureWnd, TWnd)

TPictureWnd::TPictureWnd(UINT bitmapId) : m_pPicture(new TBackGround(bitmapId)) {}
TPictureWnd::TPictureWnd(CBitmap* bitmap) : m_pPicture(new TBackGround(bitmap)) {}
TPictureWnd::TPictureWnd(HICON icon) : m_pPicture(new TBackGround(icon, FALSE)) {}
TPictureWnd::~TPictureWnd() { delete m_pPicture; }

template <class Source>
void TPictureWnd::replace(Source source) {
  delete m_pPicture;
  // Cleared before the new picture is made: if making it throws, the destructor does not delete
  // the old one twice.
  m_pPicture = nullptr;
  m_pPicture = source();
  if (GetSafeHwnd()) Invalidate();
}

void TPictureWnd::SetPicture(UINT bitmapId) {
  replace([&] { return new TBackGround(bitmapId); });
}

void TPictureWnd::SetPicture(CBitmap* bitmap) {
  replace([&] { return new TBackGround(bitmap); });
}

void TPictureWnd::SetPicture(HICON icon) {
  replace([&] { return new TBackGround(icon, FALSE); });
}

// The larger ratio decides, so both sides fit. A 400x100 picture in a 200x100 window has scale 2,
// becomes 200x50 and lands at (0, 25, 200, 75). A 50x50 one has scale 0.5 and grows to 100x100.
CRect TPictureWnd::FitRect(CSize window, CSize picture) {
  // A picture without a size (its bitmap did not load) has no scale: nothing is drawn.
  if (picture.cx <= 0 || picture.cy <= 0 || window.cx <= 0 || window.cy <= 0) return CRect();
  const float scale = std::max(float(picture.cx) / float(window.cx), float(picture.cy) / float(window.cy));
  const int sw = int(float(picture.cx) / scale), sh = int(float(picture.cy) / scale);
  const int w = window.cx, h = window.cy;
  return CRect(w / 2 - sw / 2, h / 2 - sh / 2, w / 2 + sw / 2, h / 2 + sh / 2);
}

void TPictureWnd::OnDraw(CDC* dc) {
  if (!m_pPicture) return;
  CRect client;
  GetClientRect(&client);
  // FitRect and the drawing work in logical units, while GetClientRect answers in pixels.
  client = DPtoLP(client);
  const CRect target = FitRect(client.Size(), CSize(m_pPicture->getWidth(), m_pPicture->getHeight()));
  if (target.IsRectEmpty()) return;
  m_pPicture->stretchImage(dc, target, 1);
}
