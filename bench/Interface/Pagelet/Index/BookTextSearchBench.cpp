// The word search of a book's page texts over books of 100, 1 000 and 10 000 real pages (package documentation,
// each page a version in the cache): the first search (the store of page texts empty), the same search without
// the store, and a search once the store holds every page, beside grep -ril over the same pages as files.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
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
#include "Interface/System/Pagelet/Index/TPageTextStore.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "tests/support/DocCorpus.h"
#include "tests/support/PageBench.h"

namespace {

namespace fs = std::filesystem;
// Two words of some of the corpus's pages.
constexpr const char* kQuery = "image memory";
// The most the stored search's median may take as a multiple of grep's; it decides the result only
// at kTargetPages.
constexpr double kTargetRatio = 3.0;
constexpr int kTargetPages = 10000;

std::string g_work;
// Books by page count, kept for all kinds of search; main releases them after the report.
std::map<int, TBookModel*> g_books;
// Seconds of each run, by the name of the kind of search and then by page count. report() looks
// them up by the same names.
std::map<std::string, std::map<int, std::vector<double>>> g_runs;
std::map<std::string, std::map<int, int>> g_found;
std::map<int, bool> g_filled;  // the store holds the texts of the book of that many pages

// The caller owns the model returned: bookOf attaches contents and pages to a TModelPtr and keeps
// the book itself in g_books.
template <class Model>
Model* make(const char* name) {
  Model* model = nullptr;
  TMetaManager::createModelInstance(name, &model, true);
  return model;
}

bool storeCached(IPelinorCache* cache, const CString& url, const std::string& body) {
  CComPtr<IPelinorCacheEntry> entry;
  if (FAILED(cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(TUrl(url).extendedUrlString(true))), &entry)) || !entry)
    return false;
  entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
  entry->SetHeader(CComBSTR("X-Mime-Type"), CComBSTR("text/html"));
  CComBSTR file;
  entry->GetLocalFile(&file);
  // The stream is a temporary, closed at the end of this statement, so the whole body is in the
  // entry's file before Commit.
  std::ofstream(file.ToUtf8(), std::ios::binary) << body;
  return entry->Commit() == S_OK;
}

TBookModel* bookOf(int pages) {
  // A book is built once per page count; later benchmarks of that size search the same one.
  if (auto found = g_books.find(pages); found != g_books.end()) return found->second;
  CComPtr<IPelinorCache> cache;
  if (FAILED(GetCache(u"Network", &cache)) || !cache) return nullptr;
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  auto* book = make<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName(("Search " + std::to_string(pages)).c_str());
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  for (int i = 0; i < pages; ++i) {
    // Each book its own pages: the store of one book's search does not serve another's.
    // As a capture leaves a page: its version in the cache, the content at that version.
    const std::string address = "http://bench.test/b" + std::to_string(pages) + "/" + tomelo::test::docPagePath(size_t(i));
    if (!storeCached(cache, ("pelinor:(id=7)" + address).c_str(), tomelo::test::docPageText(size_t(i)))) return nullptr;
    TModelPtr<TContentModel> content;
    content.Attach(make<TContentModel>(T_CONTENT_MODEL_NAME));
    content->setUrl(("pelinor:(id=7,root)" + address).c_str());
    content->setMime("text/html");
    TModelPtr<TPageModel> page;
    page.Attach(make<TPageModel>(T_PAGE_MODEL_NAME));
    page->setTitle(("Page " + std::to_string(i)).c_str());
    page->setContent(content, false);
    summary->addPage(page, true);
  }
  level.commit();
  // Entered only after the commit, so a build that stopped halfway is not found here by the next
  // call.
  g_books[pages] = book;
  return book;
}

// Called by the indexer during run(). A page found brings two models and a page state one, and
// they are released here, also where only the count matters.
int countFound(unsigned kind, int, int, const char*, int, intptr_t object1, intptr_t object2, void* data) {
  if (kind == kIndexerPageFound) {
    ++*static_cast<int*>(data);
    reinterpret_cast<TObjectModel*>(object1)->release();
    reinterpret_cast<TObjectModel*>(object2)->release();
  } else if (kind == kIndexerPageState) {
    reinterpret_cast<TObjectModel*>(object1)->release();
  }
  return 0;
}

// Empties the store of the "Network" cache, as on the first search of pages never searched.
void emptyStore() {
  CComPtr<IPelinorCache> cache;
  CComBSTR folder;
  if (FAILED(GetCache(u"Network", &cache)) || FAILED(cache->get_Path(&folder))) return;
  sqlite3* db = nullptr;
  // The file need not exist yet: the DELETE then fails for want of the table, and its result is
  // not looked at because there is nothing to empty.
  if (sqlite3_open((folder.ToUtf8() + "/PageTexts.db").c_str(), &db) == SQLITE_OK)
    sqlite3_exec(db, "DELETE FROM shown", nullptr, nullptr, nullptr);
  // Outside the test because sqlite3_open can leave a handle to close even when it fails; closing
  // null does nothing.
  sqlite3_close(db);
}

// Counts through a pointer to a local, so it relies on run() making its callbacks before it
// returns.
int search(TBookModel* book) {
  int found = 0;
  TModelPtr<TIndexModel> index;
  index.Attach(book->getIndex());
  TPageIndexer indexer;
  indexer.setCallback(&countFound, &found);
  indexer.setModels(book, index);
  indexer.run(kQuery, kIndexTitlesAndTexts);
  return found;
}

// The values index kNames, so both must keep the same order.
enum Kind { kFirst, kWithoutStore, kStored };
const char* const kNames[] = {"first", "without store", "stored"};

void BM_BookSearch(benchmark::State& state, Kind kind) {
  const int pages = int(state.range(0));
  TBookModel* book = bookOf(pages);
  if (!book) {
    state.SkipWithError("the book could not be made");
    return;
  }
  // The switch outlives this benchmark, so it is turned on again at the end.
  TPageTextStore::setEnabled(kind != kWithoutStore);
  for (auto _ : state) {
    if (kind == kFirst) {
      emptyStore();
      // emptyStore() deletes the rows of every book, so the flags of all sizes fall, not just this
      // one's.
      for (auto& [size, filled] : g_filled) filled = false;
    }
    // In registration order, first/100 fills the store for 100 pages, then first/1000 empties it
    // and leaves only its own 1000. So stored/100 needs this untimed search, and stored/1000 does
    // not.
    if (kind == kStored && !g_filled[pages]) search(book);  // fills the store
    // Set ahead of the timed search, which itself leaves the texts in the store.
    if (kind != kWithoutStore) g_filled[pages] = true;
    const auto start = std::chrono::steady_clock::now();
    const int found = search(book);
    const double seconds = tomelo::test::secondsSince(start);
    // The benchmarks use manual time, so building the book, emptying the store and filling it stay
    // out of the figure.
    state.SetIterationTime(seconds);
    g_runs[kNames[kind]][pages].push_back(seconds);
    g_found[kNames[kind]][pages] = found;
    state.counters["found"] = found;
  }
  TPageTextStore::setEnabled(true);
}

void BM_GrepRil(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string folder = tomelo::test::docPagesFolder(g_work, size_t(pages));
  if (folder.empty()) {
    state.SkipWithError("the pages could not be written");
    return;
  }
  // grep's nearest form of the query: pages holding both terms.
  const std::string command = "grep -ril image '" + folder + "' | xargs -r grep -il memory | wc -l > /dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // A pipeline's status is that of its last command, so a grep without a match, which exits with
    // 1, does not end the run.
    if (std::system(command.c_str()) != 0) state.SkipWithError("grep failed");
    const double seconds = tomelo::test::secondsSince(start);
    state.SetIterationTime(seconds);
    g_runs["grep"][pages].push_back(seconds);
  }
}

BENCHMARK_CAPTURE(BM_BookSearch, first, kFirst)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_BookSearch, without_store, kWithoutStore)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
// Only this search and grep run at kTargetPages, so the report has no first or without store line
// for that size.
BENCHMARK_CAPTURE(BM_BookSearch, stored, kStored)->Arg(100)->Arg(1000)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GrepRil)->Arg(100)->Arg(1000)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void line(const char* what, int pages) {
  const auto& runs = g_runs[what][pages];
  // Looking up a missing name or size adds an empty list; leaving here keeps min_element and
  // max_element from being dereferenced on it.
  if (runs.empty()) return;
  std::printf("  %-14s %8.3f s median (%zu runs, %.3f-%.3f s)", what, tomelo::test::medianOf(runs), runs.size(),
              *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()));
  // grep never enters g_found, so its line ends without a count.
  if (g_found[what].count(pages)) std::printf(", %d pages found", g_found[what][pages]);
  std::printf("\n");
}

// Returns 2 when the stored search misses its target at kTargetPages, otherwise 0. Sizes come from
// grep's runs, so a size grep did not run is not reported.
int report() {
  int result = 0;
  for (const auto& [pages, runs] : g_runs["grep"]) {
    std::printf("%d pages:\n", pages);
    for (const char* what : {"first", "without store", "stored", "grep"}) line(what, pages);
    // These lookups may add names to g_runs during the loop; std::map keeps references and
    // iterators valid on insertion.
    const double grep = tomelo::test::medianOf(runs), stored = tomelo::test::medianOf(g_runs["stored"][pages]);
    const double first = tomelo::test::medianOf(g_runs["first"][pages]), without = tomelo::test::medianOf(g_runs["without store"][pages]);
    if (grep > 0 && stored > 0) {
      std::printf("  stored / grep: %.2f times", stored / grep);
      if (pages == kTargetPages) {
        // A stored median of 1.5 s against 0.5 s for grep gives 3.0 and is still met; 1.6 s gives
        // 3.2, is missed and sets the result to 2.
        std::printf(" (target: at most %.1f) %s", kTargetRatio, stored / grep <= kTargetRatio ? "met" : "MISSED");
        if (stored / grep > kTargetRatio) result = 2;
      }
      std::printf("\n");
    }
    // This target is only printed and does not change the result.
    if (first > 0 && without > 0)
      std::printf("  first / without store: %.2f times (target: at most 1) %s\n", first / without,
                  first <= without ? "met" : "MISSED");
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("corpus: %s\n", tomelo::test::docCorpusSummary().c_str());
  if (tomelo::test::docPages().empty()) return 1;
  return tomelo::test::runPageBench("search-bench", [&](const std::string& work) {
    // Set before the benchmarks run, since BM_GrepRil writes its pages under this folder.
    g_work = work;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int result = report();
    // Released inside the callback, before runPageBench gets control back, and after report(),
    // which needs only the figures.
    for (auto& [pages, book] : g_books) book->release();
    g_books.clear();
    return result;
  });
}
