// The fixture of the URL-moniker tests: COM started, a bounded HTTP server on 127.0.0.1, and a recording sink.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/Protocol.h"

namespace httplib {
class Server;
}

namespace tomelo::net::test {

// Answers until stopped, at most kMaxRequests requests, each connection with short timeouts.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  std::string url(const std::string& path) const;
  httplib::Server& routes() { return *server_; }
  void start();
  // Stops answering; the address refuses connections from then on.
  void stop();
  static constexpr int kMaxRequests = 200;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// Records what reaches a client's sink, reading the data as it is announced.
class RecordingSink : public IInternetProtocolSink, public IServiceProvider, public IHttpNegotiate {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Switch(PROTOCOLDATA*) override;
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override;
  STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG progressMax) override;
  STDMETHODIMP ReportResult(HRESULT result, DWORD error, LPCWSTR text) override;
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override;
  STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* extra) override;
  STDMETHODIMP OnResponse(DWORD code, LPCWSTR, LPCWSTR, LPWSTR*) override;

  IInternetProtocol* binding = nullptr;  // read from on each ReportData
  std::vector<std::string> events;       // "progress 13 text/html", "data", "result 0x0 0 <text>"
  std::string body;
  bool done = false;
  HRESULT result = E_UNEXPECTED;
  DWORD error = 0;
  std::string resultText;
  bool wrongThread = false;  // a call came on another thread than the one that made the sink
  std::string extraHeaders;  // sent through BeginningTransaction
  DWORD responseCode = 0;
  std::function<void(RecordingSink&)> onData;  // run after each ReportData

 private:
  void checkThread();
  std::thread::id owner_ = std::this_thread::get_id();
};

class UrlMonTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Binds url with sink (and info, when given), pumping until the result or 10 s; Start's answer.
  HRESULT bind(const std::string& url, RecordingSink& sink, bool terminate = true, IInternetBindInfo* info = nullptr);
  // The events of the sink without the "data" lines.
  static std::vector<std::string> withoutData(const std::vector<std::string>& events);

  IInternetSession* session_ = nullptr;
  LoopbackServer server_;
};

std::string narrow(LPCWSTR text);

}  // namespace tomelo::net::test
