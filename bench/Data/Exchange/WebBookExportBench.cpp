// A 200-page book of pages on disk exported as a zipped Web book, time per page, beside the hidden view's bare loads of the same pages.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLPageContext.h"
#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

constexpr int kPages = 200;

// A registry and a folder of the run's own; the packs of the build in the resource chain.
struct Setup {
  std::string dir, bin;
  Setup() {
    char folder[] = "/tmp/webbook_bench_XXXXXX";
    dir = mkdtemp(folder);
    setenv("TOMELO_HOME", dir.c_str(), 1);
    setenv("TOMELO_HEADLESS", "1", 1);
    bin = tomelo::win32::ProgramFolder() + "/../bin";
    setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
    CoInitialize(nullptr);
    for (const char* server : {"TLDom.so", "TLCache.so"}) tomelo::com::registerServerModule(bin + "/" + server, true);
    for (const char* pack : {"/Languages/Neutral.plr", "/Languages/English.plr", "/Skins/HiTech.plr"})
      TGlobalResource().AddLibrary(LoadLibraryEx((bin + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    std::ofstream(dir + "/pic.gif") << "GIF89a";
    for (int i = 0; i < kPages; ++i)
      std::ofstream(url(i).substr(7)) << "<html><head><title>Page " << i << "</title></head><body><h1>Page " << i
                                      << "</h1><p>Some text <a href='http://site.test/" << i
                                      << "'>a link</a> and a picture <img src='pic.gif'></p></body></html>";
  }
  std::string url(int i) const { return "file://" + dir + "/page" + std::to_string(i) + ".htm"; }
};

Setup& setup() {
  static Setup s;
  return s;
}

void nothing(IHTMLDocument2*, void*) {}

// Every page loaded, rewritten, saved and registered, then the whole book zipped.
void BM_ExportPages(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    TDHTMLExportManager manager;
    manager.getWorkFolder();
    for (int i = 0; i < kPages; ++i) {
      TDHTMLPageContext context;
      context.contentUrl = s.url(i).c_str();
      context.manager = &manager;
      THTMLProcessingEngine engine;
      engine.setUrl(s.url(i).c_str());
      engine.process(&TDHTMLExportManager::processFrameDocument, nullptr, &context);
    }
    CString archive;
    benchmark::DoNotOptimize(manager.makeArchive(archive) && manager.addTableFilesToArchive(archive));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

// The same pages loaded by the hidden view alone.
void BM_BareLoads(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    for (int i = 0; i < kPages; ++i) {
      THTMLProcessingEngine engine;
      engine.setUrl(s.url(i).c_str());
      engine.process(&nothing, nullptr, nullptr);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

BENCHMARK(BM_ExportPages)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareLoads)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
