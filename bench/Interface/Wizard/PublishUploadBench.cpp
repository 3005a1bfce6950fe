// A Web book of a 300-page book posted to a loopback WebDAV server (lighttpd) as the publish wizard's Finish does
// it (the completion page waiting on the publishing thread, the publishing dialog and its upload worker), beside the
// publisher's own posting of the same folder (connect, NewPostDir, disconnect) in the same run. Five repetitions in
// random order unless the command line says otherwise.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/CPublishDlg.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishCompletion.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "tests/BookPress/LoopbackServers.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/BenchRepetitions.h"
#include "tests/support/TestHome.h"

namespace {

constexpr int kPages = 300;
constexpr char kSite[] = "Bench site";

// The layout of a generated Web book: the start page, the pages, their pictures, the shared scripts and sheets.
std::string makeWebBook() {
  const std::string folder = tomelo::test::makeTempDir("webbook");
  unsigned seed = 300;
  auto write = [&](const std::string& relative, size_t size, char fill) {
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + relative).parent_path());
    std::ofstream(folder + "/" + relative, std::ios::binary) << std::string(size, fill);
  };
  write("index.htm", 4000, 'i');
  for (int i = 0; i < kPages; ++i) {
    seed = seed * 1103515245 + 12345;
    write("pages/page" + std::to_string(i) + ".htm", 3000 + seed % 12000, char('a' + i % 26));
    if (i % 2 == 0) write("pages/images/picture" + std::to_string(i) + ".gif", 1000 + seed % 30000, 'g');
  }
  for (int i = 0; i < 10; ++i) write("common/script" + std::to_string(i) + ".js", 2000 + 500 * i, 's');
  return folder;
}

struct Setup {
  std::string folder;
  tomelo::test::DavServer server;
  ISimplePublisher* publisher = nullptr;
  bool ready = false;
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_WizardPublishesTheWebBook(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("lighttpd with mod_webdav is not installed");
  CPropSheetTavu sheet;
  sheet.m_nWizardKind = CPropSheetTavu::KIND_PUBLISH;
  sheet.m_strSiteName = kSite;
  sheet.m_strPublishFolder = s.folder.c_str();
  sheet.m_pPublisher = s.publisher;
  CPropPagePublishCompletion page(&sheet);
  // The publishing dialog runs to its worker's end as its modal loop would run it: no one is there to cancel it.
  tomelo::gui::SetDialogDriver([](HWND dialog) {
    auto* publishing = dynamic_cast<CPublishDlg*>(CWnd::FromHandlePermanent(dialog));
    while (publishing && !publishing->WorkerDone()) {
      ::WaitMessage();
      MSG msg;
      while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    }
  });
  for (auto _ : state) {
    CString message;
    if (!page.Publish(message)) return state.SkipWithError(("the upload failed: " + std::string(message)).c_str());
  }
  tomelo::gui::SetDialogDriver(nullptr);
  sheet.m_pPublisher = nullptr;
}

void BM_PublisherPostsTheSameFolder(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("lighttpd with mod_webdav is not installed");
  const CComBSTR site(kSite), folder(s.folder.c_str()), url(s.server.url().c_str());
  for (auto _ : state) {
    LONG code = 0;
    s.publisher->ConnectSite(site, &code);
    s.publisher->NewPostDir(folder, url, &code);
    if (code != 0) return state.SkipWithError("a post failed");
    s.publisher->DisconnectSite(&code);
  }
}

BENCHMARK(BM_WizardPublishesTheWebBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PublisherPostsTheSameFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int run(int argc, char** argv) {
  setenv("TOMELO_HEADLESS", "1", 1);
  const std::string bin = tomelo::test::binDir();
  TGlobalResource().AddLibrary(LoadLibraryEx((bin + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!TLGuiStart()) return 1;
  if (tomelo::com::registerServerModule(bin + "/BookPress.so", true) != S_OK) return 1;
  Setup& s = setup();
  if (CoCreateInstance(CLSID_SimplePublisher, nullptr, CLSCTX_INPROC_SERVER, IID_ISimplePublisher,
                       reinterpret_cast<void**>(&s.publisher)) != S_OK)
    return 1;
  if (tomelo::test::DavServer::missing().empty()) {
    s.folder = makeWebBook();
    const std::string root = tomelo::test::makeTempDir("davroot");
    s.ready = s.server.start(root, "ann", "bench-pass", "none") &&
              s.publisher->CreateSite(CComBSTR(kSite), CComBSTR(s.server.url().c_str())) == S_OK;
  }
  tomelo::test::runRepeatedBenchmarks(argc, argv);
  s.publisher->DeleteSite(CComBSTR(kSite));
  s.publisher->Release();
  s.publisher = nullptr;
  TLGuiStop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
