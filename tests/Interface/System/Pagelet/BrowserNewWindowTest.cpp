// New windows a shown page asks for: at most three between two loads, a page of the book in book navigation, a captioned frame window of the asked size in the pagelet's own load online, nothing offline.
#include <gtest/gtest.h>

#include "Data/Models/TContextModel.h"
#include "Interface/System/Pagelet/TNewHtmlWindow.h"
#include "Os/Utils/TPelinorUrl.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"

namespace tomelo::test {
namespace {

// Asks a hosted pagelet for new browser windows and checks what becomes of them. loaded() adds a
// page to the book, hosts a pagelet for it and runs the load. requestWindow() then calls
// OnNewWindow2 directly, while the last test lets a page's own script do the asking. Results are
// read from the browser's address, the book's page count and the top-level windows that frames()
// finds. That search covers the whole desktop, so TearDown destroys leftover frames before another
// test counts them.
class BrowserNewWindow : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/a.htm", "<html><body>alpha</body></html>");
    serve("/b.htm", "<html><body>beta</body></html>");
    serve("/opener.htm",
          "<html><body>opener<script>window.open('b.htm', '_blank', 'left=10, top=20, width=300, height=200');"
          "</script></body></html>");
  }
  void SetUp() override {
    BrowserPageletTest::SetUp();
    // Has to follow the base SetUp, which creates both the global context and the book.
    TContextModel::gContext->setBook(book_, false);
  }
  void TearDown() override {
    // frames() returns a finished snapshot, so destroying windows here cannot disturb the
    // enumeration. The base class then takes down the host and models.
    for (HWND frame : frames()) ::DestroyWindow(frame);
    BrowserPageletTest::TearDown();
  }
  ProbePagelet* loaded(const char* path) {
    page_ = addPage(server_.url(path));
    book_->setSelectedPage(page_, false);
    ProbePagelet* pagelet = hostPagelet(page_);
    // Only S_OK counts as loaded; a load answering S_FALSE also yields null here.
    if (!pagelet || control(pagelet)->Load() != S_OK) return nullptr;
    pump();
    return pagelet;
  }
  // A new window as the page's browser asks for one: its browser, or null when refused.
  static CComPtr<IWebBrowser2> requestWindow(ProbePagelet* pagelet) {
    IDispatch* made = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    pagelet->OnNewWindow2(&made, &cancel);
    CComPtr<IDispatch> held;
    // Attach takes over the returned reference without adding one, so it is released even when the
    // request was cancelled.
    held.Attach(made);
    if (cancel) return nullptr;
    return CComQIPtr<IWebBrowser2>(held.p);
  }
  static std::string location(IWebBrowser2* browser) {
    CComBSTR url;
    browser->get_LocationURL(&url);
    return static_cast<LPCSTR>(tomelo::pagelet::textOf(url));
  }
  // The captioned top-level windows holding a new browser window.
  static std::vector<HWND> frames() {
    std::vector<HWND> found;
    ::EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
          if (::FindWindowEx(wnd, nullptr, nullptr, "TNewHtmlWindow"))
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(wnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  std::string internalOf(const char* path) {
    TPelinorUrl u(CString(server_.url(path).c_str()), 0);
    return static_cast<LPCSTR>(u.extendedUrlString(true));
  }
  TModelPtr<TPageModel> page_;
};

TEST_F(BrowserNewWindow, ThreeWindowsAreServedBetweenTwoLoads) {
  ProbePagelet* pagelet = loaded("/a.htm");
  ASSERT_NE(pagelet, nullptr);
  for (int round = 0; round < 2; ++round) {
    // Each browser is released at once, so the limit applies to requests made, not to windows the
    // test still holds.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(requestWindow(pagelet)) << round << " " << i;
    EXPECT_FALSE(requestWindow(pagelet)) << round;
    // The refused fourth request leaves the count at three. The next Load must reset it, or the
    // second round would fail at its first request.
    EXPECT_EQ(pagelet->newWindowCount(), 3u);
    ASSERT_EQ(control(pagelet)->Load(), S_OK);
    pump();
  }
}

TEST_F(BrowserNewWindow, TheFirstNavigationDecidesWhatTheWindowBecomes) {
  struct Case {
    const char* what;
    bool book;
    bool online;
    const char* path;
    // Selects the address form passed to Navigate: internal for a page of the book, plain
    // otherwise. The last field tells whether the browser must end at the plain address.
    bool internal;
    int pagesAdded;
    size_t frames;
    bool navigated;
  } cases[] = {
      {"a plain address navigates in the hidden window", false, true, "/b.htm", false, 0, 0, true},
      {"book navigation adds the page and shows it", true, true, "/b.htm", true, 1, 0, false},
      {"own load offline opens nothing", false, false, "/b.htm", true, 0, 0, false},
      {"own load online opens a frame window", false, true, "/b.htm", true, 0, 1, true},
  };
  for (const Case& c : cases) {
    ProbePagelet* pagelet = loaded("/a.htm");
    ASSERT_NE(pagelet, nullptr) << c.what;
    if (c.book) pagelet->enableBookNavigation();
    CComPtr<IWebBrowser2> browser = requestWindow(pagelet);
    ASSERT_TRUE(browser) << c.what;
    browser->put_Width(300);
    browser->put_Height(200);
    status()->SetOnline(c.online ? 1 : 0, nullptr);
    // Both counts are taken after loaded(), which itself adds a page in each round, so the checks
    // below see only what the navigation added.
    const int pages = book_->getPageCount();
    const size_t framesBefore = frames().size();
    const std::string url = c.internal ? internalOf(c.path) : server_.url(c.path);
    browser->Navigate(CComBSTR(tomelo::com::toUtf16(url).c_str()), nullptr, nullptr, nullptr, nullptr);
    pump();
    // Back online before the next case, whose loaded() needs the server again.
    status()->SetOnline(1, nullptr);
    EXPECT_EQ(book_->getPageCount(), pages + c.pagesAdded) << c.what;
    EXPECT_EQ(frames().size(), framesBefore + c.frames) << c.what;
    // The frame window shows the plain page, outside the internal form.
    EXPECT_EQ(location(browser) == server_.url(c.path), c.navigated) << c.what << ": " << location(browser);
  }
}

TEST_F(BrowserNewWindow, APageScriptsWindowGetsAFrameOfTheAskedSize) {
  ProbePagelet* pagelet = loaded("/opener.htm");
  ASSERT_NE(pagelet, nullptr);
  pump();
  const std::vector<HWND> opened = frames();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(pagelet->newWindowCount(), 1u);
  CRect frame;
  ::GetWindowRect(opened[0], &frame);
  EXPECT_EQ(frame.left, 10);
  EXPECT_EQ(frame.top, 20);
  // The asked size is the inner one, and the frame comes on top. With a dialog frame 3 pixels
  // thick and a caption of 19, 300 by 200 becomes 306 by 228, as the height takes three frame
  // thicknesses and the width two.
  EXPECT_EQ(frame.Width(), 300 + 2 * ::GetSystemMetrics(SM_CXDLGFRAME));
  EXPECT_EQ(frame.Height(), 200 + 3 * ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION));
  EXPECT_NE(::GetWindowLong(opened[0], GWL_STYLE) & WS_CAPTION, 0);
  HWND inner = ::FindWindowEx(opened[0], nullptr, nullptr, "TNewHtmlWindow");
  EXPECT_TRUE(::IsWindowVisible(inner));
}

}  // namespace
}  // namespace tomelo::test
