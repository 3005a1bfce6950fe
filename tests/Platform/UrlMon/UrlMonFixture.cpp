// The fixture of the URL-moniker tests.
// The server's header first: its resolver names NOERROR, which the platform's result code then replaces.
#include <httplib.h>
#undef NOERROR

#include "tests/Platform/UrlMon/UrlMonFixture.h"

#include <cstdio>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/ThreadHop.h"

namespace tomelo::net::test {

// A null text gets a visible form, so that recorded events tell it apart from an empty one.
std::string narrow(LPCWSTR text) { return text ? com::toUtf8(text) : std::string("(null)"); }

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);
  server_->set_keep_alive_max_count(5);
  // Shared ownership because the handler is stored as a copyable function and an atomic cannot be
  // copied. The count lives as long as the handler does.
  auto count = std::make_shared<std::atomic<int>>(0);
  server_->set_pre_routing_handler([count](const httplib::Request&, httplib::Response& res) {
    // Requests 1 to 200 go on to the routes; from the 201st on the answer is 503, so a client that
    // repeats without end cannot keep a test running.
    if (++*count <= kMaxRequests) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 503;
    return httplib::Server::HandlerResponse::Handled;
  });
}

void LoopbackServer::start() {
  // Binding comes before the thread starts, so port_ is already known to url() when start returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  ASSERT_GT(port_, 0);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Listening begins on the other thread, so this waits for it, at most 500 times 10 ms, or 5
  // seconds.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
  // Makes the listening call return; joining before that would wait forever. After an explicit
  // stop the destructor finds no thread left to join.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

STDMETHODIMP RecordingSink::QueryInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  // Three bases bring their own IUnknown, so one is chosen for every such query. No AddRef
  // follows, because the sink is not counted: it belongs to the test that declares it.
  if (riid == IID_IUnknown || riid == IID_IInternetProtocolSink) *ppv = static_cast<IInternetProtocolSink*>(this);
  else if (riid == IID_IServiceProvider) *ppv = static_cast<IServiceProvider*>(this);
  else return E_NOINTERFACE;
  return S_OK;
}

void RecordingSink::checkThread() {
  if (std::this_thread::get_id() != owner_) wrongThread = true;
}

STDMETHODIMP RecordingSink::Switch(PROTOCOLDATA*) {
  checkThread();
  events.push_back("switch");
  return S_OK;
}

STDMETHODIMP RecordingSink::ReportProgress(ULONG status, LPCWSTR text) {
  checkThread();
  events.push_back("progress " + std::to_string(status) + " " + narrow(text));
  return S_OK;
}

STDMETHODIMP RecordingSink::ReportData(DWORD flags, ULONG, ULONG) {
  checkThread();
  events.push_back("data");
  if (flags & BSCF_LASTDATANOTIFICATION) events.push_back("last data");
  // Reads until the binding has no more for now. Without a binding only the events are recorded.
  // onData runs afterwards, so it sees the body with the new bytes.
  char buffer[4096];
  ULONG read = 0;
  HRESULT hr;
  while (binding && (hr = binding->Read(buffer, sizeof(buffer), &read)) == S_OK && read) body.append(buffer, read);
  if (onData) onData(*this);
  return S_OK;
}

STDMETHODIMP RecordingSink::ReportResult(HRESULT hr, DWORD err, LPCWSTR text) {
  checkThread();
  char line[64];
  // The cast shows failure codes as eight hex digits; S_OK without an error becomes "result
  // 0x00000000 0".
  std::snprintf(line, sizeof(line), "result 0x%08X %u", unsigned(hr), unsigned(err));
  events.push_back(line);
  result = hr;
  error = err;
  resultText = narrow(text);
  // Set after the other fields, since this is what ends the pumping in bind.
  done = true;
  return S_OK;
}

STDMETHODIMP RecordingSink::QueryService(REFGUID service, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (service == IID_IHttpNegotiate && riid == IID_IHttpNegotiate) {
    *ppv = static_cast<IHttpNegotiate*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP RecordingSink::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* extra) {
  *extra = nullptr;
  if (extraHeaders.empty()) return S_OK;
  // The caller receives memory from CoTaskMemAlloc, with room for the terminator: 10 characters
  // take 22 bytes.
  std::u16string wide = com::toUtf16(extraHeaders);
  *extra = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
  std::memcpy(*extra, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return S_OK;
}

STDMETHODIMP RecordingSink::OnResponse(DWORD code, LPCWSTR, LPCWSTR, LPWSTR* more) {
  checkThread();
  responseCode = code;
  *more = nullptr;
  return S_OK;
}

void UrlMonTest::SetUp() {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  ASSERT_EQ(CoInternetGetSession(0, &session_, 0), S_OK);
}

void UrlMonTest::TearDown() {
  // The session goes before COM is shut down; it is null if SetUp failed early.
  if (session_) session_->Release();
  CoUninitialize();
}

HRESULT UrlMonTest::bind(const std::string& url, RecordingSink& sink, bool terminate, IInternetBindInfo* info) {
  std::u16string wide = com::toUtf16(url);
  IInternetProtocol* binding = nullptr;
  EXPECT_EQ(session_->CreateBinding(nullptr, wide.c_str(), nullptr, nullptr, &binding, 0), S_OK);
  // Set before Start, so that a report arriving during that call can already read.
  sink.binding = binding;
  HRESULT hr = binding->Start(wide.c_str(), &sink, info, 0, 0);
  // A failed Start brings no result to wait for, so pumping would only run into the time limit.
  if (SUCCEEDED(hr) || hr == E_PENDING) {
    EXPECT_TRUE(PumpNetworkReportsUntil([&] { return sink.done; }, 10000)) << url;
  }
  // When terminate is false the binding stays in sink.binding, and the caller must terminate and
  // release it.
  if (terminate) {
    binding->Terminate(0);
    binding->Release();
    sink.binding = nullptr;
  }
  return hr;
}

std::vector<std::string> UrlMonTest::withoutData(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e != "data") out.push_back(e);
  return out;
}

}  // namespace tomelo::net::test
