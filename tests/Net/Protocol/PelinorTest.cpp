// The internal-scheme protocol against the loopback server: fetched and stored, read again offline, own pages.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#undef NOERROR
#undef LOCK_WRITE  // flock's; the storage lock types follow

#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/ThreadHop.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/Registry.h"
#include "tests/Net/Protocol/NetFixture.h"

namespace nettest {
namespace {

// Follows the pelinor: handler through whole requests against the loopback server. Many tests have
// the same shape: build a URL with an id, optionally fill the cache or go offline, fetch, then
// compare the sink's body and events with the cache and the server's hit counts. Those counts are
// what distinguish a cached answer from a fetched one, since the bodies may be equal. The id in
// the URL decides which stored version is meant, so the tests choose ids deliberately and change
// them where an earlier copy must not answer.
const char kPage[] = "<html><head><title>A</title></head><body><img src=\"i1.gif\"><img src=\"i2.gif\"></body></html>";
// The length is given because the bytes contain zeros, at which a plain C string would end: 6 for
// the signature, 7 for the fields and 3 for the colour make 16. The two images differ in just the
// last three bytes, so a mix-up shows.
const std::string kGif1("GIF89a\x01\x00\x01\x00\x80\x00\x00\x01\x02\x03", 16);
const std::string kGif2("GIF89a\x01\x00\x01\x00\x80\x00\x00\x04\x05\x06", 16);

// Makes event lists comparable between runs. Plain "data" events are dropped, since their number
// depends on how the bytes arrive, and the varying path after "progress 14" is replaced by a fixed
// word.
std::vector<std::string> reports(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e != "data") out.push_back(e.rfind("progress 14 ", 0) == 0 ? "progress 14 <file>" : e);
  return out;
}

// The target of a refresh page, its entities read back.
std::string refreshTarget(const std::string& page) {
  // The target runs from after "URL=", 4 characters on, to the next double quote, so a quote
  // inside the target must have been escaped by the page. No "URL=" gives an empty string, which
  // callers take to mean "not a refresh page".
  size_t at = page.find("URL=");
  if (at == std::string::npos) return {};
  std::string url = page.substr(at + 4, page.find('"', at) - at - 4);
  // Turns the ampersands back so that the result can be fetched or compared. Other entities stay
  // as they are.
  for (size_t amp; (amp = url.find("&amp;")) != std::string::npos;) url.replace(amp, 5, "&");
  return url;
}

// Serves the proxy protocol, bound to a page, as the handler of http: for the bindings of the test.
class ProxyFactory : public IClassFactory {
 public:
  // The page's URL is given to each proxy made here, so resources fetched through it can take over
  // that page's id.
  explicit ProxyFactory(std::string page) : page_(std::move(page)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The counts are constants and own nothing. The factory is a local variable of the test, so it
  // must be unregistered before it goes out of scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IInternetProtocolInfo) return E_NOINTERFACE;  // the URL helpers keep their own rules
    CComPtr<IProtocolPageBinding> proxy;
    HRESULT hr = proxy.CoCreateInstance(CLSID_TProxyProtocol);
    if (FAILED(hr)) return hr;
    // The page must be known before the caller can reach Start, so it is set ahead of handing out
    // the interface.
    proxy->SetPageUrl(tomelo::com::toUtf16(page_).c_str());
    // QueryInterface adds the caller's own reference, which keeps the proxy alive when the local
    // pointer releases its one.
    return proxy->QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  std::string page_;
};

class PelinorTest : public NetTest {
 protected:
  void routes() override {
    auto& r = server_.routes();
    auto serve = [this](const char* path, std::string body, const char* type) {
      // The body and type are captured by value, because the handler runs after this function has
      // returned. The path is a pointer to a literal and stays valid.
      server_.routes().Get(path, [this, path, body, type](const httplib::Request&, httplib::Response& res) {
        hit(path);
        res.set_content(body, type);
      });
    };
    serve("/a.htm", kPage, "text/html");
    serve("/i1.gif", kGif1, "image/gif");
    serve("/i2.gif", kGif2, "image/gif");
    serve("/odd", "zzz", "application/x-<b>odd");
    serve("/movie.swf", "FWS-not-really", "application/x-shockwave-flash");
    r.Get("/missing.htm", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/html");
    });
    // The target contains both an ampersand and quotes, the characters that would break a refresh
    // page if written into it unescaped.
    r.Get("/r1.htm", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/a.htm?x=1&y=\"q\"", 302); });
    r.Get("/loopA.htm", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loopB.htm", 302); });
    r.Get("/loopB.htm", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loopA.htm", 302); });
    r.Get("/untyped", [](const httplib::Request&, httplib::Response& res) {
      res.body = "just some words";
      res.set_header("Content-Type", "");  // in place of the server's default type
    });
    r.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<html>" + req.get_header_value("User-Agent") + "</html>", "text/html");
    });
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // Sends 4 MiB in 256 chunks of 16384 bytes with a 5 ms pause before each, so the transfer
      // takes at least 1.28 seconds. That leaves time for an abort to arrive in the middle.
      res.set_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= (4u << 20)) {
          sink.done();
          return true;
        }
        std::string chunk(16384, 'x');
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sink.write(chunk.data(), chunk.size());
      });
    });
  }
};

TEST_F(PelinorTest, APageFetchedOnlineIsStoredAndReadTheSameOffline) {
  std::string url = internal("/a.htm", 7, true);
  RecordingSink online;
  ASSERT_EQ(fetch(url, online), S_OK);
  EXPECT_EQ(online.body, kPage);
  // The fetched and the cached answer differ in one report: just the offline one names the cache
  // file with progress 14.
  EXPECT_EQ(reports(online.events), (std::vector<std::string>{"progress 13 text/html", "last data", "result 0x00000000 0"}));
  EXPECT_EQ(cached(url), kPage);
  EXPECT_EQ(header(url, "Content-Type"), "text/html");
  // The first 12 characters hold the protocol version and the status code; the reason text after
  // them is not compared.
  EXPECT_EQ(header(url, "Status").substr(0, 12), "HTTP/1.1 200");

  setOffline(true);
  RecordingSink offline;
  ASSERT_EQ(fetch(url, offline), S_OK);
  EXPECT_EQ(offline.body, kPage);
  EXPECT_EQ(reports(offline.events),
            (std::vector<std::string>{"progress 13 text/html", "progress 14 <file>", "last data", "result 0x00000000 0"}));
  // One hit after two fetches: the second body came from the cache.
  EXPECT_EQ(hits("/a.htm"), 1);
  EXPECT_FALSE(online.wrongThread || offline.wrongThread);
}

TEST_F(PelinorTest, ThePagesImagesAreStoredUnderItsIdAndReadOffline) {
  std::string page = internal("/a.htm", 9, true);
  // Fetching the page first stores it under id 9, the id its images must later share.
  RecordingSink first;
  ASSERT_EQ(fetch(page, first), S_OK);
  ProxyFactory proxies(page);
  // From here to UnregisterNameSpace, plain http: URLs go through the proxy bound to the page, as
  // they do for images named in its markup. The image URLs carry no id themselves.
  ASSERT_EQ(session_->RegisterNameSpace(&proxies, CLSID_NULL, u"http", 0, nullptr, 0), S_OK);
  for (const auto& [path, gif] : {std::pair{"/i1.gif", kGif1}, std::pair{"/i2.gif", kGif2}}) {
    RecordingSink image;
    ASSERT_EQ(fetch(server_.url(path), image), S_OK);
    EXPECT_EQ(image.body, gif);
    EXPECT_EQ(cached(internal(path, 9)), gif) << "stored under the page's id";
  }
  // Must happen while the factory still exists. The offline part then asks for the images by their
  // pelinor: URLs, without the proxy.
  session_->UnregisterNameSpace(&proxies, u"http");

  setOffline(true);
  for (const auto& [path, gif] : {std::pair{"/i1.gif", kGif1}, std::pair{"/i2.gif", kGif2}}) {
    RecordingSink image;
    ASSERT_EQ(fetch(internal(path, 9), image), S_OK);
    EXPECT_EQ(image.body, gif);
    EXPECT_EQ(image.events.front(), "progress 13 image/gif");
  }
  EXPECT_EQ(hits("/i1.gif") + hits("/i2.gif"), 2);
}

TEST_F(PelinorTest, ACachedVersionIsServedOnlineFilterFirstAndTheLatestOffline) {
  // The bodies differ from what the server would send, so the text alone tells which copy was
  // served. The image has the same URL and id in both caches, and the Filter one must win.
  store(internal("/a.htm", 3), "Network", "downloaded", "text/html");
  store(internal("/i1.gif", 3), "Network", "downloaded", "text/html");
  store(internal("/i1.gif", 3), "Filter", "converted", "text/html");
  struct Case {
    std::string url;
    bool offline;
    const char* body;
  } cases[] = {
      {internal("/a.htm", 3), false, "downloaded"},  // online, the network is never asked
      {internal("/i1.gif", 3), false, "converted"},
      {internal("/a.htm", 4), true, "downloaded"},  // offline: that id, else the latest version
  };
  for (const Case& c : cases) {
    setOffline(c.offline);
    RecordingSink sink;
    EXPECT_EQ(fetch(c.url, sink), S_OK) << c.url;
    EXPECT_EQ(sink.body, c.body) << c.url;
  }
  // No request reached the server, not even in the two online cases.
  EXPECT_EQ(hits("/a.htm") + hits("/i1.gif"), 0);
}

TEST_F(PelinorTest, OfflineWithoutACopyNothingIsServedAndAnAsynchronousRequestStillEnds) {
  setOffline(true);
  RecordingSink sink;
  // Pumping inside fetch is switched off and done once by hand, so a report wrongly queued would
  // be delivered and show up in the events.
  EXPECT_EQ(fetch(internal("/a.htm", 5), sink, nullptr, 0, false), S_FALSE);
  tomelo::net::PumpNetworkReports();
  EXPECT_TRUE(sink.events.empty());
  RecordingSink async;
  // The same missing copy, but the caller has been told E_PENDING and is waiting. The sink must
  // therefore receive a final result, here INET_E_DATA_NOT_AVAILABLE.
  EXPECT_EQ(fetch(internal("/a.htm", 5), async, nullptr, PI_FORCE_ASYNC), E_PENDING);
  EXPECT_TRUE(async.done);
  EXPECT_EQ(async.result, INET_E_DATA_NOT_AVAILABLE);
  EXPECT_EQ(hits("/a.htm"), 0);
}

// PI_FORCE_ASYNC makes Start return E_PENDING even though the document can be had. The work then
// happens elsewhere, but the reports must still arrive on the caller's thread, which wrongThread
// checks.
TEST_F(PelinorTest, AnAsynchronousRequestIsServedFromItsWorker) {
  RecordingSink sink;
  EXPECT_EQ(fetch(internal("/a.htm", 5, true), sink, nullptr, PI_FORCE_ASYNC), E_PENDING);
  EXPECT_EQ(sink.body, kPage);
  EXPECT_EQ(sink.result, S_OK);
  EXPECT_FALSE(sink.wrongThread);
  EXPECT_EQ(cached(internal("/a.htm", 5, true)), kPage);
}

TEST_F(PelinorTest, AnErrorAnswerOrAnAbortedTransferIsNotStored) {
  RecordingSink missing;
  // The request itself succeeds and the server's error page is shown. The 404 reaches the sink as
  // the error number and keeps the answer out of the cache.
  ASSERT_EQ(fetch(internal("/missing.htm", 5), missing), S_OK);
  EXPECT_EQ(missing.body, "not here");
  EXPECT_EQ(missing.error, 404u);
  EXPECT_EQ(cached(internal("/missing.htm", 5)), "<none>");

  RecordingSink big;
  // Aborts from inside the data callback, once some bytes have been read. Waiting for a non-empty
  // body makes sure a partial copy could exist by then.
  big.onData = [](RecordingSink& s) {
    if (s.binding && !s.body.empty()) s.binding->Abort(E_ABORT, 0);
  };
  // Start has already returned S_OK when the abort happens, so the abort is visible just in the
  // sink's result.
  ASSERT_EQ(fetch(internal("/big", 5), big), S_OK);
  EXPECT_EQ(big.result, E_ABORT);
  EXPECT_LT(big.body.size(), 4u << 20);
  EXPECT_EQ(cached(internal("/big", 5)), "<none>") << "the partial copy is removed";
}

TEST_F(PelinorTest, ARedirectedRootDocumentBecomesAStoredRefreshPageToANewId) {
  std::string url = internal("/r1.htm", 5, true);
  RecordingSink root;
  ASSERT_EQ(fetch(url, root), S_OK);
  EXPECT_EQ(root.result, S_OK);
  std::string target = refreshTarget(root.body);
  ASSERT_EQ(target.rfind("pelinor:(id=", 0), 0u) << root.body;
  const size_t idAt = std::strlen("pelinor:(id=");
  // Ids are written in base 35: the id runs to the first option or the closing parenthesis.
  EXPECT_NE(target.substr(idAt, target.find_first_of(",)", idAt) - idAt), "5") << "a new id";
  // The root mark must pass on to the target, so that a further redirect is treated the same way.
  // The comparison stops at "y=" because the quotes that follow appear in escaped form.
  EXPECT_NE(target.find(",root)" + server_.url("/a.htm?x=1&y=")), std::string::npos) << target;
  EXPECT_EQ(root.body.find("\"q\""), std::string::npos) << "the target is escaped: " << root.body;
  // The refresh page is itself the stored copy for the original URL, so it can be replayed
  // offline.
  EXPECT_EQ(cached(url), root.body);

  // Marked as the root by the navigation's headers instead of the URL.
  HeaderSink marked;
  // The URL has no root option here. The marked sink is also passed as bind information, through
  // which the handler asks for this header.
  marked.headers = "X-Tomelo: root\r\n";
  ASSERT_EQ(fetch(internal("/r1.htm", 6), marked, &marked), S_OK);
  EXPECT_NE(refreshTarget(marked.body), "");

  // Any other resource follows its redirect.
  RecordingSink plain;
  ASSERT_EQ(fetch(internal("/r1.htm", 8), plain), S_OK);
  EXPECT_EQ(plain.body, kPage);
  // The redirect is reported first and then followed within the same request, instead of being
  // turned into a page.
  EXPECT_EQ(plain.events.front().rfind("progress 3 ", 0), 0u);
}

TEST_F(PelinorTest, RootDocumentsRedirectingInACircleEndOnTheErrorPage) {
  std::string url = internal("/loopA.htm", 1, true);
  int rounds = 0;
  std::string body;
  // Plays the browser's part by hand: each refresh page leads to the next fetch, until a page
  // without a target appears. The limit of 40 ends the loop should the handler never give up.
  for (; rounds < 40; ++rounds) {
    RecordingSink sink;
    ASSERT_EQ(fetch(url, sink), S_OK);
    body = sink.body;
    std::string next = refreshTarget(body);
    if (next.empty()) break;
    url = next;
  }
  // Some redirects must be allowed before the error page, so a handler that gives up at once fails
  // as well.
  EXPECT_GT(rounds, 10);
  EXPECT_LT(rounds, 40);
  EXPECT_NE(body.find("0x800C0014"), std::string::npos) << body;
}

TEST_F(PelinorTest, DataThatCannotBeShownGetsTheTypePage) {
  struct Case {
    std::string url;
    const char* shows;
    HRESULT result;  // the handler's own result reaches the caller first when the data shows the type
  } cases[] = {
      {internal("/untyped", 5), "Type not supported", S_OK},
      {internal("/odd", 5, true), "application/x-&lt;b&gt;odd", INET_E_DOWNLOAD_FAILURE},
  };
  // Start succeeds for both, since the visitor is given a page. The second case still ends with
  // INET_E_DOWNLOAD_FAILURE, and neither answer is kept in the cache.
  for (const Case& c : cases) {
    RecordingSink sink;
    ASSERT_EQ(fetch(c.url, sink), S_OK);
    EXPECT_NE(sink.body.find(c.shows), std::string::npos) << sink.body;
    EXPECT_EQ(sink.body.find("<b>odd"), std::string::npos);
    EXPECT_EQ(sink.result, c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(sink.resultText, "No Cache File");
    }
    EXPECT_EQ(cached(c.url), "<none>");
  }
}

// The token joins the first parenthesised part when there is one: "Mozilla/4.0 (compatible) Gecko"
// becomes "Mozilla/4.0 (compatible; Tomelo-2.0FR) Gecko". An agent without parentheses gets a pair
// of its own at the end.
TEST_F(PelinorTest, TheUserAgentCarriesTheProductToken) {
  struct Case {
    const char* registry;  // null: the seeded value
    const char* token;
    const char* sent;
  } cases[] = {
      {nullptr, "", "Mozilla/5.0 (X11; Linux x86_64; Tomelo)"},
      {"Mozilla/4.0 (compatible) Gecko", "Tomelo-2.0FR", "Mozilla/4.0 (compatible; Tomelo-2.0FR) Gecko"},
      {"Agent", "Tomelo-2.0FR", "Agent (Tomelo-2.0FR)"},
  };
  int id = 1;
  CComPtr<IInternetStatus> kept = status();  // the status object, and its token, live while someone holds it
  for (const Case& c : cases) {
    if (c.registry) {
      HKEY key;
      ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                               nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      // The size counts the terminating zero, as REG_SZ data requires.
      RegSetValueEx(key, "User Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.registry), DWORD(strlen(c.registry) + 1));
      RegCloseKey(key);
    }
    kept->put_ProductToken(CComBSTR(c.token));
    RecordingSink sink;
    // A new id for each case, because online a stored copy with the same id is served without
    // asking the server, and would show the previous agent.
    ASSERT_EQ(fetch(internal("/agent", id++), sink), S_OK);
    EXPECT_EQ(sink.body, std::string("<html>") + c.sent + "</html>");
  }
}

// With PI_PARSE_URL the handler just says whether the URL is its own, so no sink is needed. The id
// part may be absent, but a mere first letter, an empty scheme or a different case of the name is
// refused with S_FALSE.
TEST_F(PelinorTest, OnlyTheWholeInternalSchemeIsTaken) {
  struct Case {
    const char16_t* url;
    HRESULT parse;
  } cases[] = {
      {u"pelinor:(id=1)http://h/a.htm", S_OK}, {u"pelinor:http://h/a.htm", S_OK},  {u"p:x", S_FALSE},
      {u":x", S_FALSE},                          {u"http://h/a.htm", S_FALSE},         {u"Pelinor:(id=1)http://h/", S_FALSE},
  };
  for (const Case& c : cases) {
    CComPtr<IInternetProtocol> protocol;
    ASSERT_EQ(protocol.CoCreateInstance(CLSID_TPelinorProtocol), S_OK);
    EXPECT_EQ(protocol->Start(c.url, nullptr, nullptr, PI_PARSE_URL, 0), c.parse) << tomelo::com::toUtf8(c.url);
  }
  CComPtr<IInternetProtocol> plain;
  ASSERT_EQ(plain.CoCreateInstance(CLSID_TPelinorProtocol), S_OK);
  HeaderSink sink;
  // In a real Start the refusal has its own code, which tells the caller to use the default
  // handler for the URL.
  EXPECT_EQ(plain->Start(u"http://h/a.htm", &sink, &sink, 0, 0), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
}

TEST_F(PelinorTest, FailuresGetThePageOfTheirResult) {
  // A port that was free a moment ago: connections to it are refused.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at 0, so the system picks a free one. getsockname then reads back which it
  // was, and closing the socket frees it again.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  close(probe);
  struct Case {
    std::string url;
    const char* shows;
  } cases[] = {
      {"pelinor:(id=5)nosuch://h.example/a.htm", "Unknown kind of address"},
      {"pelinor:(id=5)http://127.0.0.1:" + std::to_string(port) + "/a.htm", "(0x800C0004)"},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    // Start returns S_OK although the fetch fails, because an error page is served. The failure
    // itself is told by the final result, and the page is not stored.
    ASSERT_EQ(fetch(c.url, sink), S_OK) << c.url;
    EXPECT_NE(sink.body.find(c.shows), std::string::npos) << c.url << ": " << sink.body;
    EXPECT_EQ(reports(sink.events).front(), "progress 13 text/html");
    EXPECT_EQ(sink.result, INET_E_DOWNLOAD_FAILURE) << c.url;
    EXPECT_EQ(cached(c.url), "<none>");
  }
}

TEST_F(PelinorTest, ACopyWithoutItsBodyFileOrAPageOfThePacksIsNotTakenFromTheCache) {
  std::string url = internal("/a.htm", 3);
  store(url, "Network", "downloaded", "text/html");
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(CacheGetEntry(tomelo::com::toUtf16(url).c_str(), u"Network", &entry, 1), S_OK);
  CComBSTR path;
  entry->GetLocalFile(&path);
  // Removes the body file but leaves the entry, so the lookup by URL still succeeds. The handler
  // has to notice the missing file and fetch again, which the single hit confirms.
  std::remove(tomelo::com::toUtf8(std::u16string_view(path, path.Length())).c_str());
  RecordingSink refetched;
  ASSERT_EQ(fetch(url, refetched), S_OK);
  EXPECT_EQ(refetched.body, kPage);
  EXPECT_EQ(hits("/a.htm"), 1);

  // The program's own pages come from the packs and are never stored.
  std::string own = "pelinor:(id=5)internal://language/10021";
  RecordingSink page;
  ASSERT_EQ(fetch(own, page), S_OK);
  EXPECT_NE(page.body.find("Navigation canceled"), std::string::npos) << page.body;
  EXPECT_EQ(cached(own), "<none>");
}

TEST_F(PelinorTest, ARootDocumentOfAPluginTypeIsWrappedInAnEmbedPage) {
  TRegKey mapping, type;
  // The extension's entry among the embed mappings marks .swf as a plug-in type, and the class key
  // ties the extension to the MIME type the server sends.
  ASSERT_EQ(mapping.Create(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\EmbedExtnToClsidMappings\\.swf"),
            ERROR_SUCCESS);
  ASSERT_EQ(type.Create(HKEY_CLASSES_ROOT, ".swf"), ERROR_SUCCESS);
  type.SetValue("application/x-shockwave-flash", "Content Type");
  std::string url = internal("/movie.swf", 5, true);
  RecordingSink sink;
  ASSERT_EQ(fetch(url, sink), S_OK);
  // The EMBED source has the embed: prefix before the server's plain URL, without the id and root
  // options of the requested one.
  EXPECT_NE(sink.body.find("<EMBED WIDTH=100% HEIGHT=100% FULLSCREEN=yes SRC=\"embed:" + server_.url("/movie.swf") + "\">"),
            std::string::npos)
      << sink.body;
  EXPECT_EQ(sink.result, S_OK);
  EXPECT_EQ(cached(url), "<none>") << "plug-in types are not stored";
  // The handles are closed before their keys are deleted, so that .swf does not stay mapped after
  // this test.
  mapping.Close();
  type.Close();
  RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\EmbedExtnToClsidMappings\\.swf");
  RegDeleteKey(HKEY_CLASSES_ROOT, ".swf");
}

}  // namespace
}  // namespace nettest
