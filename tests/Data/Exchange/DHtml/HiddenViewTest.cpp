// The hidden navigator view of the Web-book export: documents handed over frames first, pop-ups swallowed, the watchdog and WM_QUIT.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/MfcWin/Html/AfxHtml.h"
#include "tests/support/TestHome.h"

namespace {

struct Seen {
  std::vector<std::string> calls;
  IWebBrowserTreeRoot* root = nullptr;
};

std::string leaf(BSTR url) {
  const std::string text = url ? tomelo::com::toUtf8(url) : std::string();
  return text.substr(text.rfind('/') + 1);
}

void onDocument(IHTMLDocument2* document, void* data) {
  CComBSTR url;
  document->get_URL(&url);
  static_cast<Seen*>(data)->calls.push_back("document " + leaf(url));
}

void onAnnotations(IWebBrowserTreeRoot* root, void* data) {
  static_cast<Seen*>(data)->calls.push_back(root ? "annotations" : "annotations without tree");
}

class HiddenView : public ::testing::Test {
 protected:
  HiddenView() : dir(tomelo::test::makeTempDir("pages")) {
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    setenv("TOMELO_HEADLESS", "1", 1);
    CoInitialize(nullptr);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLDom.so", true), S_OK);
  }
  ~HiddenView() override {
    tomelo::gui::useRealClock();
    CoUninitialize();
  }
  std::string page(const char* name, const std::string& html) {
    std::ofstream(dir + "/" + name) << html;
    return "file://" + dir + "/" + name;
  }
  // The thread's windows of the view classes still alive.
  static int views() {
    int found = 0;
    for (const char* title : {"HTMLProcessingEngineNavigatorView", "HTMLProcessingEngineNavigatorNewWindowView"})
      for (HWND w = FindWindowEx(nullptr, nullptr, nullptr, title); w; w = FindWindowEx(nullptr, w, nullptr, title))
        ++found;
    return found;
  }
  static void pump() {
    MSG msg;
    for (int i = 0; i < 100 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessage(&msg);
  }

  std::string dir;
};

TEST_F(HiddenView, TwoFramesGiveThreeDocumentsFramesFirstAfterOneAnnotationCall) {
  page("left.htm", "<html><body>left</body></html>");
  page("right.htm", "<html><body>right</body></html>");
  const std::string top = page("top.htm",
                               "<html><frameset cols='50%,50%'><frame name=a src='left.htm'>"
                               "<frame name=b src='right.htm'></frameset></html>");
  THTMLProcessingEngine engine;
  engine.setUrl(top.c_str());
  Seen seen;
  EXPECT_EQ(engine.process(&onDocument, &onAnnotations, &seen), 0);
  EXPECT_TRUE(engine.done);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"annotations", "document left.htm", "document right.htm",
                                                   "document top.htm"}));
  pump();
  EXPECT_EQ(views(), 0) << "the view goes with its window";
}

TEST_F(HiddenView, APopUpLandsInACompanionThatGoesAndTheLoadGoesOn) {
  page("other.htm", "<html><body>other</body></html>");
  const std::string top =
      page("opener.htm", "<html><body><script>window.open('other.htm');</script>opener</body></html>");
  THTMLProcessingEngine engine;
  engine.setUrl(top.c_str());
  Seen seen;
  EXPECT_EQ(engine.process(&onDocument, &onAnnotations, &seen), 0);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"annotations", "document opener.htm"}));
  pump();
  EXPECT_EQ(views(), 0);
}

// Steps the manual clock by a second every twenty milliseconds, at most a minute in all, while the load's
// loop polls on this thread. It starts once the load's view exists, so that the time a busy machine takes
// to make the view and its browser does not count against the watchdog.
class Stepper {
  // The load's view hangs on the desktop, or on a hidden host window of the load when there is none.
  static bool viewExists() {
    const char* title = "HTMLProcessingEngineNavigatorView";
    if (::FindWindowEx(::GetDesktopWindow(), nullptr, nullptr, title)) return true;
    HWND host = ::FindWindow(nullptr, "HTMLProcessingEngineHost");
    return host && ::FindWindowEx(host, nullptr, nullptr, title);
  }

 public:
  Stepper() : thread([this] {
      for (int waited = 0; waited < 10000 && !stop && !viewExists(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int i = 0; i < 60 && !stop; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tomelo::gui::advanceClock(1000);
      }
    }) {}
  ~Stepper() {
    stop = true;
    thread.join();
  }
  std::atomic<bool> stop{false};
  std::thread thread;
};

TEST_F(HiddenView, ATopDocumentThatNeverCompletesEndsTenSecondsLaterWithoutCallbacks) {
  tomelo::gui::useManualClock(1000);
  THTMLProcessingEngine engine;
  engine.setUrl(("file://" + dir + "/never.htm").c_str());
  Seen seen;
  DWORD elapsed = 0;
  {
    Stepper stepper;
    EXPECT_EQ(engine.process(&onDocument, &onAnnotations, &seen), 0);
    elapsed = tomelo::gui::tickCount() - 1000;
  }
  EXPECT_TRUE(engine.done);
  EXPECT_TRUE(seen.calls.empty());
  EXPECT_GE(elapsed, 10000u);
  EXPECT_LE(elapsed, 13000u) << "the watchdog gives ten seconds";
  pump();
  EXPECT_EQ(views(), 0);
}

TEST_F(HiddenView, AQuitMessageIsPostedAgainAndEndsTheLoadAtOnce) {
  tomelo::gui::useManualClock(1000);
  PostQuitMessage(3);
  THTMLProcessingEngine engine;
  engine.setUrl(("file://" + dir + "/never.htm").c_str());
  Seen seen;
  EXPECT_EQ(engine.process(&onDocument, &onAnnotations, &seen), 0);
  EXPECT_FALSE(engine.done);
  EXPECT_TRUE(seen.calls.empty());
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u) << "posted again with exit code 0";
}

void onTitle(IHTMLDocument2* document, void* data) {
  CComBSTR title;
  document->get_title(&title);
  static_cast<Seen*>(data)->calls.push_back(title ? tomelo::com::toUtf8(title) : std::string());
}

// A picture that is read makes the page's script change its title; the export's view reads none.
TEST_F(HiddenView, NoPictureIsFetched) {
  const std::string url = page("picture.htm",
                               "<html><head><title>plain</title></head><body><img src='missing.gif' "
                               "onload=\"document.title='read'\" onerror=\"document.title='read'\"></body></html>");
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  auto* plain = new CHtmlView;
  ASSERT_TRUE(plain->Create(nullptr, "plain", WS_CHILD, CRect(0, 0, 10, 10), &host, 1));
  plain->Navigate(url.c_str());
  CComPtr<IDispatch> shown;
  shown.Attach(plain->GetHtmlDocument());
  CComQIPtr<IHTMLDocument2> shownDocument(shown.p);
  ASSERT_TRUE(shownDocument);
  CComBSTR title;
  shownDocument->get_title(&title);
  EXPECT_EQ(tomelo::com::toUtf8(title), "read") << "a view that reads pictures";
  host.DestroyWindow();

  THTMLProcessingEngine engine;
  engine.setUrl(url.c_str());
  Seen seen;
  EXPECT_EQ(engine.process(&onTitle, nullptr, &seen), 0);
  EXPECT_EQ(seen.calls, std::vector<std::string>{"plain"});
}

TEST_F(HiddenView, PageScriptsGetNoExternalObjectAndShowNoBox) {
  tomelo::headless::ClearRecorded();
  const std::string url = page("script.htm",
                               "<html><head><title>t</title></head><body><script>"
                               "var e = null; try { e = window.external; } catch (x) {} document.title = e ? 'external' : 'none';"
                               "alert('hello');"
                               "</script></body></html>");
  THTMLProcessingEngine engine;
  engine.setUrl(url.c_str());
  Seen seen;
  EXPECT_EQ(engine.process(&onTitle, nullptr, &seen), 0);
  EXPECT_EQ(seen.calls, std::vector<std::string>{"none"});
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

}  // namespace
