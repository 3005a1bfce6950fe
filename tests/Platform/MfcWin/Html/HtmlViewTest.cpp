// The HTML view: its browser control, the navigation events it hands on, and its end with its window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/MfcWin/Html/AfxHtml.h"

namespace {

// Drives a CHtmlView inside a plain host window and compares the callbacks it makes, in order,
// with an expected list. RecordingView logs its callbacks and its own destruction here, outside
// the view, so the log can still be read once the view is gone. One of the two pages that the
// fixture writes is refused by the view.
std::vector<std::string> events;

std::string leaf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

class RecordingView : public CHtmlView {
 public:
  ~RecordingView() override { events.push_back("deleted"); }
  void OnBeforeNavigate2(LPCSTR url, DWORD, LPCSTR, CByteArray&, LPCSTR, BOOL* cancel) override {
    events.push_back("before " + leaf(url));
    *cancel = leaf(url) == "blocked.html";
  }
  void OnNavigateComplete2(LPCSTR url) override { events.push_back("navigated " + leaf(url)); }
  void OnDocumentComplete(LPCSTR url) override { events.push_back("complete " + leaf(url)); }
  void OnTitleChange(LPCSTR text) override { events.push_back(std::string("title ") + text); }
};

struct HtmlView : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, 0);
    events.clear();
    dir = std::getenv("TMPDIR");
    std::ofstream(dir + "/page.html") << "<html><head><title>Shown</title></head><body>Hello view</body></html>";
    std::ofstream(dir + "/blocked.html") << "<html><body>never</body></html>";
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  }
  // Runs even when the assertion in SetUp failed, hence the check for a window.
  void TearDown() override {
    if (host.m_hWnd) host.DestroyWindow();
    CoUninitialize();
  }
  std::string url(const char* name) { return "file://" + dir + "/" + name; }

  CWnd host;
  std::string dir;
};

TEST_F(HtmlView, HoldsTheBrowserAndHandsOnItsNavigationEvents) {
  auto* view = new RecordingView;
  ASSERT_TRUE(view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 7));
  ASSERT_NE(view->m_pBrowserApp, nullptr);
  EXPECT_EQ(::GetParent(view->m_wndBrowser.m_hWnd), view->m_hWnd);
  view->Navigate(url("page.html").c_str());
  // No messages are pumped here, so the callbacks must all have come before Navigate returned.
  EXPECT_EQ(events, (std::vector<std::string>{"before page.html", "navigated page.html", "title Shown",
                                               "complete page.html"}));
  EXPECT_EQ(view->GetLocationURL(), url("page.html").c_str());
  EXPECT_EQ(view->GetReadyState(), READYSTATE_COMPLETE);
  CComPtr<IDispatch> document;
  // Attach takes over the returned reference without adding one.
  document.Attach(view->GetHtmlDocument());
  EXPECT_NE(document, nullptr);
  events.clear();
  view->Navigate(url("blocked.html").c_str());
  EXPECT_EQ(events, std::vector<std::string>{"before blocked.html"}) << "a cancelled navigation goes nowhere";
  EXPECT_EQ(view->GetLocationURL(), url("page.html").c_str());
  events.clear();
  // The test never deletes the view itself, so "deleted" shows that destroying the window did; the
  // pointer dangles from here on.
  view->DestroyWindow();
  EXPECT_EQ(events, std::vector<std::string>{"deleted"}) << "the view goes with its window";
}

}  // namespace
