// A page with 20 pictures from a loopback server read through the web-browser pagelet, online (each time a new
// version, fetched and stored) and offline from the cache, beside the bare browser object reading the same page over
// plain http. The pagelet's first load is reported on its own: it should stay under 0.3 s.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/System/Pagelet/TIEControlSite.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/Module.h"
#include "tests/Interface/System/Pagelet/PageletHost.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"

namespace {

// Measures how long the web-browser pagelet needs for a page with pictures: the first load with a
// clock in run, then reloads online and offline as benchmarks, beside a bare browser object going
// to the same page. run prepares the packs, the server modules, the network and an HTTP server on
// a second thread, then hosts the pagelet and gives it its page before loading. The benchmarks
// reach all this through gSession, which points at a local variable of run, so they can only run
// between its setup and its teardown.
constexpr int kPictures = 20;

// Lives on the stack of run while the server thread works on its server member, so that thread has
// to be joined before the session goes.
struct Session {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::unique_ptr<tomelo::test::PageletHost> host;
  TPageletOccManager browserSites;
  TBaseWebBrowserPageletCtrl* pagelet = nullptr;
  TModelPtr<TPageModel> page;
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

Session* gSession = nullptr;

// Reports a LAN connection whatever the machine's real state is, so the run does not depend on an
// outside network. The flags are filled only when the caller passes a place for them.
BOOL connectedLan(LPDWORD flags) {
  if (flags) *flags = INTERNET_CONNECTION_LAN;
  return TRUE;
}

// Returns as soon as the queue is empty, where GetMessage would block. Messages posted by a
// handler on the way are dispatched too.
void pump() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// GetInterface adds no reference in MFC, so callers use the result in place and must not release
// it.
IPageletControl* control(COleControl* pagelet) {
  return static_cast<IPageletControl*>(pagelet->GetInterface(&IID_IPageletControl));
}

void setOnline(bool online) {
  CComPtr<IInternetStatus> status;
  if (SUCCEEDED(status.CoCreateInstance(CLSID_TInternetStatus))) status->SetOnline(online ? 1 : 0, nullptr);
}

void BM_PageletOnline(benchmark::State& state) {
  setOnline(true);
  for (auto _ : state) {
    gSession->pagelet->Reload(3);  // a new version: the page and its pictures fetched and stored
    // Inside the timed loop, so that work the reload leaves to posted messages is counted.
    pump();
  }
  state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_PageletOnline)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageletOfflineFromCache(benchmark::State& state) {
  // Needs a stored version of the page. The load in run comes before the benchmarks, so this one
  // does not depend on BM_PageletOnline having run.
  setOnline(false);
  for (auto _ : state) {
    gSession->pagelet->Reload(0);  // the version stored by the last load
    pump();
  }
  // The online state outlives this function, and the bare browser benchmark registered next reads
  // over http.
  setOnline(true);
}
BENCHMARK(BM_PageletOfflineFromCache)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BareBrowserHttp(benchmark::State& state) {
  CComPtr<IWebBrowser2> browser;
  tomelo::html::CreateWebBrowser(nullptr, &browser);
  // The plain http address, not the extended form that run uses for the page's content and the
  // warm page.
  CComBSTR address(tomelo::com::toUtf16(gSession->url("/gallery.htm")).c_str());
  for (auto _ : state) {
    browser->Navigate(address, nullptr, nullptr, nullptr, nullptr);
    pump();
  }
}
BENCHMARK(BM_BareBrowserHttp)->Unit(benchmark::kMillisecond)->Iterations(20);

// Gives the folder as seen from the running program's own folder: with the program in /b/bench,
// /b/bin/Skins becomes "../bin/Skins".
std::string relativeToBench(const std::string& folder) {
  std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path();
  return std::filesystem::relative(folder, exe).string();
}

// The library, the servers, the packs and the network started; the pagelet hosted and loaded once.
int run(int argc, char** argv) {
  const std::string bin = tomelo::test::binDir();
  TPreferences("Interface\\Language").SetString("RelativePath", CString(relativeToBench(bin + "/Languages").c_str()));
  TPreferences("Interface\\Skin").SetString("RelativePath", CString(relativeToBench(bin + "/Skins").c_str()));
  TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
  for (const char* pack : {"/Languages/English.plr", "/Languages/Neutral.plr"})
    TGlobalResource().AddLibrary(LoadLibraryEx((bin + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  // The modules have to be registered before the first CoCreateInstance below asks for one of
  // their classes.
  for (const char* server : {"/TLCache.so", "/TLNet.so", "/TLControl.so"})
    if (tomelo::com::registerServerModule(bin + server, true) != S_OK) return 1;
  // Set before Init, so that the network already gets the LAN answer while it starts.
  tomelo::net::SetConnectedStateSource(&connectedLan);
  CComPtr<INetworkInit> network;
  if (FAILED(network.CoCreateInstance(CLSID_TNetworkInit)) || FAILED(network->Init())) return 1;
  TContextModel::initGlobalContext();

  Session session;
  gSession = &session;
  std::string page = "<html><body>";
  // The names p0.gif to p19.gif all match the picture route below, which answers each with the
  // same 1 030 bytes: the 6-byte signature and 1 024 filler bytes.
  for (int i = 0; i < kPictures; ++i) page += "<img src='p" + std::to_string(i) + ".gif'>";
  page += "</body></html>";
  const std::string picture = "GIF89a" + std::string(1024, '\x01');
  session.server.Get("/gallery.htm", [page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  session.server.Get(R"(/p\d+\.gif)", [picture](const httplib::Request&, httplib::Response& res) {
    res.set_content(picture, "image/gif");
  });
  session.server.Get("/warm.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>warm</body></html>", "text/html");
  });
  // The port is chosen and known here, before the thread starts listening, so url() is usable from
  // now on.
  session.port = session.server.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until stop is called, hence the thread. The loop after it holds run
  // back until the server accepts requests.
  session.thread = std::thread([&] { session.server.listen_after_bind(); });
  while (!session.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  TModelPtr<TContentsBagModel> bag;
  TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
  TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &session.page, true);
  TModelPtr<TContentModel> content;
  // The content is looked up under the extended address and set on the page before the pagelet
  // receives that page.
  content.Attach(bag->getContentForUrl(TPelinorUrl(session.url("/gallery.htm").c_str(), 0).extendedUrlString(true)));
  session.page->setContent(content, false);

  session.host = std::make_unique<tomelo::test::PageletHost>();
  {
    // Switches to the static module state for this block only, so the container manager is entered
    // there, before the pagelet is hosted.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    AfxEnableControlContainer(&session.browserSites);
  }
  auto* pagelet = new TWebBrowserPageletCtrl;
  if (!session.host->host(pagelet, CRect(0, 0, 640, 480))) return 1;
  session.pagelet = pagelet;
  // The property carries a pointer as an integer; the inner cast first takes the raw TPageModel
  // pointer out of the smart pointer. Page and mode both have to be set before Load.
  control(pagelet)->put_PageModel(reinterpret_cast<LONG_PTR>(static_cast<TPageModel*>(session.page)));
  control(pagelet)->put_Mode(4);
  // The caches and the database are opened by a first small page, so that the measure is the page's own.
  CComPtr<IWebBrowser2> warm;
  // A separate browser object loads the warm page, so that the Load timed below is still the
  // pagelet's first.
  tomelo::html::CreateWebBrowser(nullptr, &warm);
  const CString warmUrl = TPelinorUrl(session.url("/warm.htm").c_str(), 0).extendedUrlString(true);
  warm->Navigate(CComBSTR(tomelo::com::toUtf16(static_cast<LPCSTR>(warmUrl)).c_str()), nullptr, nullptr, nullptr, nullptr);
  pump();
  const auto start = std::chrono::steady_clock::now();
  control(pagelet)->Load();
  pump();
  const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("first load through the pagelet: %.3f s (target under 0.3 s)%s\n", first,
              first < 0.3 ? "" : " -- over the target");
  // Flushed so that this line comes out before the benchmark library's own output, even when
  // stdout goes to a file.
  std::fflush(stdout);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The host goes first, while the container manager and the server still exist, and pump then
  // handles the messages its closing leaves behind.
  session.host.reset();
  pump();
  {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The manager is a member of the local session, so the module state must not keep pointing at
    // it once run returns.
    AfxGetModuleState()->m_pOccManager = nullptr;
  }
  session.page.Release();
  content.Release();
  bag.Release();
  // Makes listen_after_bind return; without it the join would wait for ever.
  session.server.stop();
  session.thread.join();
  network->Uninit();
  network.Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
