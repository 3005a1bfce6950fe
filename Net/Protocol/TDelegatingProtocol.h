// The base of the protocols that mostly hand a request on to another protocol object, their delegate.
#pragma once
#include <mutex>

#include "Platform/Com/AtlCom.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Net/Protocol.h"

// A hook answering this hands the call to the delegate; without a delegate the caller gets S_OK.
#define S_DELEGATE ((HRESULT)0x00040400L)

class TDelegatingProtocol : public CComObjectRoot,
                            public IInternetProtocol,
                            public IInternetProtocolSink,
                            public IInternetBindInfo,
                            public IInternetProtocolInfo,
                            public IInternetPriority,
                            public IServiceProvider,
                            public IWinInetInfo {
 public:
  BEGIN_COM_MAP(TDelegatingProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocol)
    COM_INTERFACE_ENTRY_IID(IID_IInternet, IInternetProtocol)
    COM_INTERFACE_ENTRY_IID(IID_IInternetProtocolRoot, IInternetProtocol)
    COM_INTERFACE_ENTRY(IInternetPriority)
    COM_INTERFACE_ENTRY(IServiceProvider)
    COM_INTERFACE_ENTRY(IInternetProtocolInfo)
    COM_INTERFACE_ENTRY(IWinInetInfo)
    // Nobody's sink before a delegate is set.
    {&IID_IInternetBindInfo, nullptr, &TDelegatingProtocol::queryWhileDelegating},
    {&IID_IInternetProtocolSink, nullptr, &TDelegatingProtocol::queryWhileDelegating},
  END_COM_MAP()

  virtual ~TDelegatingProtocol();
  void FinalRelease();

  // IInternetProtocolRoot, IInternetProtocol
  STDMETHOD(Start)(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD grfPI,
                   HANDLE_PTR reserved) override;
  STDMETHOD(Continue)(PROTOCOLDATA* data) override;
  STDMETHOD(Abort)(HRESULT reason, DWORD options) override;
  STDMETHOD(Terminate)(DWORD options) override;
  STDMETHOD(Suspend)() override;
  STDMETHOD(Resume)() override;
  STDMETHOD(Read)(void* buffer, ULONG size, ULONG* read) override;
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  STDMETHOD(LockRequest)(DWORD options) override;
  STDMETHOD(UnlockRequest)() override;
  // IInternetProtocolSink: the delegate reports here
  STDMETHOD(Switch)(PROTOCOLDATA* data) override;
  STDMETHOD(ReportProgress)(ULONG status, LPCWSTR text) override;
  STDMETHOD(ReportData)(DWORD flags, ULONG progress, ULONG progressMax) override;
  STDMETHOD(ReportResult)(HRESULT result, DWORD error, LPCWSTR text) override;
  // IInternetBindInfo
  STDMETHOD(GetBindInfo)(DWORD* flags, BINDINFO* info) override;
  STDMETHOD(GetBindString)(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override;
  // IInternetProtocolInfo
  STDMETHOD(ParseUrl)(LPCWSTR url, PARSEACTION action, DWORD flags, LPWSTR result, DWORD resultChars,
                      DWORD* resultLength, DWORD reserved) override;
  STDMETHOD(CombineUrl)(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD resultChars,
                        DWORD* resultLength, DWORD reserved) override;
  STDMETHOD(CompareUrl)(LPCWSTR url1, LPCWSTR url2, DWORD flags) override;
  STDMETHOD(QueryInfo)(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bufferBytes,
                       DWORD* resultBytes, DWORD reserved) override;
  // IWinInetInfo
  STDMETHOD(QueryOption)(DWORD option, LPVOID buffer, DWORD* length) override;
  // IInternetPriority
  STDMETHOD(SetPriority)(LONG priority) override;
  STDMETHOD(GetPriority)(LONG* priority) override;
  // IServiceProvider
  STDMETHOD(QueryService)(REFGUID service, REFIID riid, void** ppv) override;

 protected:
  // The hooks of the subclasses: S_DELEGATE or E_NOTIMPL hand the call to the delegate.
  virtual HRESULT doRead(void*, ULONG, ULONG*) { return E_NOTIMPL; }
  virtual HRESULT doLockRequest(DWORD) { return E_NOTIMPL; }
  virtual HRESULT doUnlockRequest() { return E_NOTIMPL; }
  virtual HRESULT doSeek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return E_NOTIMPL; }
  virtual HRESULT doStart() { return INET_E_USE_DEFAULT_PROTOCOLHANDLER; }
  virtual HRESULT doAbort(HRESULT, DWORD) { return E_NOTIMPL; }
  virtual HRESULT doTerminate(DWORD) { return E_NOTIMPL; }
  virtual HRESULT doSuspend() { return E_NOTIMPL; }
  virtual HRESULT doResume() { return E_NOTIMPL; }
  virtual HRESULT doContinue(PROTOCOLDATA*) { return E_NOTIMPL; }
  virtual HRESULT doParseUrl(LPCWSTR, PARSEACTION, DWORD, LPWSTR, DWORD, DWORD*, DWORD) { return E_NOTIMPL; }
  virtual HRESULT doCombineUrl(LPCWSTR, LPCWSTR, DWORD, LPWSTR, DWORD, DWORD*, DWORD) { return E_NOTIMPL; }
  virtual HRESULT doCompareUrl(LPCWSTR, LPCWSTR, DWORD) { return E_NOTIMPL; }
  virtual HRESULT doQueryInfo(LPCWSTR, QUERYOPTION, DWORD, LPVOID, DWORD, DWORD*, DWORD) { return E_NOTIMPL; }
  virtual HRESULT doQueryOption(DWORD, LPVOID, DWORD*) { return E_NOTIMPL; }
  virtual HRESULT doReportData(DWORD, ULONG, ULONG) { return E_NOTIMPL; }
  virtual HRESULT doReportProgress(ULONG, LPCWSTR) { return E_NOTIMPL; }
  virtual HRESULT doSwitch(PROTOCOLDATA*) { return E_NOTIMPL; }
  virtual HRESULT setUrl(LPCWSTR) { return E_NOTIMPL; }

  // The object becomes the delegate (its URL information and WinINet information kept too); S_DELEGATE.
  HRESULT setDelegate(IInternetProtocol* protocol);
  // The delegate with a reference; S_FALSE when there is none.
  HRESULT getDelegate(IInternetProtocol** protocol);
  // The handler of the URL's scheme becomes the delegate, started with that URL; S_DELEGATE, or the failure.
  HRESULT delegateToUrl(const CString& url);
  // Reports the whole data (the total size set first) and the result to the outer sink.
  HRESULT reportText();
  // A doRead of a page the subclass serves itself: S_DELEGATE while delegating, else the next bytes from position.
  HRESULT readText(const CString& page, ULONG& position, void* buffer, ULONG size, ULONG* read);

  CString m_text;         // free for the subclasses
  CString m_delegateUrl;  // the URL the delegate is started with
  LONG m_total = 0;
  IInternetProtocolSink* m_sink = nullptr;

 private:
  static HRESULT queryWhileDelegating(void* object, REFIID riid, void** ppv);
  HRESULT startStep();
  void workerThread();
  void releaseAll();
  // Applies the rule of S_DELEGATE and E_NOTIMPL: call reaches the delegate while there is one.
  template <class Call>
  HRESULT forward(HRESULT hook, Call call);
  template <class Call>
  HRESULT forwardInfo(HRESULT hook, Call call);
  IInternetPriority* delegatePriority();  // with a reference, or null

  std::recursive_mutex m_lock;
  DWORD m_threadId = 0;
  DWORD m_grfPI = 0;
  DWORD m_bindf = 0;
  BINDINFO m_bindInfoCopy{};
  bool m_delegating = false, m_terminated = false, m_locked = false;
  IInternetBindInfo* m_bindInfo = nullptr;
  IInternetProtocol* m_delegate = nullptr;
  IInternetProtocolInfo* m_delegateInfo = nullptr;
  IWinInetInfo* m_delegateWinInet = nullptr;
};
