// The index tests' fixture.
#include "tests/Interface/System/Pagelet/Index/IndexFixture.h"

#include <fstream>

#include "Data/Models/TContentModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

void IndexTest::SetUp() {
  BrowserPageletTest::SetUp();
  // The frame tree and the walk over it.
  ASSERT_EQ(com::registerServerModule(binDir() + "/TLDom.so", true), S_OK);
  // Needs the base SetUp to have run, since book_ is used here.
  index_.Attach(book_->getIndex());
  ASSERT_TRUE(index_);
}

// Undoes SetUp in reverse: the index is let go before the base fixture is taken down.
void IndexTest::TearDown() {
  index_.Release();
  BrowserPageletTest::TearDown();
}

// An empty path makes a page without a server address, and an empty body leaves the cache
// untouched. Each annotation text becomes a sticker of its own.
TModelPtr<TPageModel> IndexTest::page(const char* title, const std::string& path, const std::string& body,
                                      std::vector<const char*> annotations) {
  TModelPtr<TPageModel> made = addPage(path.empty() ? "" : server_.url(path));
  made->setTitle(title);
  for (const char* text : annotations) {
    TModelPtr<TStickerModel> sticker;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &sticker, true));
    sticker->setTextContent(text);
    made->addAnnotation(sticker);
  }
  if (!body.empty()) {
    TModelPtr<TContentModel> content;
    content.Attach(made->getContent());
    // Stored under the content model's own address, not the path given, so the entry matches what
    // the model refers to.
    store(content->getUrl(), body);
  }
  return made;
}

// A failed ASSERT leaves only this function, so page() still returns its model after one.
void IndexTest::store(const CString& url, const std::string& body, const char* type, const char* cacheName) {
  CComPtr<IPelinorCache> cache;
  ASSERT_EQ(GetCache(com::toUtf16(cacheName).c_str(), &cache), S_OK);
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(TUrl(url).extendedUrlString(true))), &entry), S_OK);
  entry->SetHeader(CComBSTR("Content-Type"), CComBSTR(type));
  entry->SetHeader(CComBSTR("X-Mime-Type"), CComBSTR(type));
  CComBSTR file;
  entry->GetLocalFile(&file);
  // The temporary stream closes at the end of this statement, so the body is on disk before the
  // entry is committed.
  std::ofstream(com::toUtf8(file.m_str), std::ios::binary) << body;
  ASSERT_EQ(entry->Commit(), S_OK);
}

// A null iterator gives an empty list, and elements that are not pages are skipped. The iterator
// is deleted here, and each element's reference is dropped at the end of its round.
std::vector<std::string> IndexTest::indexTitles() {
  std::vector<std::string> titles;
  TModelIterator* pages = index_->getPages();
  while (pages && pages->hasMoreElements()) {
    TModelPtr<TObjectModel> next;
    next.Attach(pages->nextElement());
    if (auto* page = dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(next)))
      titles.push_back(static_cast<LPCSTR>(page->getTitle()));
  }
  delete pages;
  return titles;
}

// Writes one line per message: kind 3, value 1 and text "x" give "3 1 'x'", followed by the title
// for the two page kinds.
int IndexTest::record(unsigned kind, int value, int, const char* text, int, intptr_t object1, intptr_t object2,
                      void* data) {
  auto* r = static_cast<Recorder*>(data);
  std::string line = std::to_string(kind) + " " + std::to_string(value);
  if (text) line += std::string(" '") + text + "'";
  if (kind == kIndexerPageFound) {
    auto* index = reinterpret_cast<TChapterModel*>(object1);
    auto* page = reinterpret_cast<TPageModel*>(object2);
    r->found.push_back(static_cast<LPCSTR>(page->getTitle()));
    line += " " + r->found.back();
    if (r->addToIndex) index->addPage(page, false);
    // The message's references are given up here, so the title is copied and the page added to the
    // index beforehand.
    page->release();
    index->release();
  } else if (kind == kIndexerPageState) {
    auto* page = reinterpret_cast<TPageModel*>(object1);
    r->states.push_back(std::string(static_cast<LPCSTR>(page->getTitle())) + "=" + std::to_string(value));
    line += " " + std::string(static_cast<LPCSTR>(page->getTitle()));
    page->release();
  }
  r->lines.push_back(line);
  // Matches the start of the line, so "3 1" also cancels on "3 12". The line is already recorded
  // by then.
  if (r->cancelAt && line.rfind(r->cancelOn, 0) == 0) r->cancelAt->cancel();
  return 0;
}

}  // namespace tomelo::test
