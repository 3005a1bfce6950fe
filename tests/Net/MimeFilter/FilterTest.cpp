// The three filters on a scripted incoming protocol and a recording sink: what reaches the consumer, what is
// read, staged, converted and stored.
#include <cstring>
#include <filesystem>

#include "Net/MimeFilter/TPelinorBmpMimeFilter.h"
#include "Net/MimeFilter/TPelinorErrorMimeFilter.h"
#include "Net/MimeFilter/TPelinorMimeFilter.h"
#include "Net/TLPFilter.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Convert/ConvertKit.h"
#include "Platform/Com/ComText.h"
#include "tests/Net/MimeFilter/FilterFixture.h"

namespace fs = std::filesystem;

namespace filtertest {
namespace {

// Counts its references; the object under test releases what it holds.
template <class Itf>
struct Counted : Itf {
  // Only IUnknown and the one interface of the template are answered. Code that asks the incoming
  // protocol, the sink or the bind info for anything else gets E_NOINTERFACE and a null pointer.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == __uuidof(Itf)) {
      *ppv = static_cast<Itf*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  // The count starts at 1 for the test's own hold, and Release never deletes, so these objects can
  // be plain members of the fixture. A count of 2 therefore means that the object under test holds
  // exactly one reference.
  int refs = 1;
};

// Answers Read from a script of steps; records the other calls.
struct ScriptedProtocol : Counted<IInternetProtocol> {
  // One step is the answer to one Read call. The result and the bytes are independent, so a step
  // can deliver data together with E_PENDING or S_FALSE, as the tests do to check that such bytes
  // are not lost.
  struct Step {
    HRESULT hr;
    std::string bytes;
  };
  std::vector<Step> steps;
  size_t next = 0;
  std::vector<std::string> calls;
  STDMETHODIMP Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, HANDLE_PTR) override { return S_OK; }
  STDMETHODIMP Continue(PROTOCOLDATA*) override {
    calls.push_back("Continue");
    return S_OK;
  }
  STDMETHODIMP Abort(HRESULT, DWORD) override {
    calls.push_back("Abort");
    return S_OK;
  }
  STDMETHODIMP Terminate(DWORD o) override {
    calls.push_back("Terminate " + std::to_string(o));
    return S_OK;
  }
  STDMETHODIMP Suspend() override { return S_OK; }
  STDMETHODIMP Resume() override { return S_OK; }
  // Each call uses up one step, whatever the buffer size. Bytes beyond the buffer are dropped and
  // not kept for the next call, so a 3000-byte step arrives whole only if the caller reads with at
  // least that much room. Past the last step the answer is S_FALSE, as at the end of real data.
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    calls.push_back("Read");
    if (next >= steps.size()) return S_FALSE;
    Step& s = steps[next++];
    size_t n = std::min<size_t>(size, s.bytes.size());
    std::memcpy(buffer, s.bytes.data(), n);
    *read = ULONG(n);
    return s.hr;
  }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return S_OK; }
  STDMETHODIMP LockRequest(DWORD o) override {
    calls.push_back("LockRequest " + std::to_string(o));
    return S_OK;
  }
  STDMETHODIMP UnlockRequest() override {
    calls.push_back("UnlockRequest");
    return S_OK;
  }
};

// Every call becomes one line of text in the order of arrival, so a test can compare the complete
// list and catch an extra, missing or misplaced report as well as a wrong one.
struct RecordingSink : Counted<IInternetProtocolSink> {
  std::vector<std::string> events;
  STDMETHODIMP Switch(PROTOCOLDATA*) override {
    events.push_back("switch");
    return S_OK;
  }
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
    // The status is written as its number: 13 is BINDSTATUS_MIMETYPEAVAILABLE and 22 is
    // BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE. A null text leaves the line ending in a space.
    events.push_back("progress " + std::to_string(status) + " " + (text ? tomelo::com::toUtf8(text) : ""));
    return S_OK;
  }
  STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG max) override {
    char buf[64];
    // The flags are in hexadecimal, so 0xc stands for BSCF_LASTDATANOTIFICATION (4) together with
    // BSCF_DATAFULLYAVAILABLE (8).
    std::snprintf(buf, sizeof buf, "data 0x%x %u %u", unsigned(flags), unsigned(progress), unsigned(max));
    events.push_back(buf);
    return S_OK;
  }
  STDMETHODIMP ReportResult(HRESULT hr, DWORD error, LPCWSTR text) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "result 0x%x %u%s", unsigned(hr), unsigned(error), text ? " text" : "");
    events.push_back(buf);
    return S_OK;
  }
};

struct UrlBindInfo : Counted<IInternetBindInfo> {
  std::string url;
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO*) override {
    *flags = 0;
    return S_OK;
  }
  // Only BINDSTRING_URL is answered, and only when the test has set a URL. In the other cases the
  // caller is told to use its default, with a fetched count of 0.
  STDMETHODIMP GetBindString(ULONG type, LPOLESTR* strings, ULONG, ULONG* fetched) override {
    *fetched = 0;
    if (type != BINDSTRING_URL || url.empty()) return INET_E_USE_DEFAULT_SETTING;
    std::u16string w = tomelo::com::toUtf16(url);
    // The string has to come from the COM task allocator because the caller frees it. The size
    // counts two bytes for each UTF-16 unit plus the terminator, so a two-letter text takes 6
    // bytes.
    strings[0] = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * 2));
    std::memcpy(strings[0], w.c_str(), (w.size() + 1) * 2);
    *fetched = 1;
    return S_OK;
  }
};

class MimeFilterTest : public FilterTest {
 protected:
  // A new filter of the class, as the URL-moniker layer makes it.
  CComPtr<IInternetProtocol> make(const CLSID& clsid) {
    // The module's entry point is called directly, so no registration is needed for these tests.
    // The expectations do not stop the test, which is why callers go on to assert the result of
    // start.
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IInternetProtocol> filter;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter)), S_OK);
    return filter;
  }
  // In filter mode the last argument of Start carries a pointer to PROTOCOLFILTERDATA, and the
  // incoming protocol travels inside it. The structure lives on this stack frame, so the filter
  // must take what it needs before Start returns. The address argument is a dummy; the tests' real
  // URL comes from info_.
  HRESULT start(IInternetProtocol* filter) {
    PROTOCOLFILTERDATA data{sizeof data, nullptr, &incoming_, nullptr, 0};
    return filter->Start(u"ignored", &sink_, &info_, PI_FILTER_MODE, reinterpret_cast<HANDLE_PTR>(&data));
  }
  // The test plays the incoming protocol: it reports progress and data to this face of the filter,
  // and the filter answers by reading from incoming_ and reporting to sink_.
  static CComPtr<IInternetProtocolSink> sinkOf(IInternetProtocol* filter) {
    CComPtr<IInternetProtocolSink> sink;
    filter->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&sink));
    return sink;
  }
  // Everything the consumer reads, until S_FALSE (at most 1000 reads).
  static std::string readAll(IInternetProtocol* filter, HRESULT* last = nullptr) {
    std::string out;
    char buf[100];
    for (int i = 0; i < 1000; ++i) {
      // The count is cleared on each turn because the scripted Read leaves it untouched past the
      // end of its script, and the append below would otherwise repeat old bytes.
      ULONG n = 0;
      HRESULT hr = filter->Read(buf, sizeof buf, &n);
      out.append(buf, n);
      // The bytes are appended before the result is looked at, so data that comes with S_FALSE is
      // kept. Errors end the loop too, and a caller that must tell an error from the normal end
      // passes last. If the limit of 1000 reads is reached, last stays unchanged.
      if (hr != S_OK) {
        if (last) *last = hr;
        break;
      }
    }
    return out;
  }

  // The filter keeps pointers to these three. As fixture members they outlive the smart pointers
  // local to a test body, so the filter's final Release calls still find them.
  ScriptedProtocol incoming_;
  RecordingSink sink_;
  UrlBindInfo info_;
};

TEST_F(MimeFilterTest, ADownloadIsStagedConvertedStoredAndServedWithOnlyTheFilterReports) {
  info_.url = "http://example.com/docs/report.doc";
  // The first notification reads up to the E_PENDING step and takes "bb" with it; the last
  // notification reads "cc" and meets the end. The staging copy must therefore hold 3000 + 2000 +
  // 2 + 2 = 5004 bytes.
  incoming_.steps = {{S_OK, std::string(3000, 'a')}, {S_OK, std::string(2000, 'a')}, {E_PENDING, "bb"}, {S_FALSE, "cc"}};
  auto filter = make(CLSID_TPelinorMimeFilter);
  ASSERT_EQ(start(filter), S_OK);
  auto sink = sinkOf(filter);
  EXPECT_EQ(sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"application/msword"), S_OK);
  EXPECT_EQ(sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 10, 100), S_OK);
  ULONG n = 0;
  char buf[10];
  // The consumer cannot read raw document bytes in the meantime: until the converted page exists,
  // Read is refused, and the sink has heard neither of the incoming MIME type nor of the data.
  EXPECT_EQ(filter->Read(buf, sizeof buf, &n), INET_E_DATA_NOT_AVAILABLE) << "before the conversion";
  EXPECT_TRUE(sink_.events.empty());
  EXPECT_EQ(sink->ReportData(BSCF_LASTDATANOTIFICATION, 100, 100), S_OK);
  EXPECT_EQ(sink->ReportProgress(BINDSTATUS_ENDDOWNLOADDATA, nullptr), S_OK);
  EXPECT_EQ(sink->ReportResult(S_OK, 0, nullptr), S_OK);
  const std::string page = "<html>main page</html>";
  std::string size = std::to_string(page.size());
  // The size reported is that of the converted page, given both as progress and as maximum. The
  // first result is the filter's own, sent with the data; the second is the incoming protocol's
  // ReportResult passed on. The end-of-download progress leaves no line.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"progress 22 text/html", "progress 13 text/html",
                                                     "data 0xc " + size + " " + size, "result 0x0 0", "result 0x0 0"}));
  // The staging path is known only from the fake kit's journal. "DAOpenDocument 2 " is 17
  // characters long, so the text after it starts with the path, which is then cut at the next
  // space. This works only while the temporary path contains no space.
  std::string opened = journal().substr(journal().find("DAOpenDocument 2 ") + 17);
  std::string staged = opened.substr(0, opened.find(' '));
  EXPECT_EQ(readFile(staged), std::string(5000, 'a') + "bbcc") << "the staging copy";
  HRESULT last = S_OK;
  EXPECT_EQ(readAll(filter, &last), page);
  EXPECT_EQ(last, S_FALSE);
  EXPECT_EQ(cachedBody(info_.url), page);
  EXPECT_EQ(cachedHeader(info_.url, "Content-Type"), "text/html");
  EXPECT_EQ(filter->Terminate(0), S_OK);
  EXPECT_FALSE(fs::exists(staged)) << "the staging copy goes at Terminate";
  // Only the last three calls are compared, since the number of reads before them depends on the
  // script. The list also shows that the lock is taken before the incoming protocol is terminated
  // and given up after it.
  std::vector<std::string> tail(incoming_.calls.end() - 3, incoming_.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"LockRequest 0", "Terminate 0", "UnlockRequest"}));
}

// When the data already lies in a local file, the kit must open that very file instead of a copy,
// and Terminate must not delete it as it does a staging copy.
TEST_F(MimeFilterTest, LocalSourcesAreConvertedInPlaceAndKept) {
  std::string local = work_ + "/my doc.rtf";
  writeFile(local, "{\\rtf1 local}");
  std::string cacheFile = work_ + "/cache-copy";
  writeFile(cacheFile, "{\\rtf1 cached}");
  struct Case {
    const char* name;
    std::string url;
    bool reportCacheFile;
    std::string source;
  } cases[] = {
      {"FILE scheme", "FILE:///" + local.substr(1), false, local},
      {"cache file", "http://example.com/a.rtf", true, cacheFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit<void (*)()>("FakeKitReset")();
    // Assigning a fresh object also sets the reference count back to 1. That is correct only
    // because the previous turn's filter and sink were local to the loop body and have already let
    // go.
    incoming_ = ScriptedProtocol();
    incoming_.steps = {{S_OK, "data that is dropped"}, {S_FALSE, ""}};
    info_.url = c.url;
    // The listing taken before the filter exists makes it possible to look only at files that this
    // turn added.
    auto before = temporaryFiles();
    auto filter = make(CLSID_TPelinorMimeFilter);
    ASSERT_EQ(start(filter), S_OK);
    auto sink = sinkOf(filter);
    if (c.reportCacheFile) {
      std::u16string path = tomelo::com::toUtf16(cacheFile);
      sink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, path.c_str());
    }
    EXPECT_EQ(sink->ReportData(BSCF_LASTDATANOTIFICATION, 1, 1), S_OK);
    EXPECT_NE(journal().find("DAOpenDocument 2 " + c.source + " 0"), std::string::npos) << journal();
    // The bytes are dropped but must still be drawn from the incoming protocol: both steps, the
    // data and the S_FALSE, have been used.
    EXPECT_EQ(incoming_.next, 2u) << "the data is read to its end";
    readAll(filter);
    EXPECT_EQ(filter->Terminate(0), S_OK);
    EXPECT_TRUE(fs::exists(c.source));
    // A new temporary file is accepted only if it contains the template's "{{repeat" marker. A
    // staged copy of the incoming bytes would lack it and fail here.
    for (auto& f : temporaryFiles()) {
      if (std::find(before.begin(), before.end(), f) != before.end()) continue;
      EXPECT_NE(readFile(f).find("{{repeat"), std::string::npos) << f << " staged (only the template is new)";
    }
  }
}

// The notification itself succeeds although the kit cannot open the document, because the consumer
// gets a readable page instead. No cache entry may remain, or a later request could be served from
// a failed conversion.
TEST_F(MimeFilterTest, AFailedConversionLeavesNoEntryAndServesTheErrorPage) {
  info_.url = "http://example.com/broken.doc";
  incoming_.steps = {{S_FALSE, "not a document"}};
  failKit("DAOpenDocument");
  auto filter = make(CLSID_TPelinorMimeFilter);
  ASSERT_EQ(start(filter), S_OK);
  EXPECT_EQ(sinkOf(filter)->ReportData(BSCF_LASTDATANOTIFICATION, 1, 1), S_OK);
  std::string page = readAll(filter);
  EXPECT_NE(page.find("Unable to display the document"), std::string::npos) << page;
  EXPECT_NE(page.find("An error occurred during the conversion."), std::string::npos);
  EXPECT_NE(page.find("iso-8859-1"), std::string::npos);
  std::string size = std::to_string(page.size());
  // Here type 13 is reported before type 22, the reverse of a successful conversion. There is a
  // single result because this test sends no ReportResult of its own.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"progress 13 text/html", "progress 22 text/html",
                                                     "data 0xc " + size + " " + size, "result 0x0 0"}));
  EXPECT_FALSE(hasEntry(info_.url));
  EXPECT_EQ(filter->Terminate(0), S_OK);
}

// Start answers INET_E_USE_DEFAULT_PROTOCOLHANDLER, yet the filter has to remain usable as a plain
// relay: the consumer's reads reach the incoming protocol, and its reports reach the sink with the
// original MIME type.
TEST_F(MimeFilterTest, WithoutAnEngineTheFilterStepsAsideAndPassesEverythingOn) {
  DeleteExportEngines();
  for (const CLSID* clsid : {&CLSID_TPelinorMimeFilter, &CLSID_TPelinorBmpMimeFilter}) {
    incoming_ = ScriptedProtocol();
    sink_.events.clear();
    incoming_.steps = {{S_OK, "raw"}, {S_FALSE, ""}};
    auto filter = make(*clsid);
    EXPECT_EQ(start(filter), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
    sinkOf(filter)->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"image/bmp");
    EXPECT_EQ(readAll(filter), "raw");
    EXPECT_EQ(sink_.events, std::vector<std::string>{"progress 13 image/bmp"});
  }
}

TEST_F(MimeFilterTest, AReadFailureOfTheIncomingProtocolFailsTheNotificationAndReportsNothing) {
  info_.url = "http://example.com/a.doc";
  incoming_.steps = {{S_OK, "part"}, {E_ABORT, ""}};
  auto filter = make(CLSID_TPelinorMimeFilter);
  ASSERT_EQ(start(filter), S_OK);
  // The second step's E_ABORT is not handed through; the notification returns E_FAIL. The part
  // already read must neither reach the kit nor cause a report to the consumer.
  EXPECT_EQ(sinkOf(filter)->ReportData(BSCF_FIRSTDATANOTIFICATION, 1, 1), E_FAIL);
  EXPECT_TRUE(sink_.events.empty());
  EXPECT_EQ(journal().find("DAOpenDocument"), std::string::npos);
  filter->Terminate(0);
}

TEST_F(MimeFilterTest, ThePictureFilterReportsAGifStoresItAndHoldsItsReferencesUntilItGoes) {
  info_.url = "http://example.com/pic.bmp";
  incoming_.steps = {{S_FALSE, "BM...."}};
  const uint32_t formats[] = {kKitFormatGif};
  // The fake kit is told to produce one picture in GIF format, which decides the MIME type
  // expected below for the report and for the stored entry.
  kit<void (*)(const uint32_t*, int)>("FakeKitPictures")(formats, 1);
  {
    auto filter = make(CLSID_TPelinorBmpMimeFilter);
    ASSERT_EQ(start(filter), S_OK);
    EXPECT_EQ(incoming_.refs, 2);
    EXPECT_EQ(sink_.refs, 2);
    EXPECT_EQ(info_.refs, 2);
    EXPECT_EQ(sinkOf(filter)->ReportData(BSCF_LASTDATANOTIFICATION, 1, 1), S_OK);
    EXPECT_EQ(sink_.events.front(), "progress 22 image/gif");
    EXPECT_EQ(readAll(filter), "picture bytes");
    EXPECT_EQ(cachedBody(info_.url), "picture bytes");
    EXPECT_EQ(cachedHeader(info_.url, "Content-Type"), "image/gif");
    filter->Terminate(0);
    // Three objects with two references each give 6. Terminate alone does not drop the filter's
    // holds; they go when the inner block ends and the filter is destroyed, which leaves the
    // test's own three.
    EXPECT_EQ(incoming_.refs + sink_.refs + info_.refs, 6) << "still held after Terminate";
  }
  EXPECT_EQ(incoming_.refs + sink_.refs + info_.refs, 3);
}

TEST_F(MimeFilterTest, TheErrorFilterDropsTheDataAndReportsOnePageAtTheEnd) {
  // The three notifications consume "x" and "y", then "z" and an empty pending step, then "w" with
  // the end. Only the last of them may produce the page. The repeated last notification must add
  // nothing, which the single set of reports below confirms.
  incoming_.steps = {{S_OK, "x"}, {E_PENDING, "y"}, {S_OK, "z"}, {E_PENDING, ""}, {S_FALSE, "w"}};
  auto filter = make(CLSID_TPelinorErrorMimeFilter);
  ASSERT_EQ(start(filter), S_OK);
  auto sink = sinkOf(filter);
  EXPECT_EQ(sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 1, 5), S_OK);
  EXPECT_EQ(sink->ReportData(BSCF_INTERMEDIATEDATANOTIFICATION, 3, 5), S_OK);
  EXPECT_TRUE(sink_.events.empty());
  EXPECT_EQ(sink->ReportData(BSCF_LASTDATANOTIFICATION, 5, 5), S_OK);
  EXPECT_EQ(sink->ReportData(BSCF_LASTDATANOTIFICATION, 5, 5), S_OK) << "after the end";
  std::string page = readAll(filter);
  EXPECT_NE(page.find("Unable to display the document"), std::string::npos);
  std::string size = std::to_string(page.size());
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"progress 22 text/html", "progress 13 text/html",
                                                     "data 0xc " + size + " " + size, "result 0x0 0"}));
  ULONG n = 0;
  char buf[4];
  EXPECT_EQ(filter->Read(buf, sizeof buf, &n), S_FALSE);
  // Only the script and its position are reset. The first filter is still alive and holds a
  // reference, so replacing the whole object would restart its count too early.
  incoming_.steps = {{E_ABORT, ""}};
  incoming_.next = 0;
  sink_.events.clear();
  auto second = make(CLSID_TPelinorErrorMimeFilter);
  ASSERT_EQ(start(second), S_OK);
  EXPECT_EQ(sinkOf(second)->ReportData(BSCF_FIRSTDATANOTIFICATION, 1, 1), E_FAIL);
  EXPECT_TRUE(sink_.events.empty());
}

}  // namespace
}  // namespace filtertest
