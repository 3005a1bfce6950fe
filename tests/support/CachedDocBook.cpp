// The captured book of the benchmarks: cache entries written as a capture leaves them, pages made in one update.
#include "tests/support/CachedDocBook.h"

#include <fstream>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/AtlBase.h"
#include "tests/support/DocCorpus.h"

namespace tomelo::test {

namespace {
// The pointer starts null, so a creation that sets nothing reaches the caller as null.
template <class Model>
Model* make(const char* name) {
  Model* model = nullptr;
  TMetaManager::createModelInstance(name, &model, true);
  return model;
}
}  // namespace

TBookModel* cachedDocBook(const std::string& name, const std::string& site, int count) {
  CComPtr<IPelinorCache> cache;
  GetCache(u"Network", &cache);
  if (!cache) return nullptr;
  // Covers the book and all its pages. The early returns below leave it without reaching commit.
  tldata::UpdateTransaction level;
  auto* book = make<TBookModel>(T_BOOK_MODEL_NAME);
  if (!book) return nullptr;
  book->setName(name.c_str());
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  for (int i = 0; i < count; ++i) {
    // docPagePath gives no leading slash ("c0/..."), so site has to end with one.
    const std::string address = site + docPagePath(size_t(i));
    // One string serves both as the cache entry's key and as the content's URL, so the page's
    // address matches the entry that holds its body.
    const CString url = TPelinorUrl(address.c_str(), 0).extendedUrlString(true);
    CComPtr<IPelinorCacheEntry> entry;
    cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(url)), &entry);
    // The book is held by a plain pointer, so this way out has to release it by hand.
    if (!entry) {
      book->release();
      return nullptr;
    }
    CComBSTR path;
    entry->GetLocalFile(&path);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the entry is committed.
    std::ofstream(path.ToUtf8(), std::ios::binary) << docPageText(size_t(i));
    entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
    entry->Commit();
    TModelPtr<TContentModel> content;
    content.Attach(make<TContentModel>(T_CONTENT_MODEL_NAME));
    content->setUrl(url);
    TModelPtr<TPageModel> page;
    page.Attach(make<TPageModel>(T_PAGE_MODEL_NAME));
    page->setTitle(("Page " + std::to_string(i)).c_str());
    page->setContent(content, true);
    summary->addPage(page, true);
  }
  level.commit();
  return book;
}

}  // namespace tomelo::test
