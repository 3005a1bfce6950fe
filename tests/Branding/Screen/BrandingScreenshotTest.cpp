// The branding viewer on a private Xvfb server through SDL2: the logo's centre at the window's centre, and
// beside it the margin the fit leaves, which shows the parent's colour through the page's transparent body.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Branding/BrandingLib.h"
#include "Platform/Com/AtlHost.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/WinUser.h"
#include "tests/Branding/BrandingSession.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

CComModule _Module;

namespace {

constexpr unsigned long kLogoCentre = 0x1E64C8;  // the module's logo at its centre
constexpr COLORREF kParent = RGB(0x40, 0xA0, 0x40);

unsigned long rgb(COLORREF c) { return (unsigned long)(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

bool near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
  return true;
}

using BrandingScreenshot = tomelo::test::BrandingSession;

TEST_F(BrandingScreenshot, TheLogoFillsTheHeightAndLeavesAMarginBesideIt) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = CreateSolidBrush(kParent);
  wc.lpszClassName = "BrandingShotParent";
  RegisterClass(&wc);
  HWND top = CreateWindowEx(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 150, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_TRUE(top);
  CComPtr<IUnknown> host;
  ASSERT_EQ(AtlAxCreateControl(u"Branding.TBrandingViewer", top, nullptr, &host), S_OK);

  // 100 x 80 fitted into 300 x 150: 187 x 150 from x = 56, so x = 20 lies in the left margin.
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  unsigned long atCentre = 0, inMargin = 0;
  for (int i = 0; i < 100; ++i) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    atCentre = tomelo::test::screenPixel(display, 150, 75);
    inMargin = tomelo::test::screenPixel(display, 20, 75);
    if (near(atCentre, kLogoCentre) && inMargin == rgb(kParent)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(near(atCentre, kLogoCentre)) << std::hex << atCentre;
  // The page's transparent body lets the parent's colour show in the margin.
  EXPECT_EQ(inMargin, rgb(kParent)) << std::hex << inMargin;
  EXPECT_EQ(tomelo::test::screenPixel(display, 60, 75), kLogoCentre) << "the logo starts at x = 56";
  XCloseDisplay(display);
  if (CComQIPtr<IAxWinHostWindow> site{host}) site->AttachControl(nullptr, nullptr);
  host.Release();
  DestroyWindow(top);
}

}  // namespace
