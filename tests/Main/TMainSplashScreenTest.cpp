// The splash screen's blur on a memory image, and the areas the program declares.
#include "tests/Main/MainTestSupport.h"

#include <chrono>
#include <thread>

#include "Main/TMainSplashScreen.h"
#include "Platform/Gui/Gdi.h"
#include "Resources/ResourceIds.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

using namespace tomelo::test;

namespace {

// A white 10×10 image with the black pixels given, blurred over the area; the pixels read back.
class Blur : public testing::Test {
 protected:
  void SetUp() override {
    screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, 10, 10);
    old = SelectObject(dc, bitmap);
    for (int x = 0; x < 10; x++)
      for (int y = 0; y < 10; y++) SetPixel(dc, x, y, 0xFFFFFF);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteDC(screen);
  }
  int channel(int x, int y) { return GetPixel(dc, x, y) & 0xFF; }
  HDC screen, dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST_F(Blur, ABlackPixelSpreadsByTheWeight) {
  struct Case {
    float weight;
    int centre, neighbour;
  } cases[] = {{15.0f, 53, 241}, {20.0f, 42, 244}};
  for (const Case& c : cases) {
    SetUp();
    SetPixel(dc, 4, 4, 0x000000);
    TSplashBlurFilter(c.weight).apply(dc, CRect(0, 0, 10, 10), CRect(2, 2, 7, 7));
    EXPECT_EQ(GetPixel(dc, 4, 4), COLORREF(c.centre * 0x010101)) << c.weight;
    for (auto [x, y] : {std::pair{4, 3}, {4, 5}, {3, 4}, {5, 4}}) EXPECT_EQ(channel(x, y), c.neighbour) << c.weight;
    EXPECT_EQ(channel(3, 3), 255);  // a diagonal neighbour is not averaged with it
    TearDown();
  }
  SetUp();
}

TEST_F(Blur, EdgesAverageWithWhiteAndOutsideTheAreaNothingChanges) {
  // A black area: its corner has two white neighbours outside, its edge one, its inside none.
  for (int x = 0; x < 10; x++)
    for (int y = 0; y < 10; y++) SetPixel(dc, x, y, 0x000000);
  TSplashBlurFilter(20.0f).apply(dc, CRect(0, 0, 10, 10), CRect(2, 2, 6, 6));
  EXPECT_EQ(channel(2, 2), 255 * 2 / 24);
  EXPECT_EQ(channel(4, 2), 255 / 24);
  EXPECT_EQ(channel(2, 5), 255 / 24);
  EXPECT_EQ(channel(6, 6), 0);  // the last column and row are blurred but not copied back
  EXPECT_EQ(channel(4, 4), 0);
  EXPECT_EQ(channel(1, 1), 0);
  EXPECT_EQ(channel(7, 7), 0);
  // A uniform white area stays white.
  for (int x = 0; x < 10; x++)
    for (int y = 0; y < 10; y++) SetPixel(dc, x, y, 0xFFFFFF);
  TSplashBlurFilter(15.0f).apply(dc, CRect(0, 0, 10, 10), CRect(0, 0, 9, 9));
  EXPECT_EQ(GetPixel(dc, 0, 0), COLORREF(0xFFFFFF));
  EXPECT_EQ(GetPixel(dc, 9, 9), COLORREF(0xFFFFFF));
}

using Splash = MainStart;

TEST_F(Splash, DeclaresItsPictureAreasAndFiltersAndShowsTheVersionFromTheStart) {
  TMainSplashScreen* splash = TGlobals::createSplashScreen();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(TGlobals::createSplashScreen(), splash);  // one at a time
  EXPECT_EQ(splash->bitmapId(), 200u);
  EXPECT_EQ(splash->transparentColour(), COLORREF(0x00FF00));
  const auto* version = splash->area("versionNumberArea");
  const auto* status = splash->area("topArea");
  ASSERT_TRUE(version && status);
  EXPECT_EQ(version->rect, CRect(340, 174, 439, 197));
  EXPECT_EQ(status->rect, CRect(39, 174, 280, 197));
  EXPECT_EQ(version->text, "VERSION 2.0");
  EXPECT_EQ(version->colour, COLORREF(0));
  EXPECT_EQ(version->horizontal, 1);
  EXPECT_EQ(version->vertical, 1);
  EXPECT_NE(version->font, nullptr);
  ASSERT_NE(version->filter, nullptr);
  EXPECT_EQ(static_cast<TSplashBlurFilter*>(version->filter)->weight(), 15.0f);
  EXPECT_EQ(TMainSplashScreen::statusFilter()->weight(), 20.0f);
  TGlobals::destroySplash();
  EXPECT_EQ(TMainSplashScreen::statusFilter(), nullptr);
  EXPECT_EQ(TMainSplashScreen::versionFilter(), nullptr);
}

}  // namespace

namespace {

// The splash of a start on a display: bitmap 200 shaped by its transparent colour, the version written
// dark in its area.
using SplashOnScreen = MainStart;

TEST_F(SplashOnScreen, ShowsBitmap200ShapedWithTheVersionInDarkPixels) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  const unsigned long behind = tomelo::test::screenPixel(display, 630, 470);

  // The picture as the program's resources hold it: which of its pixels are the transparent colour.
  HBITMAP picture = LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDB_SPLASH));
  ASSERT_NE(picture, nullptr);
  BITMAP info{};
  GetObject(picture, sizeof info, &info);
  HDC screenDc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC pictureDc = CreateCompatibleDC(screenDc);
  HGDIOBJ old = SelectObject(pictureDc, picture);

  TMainSplashScreen* splash = TGlobals::createSplashScreen();
  ASSERT_NE(splash, nullptr);
  TGlobals::showSplash();
  CRect window;
  splash->GetWindowRect(&window);
  const CRect version(340, 174, 439, 197);
  int outside = 0, transparent = 0, dark = 0;
  for (int tries = 0; tries < 100; ++tries) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), window.left, window.top, info.bmWidth,
                             info.bmHeight, AllPlanes, ZPixmap);
    ASSERT_TRUE(shot);
    outside = transparent = dark = 0;
    // Every fourth pixel of the transparent colour must show the screen behind the window.
    for (int y = 0; y < info.bmHeight; y += 4)
      for (int x = 0; x < info.bmWidth; x += 4)
        if (GetPixel(pictureDc, x, y) == TMainSplashScreen::kTransparent) {
          ++transparent;
          outside += (XGetPixel(shot, x, y) & 0xFFFFFF) != behind;
        }
    for (int y = version.top; y < version.bottom && y < info.bmHeight; ++y)
      for (int x = version.left; x < version.right && x < info.bmWidth; ++x) {
        unsigned long p = XGetPixel(shot, x, y) & 0xFFFFFF;
        dark += ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
      }
    XDestroyImage(shot);
    if (outside == 0 && dark > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(transparent, 0) << "bitmap 200 has a shape";
  EXPECT_EQ(outside, 0) << "pixels of the transparent colour show the screen behind";
  EXPECT_GT(dark, 0) << "the version is written dark in its area";
  TGlobals::destroySplash();
  SelectObject(pictureDc, old);
  DeleteDC(pictureDc);
  DeleteDC(screenDc);
  DeleteObject(picture);
  XCloseDisplay(display);
}

}  // namespace
