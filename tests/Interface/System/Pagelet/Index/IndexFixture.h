// What the index tests share: the browser pagelet's library, servers and loopback server, pages with cached bodies and annotations, and a callback that records what an indexer reports.
#pragma once
#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TIndexModel.h"
#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"

namespace tomelo::test {

class IndexTest : public BrowserPageletTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A page of the test chapter titled title whose content is the server's path (none when empty), with the
  // annotations' texts; with a body, the page's version is in the "Network" cache with it.
  TModelPtr<TPageModel> page(const char* title, const std::string& path = "", const std::string& body = "",
                             std::vector<const char*> annotations = {});
  // The body under the content's URL in the named cache.
  static void store(const CString& url, const std::string& body, const char* type = "text/html",
                    const char* cacheName = "Network");
  // The index's page titles in order.
  std::vector<std::string> indexTitles();

  // Records each report as text and, as the receiver would, adds found pages and gives the references back.
  struct Recorder {
    std::vector<std::string> lines;
    std::vector<std::string> found;  // titles of kind 4
    std::vector<std::string> states;  // "title=state" of kind 5
    TPageIndexer* cancelAt = nullptr;  // cancels on the first report that matches cancelOn
    std::string cancelOn;
    bool addToIndex = true;
  };
  static int record(unsigned kind, int value, int, const char* text, int, intptr_t object1, intptr_t object2,
                    void* data);

  TModelPtr<TIndexModel> index_;
  Recorder recorder_;
};

}  // namespace tomelo::test
