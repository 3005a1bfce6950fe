// Bindings of http: URLs against the loopback server: sink order, status, redirects, headers, POST bodies,
// abort.
#include <httplib.h>
#undef NOERROR  // the resolver's; the platform's result code follows
#undef LOCK_WRITE  // flock's; the storage lock types follow

#include <chrono>

#include "Platform/Com/ComText.h"
#include "Platform/Com/DataObject.h"
#include "Platform/Net/ThreadHop.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Platform/UrlMon/UrlMonFixture.h"

namespace tomelo::net::test {
namespace {

const char kPage[] = "<html><head><title>A</title></head><body>hello</body></html>";

class HttpBindingTest : public UrlMonTest {
 protected:
  void SetUp() override {
    UrlMonTest::SetUp();
    auto& r = server_.routes();
    r.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(kPage, "text/html");
      res.set_header("X-Test", "yes");
      res.set_header("X-Echo", req.get_header_value("X-Extra"));
    });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/html");
    });
    r.Get("/r1", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(server_.url("/r2"), 302); });
    r.Get("/r2", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page", 301); });
    r.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    r.Get("/tofile", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd", 302); });
    r.Get("/gif", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("GIF89a\x01\x00\x01\x00", 10), "text/html");
    });
    r.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("just some words", "text/plain; charset=utf-8");
    });
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // Slow and long: an abort must end the binding long before the end.
      res.set_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= (8u << 20)) {
          sink.done();
          return true;
        }
        std::string chunk(16384, 'x');
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // What a request brought: its method, body and two of its headers.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " [" + req.body + "] " + req.get_header_value("Content-Type") + " " +
                          req.get_header_value("X-Extra"),
                      "text/plain");
    };
    r.Get("/echo", echo);
    r.Post("/echo", echo);
    for (int code : {301, 302, 303, 307, 308}) {
      r.Post("/moved" + std::to_string(code),
             [code](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", code); });
    }
    server_.start();
  }
};

// The bind information of a form submission: POST with its body in a global memory block.
class PostInfo : public IInternetBindInfo {
 public:
  explicit PostInfo(const std::string& body) : size_(DWORD(body.size())) {
    block_ = GlobalAlloc(GMEM_FIXED, body.size());
    std::memcpy(GlobalLock(block_), body.data(), body.size());
    GlobalUnlock(block_);
  }
  ~PostInfo() { GlobalFree(block_); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IInternetBindInfo ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override {
    *flags = BINDF_ASYNCHRONOUS | BINDF_FORMS_SUBMIT;
    info->dwBindVerb = BINDVERB_POST;
    info->stgmedData.tymed = TYMED_HGLOBAL;
    info->stgmedData.data = medium ? medium : block_;
    info->cbstgmedData = size_ + extraSize;
    return S_OK;
  }
  STDMETHODIMP GetBindString(ULONG, LPOLESTR*, ULONG, ULONG* fetched) override {
    *fetched = 0;
    return E_NOTIMPL;
  }
  void* medium = nullptr;  // in place of the block
  DWORD extraSize = 0;     // claimed beyond the block's size

 private:
  HGLOBAL block_;
  DWORD size_;
};

TEST_F(HttpBindingTest, PageArrivesWithTypeDataAndResultInOrderOnTheStartingThread) {
  RecordingSink sink;
  ASSERT_EQ(bind(server_.url("/page"), sink), S_OK);
  EXPECT_EQ(sink.body, kPage);
  std::vector<std::string> expected = {"progress 13 text/html", "last data", "result 0x00000000 0"};
  EXPECT_EQ(withoutData(sink.events), expected);
  EXPECT_FALSE(sink.wrongThread);
  EXPECT_EQ(sink.responseCode, 200u);
}

TEST_F(HttpBindingTest, StatusResultAndTypeOfEachAnswer) {
  struct Case {
    const char* path;
    DWORD status;
    HRESULT result;
    DWORD error;
    const char* type;  // reported MIME type, "" for none
    const char* body;
  } cases[] = {
      {"/page", 200, S_OK, 0, "text/html", kPage},
      {"/missing", 404, S_OK, 404, "text/html", "not here"},
      {"/gif", 200, S_OK, 0, "image/gif", nullptr},  // the data's signature beats the declared text type
      {"/plain", 200, S_OK, 0, "text/plain", "just some words"},  // a declared text type stands
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    ASSERT_EQ(bind(server_.url(c.path), sink, false), S_OK) << c.path;
    DWORD status = 0, length = sizeof(status);
    IWinInetHttpInfo* info = nullptr;
    ASSERT_EQ(sink.binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info)), S_OK);
    length = sizeof(status);
    EXPECT_EQ(info->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr, nullptr), S_OK);
    info->Release();
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_EQ(sink.result, c.result) << c.path;
    EXPECT_EQ(sink.error, c.error) << c.path;
    std::string typeEvent;
    for (const auto& e : sink.events)
      if (e.rfind("progress 13 ", 0) == 0) typeEvent = e.substr(12);
    EXPECT_EQ(typeEvent.substr(0, typeEvent.find(';')), c.type) << c.path;
    if (c.body) {
      EXPECT_EQ(sink.body, c.body) << c.path;
    }
    sink.binding->Terminate(0);
    sink.binding->Release();
  }
}

TEST_F(HttpBindingTest, RedirectsAreReportedHopByHop) {
  RecordingSink sink;
  ASSERT_EQ(bind(server_.url("/r1"), sink), S_OK);
  std::vector<std::string> expected = {"progress 3 " + server_.url("/r2"), "progress 3 " + server_.url("/page"),
                                       "progress 13 text/html", "last data", "result 0x00000000 0"};
  EXPECT_EQ(withoutData(sink.events), expected);
  EXPECT_EQ(sink.body, kPage);
}

TEST_F(HttpBindingTest, RedirectsThatCannotBeFollowedFail) {
  struct Case {
    const char* path;
    const char* target;  // the result's text; empty: the loop's own URL
  } cases[] = {{"/tofile", "file:///etc/passwd"}, {"/loop", ""}};
  for (const Case& c : cases) {
    RecordingSink sink;
    ASSERT_EQ(bind(server_.url(c.path), sink), S_OK);
    EXPECT_EQ(sink.result, INET_E_REDIRECT_FAILED) << c.path;
    EXPECT_EQ(sink.resultText, *c.target ? std::string(c.target) : server_.url(c.path)) << c.path;
    EXPECT_TRUE(sink.body.empty());
    for (const auto& e : sink.events) EXPECT_EQ(e.find("file:"), std::string::npos) << e;
  }
}

TEST_F(HttpBindingTest, RawHeadersAndNamedHeadersThroughHttpInfo) {
  RecordingSink sink;
  sink.extraHeaders = "X-Extra: from the negotiator\r\n";
  ASSERT_EQ(bind(server_.url("/page"), sink, false), S_OK);
  IWinInetHttpInfo* info = nullptr;
  ASSERT_EQ(sink.binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info)), S_OK);
  DWORD size = 0;
  EXPECT_EQ(info->QueryInfo(HTTP_QUERY_RAW_HEADERS, nullptr, &size, nullptr, nullptr), S_FALSE);
  std::string raw(size, '?');
  ASSERT_EQ(info->QueryInfo(HTTP_QUERY_RAW_HEADERS, raw.data(), &size, nullptr, nullptr), S_OK);
  std::vector<std::string> lines;
  for (size_t at = 0; at < raw.size();) {
    size_t end = raw.find('\0', at);
    lines.push_back(raw.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "HTTP/1.1 200 OK");
  EXPECT_EQ(lines.back(), "");  // the list ends with an empty line
  EXPECT_NE(std::find(lines.begin(), lines.end(), "X-Test: yes"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "X-Echo: from the negotiator"), lines.end());

  char text[64];
  DWORD length = sizeof(text);
  EXPECT_EQ(info->QueryInfo(HTTP_QUERY_CONTENT_TYPE, text, &length, nullptr, nullptr), S_OK);
  EXPECT_STREQ(text, "text/html");
  length = 2;
  EXPECT_EQ(info->QueryInfo(HTTP_QUERY_STATUS_TEXT, text, &length, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(length, 3u);  // "OK" and its terminator
  length = sizeof(text);
  EXPECT_EQ(info->QueryInfo(HTTP_QUERY_LOCATION, text, &length, nullptr, nullptr),
            HRESULT_FROM_WIN32(ERROR_HTTP_HEADER_NOT_FOUND));
  info->Release();
  sink.binding->Terminate(0);
  sink.binding->Release();
}

// The status is known with the first data, long before the transfer ends (the cache's copy asks for it then).
TEST_F(HttpBindingTest, AbortMidTransferEndsWithTheReasonAndTheStatusWasKnownBefore) {
  RecordingSink sink;
  bool aborted = false;
  DWORD status = 0;
  sink.onData = [&](RecordingSink& s) {
    if (!aborted && !s.body.empty()) {
      aborted = true;
      IWinInetHttpInfo* info = nullptr;
      DWORD length = sizeof(status);
      if (s.binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info)) == S_OK) {
        info->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr, nullptr);
        info->Release();
      }
      s.binding->Abort(E_ABORT, 0);
    }
  };
  ASSERT_EQ(bind(server_.url("/big"), sink), S_OK);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(sink.result, E_ABORT);
  EXPECT_LT(sink.body.size(), size_t(8u << 20));
}

TEST_F(HttpBindingTest, UnreachableHostsAndUnknownSchemes) {
  RecordingSink refused;
  ASSERT_EQ(bind("http://127.0.0.1:1/x", refused), S_OK);
  EXPECT_EQ(refused.result, INET_E_CANNOT_CONNECT);

  IInternetProtocol* binding = nullptr;
  ASSERT_EQ(session_->CreateBinding(nullptr, u"nosuch:thing", nullptr, nullptr, &binding, 0), S_OK);
  RecordingSink sink;
  EXPECT_EQ(binding->Start(u"nosuch:thing", &sink, nullptr, 0, 0), INET_E_UNKNOWN_PROTOCOL);
  EXPECT_EQ(binding->Start(u"no scheme", &sink, nullptr, PI_PARSE_URL, 0), S_FALSE);
  PumpNetworkReports();
  EXPECT_TRUE(sink.events.empty());
  binding->Release();
}

}  // namespace
}  // namespace tomelo::net::test

namespace tomelo::net::test {

TEST_F(HttpBindingTest, APostSendsItsBodyAndHeadersAndRedirectsAsBrowsersDo) {
  const std::string body("a=1&b=2\0z", 9);
  char notABlock[16] = "not a block";
  struct Case {
    const char* path;
    void* medium;
    DWORD extraSize;
    std::string expected;
  };
  const std::string sent = "POST [" + body + "] application/x-www-form-urlencoded yes";  // the form type by default
  const Case cases[] = {
      {"/echo", nullptr, 0, sent},
      {"/echo", nullptr, 1000, sent},  // never more than the block holds
      {"/echo", notABlock, 0, "POST [] application/x-www-form-urlencoded yes"},  // a foreign pointer is not read
      {"/moved301", nullptr, 0, "GET []  yes"},
      {"/moved302", nullptr, 0, "GET []  yes"},
      {"/moved303", nullptr, 0, "GET []  yes"},
      {"/moved307", nullptr, 0, sent},
      {"/moved308", nullptr, 0, sent},
  };
  for (const Case& c : cases) {
    PostInfo info(body);
    info.medium = c.medium;
    info.extraSize = c.extraSize;
    RecordingSink sink;
    sink.extraHeaders = "X-Extra: yes\r\n";
    ASSERT_EQ(bind(server_.url(c.path), sink, true, &info), S_OK) << c.path;
    EXPECT_EQ(sink.body, c.expected) << c.path;
  }
}

}  // namespace tomelo::net::test
