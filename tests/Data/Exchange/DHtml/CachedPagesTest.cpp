// The hidden view over the internal protocol: a framed page read once into the cache, then loaded again from there.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"
#include "Platform/Com/ComText.h"
#include "tests/Net/Protocol/NetFixture.h"
#include "tests/support/TestHome.h"

namespace {

// Reduces the address to its leaf, so the expected lists need no host or port. With no slash,
// rfind gives npos and adding 1 wraps to 0, so the whole text stays; an absent address is recorded
// as an empty string.
void onDocument(IHTMLDocument2* document, void* data) {
  CComBSTR url;
  document->get_URL(&url);
  const std::string text = url ? tomelo::com::toUtf8(url.m_str) : std::string();
  static_cast<std::vector<std::string>*>(data)->push_back(text.substr(text.rfind('/') + 1));
}

// Writes into the same vector as onDocument, so its place among the leaves shows when the
// annotations were handled.
void onAnnotations(IWebBrowserTreeRoot*, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back("annotations");
}

class CachedPages : public nettest::NetTest {
 protected:
  void routes() override {
    auto serve = [this](const char* path, const char* body, const char* type) {
      // The handler runs long after serve has returned, so it copies the three pointers; they
      // point to string literals, which stay valid.
      server_.routes().Get(path, [this, path, body, type](const httplib::Request&, httplib::Response& res) {
        hit(path);
        res.set_content(body, type);
      });
    };
    serve("/top.htm",
          "<html><frameset cols='50%,*'><frame name=left src=left.htm><frame name=main src=main.htm></frameset>"
          "</html>",
          "text/html");
    serve("/left.htm", "<html><body>left</body></html>", "text/html");
    serve("/main.htm", "<html><body>main <img src=dot.gif></body></html>", "text/html");
    serve("/dot.gif", "GIF89a-dot", "image/gif");
  }
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLDom.so", true), S_OK);
  }
};

TEST_F(CachedPages, TwoFramesFromTheCacheFramesFirstAndNoPicture) {
  // The first load reads the pages into the cache under version 7; the export's asks them back from there.
  THTMLProcessingEngine first;
  first.setUrl(internal("/top.htm", 7, true).c_str());
  std::vector<std::string> seen;
  ASSERT_EQ(first.process(&onDocument, &onAnnotations, &seen), 0);
  // The frames are reported before the frameset that holds them, and the annotations before any
  // document.
  EXPECT_EQ(seen, (std::vector<std::string>{"annotations", "left.htm", "main.htm", "top.htm"}));
  EXPECT_EQ(hits("/top.htm"), 1);
  EXPECT_EQ(hits("/dot.gif"), 0) << "the export's view reads no picture";

  std::string again = internal("/top.htm", 7, true);
  // The text ",root)" is 6 characters long, hence the 6. It must be present: replace throws
  // out_of_range when find gives npos.
  again.replace(again.find(",root)"), 6, ",no-reload,root)");
  THTMLProcessingEngine cached;
  cached.setUrl(again.c_str());
  seen.clear();
  ASSERT_EQ(cached.process(&onDocument, &onAnnotations, &seen), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"annotations", "left.htm", "main.htm", "top.htm"}));
  // Hit counts run on from the first load, so 1 here means the second load asked the server for
  // nothing.
  EXPECT_EQ(hits("/top.htm"), 1) << "served from the cache";
  EXPECT_EQ(hits("/left.htm"), 1);
  EXPECT_EQ(hits("/main.htm"), 1);
}

}  // namespace
