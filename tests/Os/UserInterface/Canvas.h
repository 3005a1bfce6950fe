// A 32-bit memory DC of the toolkit tests, filled with one colour, read back pixel by pixel.
#pragma once
#include "Platform/MfcWin/AfxGdi.h"

namespace tomelo::test {

struct Canvas {
  Canvas(int w, int h, COLORREF fill) {
    dc.CreateCompatibleDC(nullptr);
    bits.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(&bits);
    dc.FillSolidRect(0, 0, w, h, fill);
  }
  ~Canvas() { dc.SelectObject(old); }
  COLORREF at(int x, int y) { return dc.GetPixel(x, y); }
  CDC dc;
  CBitmap bits;
  CBitmap* old;
};

}  // namespace tomelo::test
