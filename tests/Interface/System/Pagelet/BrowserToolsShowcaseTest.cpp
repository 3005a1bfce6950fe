// The browser pagelet's tool bar and search pane on a private X server after a find: the pane's black bottom row and the highlight colour behind the found word.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/System/Pagelet/TSearchPane.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Interface/System/Pagelet/TWebToolBar.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace tomelo::test {
namespace {

// Each of the three colour bytes may be off by up to 24. The tolerance serves the highlight; the
// pane's bottom row is compared exactly.
bool near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
  return true;
}

// A COLORREF has red in its lowest byte, while the pixels are compared as 0xRRGGBB. The value
// 0x00D77800 has red 0x00, green 0x78 and blue 0xD7 and becomes 0x0078D7.
unsigned long rgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class BrowserToolsShowcase : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/words.htm",
          "<html><body style='margin:0;background-color:#FFFFFF'><p style='font-size:40px;margin:0'>hay needle hay</p>"
          "</body></html>");
  }
};

// Pixels of the screen rectangle near a colour.
int pixelsNear(Display* display, const CRect& area, unsigned long color) {
  // Every second pixel in both directions is read, a quarter of the area, because each one is a
  // separate call. For 400 by 300 that is still 200 * 150 = 30000 reads, so the count only says
  // whether the colour is there.
  int count = 0;
  for (int y = area.top; y < area.bottom; y += 2)
    for (int x = area.left; x < area.right; x += 2) count += near(screenPixel(display, x, y), color);
  return count;
}

TEST_F(BrowserToolsShowcase, AFindShowsThePaneWithItsBottomRowAndHighlightsTheWord) {
  // The host from SetUp goes first, so that the windows of the new one are made while the screen
  // session exists.
  host_.reset();
  ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  host_ = std::make_unique<PageletHost>();
  AfxEnableControlContainer(&sites_);
  ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/words.htm")));
  ASSERT_NE(pagelet, nullptr);
  pagelet->setLogicalSize(CSize(400, 300));
  pagelet->setLogicalSpace(400, 300);
  {
    // The device context is only needed for the layout, and the block gives it back before the
    // page loads.
    CClientDC dc(pagelet);
    pagelet->logicalResize(&dc);
  }
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  ASSERT_EQ(CComQIPtr<IPageletToolBarControl>(control(pagelet))->ShowToolBar(), S_OK);
  CComQIPtr<IPageletSearch> search(control(pagelet));
  // The pane needs the browser window, so it can be shown only after Load.
  ASSERT_EQ(search->ShowSearchPane(), S_OK);
  LONG found = 0;
  ASSERT_EQ(search->Find(CComBSTR(u"needle"), &found), S_OK);
  ASSERT_EQ(found, 1);

  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  CRect pane, browser;
  // Window rectangles are in screen coordinates, the same as those in which the pixels are read.
  pagelet->getSearchPane()->GetWindowRect(&pane);
  pagelet->getBrowserWindow()->GetWindowRect(&browser);
  const unsigned long highlight = rgbOf(::GetSysColor(COLOR_HIGHLIGHT));
  // This start value is no colour, so the wait cannot end before the first sample has been taken.
  unsigned long bottom = ~0ul;
  int marked = 0;
  // The wait goes on until the word is marked and the row is black, since the two may be drawn in
  // different rounds, and gives up after 100 rounds of at least 20 ms.
  for (int i = 0; i < 100 && (marked == 0 || bottom != 0); ++i) {
    pump();
    // The rectangle's bottom is exclusive, so the last row of the pane is one above it.
    bottom = screenPixel(display, pane.CenterPoint().x, pane.bottom - 1);
    marked = pixelsNear(display, browser, highlight);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(bottom, 0ul) << std::hex << bottom;
  EXPECT_GT(marked, 0) << "no pixel of " << std::hex << highlight << " in the browser";
  EXPECT_LT(pane.top, browser.top);  // the panes stand above the browser
  XCloseDisplay(display);
  // The windows have to go before the screen session, which ends with this function.
  host_.reset();
  pump();
}

}  // namespace
}  // namespace tomelo::test
