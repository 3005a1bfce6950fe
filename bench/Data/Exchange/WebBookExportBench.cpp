// A 200-page book of the library over cached pages exported as a zipped Web book, time per page, beside the
// hidden view's bare loads of the same pages from the cache; the run ends with both figures and the target.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"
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
constexpr int kPages = 200;
// The export loads each page once as the bare view does, then rewrites its references, saves it, copies its
// resources and zips the lot: at most four times the bare load.
constexpr double kTargetRatio = 4.0;

std::string g_work;
TBookModel* g_book = nullptr;
double g_exportPerPage = 0, g_loadPerPage = 0;

std::string address(int i) { return "http://bench.test/p" + std::to_string(i) + ".htm"; }

template <class Model>
Model* make(const char* name) {
  Model* model = nullptr;
  TMetaManager::createModelInstance(name, &model, true);
  return model;
}

// Each page as a visit saved it: its text, a link, a style sheet and a picture, all in the cache.
bool makeBook() {
  const std::string visit = "pelinor:(id=7)";
  if (!tlshare::tool::storeCached(visit + "http://bench.test/pic.gif", "Network", "image/gif", "GIF89a") ||
      !tlshare::tool::storeCached(visit + "http://bench.test/site.css", "Network", "text/css", "p { margin: 4px; }"))
    return false;
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  g_book = make<TBookModel>(T_BOOK_MODEL_NAME);
  g_book->setName("Bench");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(g_book->getSummary());
  for (int i = 0; i < kPages; ++i) {
    const std::string body = "<html><head><title>Page " + std::to_string(i) +
                             "</title><link rel=stylesheet href=site.css></head><body><h1>Page " + std::to_string(i) +
                             "</h1><p>Some text <a href='http://site.test/" + std::to_string(i) +
                             "'>a link</a> and a picture <img src='pic.gif'></p></body></html>";
    if (!tlshare::tool::storeCached(visit + address(i), "Network", "text/html", body)) return false;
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
  return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole export of the book: every pass, each page through the engine, the archive.
void BM_ExportCachedBook(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const std::string target = g_work + "/Bench.zip";
    fs::remove(target);
    TPtrArray models;
    models.add(g_book);
    TExportData request;
    request.models = &models;
    request.exportType = 1;
    request.outputFormat = 2;
    const auto start = std::chrono::steady_clock::now();
    tldata::LibraryTransaction level(TDBManager::READ_MODE);
    std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("DHTML"));
    if (!exporter || !exporter->exportBooks(&request, target.c_str())) state.SkipWithError("export failed");
    seconds += secondsSince(start);
  }
  g_exportPerPage = seconds * 1000 / double(state.iterations() * kPages);
  state.counters["ms_per_page"] = g_exportPerPage;
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

void nothing(IHTMLDocument2*, void*) {}

// The same pages loaded from the cache by the hidden view alone.
void BM_BareLoadsFromCache(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPages; ++i) {
      THTMLProcessingEngine engine;
      engine.setUrl(("pelinor:(id=7,no-reload,root)" + address(i)).c_str());
      if (engine.process(&nothing, nullptr, nullptr) != 0) state.SkipWithError("a page did not load");
    }
    seconds += secondsSince(start);
  }
  g_loadPerPage = seconds * 1000 / double(state.iterations() * kPages);
  state.counters["ms_per_page"] = g_loadPerPage;
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

BENCHMARK(BM_ExportCachedBook)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareLoadsFromCache)->Unit(benchmark::kMillisecond)->Iterations(2);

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
    if (makeBook()) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      result = 0;
    }
    if (g_exportPerPage > 0 && g_loadPerPage > 0) {
      const double ratio = g_exportPerPage / g_loadPerPage;
      std::printf("export %.2f ms per page, bare load %.2f ms per page: %.2f times (target: at most %.1f) %s\n",
                  g_exportPerPage, g_loadPerPage, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
      result = ratio <= kTargetRatio ? 0 : 2;
    }
    if (g_book) g_book->release();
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
