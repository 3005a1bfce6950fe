// A book of 2 000 pages with 2 000 cached 20 KB bodies exported to a book archive and imported, beside libzip zipping and unzipping the same bodies.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 2000;
constexpr size_t kBodyBytes = 20 * 1024;

std::string g_work;
std::vector<std::string> g_bodies;  // the cache's body files
TBookModel* g_book = nullptr;

template <class Model>
Model* make(const char* name) {
  Model* model = nullptr;
  TMetaManager::createModelInstance(name, &model, true);
  return model;
}

std::string bodyText(int i) {
  std::string text = "<html><body>page " + std::to_string(i) + " ";
  while (text.size() < kBodyBytes) text += char('a' + (text.size() * 7 + size_t(i)) % 26);
  return text;
}

void makeBook() {
  CComPtr<IPelinorCache> cache;
  GetCache(u"Network", &cache);
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  g_book = make<TBookModel>(T_BOOK_MODEL_NAME);
  g_book->setName("Big");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(g_book->getSummary());
  for (int i = 0; i < kPages; ++i) {
    const CString url = TPelinorUrl(("http://bench.test/p" + std::to_string(i)).c_str(), 0).extendedUrlString(true);
    CComPtr<IPelinorCacheEntry> entry;
    cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(url)), &entry);
    CComBSTR path;
    entry->GetLocalFile(&path);
    std::ofstream(path.ToUtf8(), std::ios::binary) << bodyText(i);
    entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
    entry->Commit();
    g_bodies.push_back(path.ToUtf8());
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
}

void BM_BookArchiveExportAndImport(benchmark::State& state) {
  for (auto _ : state) {
    const std::string target = g_work + "/Big.zip";
    fs::remove(target);
    TPtrArray models;
    models.add(g_book);
    TExportData request;
    request.models = &models;
    request.exportType = 1;
    request.outputFormat = 3;
    request.includeContents = true;
    {
      tldata::LibraryTransaction level(TDBManager::READ_MODE);
      std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
      if (!exporter->exportBooks(&request, target.c_str())) state.SkipWithError("export failed");
    }
    int error = 0;
    if (zip_t* written = zip_open(target.c_str(), ZIP_RDONLY, &error)) {
      state.counters["entries"] = double(zip_get_num_entries(written, 0));
      zip_close(written);
    }
    tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
    std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(target.c_str()));
    TPtrArray imported;
    TImportData job;
    job.importedObjects = &imported;
    if (!importer || !importer->import(&job)) state.SkipWithError("import failed");
    state.counters["books"] = imported.GetSize();
    if (imported.GetSize() == 1) state.counters["pages"] = static_cast<TBookModel*>(imported.getAt(0))->getPageCount();
    for (int i = 0; i < imported.GetSize(); ++i) static_cast<TObjectModel*>(imported.getAt(i))->release();
    level.commit();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPages * int64_t(kBodyBytes));
}

void BM_LibzipZipAndUnzip(benchmark::State& state) {
  for (auto _ : state) {
    const std::string target = g_work + "/plain.zip", out = g_work + "/plain";
    fs::remove(target);
    fs::remove_all(out);
    int error = 0;
    zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (size_t i = 0; i < g_bodies.size(); ++i) {
      zip_source_t* source = zip_source_file(archive, g_bodies[i].c_str(), 0, -1);
      const zip_int64_t index = zip_file_add(archive, ("nc/p" + std::to_string(i)).c_str(), source, ZIP_FL_OVERWRITE);
      zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    zip_close(archive);
    archive = zip_open(target.c_str(), ZIP_RDONLY, &error);
    fs::create_directories(out + "/nc");
    std::vector<char> buffer(4096);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
      std::ofstream copy(out + "/" + zip_get_name(archive, zip_uint64_t(i), 0), std::ios::binary);
      for (zip_int64_t n; (n = zip_fread(file, buffer.data(), buffer.size())) > 0;) copy.write(buffer.data(), n);
      zip_fclose(file);
    }
    zip_close(archive);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPages * int64_t(kBodyBytes));
}

BENCHMARK(BM_BookArchiveExportAndImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibzipZipAndUnzip)->Unit(benchmark::kMillisecond)->Iterations(1);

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
  int result = 1;
  if (TGlobalsDB::initDB() <= E_INIT_DB_OPENED) {
    makeBook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_book->release();
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
    result = 0;
  }
  TPreferences::Purge();
  CoUninitialize();
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  fs::remove_all(g_work);
  return result;
}
