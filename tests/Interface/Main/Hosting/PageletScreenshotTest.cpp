// A container hosting the test pagelet, resized, shown through SDL2 on a private Xvfb server: the pagelet's colour fills it to its corners, the parent's lies around it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/Interface/Main/Hosting/HostingSession.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

using namespace tomelo::test::hosting;

// The container starts at 100 by 60 and is then resized, so the pixels show whether the pagelet
// followed the new size. They are read back from the X server through a display connection of the
// test's own.
TEST_F(PageletHosting, AResizedContainerShowsItsPageletToItsCornersAndItsParentAround) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  // RGB() keeps red in the lowest byte, while the pixels read back have blue there: RGB(0, 0, 200)
  // is compared as 0x0000C8 and RGB(0, 160, 0) as 0x00A000.
  HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 200));
  CWnd backdrop;
  ASSERT_TRUE(backdrop.CreateEx(0, AfxRegisterWndClass(0, nullptr, blue), "backdrop", WS_POPUP | WS_VISIBLE, 100, 80, 320,
                                240, nullptr, nullptr));
  TPageletContainerView* container = show(p1_, CRect(40, 30, 140, 90), &backdrop);
  ASSERT_TRUE(container && container->isCreated());
  TestPagelet* pagelet = pageletOf(container);
  pagelet->colour = RGB(0, 160, 0);
  container->SetWindowPos(nullptr, 50, 40, 180, 120, SWP_NOZORDER | SWP_NOACTIVATE);
  CRect r;
  container->GetWindowRect(&r);
  ASSERT_EQ(r.Size(), CSize(180, 120));
  // The right and bottom of a window rectangle lie just outside it: a left of 150 and a width of
  // 180 give a right of 330 and a last column of 329.
  const CPoint inside[] = {r.TopLeft(), {r.right - 1, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1},
                           r.CenterPoint()};
  const CPoint outside[] = {{r.left - 2, r.top - 2}, {r.right + 1, r.top}, {r.left, r.bottom + 1}, {r.right + 1, r.bottom + 1}};
  auto all = [&](const auto& points, unsigned long colour) {
    for (const CPoint& p : points)
      if (tomelo::test::screenPixel(display, p.x, p.y) != colour) return false;
    return true;
  };
  bool shown = false;
  // Painting needs messages handled and may reach the screen late, so the test pumps and looks
  // again, sleeping about two seconds in all before it gives up.
  for (int i = 0; i < 100 && !shown; ++i) {
    tomelo::test::pumpMessages();
    shown = all(inside, 0x00A000) && all(outside, 0x0000C8);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Each point is checked again on its own, so that a failure names the coordinates.
  for (const CPoint& p : inside)
    EXPECT_EQ(tomelo::test::screenPixel(display, p.x, p.y), 0x00A000u) << "the pagelet at " << p.x << "," << p.y;
  for (const CPoint& p : outside)
    EXPECT_EQ(tomelo::test::screenPixel(display, p.x, p.y), 0x0000C8u) << "the parent at " << p.x << "," << p.y;
  // The containers go before their parent window, and the brush goes after the window that paints
  // with it.
  manager_->destroyAllContainers();
  backdrop.DestroyWindow();
  ::DeleteObject(blue);
  XCloseDisplay(display);
}

}  // namespace
