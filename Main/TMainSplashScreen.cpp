// TMainSplashScreen: the splash screen of the start-up, its areas and the blur applied to each painted text.
#include "Main/TMainSplashScreen.h"

#include <cstdint>
#include <memory>
#include <new>

#include "Main/TGlobals.h"
#include "Platform/Gui/Gdi.h"
#include "Resources/ResourceIds.h"

// Builds the program's splash screen and softens the text painted on it. createSplashScreen makes
// the screen once and keeps it in fSplash; the constructor supplies the two shared filters, and
// the version text is shown with one of them. A filter's apply copies the text area into one
// PixelGrid, writes the averaged pixels to a second and copies that back to the screen. The
// filters exist from the constructor to the destructor, so they must be fetched after the screen
// is made.
TSplashBlurFilter* TMainSplashScreen::fVersionFilter = nullptr;
TSplashBlurFilter* TMainSplashScreen::fStatusFilter = nullptr;

TMainSplashScreen::TMainSplashScreen(UINT bitmapId, COLORREF transparent) : TSplashScreen(bitmapId, transparent) {
  if (!fVersionFilter) fVersionFilter = new TSplashBlurFilter(15.0f);
  if (!fStatusFilter) fStatusFilter = new TSplashBlurFilter(20.0f);
}

TMainSplashScreen::~TMainSplashScreen() {
  delete fVersionFilter;
  // Back to null, so that the next splash screen makes new filters.
  fVersionFilter = nullptr;
  delete fStatusFilter;
  fStatusFilter = nullptr;
}

TMainSplashScreen* TGlobals::createSplashScreen() {
  std::unique_ptr<CFont> versionFont(TMainSplashScreen::makeFont());
  if (!fSplash) {
    // A failed allocation gives null instead of an exception, and the function then returns null.
    fSplash = new (std::nothrow) TMainSplashScreen(IDB_SPLASH, TMainSplashScreen::kTransparent);
    if (fSplash) {
      fSplash->Create();
      fSplash->AddTextArea(TMainSplashScreen::kVersionArea, CRect(340, 174, 439, 197));
      fSplash->ShowText(TMainSplashScreen::kVersionArea, TMainSplashScreen::kVersionText, RGB(0, 0, 0), 1, 1,
                        versionFont.get(), TMainSplashScreen::versionFilter());
      fSplash->AddTextArea(TMainSplashScreen::kStatusArea, CRect(39, 174, 280, 197));
    }
  }
  return fSplash;
}

namespace {

// A top-down 32-bit copy of a rectangle of a DC, read and written in memory rather than pixel by pixel.
class PixelGrid {
 public:
  PixelGrid(HDC dc, int width, int height) : width_(width), height_(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts row 0 at the top, which the index y * width + x relies on.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    memory_ = CreateCompatibleDC(dc);
    bitmap_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    if (memory_ && bitmap_) previous_ = SelectObject(memory_, bitmap_);
  }
  ~PixelGrid() {
    // GDI does not delete a bitmap that is still selected, so the old one goes back first.
    if (previous_) SelectObject(memory_, previous_);
    if (bitmap_) DeleteObject(bitmap_);
    if (memory_) DeleteDC(memory_);
  }
  PixelGrid(const PixelGrid&) = delete;
  PixelGrid& operator=(const PixelGrid&) = delete;

  // previous_ is set only after both the DC and the bitmap were made and joined, so it vouches for
  // all three steps.
  bool ok() const { return bits_ && previous_; }
  HDC dc() const { return memory_; }
  // As COLORREF: red in the low byte.
  COLORREF at(int x, int y) const {
    // The bitmap keeps blue in the low byte, so the outer two bytes swap: 0x112233 becomes
    // 0x332211.
    const uint32_t p = bits_[size_t(y) * size_t(width_) + size_t(x)];
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
  }
  void set(int x, int y, COLORREF c) {
    bits_[size_t(y) * size_t(width_) + size_t(x)] = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
  }

 private:
  int width_, height_;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

}  // namespace

// The blur reads the area with its last column and row but copies back only the area's width and height.
int TSplashBlurFilter::apply(HDC dc, const CRect& window, const CRect& area) {
  (void)window;
  // An area from 340 to 439 and 174 to 197 is 99 by 23, so 100 by 24 pixels are read.
  const int width = area.Width() + 1, height = area.Height() + 1;
  if (width <= 0 || height <= 0) return 0;
  // Two grids, because writing into the source would feed blurred pixels into the averages of
  // their neighbours.
  PixelGrid source(dc, width, height), target(dc, width, height);
  if (!source.ok() || !target.ok()) return 0;
  BitBlt(source.dc(), 0, 0, width, height, dc, area.left, area.top, SRCCOPY);
  // GDI may batch its drawing; the copy must be complete before the bits are read directly.
  GdiFlush();
  const COLORREF white = 0xFFFFFF;
  auto at = [&](int x, int y) { return x < 0 || x >= width || y < 0 || y >= height ? white : source.at(x, y); };
  // The weights add up to this, so a plain white area stays white. With weight 15, a black pixel
  // among four white ones gives 4 * 255 / 19, cut to 53.
  const double divisor = m_weight + 4.0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const COLORREF centre = source.at(x, y);
      const COLORREF around[4] = {at(x, y - 1), at(x, y + 1), at(x - 1, y), at(x + 1, y)};
      COLORREF out = 0;
      // Shifts 0, 8 and 16 pick red, green and blue, averaged separately.
      for (int shift = 0; shift <= 16; shift += 8) {
        double sum = m_weight * double((centre >> shift) & 0xFF);
        for (COLORREF n : around) sum += double((n >> shift) & 0xFF);
        out |= static_cast<COLORREF>(static_cast<int>(sum / divisor) & 0xFF) << shift;
      }
      target.set(x, y, out);
    }
  }
  BitBlt(dc, area.left, area.top, area.Width(), area.Height(), target.dc(), 0, 0, SRCCOPY);
  return 0;
}
