// The delegating protocols: the proxy in front of a page's resources, the program's internal: pages, about: names.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE  // flock's; the storage lock types follow

#include <filesystem>

#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Module.h"
#include "tests/Net/Protocol/NetFixture.h"
#include "tests/support/TestHome.h"

namespace nettest {
namespace {

// Exercises protocol handlers that pass their work on to another URL or serve a page themselves.
// Registry values written by a test steer the handlers, while the base fixture's loopback server
// supplies the page they may be sent to. Requests run either through the session with fetch, which
// pumps reports until the sink is done, or on an object created directly, where the test calls
// Start, Continue and Terminate itself. The direct route is needed to see what an object answers
// with no delegate, before it has one, and after it has let it go.
const char kPage[] = "<html><body>the page</body></html>";

class DelegatingTest : public NetTest {
 protected:
  void routes() override {
    server_.routes().Get("/a.htm", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
  }
  // Create opens the key or makes it, so a test needs no earlier setup of the path. SetValue takes
  // the data first and the value's name second. A failed ASSERT here leaves just this helper, not
  // the test that called it.
  void setValue(HKEY root, const char* key, const char* name, const std::string& value) {
    TRegKey reg;
    ASSERT_EQ(reg.Create(root, key), ERROR_SUCCESS);
    reg.SetValue(value.c_str(), name);
  }
};

const char kCanceled[] = "Navigation canceled";

TEST_F(DelegatingTest, InternalPagesComeFromThePacksByNumberOrNameElseTheCanceledPage) {
  setValue(HKEY_CURRENT_USER, "Software\\Tomelo\\NetLib\\Protocols\\Hooks\\internal", "//language/10022",
           server_.url("/a.htm"));
  // The second member is a fragment looked for in the body, not the whole page, so the packs'
  // surrounding markup can change without breaking the cases.
  struct Case {
    const char* url;
    const char* shows;
  } cases[] = {
      {"internal://language/10021", kCanceled},
      {"internal://language/&10021", kCanceled},
      {"internal:///10023", "Form not kept"},          // the chain of loaded packs
      {"internal://language/10022", "the page"},        // a hook
      {"internal://language/99999", kCanceled},         // no such page
      {"internal://elsewhere/10023", kCanceled},        // no such form
      {"about:NavigationCanceled", kCanceled},
      {"about:navigationcanceled", kCanceled},
      {"about:OfflineInformation", "Working offline"},
  };
  // An unknown page or form is not an error to the caller: Start and the final result are both
  // S_OK, and just the body tells that the canceled page took its place.
  for (const Case& c : cases) {
    RecordingSink sink;
    ASSERT_EQ(fetch(c.url, sink), S_OK) << c.url;
    EXPECT_NE(sink.body.find(c.shows), std::string::npos) << c.url << ": " << sink.body;
    EXPECT_EQ(sink.result, S_OK) << c.url;
  }
  // A page served by the object itself: the calls it hands on answer S_OK without a delegate, the others E_NOTIMPL.
  CComPtr<IInternetProtocol> page;
  ASSERT_EQ(page.CoCreateInstance(CLSID_TInternalProtocol), S_OK);
  // HeaderSink is both the protocol sink and the bind information, which is why the same object is
  // passed twice to Start.
  HeaderSink direct;
  ASSERT_EQ(page->Start(u"internal://language/10021", &direct, &direct, 0, 0), S_OK);
  EXPECT_EQ(direct.events.front(), "progress 13 text/html");
  EXPECT_EQ(page->Abort(E_ABORT, 0), S_OK);
  LARGE_INTEGER move{};
  EXPECT_EQ(page->Seek(move, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(page->Terminate(0), S_OK);
}

TEST_F(DelegatingTest, AboutNamesFollowTheStartPageAndTheBrowsersListElseAFixedText) {
  // Start Page answers about:home, whereas a value under AboutURLs answers the about: name equal
  // to the value's own name. Both point at the loopback page, so a body equal to kPage proves the
  // registry was followed.
  setValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page", server_.url("/a.htm"));
  setValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\AboutURLs", "blank", server_.url("/a.htm"));
  struct Case {
    const char* url;
    const char* body;
  } cases[] = {
      {"about:home", kPage}, {"about:HOME", kPage}, {"about:blank", kPage}, {"about:nowhere", "Not Available Yet !!!!"},
  };
  // HOME in capitals must find the same page as home. The name nowhere has no value in the list,
  // so the fixed text is expected, compared in full here rather than by fragment.
  for (const Case& c : cases) {
    RecordingSink sink;
    ASSERT_EQ(fetch(c.url, sink), S_OK) << c.url;
    EXPECT_EQ(sink.body, c.body) << c.url;
  }
  // The fixed text is served by the object itself: what it does not do is not done.
  CComPtr<IInternetProtocol> about;
  ASSERT_EQ(about.CoCreateInstance(CLSID_TAboutProtocol), S_OK);
  HeaderSink sink;
  ASSERT_EQ(about->Start(u"about:nowhere", &sink, &sink, 0, 0), S_OK);
  // The exact list also shows what is missing: no MIME type is reported before the data, unlike
  // the internal: page above, which begins with progress 13.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"data", "last data", "result 0x00000000 0"}));
  LARGE_INTEGER move{};
  EXPECT_EQ(about->Seek(move, 0, nullptr), E_NOTIMPL);
  about->Terminate(0);
}

TEST_F(DelegatingTest, InternalUrlsAnswerForTheNetworkAndCombineInsideTheirPack) {
  struct Query {
    const char16_t* url;
    DWORD usesNetwork;
  } queries[] = {{u"internal://web/news", 1}, {u"internal://language/10021", 0}};
  for (const Query& q : queries) {
    // The answer starts at 7, a value neither case expects, so a handler that returns S_OK without
    // writing it fails the comparison.
    DWORD answer = 7, size = 0;
    EXPECT_EQ(CoInternetQueryInfo(q.url, QUERY_USES_NETWORK, 0, &answer, sizeof answer, &size, 0), S_OK);
    EXPECT_EQ(answer, q.usesNetwork) << tomelo::com::toUtf8(q.url);
  }
  struct Combine {
    const char16_t* relative;
    const char* combined;
  } combines[] = {
      {u"b.gif", "internal://skin/sub/b.gif"},
      {u"/c.gif", "internal://skin/c.gif"},
      {u"http://h.example/", "http://h.example/"},
  };
  for (const Combine& c : combines) {
    char16_t out[256];
    DWORD length = 0;
    ASSERT_EQ(CoInternetCombineUrl(u"internal://skin/sub/page.htm", c.relative, 0, out, 256, &length, 0), S_OK);
    EXPECT_EQ(tomelo::com::toUtf8(out), c.combined);
  }
}

TEST_F(DelegatingTest, TheProxyKeepsAnInternalUrlsOwnIdAndIsASinkOnlyOnceItDelegates) {
  CComPtr<IProtocolPageBinding> proxy;
  ASSERT_EQ(proxy.CoCreateInstance(CLSID_TProxyProtocol), S_OK);
  // The page has id 5 and the resource below carries its own id 8. The two differ so that the
  // cache checks at the end can tell which one was used for storing.
  proxy->SetPageUrl(tomelo::com::toUtf16(internal("/page.htm", 5, true)).c_str());
  // The sink interface must be refused until Start has created a delegate to report to it. The
  // same query is repeated after Start and must then succeed.
  CComQIPtr<IInternetProtocolSink> before(proxy);
  EXPECT_FALSE(before);
  CComQIPtr<IInternetProtocol> protocol(proxy);
  HeaderSink sink;
  std::string own = internal("/a.htm", 8);
  ASSERT_EQ(protocol->Start(tomelo::com::toUtf16(own).c_str(), &sink, &sink, 0, 0), S_OK);
  CComQIPtr<IInternetProtocolSink> after(proxy);
  EXPECT_TRUE(after);
  // Driven by hand: the handler's requests to switch threads are answered here with Continue.
  sink.binding = protocol;
  // At most 1000 rounds with 5 ms of sleep, so about five seconds of waiting before the body check
  // fails instead of the test hanging.
  for (int i = 0; i < 1000 && !sink.done; ++i) {
    PROTOCOLDATA data{0, 1, nullptr, 0};
    protocol->Continue(&data);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Cleared before Terminate, so the sink no longer refers to a protocol that is being ended.
  sink.binding = nullptr;
  EXPECT_EQ(sink.body, kPage);
  protocol->Terminate(0);
  // Stored under id 8, the URL's own, and not under the page's id 5.
  EXPECT_EQ(cached(own), kPage);
  EXPECT_EQ(cached(internal("/a.htm", 5)), "<none>");
}

TEST_F(DelegatingTest, ATerminatedRequestKeepsItsDelegateWhileLocked) {
  std::string url = internal("/a.htm", 3);
  // The entry is put in the cache first, so Start can report from it at once and the test needs no
  // pumping.
  store(url, "Network", "stored copy", "text/html");
  CComPtr<IInternetProtocol> proxy;
  ASSERT_EQ(proxy.CoCreateInstance(CLSID_TProxyProtocol), S_OK);
  HeaderSink sink;
  ASSERT_EQ(proxy->Start(tomelo::com::toUtf16(url).c_str(), &sink, &sink, 0, 0), S_OK);
  EXPECT_EQ(sink.events.front(), "progress 13 text/html") << "served from the cache at once";
  char buffer[64] = {};
  ULONG read = 0;
  // The lock has to come before Terminate. It keeps the delegate readable: 6 of the 11 bytes of
  // "stored copy" are read afterwards. UnlockRequest then drops the delegate, and the next Read
  // gives E_NOTIMPL although 5 bytes were left.
  EXPECT_EQ(proxy->LockRequest(0), S_OK);
  EXPECT_EQ(proxy->Terminate(0), S_OK);
  EXPECT_EQ(proxy->Read(buffer, 6, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "stored");
  EXPECT_EQ(proxy->UnlockRequest(), S_OK);
  EXPECT_EQ(proxy->Read(buffer, sizeof buffer, &read), E_NOTIMPL) << "the delegate is gone";
}

TEST_F(DelegatingTest, ResourcesOfTheChainAreFoundByNameAndOnlyTextIsExpanded) {
  // The pack is located from the running executable's folder, not the working directory, so the
  // test can be started from anywhere.
  std::string pack = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/NetPacks/NetTest.plr";
  TGlobalResource().AddLibrary(LoadLibraryEx(pack.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  RecordingSink picture;
  ASSERT_EQ(fetch("internal:///NETDOT", picture), S_OK);
  // Compared byte for byte with the source image: a picture must come through without the text
  // expansion that the next page gets.
  EXPECT_EQ(picture.body, readFile(tomelo::test::sourceDir() + "/tests/Net/Protocol/packs/dot.gif"));
  EXPECT_EQ(picture.events.front(), "progress 13 image/gif");
  RecordingSink page;
  ASSERT_EQ(fetch("internal:///WELCOME", page), S_OK);
  EXPECT_EQ(page.body.find("%7"), std::string::npos) << page.body;
  // rfind with position 0 can match just at the start, so this checks a prefix. The rest of the
  // greeting is left open because it is filled in at run time.
  EXPECT_EQ(page.body.rfind("<html><body>Welcome to ", 0), 0u) << page.body;
}

}  // namespace
}  // namespace nettest
