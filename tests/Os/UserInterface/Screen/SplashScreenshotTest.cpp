// The shaped splash screen shown through SDL2 on a private Xvfb server: what lies behind its transparent colour, its bitmap and an area's text.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Os/UserInterface/TSplashScreen.h"
#include "tests/Os/UserInterface/UiTestIds.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

bool reddish(unsigned long p) { return ((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 60; }

TEST(SplashScreenshot, TheTransparentColourShowsTheScreenBehindAndTheBitmapAndTextShow) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  const unsigned long behind = tomelo::test::screenPixel(display, 320, 240);

  auto* splash = new TSplashScreen(ID_TEST_SPLASH, RGB(0, 255, 0));
  ASSERT_TRUE(splash->Create());
  splash->AddTextArea("status", CRect(15, 10, 105, 50));
  splash->ShowText("status", "IIIIIIII", RGB(220, 0, 0), 1, 1, nullptr, nullptr);
  CRect window;
  splash->GetWindowRect(&window);
  // The bitmap's light grey starts 10 pixels in and 5 down; its green border is cut away.
  const CPoint grey(window.left + 12, window.top + 7), green(window.left + 3, window.top + 30);
  unsigned long atGrey = 0, atGreen = 0;
  bool ink = false;
  for (int i = 0; i < 100; ++i) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    atGrey = tomelo::test::screenPixel(display, grey.x, grey.y);
    atGreen = tomelo::test::screenPixel(display, green.x, green.y);
    ink = false;
    for (int x = window.left + 15; x < window.left + 105 && !ink; ++x)
      ink = reddish(tomelo::test::screenPixel(display, x, window.top + 30));
    if (atGrey == 0xF0F0F0 && ink) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(atGrey, 0xF0F0F0u) << "an opaque pixel shows the bitmap";
  EXPECT_EQ(atGreen, behind) << "a transparent-colour pixel shows the screen behind";
  EXPECT_TRUE(ink) << "the area's text in its colour";
  EXPECT_TRUE(splash->Destroy());
  XCloseDisplay(display);
}

}  // namespace
