// Namespace handlers, MIME filters, the hop of reports from worker threads, file: URLs and type sniffing.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/Binding.h"
#include "Platform/Net/NetObject.h"
#include "Platform/Net/ThreadHop.h"
#include "Platform/Win32/SystemHandlers.h"
#include "tests/Platform/UrlMon/UrlMonFixture.h"

namespace tomelo::net::test {
namespace {

// No test here creates an object from this identifier or the next; the factory is handed over
// beside them on registration.
TOMELO_GUID(CLSID_TestProtocol, "5E1F0001-0000-4000-8000-000000000001");
TOMELO_GUID(CLSID_TestFilter, "5E1F0001-0000-4000-8000-000000000002");

// The reading side of the test protocols: a text handed out from the start.
template <class... Itfs>
class TextProtocol : public NetObject<IInternetProtocol, Itfs...> {
 public:
  // The tests never pause a transfer, so both calls just say that they are not implemented.
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  // Copies the smaller of the caller's size and what is left, then moves at_ on. The end is
  // S_FALSE with a count of 0, which stops loops that go on while S_OK comes with bytes. With
  // "from test" and a 4096-byte buffer the first call gives 9 bytes and S_OK, the second 0 bytes
  // and S_FALSE.
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    size_t n = std::min<size_t>(size, text_.size() - at_);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    *read = ULONG(n);
    return n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }

 protected:
  // WorkerProtocol fills this once in its constructor, while UpperFilter appends to it as data
  // comes in. Since at_ never passes text_.size(), the subtraction in Read cannot wrap around.
  std::string text_;
  size_t at_ = 0;
};

// A protocol that serves a fixed text from a worker thread: the worker reports progress directly and asks
// for the rest with Switch, which must come back as Continue on the starting thread.
class WorkerProtocol : public TextProtocol<> {
 public:
  // Any answer but S_OK makes Start return it at once, which is how the tests get a handler that
  // declines.
  explicit WorkerProtocol(HRESULT startAnswer) : startAnswer_(startAnswer) { text_ = "from test"; }
  STDMETHODIMP Start(LPCWSTR, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, HANDLE_PTR) override {
    // Declining comes before the sink is kept and the thread is started, so Terminate then has
    // nothing to release.
    if (startAnswer_ != S_OK) return startAnswer_;
    sink_ = sink;
    sink_->AddRef();
    // Noted before the thread exists, so that Continue can compare the thread it runs on with this
    // one.
    starter_ = std::this_thread::get_id();
    // This reference belongs to the worker. The thread is detached and uses the object's members,
    // so the object must outlive it even when everyone else has let go; the Release at the end of
    // the lambda gives the reference back.
    AddRef();
    std::thread([this] {
      sink_->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/x-test");
      // Passes the address of a member, not of a local, so the pointer stays valid for as long as
      // the object lives.
      sink_->Switch(&data_);
      Release();
    }).detach();
    // Tells the caller that the result will come later through the sink; the fixture's bind then
    // pumps reports until it does.
    return E_PENDING;
  }
  STDMETHODIMP Continue(PROTOCOLDATA* data) override {
    // Both parts must hold: the call runs on the thread that called Start, and the data is what
    // Switch was given, recognised by the 7 set in data_.
    continuedOnStarter = std::this_thread::get_id() == starter_ && data->dwState == 7;
    // One report is the first and the last at once, and 9 is the length of "from test". The result
    // follows the data, because the client counts the transfer as done once the result arrives.
    sink_->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION, 9, 9);
    sink_->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
  // Gives back the reference taken in Start. Clearing the pointer lets a second call, or one after
  // a declined Start, pass without a release.
  STDMETHODIMP Terminate(DWORD) override {
    if (sink_) sink_->Release();
    sink_ = nullptr;
    return S_OK;
  }

  // Static because the factory makes the protocol object and the test never gets a pointer to it.
  // It outlives the object, so a test must reset it before binding.
  static inline std::atomic<bool> continuedOnStarter{false};

 private:
  HRESULT startAnswer_;
  IInternetProtocolSink* sink_ = nullptr;
  std::thread::id starter_;
  PROTOCOLDATA data_{0, 7, nullptr, 0};
};

// A MIME filter that hands on the upper-case text of what it reads, typed text/plain; or steps aside.
class UpperFilter : public TextProtocol<IInternetProtocolSink> {
 public:
  explicit UpperFilter(bool active) : active_(active) {}
  STDMETHODIMP Start(LPCWSTR, IInternetProtocolSink* sink, IInternetBindInfo* info, DWORD grfPI,
                     HANDLE_PTR reserved) override {
    // Stepping aside happens before anything is stored, so the data should reach the client
    // unfiltered and seenUrl stays as it was.
    if (!active_) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    // Only in filter mode does the reserved argument point to PROTOCOLFILTERDATA; without this
    // check the cast below would read something else.
    if (!(grfPI & PI_FILTER_MODE)) return E_INVALIDARG;
    incoming_ = reinterpret_cast<PROTOCOLFILTERDATA*>(reserved)->pProtocol;
    // The filter reads from the incoming protocol and reports to the sink after Start has
    // returned, so it holds a reference to each until Terminate.
    incoming_->AddRef();
    out_ = sink;
    out_->AddRef();
    LPOLESTR url = nullptr;
    ULONG fetched = 0;
    // Asks for a single string. It is allocated for the caller, hence the CoTaskMemFree once the
    // text is copied into seenUrl.
    if (SUCCEEDED(info->GetBindString(BINDSTRING_URL, &url, 1, &fetched)) && fetched == 1) {
      seenUrl = com::toUtf8(url);
      CoTaskMemFree(url);
    }
    return S_OK;
  }
  STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
  // Also called by the destructor. The pointers are cleared after the release, so the second call
  // does nothing.
  STDMETHODIMP Terminate(DWORD) override {
    if (out_) out_->Release();
    if (incoming_) incoming_->Release();
    out_ = nullptr;
    incoming_ = nullptr;
    return S_OK;
  }
  // Here the filter acts as the sink of the incoming protocol, so it answers a Switch by calling
  // that protocol's Continue directly, on the thread it was called on.
  STDMETHODIMP Switch(PROTOCOLDATA* data) override { return incoming_->Continue(data); }
  // Progress of the incoming protocol stops here; the filter announces its own type in
  // ReportResult.
  STDMETHODIMP ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
  // Takes in everything that can be read now and passes nothing on yet. The client hears of data
  // only from ReportResult, when the whole text is known.
  STDMETHODIMP ReportData(DWORD, ULONG, ULONG) override {
    char buffer[256];
    ULONG read = 0;
    // Reads in pieces of up to 256 bytes until the protocol has no more. The cast to unsigned char
    // is needed because std::toupper is undefined for negative values, which a plain char above
    // 0x7F may have.
    while (incoming_->Read(buffer, sizeof(buffer), &read) == S_OK && read)
      for (ULONG i = 0; i < read; ++i) text_ += char(std::toupper(static_cast<unsigned char>(buffer[i])));
    return S_OK;
  }
  // The end of the input is the start of the output: first the new type, then the data with its
  // full length, then the result. The type has to lead, as the test looks for it in the client's
  // first event.
  STDMETHODIMP ReportResult(HRESULT hr, DWORD error, LPCWSTR text) override {
    out_->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/plain");
    out_->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, ULONG(text_.size()), ULONG(text_.size()));
    return out_->ReportResult(hr, error, text);
  }

  // Static for the same reason as continuedOnStarter, and cleared by the test before each case.
  static inline std::string seenUrl;

 private:
  // Covers a filter that is dropped without Terminate, which would otherwise keep its two
  // references.
  ~UpperFilter() override { Terminate(0); }
  bool active_;
  IInternetProtocol* incoming_ = nullptr;
  IInternetProtocolSink* out_ = nullptr;
};

// Turns a callable that makes an object into a class factory, so that each test can say in a
// lambda what its registration creates.
template <class Make>
class Factory : public NetObject<IClassFactory> {
 public:
  explicit Factory(Make make) : make_(make) {}
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    IUnknown* object = make_();
    // The pointer from make_ counts as owning one reference. QueryInterface adds the caller's own,
    // and the Release drops the first; if the interface is missing, that Release lets the object
    // go.
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  Make make_;
};
// Lets the compiler deduce the lambda's type, which cannot be written out. The caller owns the
// returned factory and must release it.
template <class Make>
IClassFactory* factoryOf(Make make) {
  return new Factory<Make>(make);
}

// A new file under /tmp holding text; its path, or "" when it could not be made.
std::string fileSaying(const std::string& text) {
  // An array and not a pointer to a literal, since mkstemp writes the chosen name over the X
  // characters. Afterwards it holds the real path.
  char path[] = "/tmp/urlmonXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  // A short write counts as a failure, so no test compares against a file that holds only part of
  // the text.
  bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return written ? path : std::string();
}

IClassFactory* workerFactory(HRESULT startAnswer) {
  return factoryOf([startAnswer]() -> IUnknown* { return static_cast<IInternetProtocol*>(new WorkerProtocol(startAnswer)); });
}

// Protocol information that combines every URL into one text.
class InfoOnly : public NetObject<IInternetProtocolInfo> {
 public:
  // The answer INET_E_DEFAULT_ACTION leaves the request to the default handling; only CombineUrl
  // is answered here.
  STDMETHODIMP ParseUrl(LPCWSTR, PARSEACTION, DWORD, LPWSTR, DWORD, DWORD*, DWORD) override { return INET_E_DEFAULT_ACTION; }
  STDMETHODIMP CombineUrl(LPCWSTR, LPCWSTR, DWORD, LPWSTR result, DWORD chars, DWORD* length, DWORD) override {
    const char16_t text[] = u"tst:combined";
    *length = DWORD(std::size(text) - 1);
    if (chars < std::size(text)) return S_FALSE;
    std::memcpy(result, text, sizeof(text));
    return S_OK;
  }
  STDMETHODIMP CompareUrl(LPCWSTR, LPCWSTR, DWORD) override { return INET_E_DEFAULT_ACTION; }
  STDMETHODIMP QueryInfo(LPCWSTR, QUERYOPTION, DWORD, LPVOID, DWORD, DWORD*, DWORD) override {
    return INET_E_DEFAULT_ACTION;
  }
};

class SessionTest : public UrlMonTest {};

TEST_F(SessionTest, UrlHelpersAskTheNamespaceHandlerAboutItsUrls) {
  IClassFactory* factory = factoryOf([]() -> IUnknown* { return static_cast<IInternetProtocolInfo*>(new InfoOnly); });
  char16_t out[64];
  DWORD length = 0;
  ASSERT_EQ(session_->RegisterNameSpace(factory, CLSID_TestProtocol, u"tst", 0, nullptr, 0), S_OK);
  EXPECT_EQ(CoInternetCombineUrl(u"tst:a/b", u"c", 0, out, 64, &length, 0), S_OK);
  // Neither a/b nor c leads to this text, so the answer must have come from InfoOnly.
  EXPECT_EQ(std::u16string(out), u"tst:combined");
  ASSERT_EQ(session_->UnregisterNameSpace(factory, u"tst"), S_OK);
  EXPECT_EQ(tomelo::net::FindProtocolInfo(u"tst"), nullptr);
  factory->Release();
}

TEST_F(SessionTest, ReportsFromAWorkerArriveOnTheStartingThreadAndSwitchComesBackAsContinue) {
  IClassFactory* factory = workerFactory(S_OK);
  ASSERT_EQ(session_->RegisterNameSpace(factory, CLSID_TestProtocol, u"tst", 0, nullptr, 0), S_OK);
  RecordingSink sink;
  WorkerProtocol::continuedOnStarter = false;
  EXPECT_EQ(bind("tst:anything", sink), E_PENDING);
  // The single ReportData gives both "data" and "last data", as its flags include the last
  // notification. There is no "switch" line, although the sink would record one: the binding
  // handles Switch itself and does not show it to the client.
  std::vector<std::string> expected = {"progress 13 text/x-test", "data", "last data", "result 0x00000000 0"};
  EXPECT_EQ(sink.events, expected);
  EXPECT_EQ(sink.body, "from test");
  EXPECT_FALSE(sink.wrongThread);
  EXPECT_TRUE(WorkerProtocol::continuedOnStarter);
  // Schemes are compared without regard to case, so "TST" removes what was registered as "tst".
  // The next call then finds nothing left to remove.
  EXPECT_EQ(session_->UnregisterNameSpace(factory, u"TST"), S_OK);
  EXPECT_EQ(session_->UnregisterNameSpace(factory, u"tst"), E_INVALIDARG);
  factory->Release();
}

TEST_F(SessionTest, NamespaceHandlerTakesOverItsSchemeUntilUnregistered) {
  std::string path = fileSaying("on disk");
  ASSERT_FALSE(path.empty());
  std::string url = "file://" + path;

  IClassFactory* declining = workerFactory(INET_E_USE_DEFAULT_PROTOCOLHANDLER);
  IClassFactory* taking = workerFactory(S_OK);
  ASSERT_EQ(session_->RegisterNameSpace(declining, CLSID_TestProtocol, u"file", 0, nullptr, 0), S_OK);
  RecordingSink declined;
  // The return value is left unchecked; the body alone shows which handler served the URL.
  bind(url, declined);
  EXPECT_EQ(declined.body, "on disk");  // the system's handler took it

  // Both handlers are now registered for one scheme, in different spellings. The one that declines
  // must not keep the other from answering.
  ASSERT_EQ(session_->RegisterNameSpace(taking, CLSID_TestProtocol, u"FILE", 0, nullptr, 0), S_OK);
  RecordingSink taken;
  bind(url, taken);
  EXPECT_EQ(taken.body, "from test");

  ASSERT_EQ(session_->UnregisterNameSpace(taking, u"file"), S_OK);
  ASSERT_EQ(session_->UnregisterNameSpace(declining, u"file"), S_OK);
  // With both registrations gone, the same URL must reach the system's handler again.
  RecordingSink again;
  bind(url, again);
  EXPECT_EQ(again.body, "on disk");
  declining->Release();
  taking->Release();
  unlink(path.c_str());
}

TEST_F(SessionTest, MimeFilterIsStackedOnDataOfItsType) {
  IClassFactory* protocol = workerFactory(S_OK);
  // UpperFilter inherits IUnknown through two interfaces, so the cast picks one of them; a direct
  // conversion to IUnknown would be ambiguous.
  IClassFactory* active = factoryOf([]() -> IUnknown* { return static_cast<IInternetProtocol*>(new UpperFilter(true)); });
  IClassFactory* aside = factoryOf([]() -> IUnknown* { return static_cast<IInternetProtocol*>(new UpperFilter(false)); });
  ASSERT_EQ(session_->RegisterNameSpace(protocol, CLSID_TestProtocol, u"tst", 0, nullptr, 0), S_OK);

  // The protocol always sends text/x-test. The second case shows that case and parameters of the
  // registered type do not matter; in the last two the data must pass unchanged, once because the
  // filter declines and once because its type does not match.
  struct Case {
    IClassFactory* filter;
    const char* type;
    const char* body;
    const char* reportedType;
  } cases[] = {
      {active, "text/x-test", "FROM TEST", "progress 13 text/plain"},
      {active, "Text/X-Test; charset=x", "FROM TEST", "progress 13 text/plain"},
      {aside, "text/x-test", "from test", "progress 13 text/x-test"},
      {active, "text/other", "from test", "progress 13 text/x-test"},
  };
  for (const Case& c : cases) {
    std::u16string type = com::toUtf16(c.type);
    ASSERT_EQ(session_->RegisterMimeFilter(c.filter, CLSID_TestFilter, type.c_str()), S_OK);
    RecordingSink sink;
    UpperFilter::seenUrl.clear();
    bind("tst:doc", sink);
    EXPECT_EQ(sink.body, c.body) << c.type;
    // The type must be the first event. A working filter replaces it with its own, so the original
    // type is not seen before it.
    EXPECT_EQ(sink.events.front(), c.reportedType) << c.type;
    EXPECT_EQ(sink.result, S_OK);
    if (std::string(c.body) == "FROM TEST") {
      EXPECT_EQ(UpperFilter::seenUrl, "tst:doc");
    }
    // Removed after each case, so that the filter cannot act in the next one.
    EXPECT_EQ(session_->UnregisterMimeFilter(c.filter, type.c_str()), S_OK);
  }
  session_->UnregisterNameSpace(protocol, u"tst");
  protocol->Release();
  active->Release();
  aside->Release();
}

TEST_F(SessionTest, SystemHandlersAreClassesOfTheProcess) {
  for (const CLSID* clsid : {&CLSID_HttpProtocol, &CLSID_HttpSProtocol, &CLSID_FtpProtocol, &CLSID_FileProtocol}) {
    IInternetProtocol* p = nullptr;
    // The test registers nothing itself, so creation works only if the process already knows these
    // classes.
    EXPECT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetProtocol, reinterpret_cast<void**>(&p)),
              S_OK);
    if (p) p->Release();
  }
}

TEST_F(SessionTest, FileUrlsAreReadFromDisk) {
  // The spaces force the URL to be escaped, so the handler has to turn %20 back into a space to
  // find the file.
  char path[] = "/tmp/urlmon file XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string html = "<html><body>page</body></html>";
  ASSERT_EQ(write(fd, html.data(), html.size()), ssize_t(html.size()));
  close(fd);
  std::string escaped = path;
  // The loop ends because the replacement holds no space itself.
  for (size_t at; (at = escaped.find(' ')) != std::string::npos;) escaped.replace(at, 1, "%20");

  RecordingSink sink;
  ASSERT_EQ(bind("file://" + escaped, sink), S_OK);
  // The first event carries the path as it is on disk, with its spaces, not the escaped form from
  // the URL.
  std::vector<std::string> expected = {"progress 14 " + std::string(path), "progress 13 text/html", "data", "last data",
                                       "result 0x00000000 0"};
  EXPECT_EQ(sink.events, expected);
  EXPECT_EQ(sink.body, html);
  // Deleted at this point because the same path is used below as a file that no longer exists.
  unlink(path);

  struct Case {
    // A missing file, the one just deleted, a file on another host and a directory must all fail
    // in the same way.
    std::string url;
  } failures[] = {{"file:///no/such/file"}, {std::string("file://") + path}, {"file://elsewhere/etc/hosts"}, {"file:///tmp"}};
  for (const Case& c : failures) {
    RecordingSink none;
    EXPECT_EQ(bind(c.url, none), INET_E_RESOURCE_NOT_FOUND) << c.url;
    // After a failed Start bind does not pump, so this does; a report queued in spite of the
    // failure would show up in events.
    PumpNetworkReports();
    EXPECT_TRUE(none.events.empty()) << c.url;
  }
}

TEST(FindMimeFromData, WeighsDataNameAndProposedType) {
  // Known signatures win over the proposed type, so GIF data proposed as text/html is image/gif. A
  // zip signature leaves the more exact OpenDocument type in place. For bytes that say nothing the
  // name in the URL decides, and its query is ignored: a.htm?x=1 counts as .htm.
  struct Case {
    const char* data;
    // Given apart from the text because some samples contain a zero byte, where a string length
    // would stop early.
    size_t size;
    const char16_t* url;
    const char16_t* proposed;
    const char* expected;
  } cases[] = {
      {"GIF89a....", 10, nullptr, u"text/html", "image/gif"},
      {"\x89PNG\r\n\x1a\n....", 12, nullptr, u"image/gif", "image/png"},
      {"PK\x03\x04....", 8, nullptr, u"application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.text"},
      {"<html><body>x</body></html>", 27, nullptr, nullptr, "text/html"},
      {"  <!DOCTYPE html><p>", 20, nullptr, u"application/octet-stream", "text/html"},
      {"<?xml version=\"1.0\"?><a/>", 25, nullptr, u"text/html", "text/html"},
      {"plain words", 11, nullptr, nullptr, "text/plain"},
      {"\x01\x02\x03\x00", 4, nullptr, nullptr, "application/octet-stream"},
      {"\x01\x02\x03\x00", 4, u"http://h/a.gif", nullptr, "image/gif"},
      {nullptr, 0, u"http://h/a.htm?x=1", nullptr, "text/html"},
      {"%PDF-1.4", 8, nullptr, u"text/plain", "application/pdf"},
  };
  for (const Case& c : cases) {
    LPWSTR out = nullptr;
    ASSERT_EQ(FindMimeFromData(nullptr, c.url, const_cast<char*>(c.data), DWORD(c.size), c.proposed, 0, &out, 0), S_OK)
        << c.expected;
    EXPECT_EQ(narrow(out), c.expected);
    CoTaskMemFree(out);
  }
  LPWSTR out = nullptr;
  // With neither data nor a URL there is nothing to judge by, which is an error and not a default
  // type.
  EXPECT_EQ(FindMimeFromData(nullptr, nullptr, nullptr, 0, nullptr, 0, &out, 0), E_INVALIDARG);
}

TEST(ReportQueue, PostsFromAnyThreadRunInOrderOnTheOwner) {
  // Fetched on the test's thread, before the worker starts, because the queue runs its reports on
  // the thread it belongs to.
  auto queue = ReportQueue::current();
  std::vector<int> seen;
  std::thread::id owner = std::this_thread::get_id();
  bool elsewhere = false;
  std::thread t([&] {
    // The index is captured by value, as the loop has moved on by the time the report runs. The
    // rest is captured by reference and is touched only by reports, which run on the owner, so it
    // needs no lock.
    for (int i = 0; i < 100; ++i) queue->post([&, i] {
        seen.push_back(i);
        if (std::this_thread::get_id() != owner) elsewhere = true;
      });
  });
  // Joining first means that all 100 posts are queued, so one pump must run exactly that many.
  t.join();
  EXPECT_EQ(PumpNetworkReports(), 100u);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_FALSE(elsewhere);
  // The queue is empty now, so the wait must give up and answer false.
  EXPECT_FALSE(WaitForNetworkReports(1));
}

}  // namespace
}  // namespace tomelo::net::test

namespace tomelo::net::test {

TEST_F(SessionTest, AHandlerGivenForOneBindingComesFirstUnlessItDeclines) {
  std::string path = fileSaying("on disk");
  ASSERT_FALSE(path.empty());
  std::u16string url = com::toUtf16("file://" + path);
  struct Case {
    HRESULT handlerStart;
    const char* body;
  };
  // Nothing is registered with the session here. The URL names a real file, so "on disk" can
  // appear only when the given handler has declined and the system's handler took over.
  for (const Case& c : {Case{S_OK, "from test"}, Case{INET_E_USE_DEFAULT_PROTOCOLHANDLER, "on disk"}}) {
    IInternetProtocol* handler = new WorkerProtocol(c.handlerStart);
    IInternetProtocol* binding = NewBinding(handler);
    // The test gives up its reference before Start, so the binding has to hold its own.
    handler->Release();
    RecordingSink sink;
    sink.binding = binding;
    HRESULT hr = binding->Start(url.c_str(), &sink, nullptr, 0, 0);
    EXPECT_TRUE(SUCCEEDED(hr) || hr == E_PENDING);
    EXPECT_TRUE(PumpNetworkReportsUntil([&] { return sink.done; }, 10000));
    EXPECT_EQ(sink.body, c.body);
    EXPECT_FALSE(sink.wrongThread);
    binding->Terminate(0);
    binding->Release();
  }
  unlink(path.c_str());
}

}  // namespace tomelo::net::test
