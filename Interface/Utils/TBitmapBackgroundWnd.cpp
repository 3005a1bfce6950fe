// TBitmapBackgroundWnd: the stretched background and its strip.
#include "Interface/Utils/TBitmapBackgroundWnd.h"

#include "Os/UserInterface/CDib.h"

// Fills a window with one stretched bitmap and a white strip down one side. OnPaint just supplies
// the paint device context and Draw does the work, so another context gets the same picture.
BEGIN_MESSAGE_MAP(TBitmapBackgroundWnd, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

TBitmapBackgroundWnd::TBitmapBackgroundWnd() : m_pBackground(new TBackGround(kBackgroundId)) {}
TBitmapBackgroundWnd::~TBitmapBackgroundWnd() { delete m_pBackground; }

BOOL TBitmapBackgroundWnd::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TScrollingWnd";
  return CWnd::PreCreateWindow(cs);
}

void TBitmapBackgroundWnd::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

void TBitmapBackgroundWnd::Draw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  m_pBackground->stretchImage(dc, client, 1);
  // The strip goes over the image's edge: in a client 300 wide it covers x 298 and 299 on the
  // right, or 0 and 1 on the left.
  CRect strip = client;
  if (m_bStripOnRight)
    strip.left = strip.right - kStripWidth;
  else
    strip.right = strip.left + kStripWidth;
  dc->FillSolidRect(&strip, RGB(255, 255, 255));
}
