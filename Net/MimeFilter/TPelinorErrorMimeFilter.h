// The error filter: data of the program's "not supported" type is dropped and the conversion-error page shown.
#pragma once
#include "Net/MimeFilter/TMimeFilterProtocol.h"
#include "Net/TLPFilter.h"
#include "Platform/Com/AtlCom.h"

// Stands between an incoming protocol and the consumer: to the consumer it is a protocol to be
// started and read, to the incoming protocol it can be the report sink and the source of bind
// information. Suspend, resume, lock and progress calls are accepted without effect, and
// bind-information requests go to TMimeFilterProtocol. The request's state is kept in the object
// as raw interface pointers, two end flags and the page with its path.
class TPelinorErrorMimeFilter : public CComObjectRoot,
                                public CComCoClass<TPelinorErrorMimeFilter, &CLSID_TPelinorErrorMimeFilter>,
                                public IInternetProtocol,
                                public IInternetProtocolSink,
                                public IInternetBindInfo {
 public:
  // Registered for both threading models, so COM may create the object in a single-threaded or a
  // multithreaded apartment.
  DECLARE_REGISTRY(TPelinorErrorMimeFilter, "Tomelo.Net.MimeFilter.error.1", "Tomelo.Net.MimeFilter.error", 0,
                   THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TPelinorErrorMimeFilter)
    COM_INTERFACE_ENTRY_IID(IID_IInternet, IInternetProtocol)
    COM_INTERFACE_ENTRY_IID(IID_IInternetProtocolRoot, IInternetProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocolSink)
    COM_INTERFACE_ENTRY(IInternetBindInfo)
  END_COM_MAP()
  void FinalRelease();

  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* info, DWORD flags, HANDLE_PTR reserved) override;
  STDMETHODIMP Continue(PROTOCOLDATA* data) override;
  STDMETHODIMP Abort(HRESULT reason, DWORD options) override;
  STDMETHODIMP Terminate(DWORD options) override;
  STDMETHODIMP Suspend() override { return S_OK; }
  STDMETHODIMP Resume() override { return S_OK; }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override;
  // Seeking fails in every case, so a consumer can only read forward from the start.
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
  // Success is returned but no lock is recorded, so a lock does not delay anything that Terminate
  // does.
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }
  STDMETHODIMP Switch(PROTOCOLDATA* data) override;
  // Progress from the incoming protocol ends here, and with it a MIME type reported that way; this
  // method passes nothing to m_sink.
  STDMETHODIMP ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
  STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG progressMax) override;
  STDMETHODIMP ReportResult(HRESULT result, DWORD error, LPCWSTR text) override;
  // Called through the class name without an object, so the answer cannot depend on this filter's
  // m_bindInfo or on any other member.
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override { return TMimeFilterProtocol::GetBindInfo(flags, info); }
  STDMETHODIMP GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override {
    return TMimeFilterProtocol::GetBindString(type, strings, count, fetched);
  }

 private:
  void release();
  void closePage();
  // The page file, written once per object into the temporary folder.
  bool ensurePage();

  IInternetProtocolSink* m_sink = nullptr;
  IInternetProtocol* m_incoming = nullptr;
  IInternetBindInfo* m_bindInfo = nullptr;
  bool m_allDataRead = false;
  bool m_endOfOutput = false;
  int m_page = -1;
  CString m_pagePath;
};
