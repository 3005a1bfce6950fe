// A page of the loopback capture site taken into the surf book of a new library the way a typed address is (the book
// controller adds it after the selected page, the page is titled with the address and shown), then shown by the
// web-browser pagelet in a page container until its document is complete and its resources are in the network
// cache; each capture makes a new version. Two pages: the site's own of 24 resources, and a real one, the "formats"
// page of GraphicsMagick's HTML manual (57 resources: the page, its style sheet with its background picture, 54
// pictures). Beside them, the same resources fetched with libcurl, one after the other over one connection and all
// at once through a multi handle, and the real page fetched by "wget -p -k". Each capture also counts its syncs
// (fsync and fdatasync of every thread) per resource and the connections the site took.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <utility>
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

std::atomic<long> gSyncs{0};
std::atomic<bool> gCapturing{false};
std::mutex gSyncFilesLock;
std::map<std::string, long> gSyncFiles;  // during the captures, by file: "body" for the cache's body files

// The synced file's name, or "body" for a body file of the cache.
void noteSyncedFile(int fd) {
  if (!gCapturing) return;
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return;
  target[n] = 0;
  std::string path = target;
  std::string name = path.substr(path.rfind('/') + 1);
  if (path.find("/Cache/") != std::string::npos && name != "cache.db") name = "body";
  std::lock_guard<std::mutex> g(gSyncFilesLock);
  ++gSyncFiles[name];
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The program's own definitions stand before the C library's for every module it loads: every sync of the
// process is counted.
extern "C" int fsync(int fd) {
  ++gSyncs;
  noteSyncedFile(fd);
  static auto next = real<int (*)(int)>("fsync");
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  ++gSyncs;
  noteSyncedFile(fd);
  static auto next = real<int (*)(int)>("fdatasync");
  return next(fd);
}

namespace {

using tomelo::test::CaptureSite;
using tomelo::test::ResultContainer;
using Clock = std::chrono::steady_clock;

CaptureSite* gSite = nullptr;
CWnd* gFrame = nullptr;

constexpr const char* kManualFolder = "/usr/share/doc/graphicsmagick/www";
constexpr const char* kManualPrefix = "/manual/";
const std::string kManualPage = std::string(kManualPrefix) + "formats.html";

// The paths of a page's resources on the site, the page first: every src and every style sheet linked, and
// every url() of those style sheets, each once.
std::vector<std::string> manualPaths() {
  auto read = [](const std::string& name) {
    std::ifstream in(std::string(kManualFolder) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::vector<std::string> out{kManualPage};
  std::set<std::string> seen{kManualPage};
  auto add = [&](const std::string& relative) {
    const std::string path = kManualPrefix + relative;
    if (seen.insert(path).second) out.push_back(path);
  };
  const std::string page = read("formats.html");
  const std::regex src(R"re(src="([^"]+)")re"), sheet(R"re(href="([^"]+\.css)")re"), url(R"re(url\(([^)]+)\))re");
  std::vector<std::string> sheets;
  for (std::sregex_iterator it(page.begin(), page.end(), sheet), end; it != end; ++it) sheets.push_back((*it)[1]);
  for (const std::string& css : sheets) {
    add(css);
    const std::string text = read(css);
    for (std::sregex_iterator it(text.begin(), text.end(), url), end; it != end; ++it) add((*it)[1]);
  }
  for (std::sregex_iterator it(page.begin(), page.end(), src), end; it != end; ++it) add((*it)[1]);
  return out;
}

// One page to capture: its address on the site and every resource it needs.
struct Target {
  std::string page;
  std::vector<std::string> paths;
  std::string title;  // the document's, which the page takes in place of the typed address
  int stored;         // how many of the paths the site has (the others answer 404 and are not kept)
};

const Target& synthetic() {
  static const Target t{CaptureSite::pagePath(), CaptureSite::paths(), CaptureSite::kTitle,
                        int(CaptureSite::paths().size())};
  return t;
}

// The package installs the manual without the pattern pictures its formats page shows: those answer 404.
const Target& manual() {
  static const Target t = [] {
    Target m{kManualPage, manualPaths(), "GraphicsMagick Supported Formats", 0};
    for (const std::string& path : m.paths)
      m.stored += std::filesystem::exists(kManualFolder + path.substr(std::string(kManualPrefix).size() - 1));
    return m;
  }();
  return t;
}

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

// How many of the paths the cache holds under the page's version.
int resourcesCached(const std::vector<std::string>& paths, LONG version) {
  CComPtr<IPelinorCache> cache = networkCache();
  int held = 0;
  for (size_t i = 0; cache && i < paths.size(); ++i) {
    const CString url = TPelinorUrl(gSite->url(paths[i]).c_str(), DWORD(version)).extendedUrlString(true);
    CComPtr<IPelinorCacheEntry> entry;
    if (SUCCEEDED(cache->GetEntry(CComBSTR(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str()), &entry, 1)) && entry)
      ++held;
  }
  return held;
}

struct Capture {
  double seconds = 0;
  bool complete = false;  // the pagelet reported success, the page took the document's title, every resource was
                          // asked for once and is cached
  long syncs = 0;
  int connections = 0;
  std::string problem;
};

// The typed address's path: the page added to the open book, titled and shown; then the pagelet of the page
// made and loaded in a container, as the book views make it, until it reports its load.
Capture captureOnce(const Target& target) {
  Capture out;
  gSite->resetCounts();
  const long syncsBefore = gSyncs;
  gCapturing = true;
  const auto start = Clock::now();
  CComPtr<IBookControler> controler;
  TModelPtr<TPageModel> page;
  const CString address(gSite->url(target.page).c_str());
  TBookUtils::addUrlPage(address, &controler, &page);
  if (!page) {
    out.problem = "the controller added no page";
    return out;
  }
  page->setTitle(address);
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
    out.syncs = gSyncs - syncsBefore;
    gCapturing = false;
    out.connections = gSite->connections();
    const LONG version = versionOf(page);
    const int cached = resourcesCached(target.paths, version);
    int asked = 0;
    for (const std::string& path : target.paths) asked += gSite->requests(path) == 1;
    // The document's title names the page in place of the typed address.
    const bool titled = page->getTitle() == target.title.c_str();
    const int wanted = int(target.paths.size());
    out.complete = titled && container->reported && container->result == S_OK && gSite->requests() == wanted &&
                   asked == wanted && cached == target.stored;
    if (!out.complete)
      out.problem = "titled \"" + std::string(static_cast<LPCSTR>(page->getTitle())) + "\", reported " +
                    std::to_string(container->reported) + " result " +
                    std::to_string(long(container->result)) + ", " + std::to_string(gSite->requests()) +
                    " requests, " + std::to_string(asked) + " of " + std::to_string(wanted) + " resources asked for, " +
                    std::to_string(cached) + " of " + std::to_string(target.stored) + " cached under version " +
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

void captureBench(benchmark::State& state, const Target& target) {
  double syncs = 0, connections = 0;
  int runs = 0;
  for (auto _ : state) {
    const Capture c = captureOnce(target);
    if (!c.complete) {
      state.SkipWithError(c.problem.c_str());
      break;
    }
    state.SetIterationTime(c.seconds);
    syncs += double(c.syncs);
    connections += c.connections;
    ++runs;
  }
  state.counters["resources"] = double(target.paths.size());
  state.counters["stored"] = target.stored;
  if (runs) {
    state.counters["syncs_per_stored"] = syncs / runs / double(target.stored);
    state.counters["connections"] = connections / runs;
  }
}

void BM_CaptureTypedUrl(benchmark::State& state) { captureBench(state, synthetic()); }
BENCHMARK(BM_CaptureTypedUrl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

void BM_CaptureManualPage(benchmark::State& state) { captureBench(state, manual()); }
BENCHMARK(BM_CaptureManualPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Every resource of a page, one after the other on one easy handle (its connection kept alive).
void curlSequential(benchmark::State& state, const Target& target) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  for (auto _ : state) {
    for (const std::string& path : target.paths) {
      curl_easy_setopt(easy, CURLOPT_URL, gSite->url(path).c_str());
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("a fetch failed");
    }
  }
  curl_easy_cleanup(easy);
  state.counters["resources"] = double(target.paths.size());
}

void BM_CurlSequential(benchmark::State& state) { curlSequential(state, synthetic()); }
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

void BM_CurlSequentialManualPage(benchmark::State& state) { curlSequential(state, manual()); }
BENCHMARK(BM_CurlSequentialManualPage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

// "wget -p -k" of the real page into a new folder: the page, what it needs to be shown, and its links made local.
void BM_WgetManualPage(benchmark::State& state) {
  const std::string url = gSite->url(kManualPage);
  int run = 0;
  for (auto _ : state) {
    const std::string folder = tomelo::test::homeRoot() + "/wget-" + std::to_string(run++);
    const char* argv[] = {"wget", "-q", "-p", "-k", "-P", folder.c_str(), url.c_str(), nullptr};
    pid_t child = 0;
    int status = -1;
    if (posix_spawnp(&child, "wget", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 8)) {  // 8: the missing pictures' 404
      state.SkipWithError(("wget failed, status " + std::to_string(status)).c_str());
      break;
    }
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.ResumeTiming();
  }
  state.counters["resources"] = double(manual().paths.size());
}
BENCHMARK(BM_WgetManualPage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

// The page first, then the rest all at once through a multi handle on at most six connections, kept alive, as
// browsers read a page's parts.
void BM_CurlMulti(benchmark::State& state) {
  const Target& target = synthetic();
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  for (auto _ : state) {
    std::vector<CURL*> handles;
    for (const std::string& path : target.paths) {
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
  site.serveFolder(kManualPrefix, kManualFolder);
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
    const Capture first = captureOnce(synthetic());
    std::printf("first capture: %.3f s%s%s\n", first.seconds, first.complete ? "" : " -- incomplete: ",
                first.problem.c_str());
    std::fflush(stdout);
    if (first.complete) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      std::printf("syncs during the captures, by file:");
      for (const auto& [file, count] : gSyncFiles) std::printf(" %s %ld", file.c_str(), count);
      std::printf("\n");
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
