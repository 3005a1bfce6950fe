// The gallery's book styles shown through SDL2 on a private Xvfb server: the background through a masked corner, the
// closed picture in a book's middle, the checked one's frame at its edge.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/System/Panel/CIconView.h"
#include "tests/Gallery/SkinPieces.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

// Reads five single pixels of a styles window on an X display and compares each with the colour
// its book style should show there. The gallery helpers build the window, the test pumps its
// messages by hand, and the pixels come back through an Xlib connection of the test's own until
// all match or the attempts run out.
void dumpTree(HWND, int) {}

namespace {

// COLORREF keeps red in its low byte, while the probes are written as 0xRRGGBB, so the outer
// channels change places: COLORREF 0x00C8FF becomes 0xFFC800.
unsigned long rgb(COLORREF c) { return (unsigned long)(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

TEST(StylesScreenshot, MaskedCornersShowTheBackgroundBooksTheirClosedColourAndTheCheckedOneItsFrame) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  ASSERT_TRUE(gallery::loadLook(tomelo::test::binDir()));
  CWnd* window = gallery::makeStylesWindow(true);
  ASSERT_NE(window, nullptr);

  struct Probe {
    const char* what;
    int style;
    CPoint at;
    unsigned long expected;
  } probes[] = {
      {"a masked corner of style -4", -4, CPoint(0, 0), rgb(gallery::kStylesBackground)},
      {"the middle of style 1", 1, CPoint(20, 70), 0x2A9D8F},
      {"the middle of style -2", -2, CPoint(24, 70), 0xC9A227},
      {"the frame at the edge of the checked style", gallery::kCheckedStyle, CPoint(1, 70), 0xFFC800},
      {"the unchecked style 2 at the same place: its spine", 2, CPoint(1, 70), 0x7A7E99},
  };
  unsigned long seen[std::size(probes)] = {};
  // Painting reaches the X server asynchronously, so up to 100 rounds of pumping, probing and
  // sleeping 20 ms wait about two seconds; the last readings stay in seen for the messages below.
  for (int attempt = 0; attempt < 100; ++attempt) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    bool all = true;
    for (size_t i = 0; i < std::size(probes); ++i) {
      CRect rect;
      // GetWindowRect answers in screen coordinates, so a probe's offset counts from the button's
      // own corner wherever the window stands.
      gallery::styleButton(window, probes[i].style)->GetWindowRect(&rect);
      seen[i] = tomelo::test::screenPixel(display, rect.left + probes[i].at.x, rect.top + probes[i].at.y);
      all = all && seen[i] == probes[i].expected;
    }
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (size_t i = 0; i < std::size(probes); ++i)
    EXPECT_EQ(seen[i], probes[i].expected) << probes[i].what << std::hex << " 0x" << seen[i];
  window->DestroyWindow();
  gallery::freeLook();
  XCloseDisplay(display);
}

}  // namespace
