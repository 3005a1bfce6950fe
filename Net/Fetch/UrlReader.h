// One URL read to its end through the process's URL-moniker session, as a browser consumer reads it.
#pragma once
#include <string>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Net/ThreadHop.h"

namespace tomelo::fetch {

// Reads one URL by acting as the sink of its own binding. Start sets the transfer going, and the
// calling thread then pumps reports until ReportResult sets done or the time runs out. ReportData
// gathers the body and ReportProgress the MIME type in the same record, which is returned on every
// path, so a caller must look at done before trusting result.
struct UrlRead {
  std::string body;
  std::string mime;  // the last MIME type reported
  HRESULT result = E_PENDING;
  bool done = false;  // a result came within the wait
};

// Binds url, pumping the thread's reports until the result or waitMs.
inline UrlRead readUrl(const std::string& url, DWORD waitMs) {
  struct Consumer : IInternetProtocolSink {
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (riid != IID_IUnknown && riid != IID_IInternetProtocolSink) return *ppv = nullptr, E_NOINTERFACE;
      *ppv = static_cast<IInternetProtocolSink*>(this);
      return S_OK;
    }
    // The consumer lives on the stack of readUrl, so the counts are constants and Release never
    // deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Switch(PROTOCOLDATA*) override { return S_OK; }
    STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
      if ((status == BINDSTATUS_MIMETYPEAVAILABLE || status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) && text)
        read.mime = com::toUtf8(text);
      return S_OK;
    }
    STDMETHODIMP ReportData(DWORD, ULONG, ULONG) override {
      char buffer[65536];
      for (;;) {
        ULONG n = 0;
        HRESULT hr = binding->Read(buffer, sizeof buffer, &n);
        // Appending comes before the test of hr, so bytes delivered with a final S_FALSE are kept;
        // n starts at 0, so a read that sets nothing adds nothing.
        read.body.append(buffer, n);
        if (hr != S_OK || n == 0) break;
      }
      return S_OK;
    }
    STDMETHODIMP ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
      read.result = hr;
      read.done = true;
      return S_OK;
    }
    IInternetProtocol* binding = nullptr;
    UrlRead read;
  } consumer;
  CComPtr<IInternetSession> session;
  if (FAILED(CoInternetGetSession(0, &session, 0))) return consumer.read;
  std::u16string wide = com::toUtf16(url);
  if (FAILED(session->CreateBinding(nullptr, wide.c_str(), nullptr, nullptr, &consumer.binding, 0)) ||
      !consumer.binding)
    return consumer.read;
  HRESULT hr = consumer.binding->Start(wide.c_str(), &consumer, nullptr, 0, 0);
  // E_PENDING counts as started; after another failure there is nothing to wait for.
  if (SUCCEEDED(hr) || hr == E_PENDING) net::PumpNetworkReportsUntil([&] { return consumer.read.done; }, waitMs);
  consumer.binding->Terminate(0);
  consumer.binding->Release();
  return consumer.read;
}

}  // namespace tomelo::fetch
