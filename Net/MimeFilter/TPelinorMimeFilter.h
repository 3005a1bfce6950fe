// The document filter: office documents of the listed types become an HTML page on their way to the consumer.
#pragma once
#include <atomic>

#include "Net/MimeFilter/TMimeFilterProtocol.h"

class TPelinorMimeFilter;

// The protocol face: IUnknown goes to the controlling object.
class TPMimeFilterProtocolRoot : public IInternetProtocol {
 public:
  explicit TPMimeFilterProtocolRoot(TPelinorMimeFilter& owner) : m_owner(owner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* info, DWORD flags, HANDLE_PTR reserved) override;
  STDMETHODIMP Continue(PROTOCOLDATA* data) override;
  STDMETHODIMP Abort(HRESULT reason, DWORD options) override;
  STDMETHODIMP Terminate(DWORD options) override;
  STDMETHODIMP Suspend() override;
  STDMETHODIMP Resume() override;
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override;
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  STDMETHODIMP LockRequest(DWORD options) override;
  STDMETHODIMP UnlockRequest() override;

 private:
  TPelinorMimeFilter& m_owner;
};

// The bind-information face given to the incoming protocol.
class TPMimeFilterBindInfo : public IInternetBindInfo {
 public:
  explicit TPMimeFilterBindInfo(TPelinorMimeFilter& owner) : m_owner(owner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override;
  STDMETHODIMP GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override;

 private:
  TPelinorMimeFilter& m_owner;
};

// The sink face is the object's own IUnknown.
class TPelinorMimeFilter : public IInternetProtocolSink {
 public:
  // With a null outer object the filter is its own controlling object.
  explicit TPelinorMimeFilter(IUnknown* outer);
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Switch(PROTOCOLDATA* data) override;
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override;
  STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG progressMax) override;
  STDMETHODIMP ReportResult(HRESULT result, DWORD error, LPCWSTR text) override;
  virtual ~TPelinorMimeFilter();

 private:
  friend class TPMimeFilterProtocolRoot;
  friend class TPMimeFilterBindInfo;
  std::atomic<LONG> m_refs{0};
  IUnknown* m_controlling;
  TPMimeFilterProtocolRoot m_protocol{*this};
  TPMimeFilterBindInfo m_bindInfo{*this};
  TMimeFilterProtocol m_machine;
};

// The document filter's class object: a new one for every request, freed when its count returns to 0.
class TPelinorMimeFilterFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  virtual ~TPelinorMimeFilterFactory() = default;
  std::atomic<LONG> m_refs{0};
};
