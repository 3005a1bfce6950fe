// The web-browser pagelet tests' fixture.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE

#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "Data/Models/TContextModel.h"
#include "Interface/System/Pagelet/TIEControlSite.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

namespace {

// Builds and removes the surroundings of a pagelet test. SetUp goes from settings and COM servers
// through the network, the model context and the loopback server to a book with one chapter, and
// ends with the host and its control sites. TearDown removes the windows first, while the models
// and the network they use still exist. connectedLan() makes the network report a LAN connection
// whatever the machine's real state. The server's handlers record requests under hitsLock_, and
// the tests read them back through hits(), lastBody() and lastHeader().
BOOL connectedLan(LPDWORD flags) {
  if (flags) *flags = INTERNET_CONNECTION_LAN;
  return TRUE;
}

// The result is relative to the folder of the running program, not to the working directory: with
// the program in /out/tests, /out/bin/Skins becomes ../bin/Skins.
std::string relativeToTests(const std::string& folder) {
  std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path();
  return std::filesystem::relative(folder, exe).string();
}

void loadPacksOnce() {
  // The packs stay loaded for the whole process, so later tests must not add them again.
  static bool loaded = false;
  if (loaded) return;
  for (const char* pack : {"/Languages/English.plr", "/Languages/Neutral.plr", "/Skins/HiTech.plr"})
    TGlobalResource().AddLibrary(
        LoadLibraryEx((binDir() + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  loaded = true;
}

}  // namespace

COleControlContainer* BrowserSiteManager::CreateContainer(CWnd* wnd) {
  COleControlContainer* container = TPageletOccManager::CreateContainer(wnd);
  // CreateSite receives only the container, so the window it belongs to is remembered here.
  if (container) m_windows[container] = wnd;
  return container;
}

COleControlSite* BrowserSiteManager::CreateSite(COleControlContainer* container) {
  auto found = m_windows.find(container);
  CWnd* wnd = found == m_windows.end() ? nullptr : found->second;
  // The entry is used once. Removing it keeps a later container at the same address from finding
  // an old window, but a second site for this container would be a recording one.
  if (found != m_windows.end()) m_windows.erase(found);
  if (wnd && wnd->IsKindOf(RUNTIME_CLASS(TWebBrowser))) return TPageletOccManager::CreateSite(container);
  return new RecordingPageletSite(container);
}

void BrowserPageletTest::SetUp() {
  const std::string bin = binDir();
  setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
  CoInitialize(nullptr);
  TPreferences("Interface\\Language").SetString("RelativePath", CString(relativeToTests(bin + "/Languages").c_str()));
  TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
  TPreferences("Interface\\Skin").SetString("RelativePath", CString(relativeToTests(bin + "/Skins").c_str()));
  TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
  loadPacksOnce();
  for (const char* server : {"/TLCache.so", "/TLNet.so", "/TLControl.so"})
    ASSERT_EQ(com::registerServerModule(bin + server, true), S_OK) << server;
  // Installed before the network is initialized, so the LAN answer holds from Init onwards.
  net::SetConnectedStateSource(&connectedLan);
  ASSERT_EQ(init_.CoCreateInstance(CLSID_TNetworkInit), S_OK);
  ASSERT_EQ(init_->Init(), S_OK);
  TContextModel::initGlobalContext();
  headless::ClearRecorded();
  routes();
  server_.start();
  ASSERT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book_, true));
  book_->setName("Showcase");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book_->getSummary());
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter_, true));
  chapter_->setTitle("Pages");
  summary->addPage(chapter_, true);
  host_ = std::make_unique<PageletHost>();
  AfxEnableControlContainer(&sites_);
  // The pagelets' own calls run in the library's state, where their browser windows are made.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The control container is enabled twice, once for the test program's module state and once for
  // the library's. The library's former manager has to be saved between the two, before the second
  // call replaces it.
  previousManager_ = AfxGetModuleState()->m_pOccManager;
  AfxEnableControlContainer(&sites_);
}

void BrowserPageletTest::TearDown() {
  // Destroying the host can leave posted messages behind; pumping now delivers them while the book
  // and network still exist.
  host_.reset();
  pump();
  {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // sites_ is a member of the fixture, so the library's state must not keep pointing to it after
    // the test. The inner block ends the switch of module state right afterwards.
    AfxGetModuleState()->m_pOccManager = previousManager_;
  }
  headless::SetAnswerer(nullptr);
  chapter_.Release();
  book_.Release();
  // GoogleTest runs TearDown even when an assertion has ended SetUp early, so init_ may be empty
  // here.
  if (init_) {
    // A test may have ended while offline; the state is put back before the network is shut down.
    if (CComPtr<IInternetStatus> online = status()) online->SetOnline(1, nullptr);
    init_->Uninit();
  }
  init_.Release();
  net::SetConnectedStateSource(nullptr);
  TContextModel::exitGlobalContext();
  ForgetMimeHelperCaches();
  server_.stop();
  CoUninitialize();
}

TModelPtr<TPageModel> BrowserPageletTest::addPage(const std::string& url, int id) {
  TModelPtr<TPageModel> page;
  EXPECT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
  page->setTitle("page");
  chapter_->addPage(page, true);
  // The page already belongs to the chapter at this point; without an address it merely stays
  // without content.
  if (url.empty()) return page;
  TModelPtr<TContentsBagModel> bag;
  EXPECT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
  TPelinorUrl address(CString(url.c_str()), DWORD(id));
  TModelPtr<TContentModel> content;
  content.Attach(bag->getContentForUrl(address.extendedUrlString(true)));
  page->setContent(content, false);
  return page;
}

void BrowserPageletTest::pump() {
  MSG msg;
  // The limit of 1000 messages keeps a window that posts without end from hanging the test.
  // Anything beyond it stays queued for the next call.
  for (int rounds = 0; rounds < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++rounds) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

IWebBrowser2* BrowserPageletTest::browserOf(TBaseWebBrowserPageletCtrl* pagelet) {
  // The callers use this pointer without releasing it. It is null without a pagelet or before its
  // browser window exists.
  return pagelet && pagelet->getBrowserWindow() ? pagelet->getBrowserWindow()->getBrowser() : nullptr;
}

std::string BrowserPageletTest::locationOf(TBaseWebBrowserPageletCtrl* pagelet) {
  IWebBrowser2* browser = browserOf(pagelet);
  CComBSTR url;
  if (!browser || FAILED(browser->get_LocationURL(&url)) || !url) return "<none>";
  return com::toUtf8(std::u16string_view(url, url.Length()));
}

std::string BrowserPageletTest::bodyTextOf(TBaseWebBrowserPageletCtrl* pagelet) {
  CComPtr<IDispatch> dispatch;
  if (!browserOf(pagelet) || FAILED(browserOf(pagelet)->get_Document(&dispatch))) return "<none>";
  CComQIPtr<IHTMLDocument2> document(dispatch);
  CComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(&body)) || !body) return "<none>";
  CComBSTR text;
  body->get_innerText(&text);
  return text ? com::toUtf8(std::u16string_view(text, text.Length())) : std::string();
}

int BrowserPageletTest::refusedPort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // The port in the address is still zero, so the system picks a free one and getsockname tells
  // which. The socket never listens. If either call fails, the result is 0.
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(probe);
  return port;
}

std::vector<std::string> BrowserPageletTest::takeCalls() {
  if (!site_) return {};
  // Hands over the record and leaves it empty in one step. site_ belongs to the pagelet hosted
  // last.
  return std::exchange(site_->calls, {});
}

int BrowserPageletTest::hits(const std::string& path) {
  std::lock_guard<std::mutex> g(hitsLock_);
  // A path not requested yet gets an entry of zero, so even this read changes the map and needs
  // the lock.
  return hits_[path];
}

void BrowserPageletTest::hit(const std::string& path, const std::string& body, const std::string& header) {
  std::lock_guard<std::mutex> g(hitsLock_);
  ++hits_[path];
  bodies_[path] = body;
  headers_[path] = header;
}

std::string BrowserPageletTest::lastBody(const std::string& path) {
  std::lock_guard<std::mutex> g(hitsLock_);
  return bodies_[path];
}

std::string BrowserPageletTest::lastHeader(const std::string& path) {
  std::lock_guard<std::mutex> g(hitsLock_);
  return headers_[path];
}

std::string BrowserPageletTest::internal(const std::string& path, int id, bool root) const {
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxy";
  // The id becomes one digit in base 35: 7 stays 7, 10 becomes a, 34 becomes y, and 35 wraps round
  // to 0. It must not be negative, since it indexes the digits.
  return std::string("pelinor:(id=") + digits[id % 35] + (root ? ",root)" : ")") + server_.url(path);
}

void BrowserPageletTest::serve(const char* path, std::string body, const char* type) {
  std::string name = path;
  // The handler outlives this call, so it holds its own copies of the path and body. type is kept
  // as a bare pointer and must stay valid as long as the server runs, as a literal does.
  auto answer = [this, name, body, type](const httplib::Request& req, httplib::Response& res) {
    hit(name, req.body, req.get_header_value("X-Test"));
    res.set_content(body, type);
  };
  server_.routes().Get(path, answer);
  // GET and POST share the handler, so both add to the same count for the path.
  server_.routes().Post(path, answer);
}

CComPtr<IInternetStatus> BrowserPageletTest::status() {
  CComPtr<IInternetStatus> s;
  // Each call makes a new object, and the tests rely on SetOnline reaching beyond the one it was
  // called on. The pointer is empty if creation fails.
  s.CoCreateInstance(CLSID_TInternetStatus);
  return s;
}

}  // namespace tomelo::test
