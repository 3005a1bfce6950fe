// Books of 100 and 1 000 real pages (package documentation) over the cache exported as zipped Web books, beside
// zip -9 -r of the same pages as files; the run ends with the medians, their ratio and the target.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "tests/support/DocCorpus.h"
#include "tests/support/PageBench.h"
#include "Data/Exchange/DHtml/tool/ShowcaseBook.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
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
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"

namespace {

namespace fs = std::filesystem;
// The export loads each page once, rewrites its references, saves it, copies its resources and zips the lot:
// at most five times zip -9 alone over the same pages.
constexpr double kTargetRatio = 5.0;
constexpr int kTargetPages = 1000;

std::string g_work;
std::map<int, TBookModel*> g_books;
std::map<std::string, std::map<int, std::vector<double>>> g_runs;

std::string address(int i) { return "http://bench.test/" + tomelo::test::docPagePath(size_t(i)); }

template <class Model>
Model* make(const char* name) {
  Model* model = nullptr;
  TMetaManager::createModelInstance(name, &model, true);
  return model;
}

// A book of the corpus's first pages, each page's text a version in the cache as a visit saved it.
TBookModel* bookOf(int pages) {
  if (auto found = g_books.find(pages); found != g_books.end()) return found->second;
  const std::string visit = "pelinor:(id=7)";
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  auto* book = make<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName(("Bench " + std::to_string(pages)).c_str());
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  for (int i = 0; i < pages; ++i) {
    if (!tlshare::tool::storeCached(visit + address(i), "Network", "text/html", tomelo::test::docPageText(size_t(i))))
      return nullptr;
    TModelPtr<TContentModel> content;
    content.Attach(make<TContentModel>(T_CONTENT_MODEL_NAME));
    content->setUrl(("pelinor:(id=7,root)" + address(i)).c_str());
    content->setMime("text/html");
    TModelPtr<TPageModel> page;
    page.Attach(make<TPageModel>(T_PAGE_MODEL_NAME));
    page->setTitle(("Page " + std::to_string(i)).c_str());
    page->setContent(content, false);
    summary->addPage(page, true);
  }
  level.commit();
  g_books[pages] = book;
  return book;
}

// The same pages as plain files, for zip.

// The whole export of the book: every pass, each page through the engine, the archive.
void BM_ExportCachedBook(benchmark::State& state) {
  const int pages = int(state.range(0));
  TBookModel* book = bookOf(pages);
  if (!book) {
    state.SkipWithError("the book could not be made");
    return;
  }
  for (auto _ : state) {
    const std::string target = g_work + "/Bench.zip";
    fs::remove(target);
    TPtrArray models;
    models.add(book);
    TExportData request;
    request.models = &models;
    request.exportType = 1;
    request.outputFormat = 2;
    const auto start = std::chrono::steady_clock::now();
    tldata::LibraryTransaction level(TDBManager::READ_MODE);
    std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("DHTML"));
    if (!exporter || !exporter->exportBooks(&request, target.c_str())) state.SkipWithError("export failed");
    const double seconds = tomelo::test::secondsSince(start);
    state.SetIterationTime(seconds);
    g_runs["export"][pages].push_back(seconds);
  }
  state.counters["ms_per_page"] = benchmark::Counter(double(pages) / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// zip -9 -r of the same pages as files.
void BM_Zip9(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string folder = tomelo::test::docPagesFolder(g_work, size_t(pages));
  if (folder.empty()) {
    state.SkipWithError("the pages could not be written");
    return;
  }
  const std::string target = g_work + "/plain.zip";
  const std::string command = "cd '" + folder + "' && zip -q -9 -r '" + target + "' .";
  for (auto _ : state) {
    fs::remove(target);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    const double seconds = tomelo::test::secondsSince(start);
    state.SetIterationTime(seconds);
    g_runs["zip"][pages].push_back(seconds);
  }
  state.counters["ms_per_page"] = benchmark::Counter(double(pages) / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ExportCachedBook)->Arg(100)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Zip9)->Arg(100)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Each size's medians, the ratio and the target's verdict at the target's size; 2 when it is missed.
int report() {
  int result = 0;
  for (const auto& [pages, runs] : g_runs["export"]) {
    const double exported = tomelo::test::medianOf(runs), zipped = tomelo::test::medianOf(g_runs["zip"][pages]);
    if (exported <= 0 || zipped <= 0) continue;
    const double ratio = exported / zipped;
    std::printf("%d pages: export %.2f s (%.1f ms a page, %zu runs %.2f-%.2f s), zip -9 -r %.2f s: %.1f times",
                pages, exported, exported * 1000 / pages, runs.size(), *std::min_element(runs.begin(), runs.end()),
                *std::max_element(runs.begin(), runs.end()), zipped, ratio);
    if (pages == kTargetPages) {
      std::printf(" (target: at most %.1f) %s", kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
      if (ratio > kTargetRatio) result = 2;
    }
    std::printf("\n");
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("corpus: %s\n", tomelo::test::docCorpusSummary().c_str());
  if (tomelo::test::docPages().empty()) return 1;
  return tomelo::test::runPageBench("webbook-bench", [&](const std::string& work) {
    g_work = work;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int result = report();
    for (auto& [pages, book] : g_books) book->release();
    g_books.clear();
    return result;
  });
}
