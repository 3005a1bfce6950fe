// The hidden page loader: documents of frames before their frameset until one is found, the view kept between loads, pop-ups swallowed and the watchdog.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/System/Pagelet/Index/TPageLoader.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/MsHtml.h"
#include "tests/Interface/System/Pagelet/Index/IndexFixture.h"

namespace tomelo::test {
namespace {

// Loads small pages from the fixture's server through the hidden page loader and compares the
// documents it hands to its callback. The tests go through load(), which gives the loader a url
// and passes a Visit as the callback's data pointer; visit() appends the body text of each
// document it receives and can set the found flag that ends the walk. The loader gets nothing but
// the Visit's address, so the search record has to stay its first member. The watchdog delay is
// static, shared by all loaders, and a test that changes it has to put it back.
struct Visit {
  TPageSearchData search{};
  std::vector<std::string> documents;
  std::string foundAt;  // the document whose visit sets the found flag
};

// A missing body or a null text gives an empty string, which is how a frameset's own document
// appears in the expected lists.
std::string bodyText(IHTMLDocument2* document) {
  CComPtr<IHTMLElement> body;
  CComBSTR text;
  if (SUCCEEDED(document->get_body(&body)) && body) body->get_innerText(&text);
  return text ? com::toUtf8(text.m_str) : std::string();
}

// The text is recorded before the comparison, so the document that sets the flag is itself in the
// list.
void visit(IHTMLDocument2* document, void* data) {
  auto* v = reinterpret_cast<Visit*>(data);
  v->documents.push_back(bodyText(document));
  if (!v->foundAt.empty() && v->documents.back() == v->foundAt) v->search.found = true;
}

class PageLoader : public IndexTest {
 protected:
  void routes() override {
    serve("/top.htm", "<html><frameset cols='50%,*'><frame src=left.htm><frame src=main.htm></frameset></html>");
    serve("/left.htm", "<html><body>left</body></html>");
    serve("/main.htm", "<html><body>main</body></html>");
    serve("/plain.htm", "<html><body>plain<img src='pic.bmp'></body></html>");
    serve("/pic.bmp", std::string("BM") + std::string(60, '\0'), "image/bmp");
    serve("/popup.htm", "<html><body>opener<script>window.open('left.htm')</script></body></html>");
  }
  // Each call has a fresh Visit, so one loader can be loaded repeatedly without mixing results. An
  // empty foundAt leaves the flag unset and the whole page is walked.
  std::vector<std::string> load(TPageLoader& loader, const std::string& path, const std::string& foundAt = "") {
    Visit v;
    v.foundAt = foundAt;
    loader.setUrl(server_.url(path).c_str());
    EXPECT_EQ(loader.load(&visit, &v), 0);
    return v.documents;
  }
};

TEST_F(PageLoader, FramesComeBeforeTheirFramesetUntilOneIsFound) {
  TPageLoader loader;
  EXPECT_EQ(load(loader, "/top.htm"), (std::vector<std::string>{"left", "main", ""}));
  EXPECT_EQ(load(loader, "/top.htm", "left"), (std::vector<std::string>{"left"}));
  // The second load reuses the view and hands its own record to the callback.
  EXPECT_EQ(load(loader, "/plain.htm"), (std::vector<std::string>{"plain"}));
  EXPECT_EQ(hits("/pic.bmp"), 0) << "no picture fetched";
}

TEST_F(PageLoader, APagesNewWindowShowsNothingAndNavigatesNowhere) {
  TPageLoader loader;
  EXPECT_EQ(load(loader, "/popup.htm"), (std::vector<std::string>{"opener"}));
  // Messages still waiting are handled first, so that a late navigation by the pop-up would show
  // in the hit count.
  pump();
  EXPECT_EQ(hits("/left.htm"), 0);
}

TEST_F(PageLoader, DestroyingTheLoaderDestroysItsHiddenView) {
  HWND view = nullptr;
  {
    TPageLoader loader;
    // The view is made by the first load, not by the constructor.
    EXPECT_EQ(loader.viewWindow(), nullptr);
    load(loader, "/plain.htm");
    view = loader.viewWindow();
    ASSERT_TRUE(::IsWindow(view));
  }
  EXPECT_FALSE(::IsWindow(view));
}

// A navigation that never completes a document ends after the watchdog's delay from the navigation, or at once on a cancel.
TEST_F(PageLoader, APageThatNeverCompletesEndsByTheWatchdogOrTheCancel) {
  const unsigned before = TPageLoader::watchdogMs();
  TPageLoader::setWatchdogMs(150);
  struct Case {
    const char* name;
    bool cancelled;
  };
  for (const Case& c : {Case{"watchdog", false}, Case{"cancel", true}}) {
    TPageLoader loader;
    std::atomic<unsigned char> cancelled{c.cancelled ? (unsigned char)1 : (unsigned char)0};
    loader.setCancelFlag(&cancelled);
    // With a minute on the watchdog, an end within 1500 ms can come only from the cancel.
    if (c.cancelled) TPageLoader::setWatchdogMs(60000);
    const auto start = std::chrono::steady_clock::now();
    Visit v;
    loader.setUrl("nowhere-scheme:page");
    // Both endings return 0, so the return value does not tell them apart; the done flag does.
    EXPECT_EQ(loader.load(&visit, &v), 0);
    EXPECT_TRUE(v.documents.empty()) << c.name;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << c.name;
    EXPECT_EQ(loader.done, !c.cancelled) << c.name;
  }
  TPageLoader::setWatchdogMs(before);
}

}  // namespace
}  // namespace tomelo::test
