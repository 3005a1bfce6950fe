// TMainSplashScreen: the splash screen of the start-up, its areas and the blur applied to each painted text.
#include "Main/TMainSplashScreen.h"

#include <memory>
#include <new>

#include "Main/TGlobals.h"
#include "Platform/Gui/Gdi.h"
#include "Resources/ResourceIds.h"

TSplashBlurFilter* TMainSplashScreen::fVersionFilter = nullptr;
TSplashBlurFilter* TMainSplashScreen::fStatusFilter = nullptr;

TMainSplashScreen::TMainSplashScreen(UINT bitmapId, COLORREF transparent) : TSplashScreen(bitmapId, transparent) {
  if (!fVersionFilter) fVersionFilter = new TSplashBlurFilter(15.0f);
  if (!fStatusFilter) fStatusFilter = new TSplashBlurFilter(20.0f);
}

TMainSplashScreen::~TMainSplashScreen() {
  delete fVersionFilter;
  fVersionFilter = nullptr;
  delete fStatusFilter;
  fStatusFilter = nullptr;
}

TMainSplashScreen* TGlobals::createSplashScreen() {
  std::unique_ptr<CFont> versionFont(TMainSplashScreen::makeFont());
  if (!fSplash) {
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

int TSplashBlurFilter::apply(HDC dc, const CRect& window, const CRect& area) {
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, window.Width(), window.Height());
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const COLORREF white = 0xFFFFFF;
  auto at = [&](int x, int y) {
    if (x < area.left || x > area.right || y < area.top || y > area.bottom) return white;
    return GetPixel(dc, x, y);
  };
  const double divisor = m_weight + 4.0;
  for (int x = area.left; x <= area.right; x++) {
    for (int y = area.top; y <= area.bottom; y++) {
      const COLORREF centre = GetPixel(dc, x, y);
      const COLORREF around[4] = {at(x, y - 1), at(x, y + 1), at(x - 1, y), at(x + 1, y)};
      COLORREF out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        double sum = m_weight * double((centre >> shift) & 0xFF);
        for (COLORREF n : around) sum += double((n >> shift) & 0xFF);
        out |= static_cast<COLORREF>(static_cast<int>(sum / divisor) & 0xFF) << shift;
      }
      SetPixel(memory, x, y, out);
    }
  }
  BitBlt(dc, area.left, area.top, area.Width(), area.Height(), memory, area.left, area.top, SRCCOPY);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return 0;
}
