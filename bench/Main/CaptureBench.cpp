// A page of the loopback capture site taken into the surf book of a new library the way a typed address is (the book
// controller adds it after the selected page, the page is titled with the address and shown), then shown by the
// web-browser pagelet in a page container until its document is complete and its twenty pictures are in the network
// cache; each capture makes a new version. Beside it, the same resources fetched with libcurl, one after the other
// over one connection and all at once through a multi handle: the floor the network itself sets.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/TLDataStart.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vltcorepr.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Utils/TBookUtils.h"
#include "Main/TGlobals.h"
#include "Main/TGlobalsLibrary.h"
#include "Main/TMainApp.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/PelinorCache.h"
#include "Os/Utils/TLCommonStart.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/WinInet.h"
#include "tests/support/CaptureSite.h"
#include "tests/support/ResultContainer.h"
#include "tests/support/TestHome.h"

namespace {

using tomelo::test::CaptureSite;
using tomelo::test::ResultContainer;
using Clock = std::chrono::steady_clock;

CaptureSite* gSite = nullptr;
CWnd* gFrame = nullptr;

BOOL connectedLan(LPDWORD flags) {
  if (flags) *flags = INTERNET_CONNECTION_LAN;
  return TRUE;
}

void runPending() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

LONG versionOf(TPageModel* page) {
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return -1;
  TUrl url(content->getUrl());
  auto* info = dynamic_cast<TPelinorUrlInfo*>(url.getExtendedInfo());
  return info ? LONG(info->getId()) : -1;
}

CComPtr<IPelinorCache> networkCache() {
  CComPtr<IPelinorCacheFactory> factory;
  CComPtr<IUnknown> unknown;
  if (FAILED(factory.CoCreateInstance(u"Tomelo.Net.CacheFactory")) ||
      FAILED(factory->GetCache(CComBSTR(u"Network"), &unknown)))
    return nullptr;
  CComQIPtr<IPelinorCache> cache(unknown);
  return CComPtr<IPelinorCache>(cache.p);
}

// How many of the site's pictures the cache holds under the page's version.
int picturesCached(LONG version) {
  CComPtr<IPelinorCache> cache = networkCache();
  int held = 0;
  for (int i = 0; cache && i < CaptureSite::kPictures; ++i) {
    const CString url = TPelinorUrl(gSite->url(CaptureSite::picturePath(i)).c_str(), DWORD(version)).extendedUrlString(true);
    CComPtr<IPelinorCacheEntry> entry;
    if (SUCCEEDED(cache->GetEntry(CComBSTR(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str()), &entry, 0)) && entry)
      ++held;
  }
  return held;
}

struct Capture {
  double seconds = 0;
  bool complete = false;  // the pagelet reported success, the page took the document's title, 24 requests came, and
                          // the 20 pictures are cached
  std::string problem;
};

// The typed address's path: the page added to the open book, titled and shown; then the pagelet of the page
// made and loaded in a container, as the book views make it, until it reports its load.
Capture captureOnce() {
  Capture out;
  gSite->resetCounts();
  const auto start = Clock::now();
  CComPtr<IBookControler> controler;
  TModelPtr<TPageModel> page;
  TBookUtils::addUrlPage(CString(gSite->url().c_str()), &controler, &page);
  if (!page) {
    out.problem = "the controller added no page";
    return out;
  }
  page->setTitle(CString(gSite->url().c_str()));
  controler->Execute(IBookControler::GIVEN_PAGE, 1, tlcontrol::modelVariant(static_cast<TObjectModel*>(page)));

  auto* manager = new TPageletContainerManager;
  manager->AddRef();
  if (ResultContainer* container = tomelo::test::loadInContainer(manager, page, *gFrame)) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!container->reported && Clock::now() < deadline) {
      runPending();
      if (!container->reported) ::Sleep(0);
    }
    runPending();
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const LONG version = versionOf(page);
    const int cached = picturesCached(version);
    // The document's title names the page in place of the typed address.
    const bool titled = page->getTitle() == CaptureSite::kTitle;
    out.complete = titled && container->reported && container->result == S_OK && gSite->requests() == 24 &&
                   gSite->picturesRequested() == CaptureSite::kPictures && cached == CaptureSite::kPictures;
    if (!out.complete)
      out.problem = "titled \"" + std::string(static_cast<LPCSTR>(page->getTitle())) + "\", reported " +
                    std::to_string(container->reported) + " result " +
                    std::to_string(long(container->result)) + ", " + std::to_string(gSite->requests()) +
                    " requests, " + std::to_string(cached) + " pictures cached under version " +
                    std::to_string(version);
    // Made over the frame, not through the manager, so the manager's destroy does not reach it: left, each capture
    // would leave one more window tree over the frame for the next to paint through.
    container->stopLoading();
    container->DestroyWindow();
  } else {
    out.problem = "no pagelet for the page";
  }
  manager->destroyAllContainers();
  manager->releaseCachedObjects();
  manager->Release();
  runPending();
  return out;
}

void BM_CaptureTypedUrl(benchmark::State& state) {
  for (auto _ : state) {
    const Capture c = captureOnce();
    if (!c.complete) {
      state.SkipWithError(c.problem.c_str());
      break;
    }
    state.SetIterationTime(c.seconds);
  }
  state.counters["pictures"] = CaptureSite::kPictures;
}
BENCHMARK(BM_CaptureTypedUrl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Every resource of the site, one after the other on one easy handle (its connection kept alive).
void BM_CurlSequential(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  for (auto _ : state) {
    for (const std::string& path : CaptureSite::paths()) {
      curl_easy_setopt(easy, CURLOPT_URL, gSite->url(path).c_str());
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("a fetch failed");
    }
  }
  curl_easy_cleanup(easy);
  state.counters["resources"] = double(CaptureSite::paths().size());
}
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

// The page first, then the rest all at once through a multi handle on at most six connections, kept alive, as
// browsers read a page's parts.
void BM_CurlMulti(benchmark::State& state) {
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  for (auto _ : state) {
    std::vector<CURL*> handles;
    for (const std::string& path : CaptureSite::paths()) {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, gSite->url(path).c_str());
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
      handles.push_back(easy);
    }
    if (curl_easy_perform(handles.front()) != CURLE_OK) state.SkipWithError("the page failed");
    for (size_t i = 1; i < handles.size(); ++i) curl_multi_add_handle(multi, handles[i]);
    int running = 1;
    while (running) {
      curl_multi_perform(multi, &running);
      if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (size_t i = 1; i < handles.size(); ++i) curl_multi_remove_handle(multi, handles[i]);
    for (CURL* easy : handles) curl_easy_cleanup(easy);
  }
  curl_multi_cleanup(multi);
  state.counters["resources"] = double(CaptureSite::paths().size());
}
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

std::string relativeToBench(const std::string& folder) {
  const std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path();
  return std::filesystem::relative(folder, exe).string();
}

// The program's start on a new library in the isolated home (its packs those the build made); the surf book
// opened; the site served.
int run(int argc, char** argv) {
  TMainApp app;
  app.SetRegistryKey("Tomelo");
  const std::string bin = tomelo::test::binDir();
  for (auto [section, folder] : {std::pair{"Interface\\Language", "/Languages"}, std::pair{"Interface\\Skin", "/Skins"},
                                 std::pair{"Interface\\Sound", "/Sounds"}})
    TPreferences(section).SetString("RelativePath", CString(relativeToBench(bin + folder).c_str()));
  // A start registers the servers beside the program, which is this folder: those of the build come first.
  for (const char* server : {"/TLControl.so", "/TLNet.so", "/TLCache.so", "/TLScript.so", "/Pagelet.so"})
    if (tomelo::com::registerServerModule(bin + server, true) != S_OK) {
      std::fprintf(stderr, "capture_bench: %s does not register\n", server);
      return 1;
    }
  tomelo::net::SetConnectedStateSource(&connectedLan);
  int safe = 0;
  if (!TGlobals::init(&safe)) {
    std::fprintf(stderr, "capture_bench: the program's start failed\n");
    return 1;
  }
  TModelPtr<TBookModel> surf = tomelo::main::systemBook(tomelo::main::libraryModel(), TMediaLibraryModel::SURF_BOOK);
  if (!surf || !TContextModel::gContext) {
    std::fprintf(stderr, "capture_bench: the library has no surf book\n");
    TGlobals::exit();
    return 1;
  }
  TContextModel::gContext->setBook(surf, false);

  CaptureSite site;
  gSite = &site;
  if (!site.start()) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = 0;
  {
    TOccManager occ;
    AfxEnableControlContainer(&occ);
    CWnd frame;
    frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), "capture",
                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 480, nullptr, nullptr);
    gFrame = &frame;
    // The first capture opens the cache's files and the pagelet's module: reported on its own.
    const Capture first = captureOnce();
    std::printf("first capture: %.3f s%s%s\n", first.seconds, first.complete ? "" : " -- incomplete: ",
                first.problem.c_str());
    std::fflush(stdout);
    if (first.complete) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    } else {
      status = 1;
    }
    frame.DestroyWindow();
    runPending();
    gFrame = nullptr;
    AfxGetModuleState()->m_pOccManager = nullptr;
  }
  curl_global_cleanup();
  site.stop();
  surf.Release();
  TGlobals::exit();
  tomelo::net::SetConnectedStateSource(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  tomelo::test::isolateHome();
  setenv("TOMELO_BIN", TOMELO_BIN_DIR, 0);  // the build's own, unless the caller names another
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  CWinApp::SetCommandLineArguments(argc, argv);
  vltcorepr_start();
  VLMFC_start();
  TLCommonStart();
  TLDataStart();
  const int status = TLGuiStart() ? run(argc, argv) : 1;
  TContextModel::exitGlobalContext();
  TLGuiStop();
  TLDataStop();
  TLCommonStop();
  VLMFC_stop();
  vltcorepr_stop();
  tomelo::test::removeTree(tomelo::test::homeRoot());
  return status;
}
