// The protocol of the internal URL scheme: one version of a plain URL, served from the caches or fetched and stored.
#pragma once
#include <cstdio>
#include <mutex>

#include "Net/Protocol/NetLib.h"
#include "Os/Utils/PelinorCache.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Net/Protocol.h"

// Answers an internal URL by standing between the caller and a handler for the plain URL. The
// caller drives it through Start and Read, while the handler it wraps sees it as its own sink and
// bind information, so requests pass down through m_handler and reports come back up on their way
// to m_sink. Both directions work on the same request fields, which m_lock guards because they can
// arrive on different threads. The questions about URLs, ParseUrl to QueryInfo, stand apart: they
// work from their arguments alone and need no Start.
class TPelinorProtocol : public CComObjectRoot,
                         public CComCoClass<TPelinorProtocol, &CLSID_TPelinorProtocol>,
                         public IInternetProtocol,
                         public IInternetProtocolInfo,
                         public IInternetProtocolSink,
                         public IInternetPriority,
                         public IServiceProvider,
                         public IInternetBindInfo,
                         public IWinInetHttpInfo,
                         public IHttpNegotiate {
 public:
  // Registered for both threading models, so an apartment cannot be relied on to serialize the
  // calls; that is left to m_lock.
  DECLARE_REGISTRY(TPelinorProtocol, "Tomelo.Net.Protocol.pelinor.1", "Tomelo.Net.Protocol.pelinor", 0,
                   THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TPelinorProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocol)
    COM_INTERFACE_ENTRY_IID(IID_IInternet, IInternetProtocol)
    COM_INTERFACE_ENTRY_IID(IID_IInternetProtocolRoot, IInternetProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocolInfo)
    COM_INTERFACE_ENTRY(IInternetProtocolSink)
    COM_INTERFACE_ENTRY(IInternetPriority)
    COM_INTERFACE_ENTRY(IServiceProvider)
    COM_INTERFACE_ENTRY(IInternetBindInfo)
    COM_INTERFACE_ENTRY_IID(IID_IWinInetInfo, IWinInetHttpInfo)
    // Only while an HTTP-like request is under way.
    {&IID_IWinInetHttpInfo, nullptr, &TPelinorProtocol::queryWhileHttp},
    {&IID_IHttpNegotiate, nullptr, &TPelinorProtocol::queryWhileHttp},
  END_COM_MAP()

  TPelinorProtocol();
  virtual ~TPelinorProtocol();
  // The class library calls this once the last reference is gone but before the destructor, so the
  // object is still whole and its virtual calls still work here.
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
  // IInternetProtocolInfo, on the plain form of internal URLs
  STDMETHOD(ParseUrl)(LPCWSTR url, PARSEACTION action, DWORD flags, LPWSTR result, DWORD resultChars,
                      DWORD* resultLength, DWORD reserved) override;
  STDMETHOD(CombineUrl)(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD resultChars,
                        DWORD* resultLength, DWORD reserved) override;
  STDMETHOD(CompareUrl)(LPCWSTR url1, LPCWSTR url2, DWORD flags) override;
  // Shares its name with the IWinInetHttpInfo method further down and is told apart by its
  // parameters alone: this one takes a URL and needs no running request.
  STDMETHOD(QueryInfo)(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bufferBytes,
                       DWORD* resultBytes, DWORD reserved) override;
  // IInternetProtocolSink: the system handler reports here
  STDMETHOD(Switch)(PROTOCOLDATA* data) override;
  STDMETHOD(ReportProgress)(ULONG status, LPCWSTR text) override;
  STDMETHOD(ReportData)(DWORD flags, ULONG progress, ULONG progressMax) override;
  STDMETHOD(ReportResult)(HRESULT result, DWORD error, LPCWSTR text) override;
  // IInternetPriority
  STDMETHOD(SetPriority)(LONG priority) override;
  STDMETHOD(GetPriority)(LONG* priority) override;
  // IServiceProvider
  STDMETHOD(QueryService)(REFGUID service, REFIID riid, void** ppv) override;
  // IInternetBindInfo: the system handler asks here
  STDMETHOD(GetBindInfo)(DWORD* flags, BINDINFO* info) override;
  STDMETHOD(GetBindString)(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override;
  // IWinInetInfo, IWinInetHttpInfo
  STDMETHOD(QueryOption)(DWORD option, LPVOID buffer, DWORD* length) override;
  STDMETHOD(QueryInfo)(DWORD option, LPVOID buffer, DWORD* length, DWORD* flags, DWORD* reserved) override;
  // IHttpNegotiate
  STDMETHOD(BeginningTransaction)(LPCWSTR url, LPCWSTR headers, DWORD reserved, LPWSTR* additional) override;
  STDMETHOD(OnResponse)(DWORD code, LPCWSTR responseHeaders, LPCWSTR requestHeaders, LPWSTR* additional) override;

 private:
  // Static because the interface map stores a plain function pointer; object is the instance being
  // asked and has to be cast back. Since the answer depends on the state of the request, a refusal
  // now does not mean a refusal later.
  static HRESULT queryWhileHttp(void* object, REFIID riid, void** ppv);

  HRESULT run();
  void workerThread();
  bool lookupCache(bool online);
  bool findCachedCopy(bool online);
  HRESULT serveCachedCopy();
  HRESULT reportAllData();
  HRESULT fetch();
  HRESULT answerRedirect(LPCWSTR target);
  HRESULT checkMimeType(const CString& type);
  HRESULT answerEmbedPage(const CString& type);
  HRESULT reportError(HRESULT result, DWORD detail, LPCSTR text);
  HRESULT reportToSink(HRESULT result, DWORD error, LPCWSTR text);
  void readStatusCode();
  bool openCacheCopy();
  void copyResponseHeaders();
  HRESULT readGeneratedText(void* buffer, ULONG size, ULONG* read);
  HRESULT readCacheFile(void* buffer, ULONG size, ULONG* read);
  HRESULT readNetwork(void* buffer, ULONG size, ULONG* read);
  HRESULT writeCacheFile(const void* buffer, ULONG size);
  void cacheFileError(LPCSTR what, const CString& path);
  void finishCacheCopy();
  void commitCopy();
  void releaseInterfaces();
  void releaseHandler(bool abort);
  HRESULT userAgent(LPOLESTR* agent);
  // With several interface bases one object has several pointer values, so a bare comparison of
  // other with this cannot settle the question.
  bool isSelf(IUnknown* other);
  IInternetPriority* handlerPriority();  // with a reference, or null
  IHttpNegotiate* outerNegotiator();     // the outer sink's, with a reference, or null
  CString cacheUrl();  // the extended text the caches know the version by

  // Recursive, so a thread that already holds it can take it again without deadlock, as may happen
  // when a handler reports to the sink from inside a call made to it.
  std::recursive_mutex m_lock;  // the request's fields, between the worker, the handler's reports and the caller
  std::FILE* m_file = nullptr;
  LONG m_status = 0;
  // This and the interface pointers below are raw, so no destructor releases them. A new one added
  // here needs its own release by hand.
  IInternetProtocol* m_handler = nullptr;
  IWinInetHttpInfo* m_httpInfo = nullptr;
  IWinInetInfo* m_inetInfo = nullptr;
  IInternetProtocolSink* m_sink = nullptr;
  IInternetBindInfo* m_bindInfo = nullptr;
  IPelinorCacheEntry* m_cached = nullptr;
  IPelinorCacheEntry* m_copy = nullptr;
  TUrl m_url;
  CString m_plain;
  CString m_mime;
  CString m_page;
  CString m_fileOpen;  // the path of m_file
  DWORD m_threadId = 0;
  DWORD m_grfPI = 0;
  HANDLE_PTR m_reserved = 0;
  DWORD m_bindf = 0;
  // The braces zero the structure, so its pointers start null. BINDINFO carries pointers and a
  // storage medium, which a plain structure assignment would share with the source instead of
  // duplicating.
  BINDINFO m_bindInfoCopy{};
  HRESULT m_result = S_OK;
  // Starts at a value no real total can have, which leaves 0 free to mean an empty one.
  LONG m_total = -1;
  // Unsigned, while m_total is signed: compared directly, the -1 of m_total would turn into
  // 4294967295, so a negative total has to be ruled out first.
  ULONG m_read = 0;
  // m_storing and m_beforeFirst start true, the others false. The initializers run once, at
  // construction, and so describe an object that has not been started. These are plain bools, not
  // atomics, and depend on m_lock when threads share them.
  bool m_fromCache = false, m_fromFilter = false, m_storing = true, m_copyTried = false, m_redirectPage = false,
       m_beforeFirst = true, m_locked = false, m_terminated = false, m_aborted = false, m_ownPage = false,
       m_textServed = false, m_nothing = false;
  bool m_root = false;
  bool m_headersCopied = false, m_resultReported = false, m_finished = false;
};
