// One pixel of an X server's root window, 0xRRGGBB (~0 when it cannot be read); include after Xlib.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tomelo::test {

inline unsigned long screenPixel(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

}  // namespace tomelo::test
