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
std::string folderOf(int pages) {
  const std::string folder = g_work + "/pages-" + std::to_string(pages);
  if (!fs::exists(folder) && !tomelo::test::writeDocPages(folder, size_t(pages))) return {};
  return folder;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    g_runs["export"][pages].push_back(seconds);
  }
  state.counters["ms_per_page"] = benchmark::Counter(double(pages) / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// zip -9 -r of the same pages as files.
void BM_Zip9(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string folder = folderOf(pages);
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
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    g_runs["zip"][pages].push_back(seconds);
  }
  state.counters["ms_per_page"] = benchmark::Counter(double(pages) / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ExportCachedBook)->Arg(100)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Zip9)->Arg(100)->Arg(kTargetPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each size's medians, the ratio and the target's verdict at the target's size; 2 when it is missed.
int report() {
  int result = 0;
  for (const auto& [pages, runs] : g_runs["export"]) {
    const double exported = median(runs), zipped = median(g_runs["zip"][pages]);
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

std::string programFolder() {
  char path[4096] = {};
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  return fs::canonical(fs::path(std::string(path, n)).parent_path() / ".." / "bin").string();
}

// The packs current as the program's, found from the benchmark's folder beside the program's.
void usePacks(const std::string& bin) {
  TPreferences("Interface\\Language").SetString("RelativePath", CString("../bin/Languages"));
  TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
  TPreferences("Interface\\Skin").SetString("RelativePath", CString("../bin/Skins"));
  TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
  for (const char* pack : {"/Languages/Neutral.plr", "/Languages/English.plr", "/Skins/HiTech.plr"})
    TGlobalResource().AddLibrary(LoadLibraryEx((bin + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/webbook-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_work = pattern;
  const std::string bin = programFolder();
  setenv("TOMELO_HOME", (g_work + "/home").c_str(), 1);
  setenv("HOME", (g_work + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_work + "/home/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_work + "/home/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_work + "/home/cache").c_str(), 1);
  setenv("TMPDIR", g_work.c_str(), 1);
  setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
  setenv("TOMELO_HEADLESS", "1", 1);
  CWinApp app("Tomelo");
  app.SetRegistryKey("Tomelo");
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  CoInitialize(nullptr);
  for (const char* server : {"TLCache.so", "TLNet.so", "TLDom.so"}) tomelo::com::registerServerModule(bin + "/" + server, true);
  usePacks(bin);
  int result = 1;
  CComPtr<INetworkInit> network;
  if (SUCCEEDED(network.CoCreateInstance(CLSID_TNetworkInit)) && SUCCEEDED(network->Init()) &&
      TGlobalsDB::initDB() <= E_INIT_DB_OPENED) {
    std::printf("corpus: %s\n", tomelo::test::docCorpusSummary().c_str());
    if (!tomelo::test::docPages().empty()) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      result = report();
    }
    for (auto& [pages, book] : g_books) book->release();
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
  }
  if (network) network->Uninit();
  network.Release();
  TPreferences::Purge();
  CoUninitialize();
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  fs::remove_all(g_work);
  return result;
}
