// What the web-browser pagelet tests share: a fresh library, the network and controller servers registered, the packs, a loopback server, and pagelets hosted in a recording host whose browser windows get the browser site.
#pragma once
#include <memory>
#include <string>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/System/Pagelet/TIEControlSite.h"
#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"
#include "Net/Protocol/NetLib.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Interface/System/Pagelet/PageletHost.h"
#include "tests/Platform/UrlMon/UrlMonFixture.h"

namespace tomelo::test {

// Sites of the host: the browser site for the control of a browser window, a recording one for the rest.
class BrowserSiteManager : public TPageletOccManager {
 public:
  COleControlContainer* CreateContainer(CWnd* wnd) override;
  COleControlSite* CreateSite(COleControlContainer* container) override;

 private:
  std::unordered_map<COleControlContainer*, CWnd*> m_windows;
};

// A web-browser pagelet whose inner state the tests may set.
class ProbePagelet : public TWebBrowserPageletCtrl {
 public:
  void setCompleting(int value) { m_completing = value; }
  TBrowserPageListener* pageListener() const { return m_pageListener; }
  unsigned newWindowCount() const { return m_newWindowCount; }
};

class BrowserPageletTest : public tldata::test::ModelSession {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Routes added before the server starts.
  virtual void routes() {}

  // A page of the test book whose content is url (plain addresses get the internal form with id, 0: a new one).
  TModelPtr<TPageModel> addPage(const std::string& url, int id = 0);
  // The pagelet hosted, given its page and mode; the pagelet object stays the window's.
  template <class Pagelet = ProbePagelet>
  Pagelet* hostPagelet(TPageModel* page, long mode = 4) {
    auto* pagelet = new Pagelet;
    site_ = host_->host(pagelet, CRect(0, 0, 400, 300));
    if (!site_) return nullptr;
    control(pagelet)->put_PageModel(reinterpret_cast<LONG_PTR>(page));
    control(pagelet)->put_Mode(mode);
    return pagelet;
  }
  static IPageletControl* control(COleControl* pagelet) {
    return static_cast<IPageletControl*>(
        reinterpret_cast<TPageletCtrl*>(pagelet)->GetInterface(&IID_IPageletControl));
  }
  // Handles the thread's posted messages until none is left.
  static void pump();
  // The browser object of the pagelet's window, and the address it shows.
  static IWebBrowser2* browserOf(TBaseWebBrowserPageletCtrl* pagelet);
  static std::string locationOf(TBaseWebBrowserPageletCtrl* pagelet);
  // The text of the body of the document the pagelet shows; "<none>" without one.
  static std::string bodyTextOf(TBaseWebBrowserPageletCtrl* pagelet);
  // A loopback port that was free a moment ago: connections to it are refused.
  static int refusedPort();
  // The calls the host's site recorded since the last call.
  std::vector<std::string> takeCalls();
  // Requests the server answered for a path.
  int hits(const std::string& path);
  void hit(const std::string& path, const std::string& body = "", const std::string& header = "");
  std::string lastBody(const std::string& path);
  std::string lastHeader(const std::string& path);
  // "pelinor:(id=N[,root])<server url of path>"; ids below 35 read as themselves.
  std::string internal(const std::string& path, int id, bool root = false) const;
  void serve(const char* path, std::string body, const char* type = "text/html");
  CComPtr<IInternetStatus> status();

  tomelo::net::test::LoopbackServer server_;
  std::unique_ptr<PageletHost> host_;
  BrowserSiteManager sites_;
  RecordingPageletSite* site_ = nullptr;
  TModelPtr<TBookModel> book_;
  TModelPtr<TChapterModel> chapter_;
  CComPtr<INetworkInit> init_;
  COccManager* previousManager_ = nullptr;

 private:
  std::mutex hitsLock_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::string> bodies_, headers_;
};

}  // namespace tomelo::test
