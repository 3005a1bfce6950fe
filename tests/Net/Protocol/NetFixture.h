// The fixture of the network library's tests: both servers registered, the packs in use, the protocols
// registered for the process, a loopback server and the helpers to bind URLs and read the caches.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "Net/Protocol/NetLib.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/Platform/UrlMon/UrlMonFixture.h"

namespace nettest {

using tomelo::net::test::RecordingSink;

// A sink that is also the bind information of the binding, with extra request headers.
class HeaderSink : public RecordingSink, public IInternetBindInfo {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override;
  STDMETHODIMP GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override;
  std::string headers;
};

class NetTest : public tomelo::net::test::UrlMonTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adds routes (before the server starts), then starts the server.
  virtual void routes() {}

  // Binds url through the session; the sink's events and body as RecordingSink records them.
  HRESULT fetch(const std::string& url, RecordingSink& sink, IInternetBindInfo* info = nullptr, DWORD grfPI = 0,
                bool pump = true);
  // "pelinor:(id=N[,root])http://127.0.0.1:port/path"; ids below 35 read as themselves.
  std::string internal(const std::string& path, int id, bool root = false) const;
  CComPtr<IInternetStatus> status();
  void setOffline(bool offline);
  // The body of the entry of that exact version in a cache, or "<none>".
  static std::string cached(const std::string& url, const char* cache = "Network");
  static std::string header(const std::string& url, const char* name, const char* cache = "Network");
  static void store(const std::string& url, const char* cache, const std::string& body, const char* type);
  int hits(const std::string& path);
  void hit(const std::string& path);

  CWinApp app_{"Tomelo"};
  CComPtr<INetworkInit> init_;

 private:
  std::mutex hitsLock_;
  std::map<std::string, int> hits_;
};

std::string readFile(const std::string& path);

}  // namespace nettest
