// The web-browser pagelet as a user meets it: a page with a coloured block read from the loopback server through the internal scheme, read again offline with the server gone, and shown on a private X server.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/Interface/System/Pagelet/DomStandIns.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace tomelo::test {
namespace {

// The background colour of the page's block in routes() as 0xRRGGBB; the two values must change
// together.
constexpr unsigned long kBlock = 0xC83214;

// Compares the red, green and blue bytes one by one and allows each to differ by up to 24.
// 0xC83220 is near 0xC83214, as only blue differs, by 12; white is not, as red alone differs by
// 55.
bool near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
  return true;
}

class BrowserPageletShowcase : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/showcase.htm",
          "<html><head><title>Showcase</title></head><body style='margin:0'>"
          "<div style='width:240px;height:140px;background-color:#C83214'></div><p>Read through the library</p>"
          "</body></html>");
  }
};

TEST_F(BrowserPageletShowcase, APageReadOnlineIsReadAgainOfflineAndShowsItsBlock) {
  TModelPtr<TPageModel> page = addPage(server_.url("/showcase.htm"), 7);
  ProbePagelet* online = hostPagelet(page);
  ASSERT_EQ(control(online)->Load(), S_OK);
  pump();
  EXPECT_NE(bodyTextOf(online).find("Read through the library"), std::string::npos) << bodyTextOf(online);
  EXPECT_EQ(hits("/showcase.htm"), 1);

  // With the server stopped, the second read can only show text that was kept from the first, and
  // the hit count must stay at 1.
  server_.stop();
  status()->SetOnline(0, nullptr);
  // A question during the offline read fails the test; the cancel only lets the run go on to its
  // end.
  headless::SetAnswerer([](const headless::ModalRecord& r) -> int {
    ADD_FAILURE() << "asked " << r.caption;
    return IDCANCEL;
  });
  // The old host goes before the screen session starts and the new one is made after it, so the
  // offline pagelet's windows are created while the session exists.
  host_.reset();
  ScreenSession screen;
  // A skip carries its reason in error() as well, so it has to be asked for before the line that
  // demands an empty error.
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  host_ = std::make_unique<PageletHost>();
  AfxEnableControlContainer(&sites_);
  ProbePagelet* offline = hostPagelet(page);
  ASSERT_EQ(control(offline)->Load(), S_OK);
  pump();
  EXPECT_NE(bodyTextOf(offline).find("Read through the library"), std::string::npos) << bodyTextOf(offline);
  EXPECT_EQ(hits("/showcase.htm"), 1);

  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  unsigned long inBlock = 0, below = 0;
  // Drawing has no completion signal here, so the screen is polled up to 100 times, 20 ms apart,
  // and the loop ends as soon as the block shows.
  for (int i = 0; i < 100; ++i) {
    pump();
    // The page has no margin, so (120, 70) is the middle of the 240 by 140 block and (120, 200)
    // lies 60 pixels below its lower edge.
    inBlock = screenPixel(display, 120, 70);
    below = screenPixel(display, 120, 200);
    if (near(inBlock, kBlock)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(near(inBlock, kBlock)) << std::hex << inBlock;
  EXPECT_FALSE(near(below, kBlock)) << std::hex << below;
  XCloseDisplay(display);
  // The windows go while the screen session, a local of this test, still exists; the fixture's own
  // teardown would come after it.
  host_.reset();
  pump();
}

TEST_F(BrowserPageletShowcase, APageRefreshedOnlineIsReadOfflineWithoutAQuestion) {
  TModelPtr<TPageModel> page = addPage(server_.url("/showcase.htm"), 7);
  ProbePagelet* pagelet = hostPagelet(page);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  // This reload goes to the server, as the hit count of 2 shows, while the Reload(0) after going
  // offline must do without a question.
  pagelet->Reload(3);
  pump();
  EXPECT_EQ(hits("/showcase.htm"), 2);
  status()->SetOnline(0, nullptr);
  std::vector<std::string> asked;
  headless::SetAnswerer([&](const headless::ModalRecord& r) {
    asked.push_back(r.caption);
    return IDCANCEL;
  });
  pagelet->Reload(0);
  pump();
  EXPECT_TRUE(asked.empty());
  EXPECT_NE(bodyTextOf(pagelet).find("Read through the library"), std::string::npos) << bodyTextOf(pagelet);
}

}  // namespace
}  // namespace tomelo::test
