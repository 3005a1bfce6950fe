// Books of 1 000 and 10 000 real pages (package documentation) with their cached bodies exported to book archives and
// imported, beside zip -r and unzip of the same files; the run ends with the medians, their ratio and the target.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TImportManager.h"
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
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "tests/support/CachedDocBook.h"
#include "tests/support/DocCorpus.h"

namespace {

namespace fs = std::filesystem;
// Export and import are each a zip pass over the contents and a walk of the models: at most half again zip -r
// plus unzip of the same files, and linear in the pages.
constexpr double kTargetRatio = 1.5;
// The larger of the two registered sizes, and the only one whose ratio decides the exit code.
constexpr int kTargetPages = 10000;

// Set in main before any benchmark runs; the home folders, the archives and the plain pages all go
// below it, and main removes it at the end.
std::string g_work;
// Each book by its page count, made once and shared by repeated runs. The references are released
// in main before the database is closed.
std::map<int, TBookModel*> g_books;
// Seconds by step and then by page count. The sums are stored under names of their own because the
// median of sums can differ from the sum of medians.
std::map<std::string, std::map<int, std::vector<double>>> g_runs;

// A book of the corpus's first pages, each page's body a version in the cache.
TBookModel* bookOf(int pages) {
  if (auto found = g_books.find(pages); found != g_books.end()) return found->second;
  // The page count in the address keeps the books apart in the cache: /b1000/ and /b10000/ share
  // no page.
  TBookModel* book = tomelo::test::cachedDocBook("Big " + std::to_string(pages),
                                                 "http://bench.test/b" + std::to_string(pages) + "/", pages);
  // A failure is not remembered, so a later call tries again; the caller gets null and skips its
  // run.
  if (book) g_books[pages] = book;
  return book;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Exports the book and imports the archive it has just written, with the clock read by hand.
// Counting the entries between the two and releasing the imported book afterwards belong to
// neither time.
void BM_BookArchiveExportAndImport(benchmark::State& state) {
  const int pages = int(state.range(0));
  TBookModel* book = bookOf(pages);
  if (!book) {
    state.SkipWithError("the book could not be made");
    return;
  }
  for (auto _ : state) {
    const std::string target = g_work + "/Big.zip";
    fs::remove(target);
    TPtrArray models;
    models.add(book);
    TExportData request;
    request.models = &models;
    request.exportType = 1;
    request.outputFormat = 3;
    request.includeContents = true;
    const auto start = std::chrono::steady_clock::now();
    {
      // The block ends the read level and destroys the exporter before the import opens its update
      // level. Both fall within the export time.
      tldata::LibraryTransaction level(TDBManager::READ_MODE);
      std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
      if (!exporter->exportBooks(&request, target.c_str())) state.SkipWithError("export failed");
    }
    const double exported = secondsSince(start);
    int error = 0;
    // Opened read-only just to report how many entries the export wrote.
    if (zip_t* written = zip_open(target.c_str(), ZIP_RDONLY, &error)) {
      state.counters["entries"] = double(zip_get_num_entries(written, 0));
      zip_close(written);
    }
    const auto importStart = std::chrono::steady_clock::now();
    tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
    std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(target.c_str()));
    TPtrArray imported;
    TImportData job;
    job.importedObjects = &imported;
    if (!importer || !importer->import(&job)) state.SkipWithError("import failed");
    // Committed before the clock is read, so the cost of making the import permanent is included.
    level.commit();
    const double importedSeconds = secondsSince(importStart);
    state.SetIterationTime(exported + importedSeconds);
    g_runs["export"][pages].push_back(exported);
    g_runs["import"][pages].push_back(importedSeconds);
    g_runs["both"][pages].push_back(exported + importedSeconds);
    state.counters["books"] = imported.GetSize();
    // The cast to a book is made only when the import delivered exactly one object.
    if (imported.GetSize() == 1) state.counters["pages"] = static_cast<TBookModel*>(imported.getAt(0))->getPageCount();
    {
      // Gives up the references the import left in the array, in an update transaction of its own
      // after the clock has stopped.
      tldata::LibraryTransaction release(TDBManager::UPDATE_MODE);
      for (int i = 0; i < imported.GetSize(); ++i) static_cast<TObjectModel*>(imported.getAt(i))->release();
      release.commit();
    }
  }
}

// zip -r of the same pages as files, then unzip of the archive into an empty folder.
void BM_ZipAndUnzip(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string folder = tomelo::test::docPagesFolder(g_work, size_t(pages));
  if (folder.empty()) {
    state.SkipWithError("the pages could not be written");
    return;
  }
  const std::string target = g_work + "/plain.zip", out = g_work + "/plain";
  // Changing into the folder first gives the entries relative names, so unzip puts them directly
  // below the output folder.
  const std::string zip = "cd '" + folder + "' && zip -q -r '" + target + "' .";
  // With -o unzip overwrites without asking, so it cannot stop to wait for an answer.
  const std::string unzip = "unzip -q -o '" + target + "' -d '" + out + "'";
  for (auto _ : state) {
    fs::remove(target);
    // The old output is deleted before the clock starts, so deletion is not counted.
    fs::remove_all(out);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(zip.c_str()) != 0) state.SkipWithError("zip failed");
    const double zipped = secondsSince(start);
    const auto unzipStart = std::chrono::steady_clock::now();
    if (std::system(unzip.c_str()) != 0) state.SkipWithError("unzip failed");
    const double unzipped = secondsSince(unzipStart);
    state.SetIterationTime(zipped + unzipped);
    g_runs["zip"][pages].push_back(zipped);
    g_runs["unzip"][pages].push_back(unzipped);
    g_runs["zip+unzip"][pages].push_back(zipped + unzipped);
  }
}

// One iteration is a whole export and import; further runs come from the library's repetitions,
// and each adds to g_runs. UseManualTime makes the seconds given to SetIterationTime the reported
// ones.
BENCHMARK(BM_BookArchiveExportAndImport)->Arg(1000)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ZipAndUnzip)->Arg(1000)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Takes a copy, so sorting leaves the recorded order alone. An even count gives the mean of the
// middle two: 3, 1, 2 and 10 give 2.5. With no values it is 0, which report() reads as no
// comparison.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Prints one line per size and returns 2 when the target size misses its ratio, else 0. If zip was
// not run for a size, the lookup adds an empty entry, the peer time is 0 and no verdict is given.
int report() {
  int result = 0;
  double smallest = 0;
  int smallestPages = 0;
  for (const auto& [pages, runs] : g_runs["both"]) {
    const double both = median(runs), peer = median(g_runs["zip+unzip"][pages]);
    std::printf("%d pages: export %.2f s + import %.2f s = %.2f s (%zu runs %.2f-%.2f s); zip -r %.2f s + unzip %.2f s = "
                "%.2f s: %.2f times",
                pages, median(g_runs["export"][pages]), median(g_runs["import"][pages]), both, runs.size(),
                *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()),
                median(g_runs["zip"][pages]), median(g_runs["unzip"][pages]), peer, peer > 0 ? both / peer : 0);
    if (pages == kTargetPages && peer > 0) {
      std::printf(" (target: at most %.1f) %s", kTargetRatio, both / peer <= kTargetRatio ? "met" : "MISSED");
      if (both / peer > kTargetRatio) result = 2;
    }
    // The map is ordered by page count, so the first size seen is the smallest and serves as the
    // base. With 2 s for 1000 pages and 22 s for 10 000 it prints 11.0 times the time for 10 times
    // the pages; equal factors mean linear growth.
    if (smallestPages) std::printf("; %.1f times the time for %.0f times the pages", both / smallest, double(pages) / smallestPages);
    else smallest = both, smallestPages = pages;
    std::printf("\n");
  }
  return result;
}

// Resolves the bin folder beside the program's own, so /x/bench/program gives /x/bin. The folder
// must exist, as canonical throws otherwise.
std::string programFolder() {
  char path[4096] = {};
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  std::string p(path, n);
  return fs::canonical(fs::path(p).parent_path() / ".." / "bin").string();
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/exchange-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_work = pattern;
  // The environment is set before the application object, the engine and the data layer start, so
  // whatever they read from it already points into the work folder.
  setenv("TOMELO_HOME", (g_work + "/home").c_str(), 1);
  setenv("HOME", (g_work + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_work + "/home/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_work + "/home/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_work + "/home/cache").c_str(), 1);
  setenv("TMPDIR", g_work.c_str(), 1);
  setenv("TOMELO_PROGRAM_DIR", programFolder().c_str(), 1);
  setenv("TOMELO_HEADLESS", "1", 1);
  CWinApp app("Tomelo");
  app.SetRegistryKey("Tomelo");
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  CoInitialize(nullptr);
  tomelo::com::registerServerModule(programFolder() + "/TLCache.so", true);
  // Stays 1 when the database does not open or the corpus has no pages, so a run that measured
  // nothing does not count as a success.
  int result = 1;
  if (TGlobalsDB::initDB() <= E_INIT_DB_OPENED) {
    std::printf("corpus: %s\n", tomelo::test::docCorpusSummary().c_str());
    if (!tomelo::test::docPages().empty()) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      result = report();
    }
    // The books are models of the open database, so their references go before the models are
    // cleaned up and the database is closed.
    for (auto& [pages, book] : g_books) book->release();
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
  }
  TPreferences::Purge();
  CoUninitialize();
  // The three stops mirror the starts: the data layer started last and stops first, the engine
  // core started first and stops last.
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  // Comes after everything that may still have files open in the folder has been stopped.
  fs::remove_all(g_work);
  return result;
}
