// The library view shown through SDL2 on a private Xvfb server: the frame colour on the current case's edge only, and
// each case's plate colour where the look places the plate.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TLibraryModeView.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

unsigned long rgb(COLORREF c) { return (unsigned long)(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

class LibraryScreenshot : public modes::test::LibrarySession {};

TEST_F(LibraryScreenshot, OnlyTheCurrentCaseHasTheFrameColourOnItsEdgeAndEachPlateShowsItsColour) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  TContextModel::gContext->setBookCase(1, false);
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "library", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                            nullptr));
  auto* view = new TLibraryModeView;
  ASSERT_TRUE(view->Create(nullptr, "ModeView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &host, 0xE900));

  struct Probe {
    std::string what;
    CPoint at;  // screen
    unsigned long expected;
    bool equal;
  };
  std::vector<Probe> probes;
  const unsigned long frame = rgb(TCaseView::getFrameColor());
  const unsigned long plates[] = {0xC8A060, 0xA0C860, 0x60A0C8};
  for (int i = 0; i < 3; ++i) {
    TCaseView* bookCase = view->getCase(i);
    CRect edge;
    bookCase->GetWindowRect(&edge);
    probes.push_back({"the left edge of case " + std::to_string(i), CPoint(edge.left, edge.CenterPoint().y), frame,
                      i == 1});
    CPoint plate = bookCase->LPtoDP(TCaseView::getPlatePoint() + CSize(2, 2));
    bookCase->ClientToScreen(&plate);
    probes.push_back({"the plate of case " + std::to_string(i), plate, plates[i], true});
  }
  std::vector<unsigned long> seen(probes.size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    bool all = true;
    for (size_t i = 0; i < probes.size(); ++i) {
      seen[i] = tomelo::test::screenPixel(display, probes[i].at.x, probes[i].at.y);
      all = all && (seen[i] == probes[i].expected) == probes[i].equal;
    }
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (size_t i = 0; i < probes.size(); ++i)
    EXPECT_EQ(seen[i] == probes[i].expected, probes[i].equal) << probes[i].what << std::hex << " 0x" << seen[i];
  host.DestroyWindow();
  XCloseDisplay(display);
}

}  // namespace
