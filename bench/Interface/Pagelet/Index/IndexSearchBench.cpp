// The thesaurus search of one word with the annotation option only, over 100 books of 100 pages that each carry one
// annotation and a cached 5 KB page, beside the matching of the same 10 000 texts held as plain strings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"

namespace {

constexpr int kBooks = 100, kPages = 100;

struct Library {
  std::vector<TModelPtr<TBookModel>> books;
  TModelPtr<TIndexModel> index;
  std::vector<CString> texts;
  int cached = 0;  // pages whose version was stored
  bool readBack = false;  // the first and the last page's content leads to its cached version
};

// About 5 KB of paragraphs of the page's own; none holds the word the search looks for.
std::string pageBody(int n) {
  const std::string name = "page " + std::to_string(n);
  std::string text = "<html><head><title>A captured " + name + "</title></head><body>";
  const std::string paragraph = "<p>Some words of a paragraph of " + name + " about cars and car-parks, read.</p>";
  while (text.size() < 5000) text += paragraph;
  return text + "</body></html>";
}

// The page's version in the "Network" cache as a capture leaves it: the response's headers and the body file.
bool storeCached(IPelinorCache* cache, const CString& url, int n) {
  CComPtr<IPelinorCacheEntry> entry;
  if (FAILED(cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(url)), &entry)) || !entry) return false;
  entry->SetHeader(CComBSTR("Status"), CComBSTR("HTTP/1.1 200 OK"));
  entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
  CComBSTR path;
  entry->GetLocalFile(&path);
  std::ofstream(path.ToUtf8(), std::ios::binary) << pageBody(n);
  return entry->Commit() == S_OK;
}

// The page's content names a version the "Network" cache holds.
bool contentCached(TBookModel* book, int at) {
  tldata::ReadTransaction level;
  TModelPtr<TPageModel> page;
  page.Attach(book->getPageAt(at));
  TModelPtr<TContentModel> content;
  if (page) content.Attach(page->getContent());
  if (!content) return false;
  CComPtr<IPelinorCacheEntry> entry;
  const std::u16string url = tomelo::com::toUtf16(static_cast<LPCSTR>(content->getUrl()));
  return SUCCEEDED(CacheGetEntry(url.c_str(), u"Network", &entry, 1)) && entry;
}

// The page's content at its Web address's internal URL, from the library's contents as a capture takes it.
void giveContent(TPageModel* page, TContentsBagModel* bag, const CString& url) {
  TModelPtr<TContentModel> content;
  content.Attach(bag->getContentForUrl(url));
  page->setContent(content, false);
}

Library& library() {
  static Library made = [] {
    Library l;
    const auto start = std::chrono::steady_clock::now();
    CComPtr<IPelinorCache> cache;
    if (FAILED(GetCache(u"Network", &cache)) || !cache) std::fprintf(stderr, "no network cache\n");
    tldata::UpdateTransaction level;
    TModelPtr<TContentsBagModel> bag;
    TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
    for (int b = 0; b < kBooks; ++b) {
      TModelPtr<TBookModel> book;
      TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
      TModelPtr<TSummaryModel> summary;
      summary.Attach(book->getSummary());
      if (!l.index) l.index.Attach(book->getIndex());
      for (int p = 0; p < kPages; ++p) {
        const int n = b * kPages + p;
        TModelPtr<TPageModel> page;
        TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true);
        page->setTitle(("Page " + std::to_string(p)).c_str());
        summary->addPage(page);
        const std::string address = "http://pages.test/b" + std::to_string(b) + "/p" + std::to_string(p) + ".html";
        const CString url = TPelinorUrl(address.c_str(), DWORD(n + 1)).extendedUrlString(true);
        if (cache && storeCached(cache, url, n)) ++l.cached;
        giveContent(page, bag, url);
        TModelPtr<TStickerModel> note;
        TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &note, true);
        // One note in a hundred holds the word.
        CString text = (n % 100 == 7) ? "a note about the wanted needle, read later"
                                      : "a note about something else entirely, read later";
        note->setTextContent(text);
        page->addAnnotation(note);
        l.texts.push_back(text);
      }
      l.books.push_back(book);
    }
    level.commit();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "library of %zu pages, %d cached, made in %.1f s\n", l.texts.size(), l.cached, took.count());
    // The book's first page is its summary.
    l.readBack = contentCached(l.books.front(), 2) && contentCached(l.books.back(), kPages + 1);
    return l;
  }();
  return made;
}

int countFound(unsigned kind, int, int, const char*, int, intptr_t object1, intptr_t object2, void* data) {
  if (kind == kIndexerPageFound) {
    ++*static_cast<int*>(data);
    reinterpret_cast<TObjectModel*>(object1)->release();
    reinterpret_cast<TObjectModel*>(object2)->release();
  }
  return 0;
}

void BM_ThesaurusAnnotationSearch(benchmark::State& state) {
  Library& l = library();
  if (l.cached != kBooks * kPages || !l.readBack) state.SkipWithError("the pages are not all cached");
  int found = 0;
  for (auto _ : state) {
    found = 0;
    TThesaurusIndexer indexer;
    indexer.setCallback(&countFound, &found);
    indexer.setModels(nullptr, l.index);
    indexer.run("needle", kIndexAnnotations);
  }
  state.counters["found"] = found;
  state.counters["annotations"] = double(l.texts.size());
}
BENCHMARK(BM_ThesaurusAnnotationSearch)->Unit(benchmark::kMillisecond);

void BM_PlainStringMatching(benchmark::State& state) {
  Library& l = library();
  int found = 0;
  for (auto _ : state) {
    found = 0;
    // As the search: one matcher for the run.
    tlindex::TextMatcher matcher("needle", kIndexAnnotations);
    for (const CString& text : l.texts) found += matcher.matches(std::string_view(text, size_t(text.GetLength()))) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
}
BENCHMARK(BM_PlainStringMatching)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks over a new library; what they keep is let go before the library.
int run(int argc, char** argv) {
  tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLCache.so", true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  library().index.Release();
  library().books.clear();
  return 0;
}

int main(int argc, char** argv) {
  setenv("TOMELO_BIN", TOMELO_BIN_DIR, 0);  // the build's own, unless the caller names another
  return tomelo::test::runOverEngine(&run, argc, argv);
}
