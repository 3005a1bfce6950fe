// The browser component over the internal scheme: pages of the loopback server shown through it, their
// scripts calling the host's external object, and the event order of a frameset.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Com/ComText.h"
#include "Platform/Html/WebBrowser.h"
#include "tests/Net/Protocol/NetFixture.h"
#include "tests/support/StackDispatch.h"
#include "tests/support/DocHostUIHandlerStub.h"

namespace nettest {
namespace {

// A BSTR carries its own length and may be null for an empty string, so the length comes from
// SysStringLen and null gives an empty text.
std::string narrowText(BSTR b) { return b ? tomelo::com::toUtf8(std::u16string_view(b, SysStringLen(b))) : ""; }

// The path of an internal address after its server's part ("/top.htm"), or the address when it has none.
std::string pathOf(const std::string& url) {
  // Cutting off the scheme, the id and the port leaves expected lists that do not depend on where
  // the server listens. The search for the path starts at host + 2, beyond the two slashes that
  // would otherwise be found first.
  size_t host = url.find("//127.0.0.1:");
  if (host == std::string::npos) return url;
  size_t slash = url.find('/', host + 2);
  return slash == std::string::npos ? url : url.substr(slash);
}

// Browser events and the page's calls, in one list; window.external is this object too (log(text)).
class Events : public tomelo::test::StackDispatch {
 public:
  // Only the exact spelling "log" is known, under id 1. The same Invoke receives the browser's
  // events, and their ids are far above 1, so a page's call cannot be mistaken for an event.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    *ids = std::u16string(names[0]) == u"log" ? 1 : DISPID_UNKNOWN;
    return *ids == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Automation passes arguments in reverse order, so argument i is at cArgs - 1 - i. Of the
    // seven arguments of BeforeNavigate2, the URL, number 1, stands at index 5.
    auto arg = [&](UINT i) -> VARIANT& { return p->rgvarg[p->cArgs - 1 - i]; };
    // The event passes the URL as a reference to a variant that holds the string, hence the extra
    // step through pvarVal.
    auto url = [&](UINT i) { return pathOf(narrowText(arg(i).pvarVal->bstrVal)); };
    switch (id) {
      case 1: {
        CComVariant v;
        if (p->cArgs != 1) return DISP_E_MEMBERNOTFOUND;  // read as a property: a method
        // A script may log a number or another type as well, so the argument is converted to text;
        // one that has no text form is rejected.
        if (FAILED(VariantChangeType(&v, &arg(0), 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
        list.push_back("page: " + narrowText(v.bstrVal));
        break;
      }
      case DISPID_BEFORENAVIGATE2: list.push_back("before " + url(1)); break;
      case DISPID_NAVIGATECOMPLETE2: list.push_back("navigated " + url(1)); break;
      case DISPID_DOCUMENTCOMPLETE: list.push_back("complete " + url(1)); break;
      case DISPID_NAVIGATEERROR: list.push_back("error " + url(1)); break;
    }
    return S_OK;
  }
  std::vector<std::string> list;
};

// The host of the browser: its external object is the event list; with a page URL set, it hands out for
// every request a proxy protocol bound to that page, as the program's browser site does.
class Host : public tomelo::test::DocHostUIHandlerStub, public IServiceProvider {
 public:
  explicit Host(IDispatch* external) : external_(external) {}
  // IServiceProvider is offered only while a page URL is set, so the other tests run without the
  // proxy. Both bases derive from IUnknown, which is why IUnknown is always answered through the
  // same one: COM compares these pointers to tell objects apart.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) ? static_cast<IDocHostUIHandler*>(this) : nullptr;
    if (riid == IID_IServiceProvider && !pageUrl.empty()) *ppv = static_cast<IServiceProvider*>(this);
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (service != IID_IInternetProtocol) return E_NOINTERFACE;
    CComPtr<IUnknown> proxy;
    HRESULT hr = proxy.CoCreateInstance(CLSID_TProxyProtocol);
    if (FAILED(hr)) return hr;
    // The caller's reference is taken here and keeps the proxy alive when the local pointer goes.
    // The page is bound before the object is returned, so the proxy knows it before the browser
    // can start a request.
    hr = proxy->QueryInterface(riid, ppv);
    if (CComQIPtr<IProtocolPageBinding> binding{proxy.p}) binding->SetPageUrl(tomelo::com::toUtf16(pageUrl).c_str());
    ++proxies;
    return hr;
  }
  std::string pageUrl;
  int proxies = 0;
  // The host is a member of the fixture and is not counted; the constant return values only
  // satisfy the interface.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    *out = external_;
    return S_OK;
  }

 private:
  IDispatch* external_;
};

class BrowserTest : public NetTest {
 protected:
  void routes() override {
    // The handler keeps the bare pointers and not copies of the text, so the helper is only for
    // string literals, which last as long as the program.
    auto serve = [this](const char* path, const char* body, const char* type = "text/html") {
      server_.routes().Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, type);
      });
    };
    serve("/top.htm",
          "<html><head><title>Top</title></head><frameset cols='50%,*'><frame name=left src=left.htm>"
          "<frame name=main src=main.htm></frameset></html>");
    serve("/left.htm", "<html><body>left <iframe name=inner src=inner.htm></iframe></body></html>");
    serve("/main.htm", "<html><body>main</body></html>");
    serve("/inner.htm", "<html><body>inner</body></html>");
    serve("/script.htm",
          "<html><head><script src=lib.js></script></head>"
          "<body onload=\"window.external.log('loaded ' + greeting())\">"
          "<script>window.external.log(greeting() + ' from ' + location.protocol);</script></body></html>");
    serve("/lib.js", "function greeting() { return 'hello'; }", "application/x-javascript");
    serve("/pictures.htm", "<html><body><img src=i1.gif><img src=pics/i2.gif></body></html>");
    // This page needs an absolute picture address with the server's real port, so the body is
    // built when the request arrives and cannot go through the helper above.
    server_.routes().Get("/elsewhere.htm", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><img src='" + server_.url("/abs.gif") + "'></body></html>", "text/html");
    });
    serve("/abs.gif", "GIF89a-abs", "image/gif");
    serve("/i1.gif", "GIF89a-one", "image/gif");
    serve("/pics/i2.gif", "GIF89a-two", "image/gif");
    server_.routes().Get("/moved.htm", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/main.htm", 302);
    });
    // Echoes the body and one header into the page, so the test can read from the document what
    // the browser sent.
    server_.routes().Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<body>" + req.body + " " + req.get_header_value("X-Form") + "</body>", "text/html");
    });
  }

  // The event object is connected before anything is navigated, so the lists start with the first
  // event. The assertions stop at the first failed step and leave the later pointers null.
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_EQ(tomelo::html::CreateWebBrowser(&host_, &browser_), S_OK);
    CComQIPtr<IConnectionPointContainer> container(browser_.p);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point_), S_OK);
    ASSERT_EQ(point_->Advise(&events_, &cookie_), S_OK);
  }
  // The connection is ended and the browser released before the base class cleans up, because the
  // browser still uses the host, the event object and the server. The null check covers a SetUp
  // that stopped early.
  void TearDown() override {
    if (point_) point_->Unadvise(cookie_);
    point_.Release();
    browser_.Release();
    NetTest::TearDown();
  }
  // The tests read the event list and the document directly after this call, so they rely on the
  // page, its frames and its scripts being finished when Navigate returns.
  HRESULT go(const std::string& url) {
    CComBSTR address(tomelo::com::toUtf16(url).c_str());
    return browser_->Navigate(address, nullptr, nullptr, nullptr, nullptr);
  }

  // The event object comes first because the host is initialized with its address. Members are
  // destroyed in reverse order, so it also outlives the host and the browser.
  Events events_;
  Host host_{&events_};
  CComPtr<IWebBrowser2> browser_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace

TEST_F(BrowserTest, APageOfTheInternalSchemeCallsTheHostsExternalObject) {
  ASSERT_EQ(go(internal("/script.htm", 5, true)), S_OK);
  // The inline script runs while the page is being read and needs greeting() from lib.js, so that
  // file must be loaded first. The onload call follows, and only then does the browser report
  // completion.
  std::vector<std::string> expected = {"before /script.htm", "navigated /script.htm", "page: hello from pelinor:",
                                       "page: loaded hello", "complete /script.htm"};
  EXPECT_EQ(events_.list, expected);
}

TEST_F(BrowserTest, AFramesetOfTheInternalSchemeCompletesFramesFirstAndTheTopLast) {
  ASSERT_EQ(go(internal("/top.htm", 6, true)), S_OK);
  // The order is depth first: left.htm starts, its inner frame runs to its end, left.htm
  // completes, and only then does main.htm begin. The top document starts first and completes
  // last.
  std::vector<std::string> expected = {
      "before /top.htm",    "navigated /top.htm",   "before /left.htm",   "navigated /left.htm",
      "before /inner.htm",  "navigated /inner.htm", "complete /inner.htm", "complete /left.htm",
      "before /main.htm",   "navigated /main.htm",  "complete /main.htm",  "complete /top.htm"};
  EXPECT_EQ(events_.list, expected);
  // The frames were read through the internal scheme too.
  CComPtr<IDispatch> d;
  browser_->get_Document(&d);
  CComQIPtr<IHTMLDocument2> doc(d.p);
  CComPtr<IHTMLFramesCollection2> frames;
  doc->get_frames(&frames);
  // The frame collection counts from 0, so index 1 is the second frame, the one showing main.htm.
  CComVariant index(1L), item;
  ASSERT_EQ(frames->item(&index, &item), S_OK);
  CComQIPtr<IHTMLWindow2> mainWindow(item.pdispVal);
  CComPtr<IHTMLLocation> location;
  mainWindow->get_location(&location);
  CComBSTR href;
  location->get_href(&href);
  // Searching backwards from position 0 can match only at the start of the text, so this is a test
  // for the prefix.
  EXPECT_EQ(narrowText(href).rfind("pelinor:", 0), 0u) << narrowText(href);
}

TEST_F(BrowserTest, ARedirectedRootDocumentIsFollowedThroughItsRefreshPage) {
  ASSERT_EQ(go(internal("/moved.htm", 8, true)), S_OK);
  // The redirect is not hidden inside one navigation: the moved page completes as a document of
  // its own, and a second full navigation to the target follows. The final address must still
  // carry the internal scheme with its id and root mark.
  std::vector<std::string> expected = {"before /moved.htm", "navigated /moved.htm", "complete /moved.htm",
                                       "before /main.htm",  "navigated /main.htm",  "complete /main.htm"};
  EXPECT_EQ(events_.list, expected);
  CComBSTR location;
  browser_->get_LocationURL(&location);
  EXPECT_EQ(narrowText(location).rfind("pelinor:(id=", 0), 0u) << narrowText(location);
  EXPECT_NE(narrowText(location).find(",root)"), std::string::npos) << narrowText(location);
}

TEST_F(BrowserTest, ThePicturesOfAPageAreKeptWithItsVersion) {
  ASSERT_EQ(go(internal("/pictures.htm", 9, true)), S_OK);
  // Both pictures are named relatively in the page, the second in a subfolder. Their entries are
  // found under the id 9 of the page that asked for them.
  EXPECT_EQ(cached(internal("/i1.gif", 9)), "GIF89a-one");
  EXPECT_EQ(cached(internal("/pics/i2.gif", 9)), "GIF89a-two");
}

TEST_F(BrowserTest, ThePagesOwnAddressesGoThroughTheProxyTheHostGivesForEachRequest) {
  // The URL is set after SetUp has created the browser, so the host must be asked for its service
  // at navigation time. The picture's address in this page is absolute and plain, and only the
  // proxy ties it to the page's id 11.
  host_.pageUrl = internal("/elsewhere.htm", 11, true);
  ASSERT_EQ(go(host_.pageUrl), S_OK);
  EXPECT_EQ(cached(internal("/abs.gif", 11)), "GIF89a-abs") << "kept with the page's version";
  EXPECT_EQ(host_.proxies, 2) << "one for the page, one for its picture";
}

TEST_F(BrowserTest, ANavigationPostsItsBytesWithItsHeaders) {
  const char form[] = "q=books&n=2";
  // The terminating null is not part of the form: the array holds the 11 characters of the text,
  // while sizeof gives 12.
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, sizeof form - 1);
  void* data = nullptr;
  SafeArrayAccessData(bytes, &data);
  std::memcpy(data, form, sizeof form - 1);
  SafeArrayUnaccessData(bytes);
  CComVariant post;
  // The variant is filled by hand and thereby takes over the array. Its destructor clears it, so
  // the array must not be destroyed separately.
  post.vt = VT_ARRAY | VT_UI1;
  post.parray = bytes;
  CComVariant headers(u"X-Form: sent\r\n");
  CComBSTR address(tomelo::com::toUtf16(server_.url("/form")).c_str());
  ASSERT_EQ(browser_->Navigate(address, nullptr, nullptr, &post, &headers), S_OK);
  CComPtr<IDispatch> d;
  browser_->get_Document(&d);
  CComPtr<IHTMLElement> body;
  CComQIPtr<IHTMLDocument2>(d.p)->get_body(&body);
  ASSERT_TRUE(body);
  CComBSTR text;
  body->get_innerText(&text);
  // The server answers with the received body, a space and the header's value, so this single text
  // shows that both the bytes and the header arrived unchanged.
  EXPECT_EQ(narrowText(text), "q=books&n=2 sent");
}

}  // namespace nettest
