// The delegating protocol base: hooks first, the delegate for what they hand on, and the relay of its reports.
#include "Net/Protocol/TDelegatingProtocol.h"

#include <cstring>
#include <thread>

#include "Net/Protocol/TNetworkInit.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/WorkerPool.h"

namespace {

// A protocol that serves a request through its own hooks or hands it to a delegate protocol,
// standing between that delegate and the client. Start stores the client's sink and bind
// information and leads to startStep, on a worker if asked; when doStart returns S_DELEGATE, the
// delegate is started with this object as its sink and bind information. Later calls try the hook
// first and the delegate second, and the delegate's reports return through the sink methods to
// m_sink. The forwarding methods copy a pointer under m_lock and make the outgoing call after
// leaving it. Terminate and UnlockRequest together decide when the references go.
template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A reference held for one call, taken under the object's lock.
template <class T>
struct Held {
  explicit Held(T* p) : ptr(p) {
    if (ptr) ptr->AddRef();
  }
  ~Held() {
    if (ptr) ptr->Release();
  }
  // A copy would release the same reference a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* operator->() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }
  T* ptr;
};

}  // namespace

TDelegatingProtocol::~TDelegatingProtocol() = default;

// releaseAll leaves m_delegateInfo alone, so URL questions can still reach the delegate after
// Terminate; its reference is given back here or when setDelegate replaces the delegate.
void TDelegatingProtocol::FinalRelease() {
  releaseAll();
  release(m_sink);
  release(m_delegateInfo);
}

HRESULT TDelegatingProtocol::queryWhileDelegating(void* object, REFIID riid, void** ppv) {
  // The caller must pass a pointer to the TDelegatingProtocol part of the object, because a cast
  // from void* cannot adjust the address.
  auto* self = static_cast<TDelegatingProtocol*>(object);
  std::lock_guard<std::recursive_mutex> g(self->m_lock);
  // The sink and bind-information interfaces stay hidden until a delegate has been set, since they
  // exist for the delegate's use.
  if (!self->m_delegating) return E_NOINTERFACE;
  if (riid == IID_IInternetBindInfo) *ppv = static_cast<IInternetBindInfo*>(self);
  else if (riid == IID_IInternetProtocolSink) *ppv = static_cast<IInternetProtocolSink*>(self);
  else return E_NOINTERFACE;
  self->AddRef();
  return S_OK;
}

// The hook has already run when this is entered, because its result is an argument. S_DELEGATE and
// E_NOTIMPL pass the call on, and any other result is final. With no delegate, S_DELEGATE turns
// into S_OK and E_NOTIMPL is returned as it is.
template <class Call>
HRESULT TDelegatingProtocol::forward(HRESULT hook, Call call) {
  if (hook != S_DELEGATE && hook != E_NOTIMPL) return hook;
  IInternetProtocol* delegate;
  {
    // The lock covers just the read of the pointer, so a delegate that blocks or reports from
    // another thread during the call does not hold up the object.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    delegate = m_delegating ? m_delegate : nullptr;
  }
  Held<IInternetProtocol> held(delegate);
  if (!held) return hook == S_DELEGATE ? S_OK : E_NOTIMPL;
  return call(held.ptr);
}

HRESULT TDelegatingProtocol::setDelegate(IInternetProtocol* protocol) {
  if (!protocol) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // Taken before the old references go, so that setting the same protocol again cannot destroy it.
  protocol->AddRef();
  release(m_delegate);
  release(m_delegateInfo);
  release(m_delegateWinInet);
  m_delegate = protocol;
  // A delegate may lack either interface. The pointer then stays null and the matching calls fall
  // back to the hook's result.
  protocol->QueryInterface(IID_IInternetProtocolInfo, reinterpret_cast<void**>(&m_delegateInfo));
  protocol->QueryInterface(IID_IWinInetInfo, reinterpret_cast<void**>(&m_delegateWinInet));
  m_delegating = true;
  // Returned in place of S_OK so that doStart can pass it straight on and startStep goes on to
  // start the delegate.
  return S_DELEGATE;
}

HRESULT TDelegatingProtocol::getDelegate(IInternetProtocol** protocol) {
  if (!protocol) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  *protocol = m_delegate;
  // S_FALSE passes a SUCCEEDED test, so callers have to check the pointer too. A non-null one
  // carries a reference they must release.
  if (!m_delegate) return S_FALSE;
  m_delegate->AddRef();
  return S_OK;
}

HRESULT TDelegatingProtocol::delegateToUrl(const CString& url) {
  // startStep passes this member to the delegate's Start, so it has to hold the target and no
  // longer the URL the client gave.
  m_delegateUrl = url;
  TUrl parsed(url);
  CString scheme = parsed.getScheme(false);
  IInternetProtocol* handler = nullptr;
  HRESULT hr = CreateSchemeHandler(scheme, IID_IInternetProtocol, reinterpret_cast<void**>(&handler));
  if (FAILED(hr)) return hr;
  hr = setDelegate(handler);
  // setDelegate took its own reference, so the one from the creation is given back.
  handler->Release();
  return hr;
}

// Reports a finished text in one step, with m_total as both progress and maximum, so m_total must
// be known by then. If the sink refuses the data, the final result is a download failure instead
// of S_OK; one ReportResult is sent either way.
HRESULT TDelegatingProtocol::reportText() {
  Held<IInternetProtocolSink> sink(m_sink);
  if (!sink) return S_FALSE;
  if (FAILED(sink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, ULONG(m_total), ULONG(m_total))))
    return sink->ReportResult(INET_E_DOWNLOAD_FAILURE, 0, u"ReportData Error");
  return sink->ReportResult(S_OK, 0, nullptr);
}

STDMETHODIMP TDelegatingProtocol::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
                                        DWORD grfPI, HANDLE_PTR) {
  if (!url) return E_INVALIDARG;
  HRESULT hr = setUrl(url);
  // A parse-only start stops here, before the sink or the bind information is touched, and turns a
  // failure of setUrl into S_FALSE.
  if (grfPI & PI_PARSE_URL) return FAILED(hr) ? S_FALSE : hr;
  // E_NOTIMPL means that the class has no use for the URL, which does not stop the start.
  if (FAILED(hr) && hr != E_NOTIMPL) return hr;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_grfPI = grfPI;
    // The new sink is counted before the old one is released, so passing the same sink again is
    // harmless; the bind information follows the same order.
    if (sink) sink->AddRef();
    release(m_sink);
    m_sink = sink;
    if (bindInfo) bindInfo->AddRef();
    release(m_bindInfo);
    m_bindInfo = bindInfo;
    m_bindInfoCopy = BINDINFO{};
    // The size is filled in before the call because the client uses it to tell which version of
    // the structure it is given.
    m_bindInfoCopy.cbSize = sizeof(BINDINFO);
    // Without bind information the request is declined, and this code tells the system to use its
    // default handler for the scheme.
    if (!m_bindInfo || FAILED(m_bindInfo->GetBindInfo(&m_bindf, &m_bindInfoCopy))) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    // A nonzero m_threadId means that a worker was already given this object, so a further Start
    // runs on the calling thread.
    if ((m_grfPI & PI_FORCE_ASYNC) && !m_threadId) {
      static std::atomic<DWORD> nextThread{1};
      // Keeps the object alive until workerThread releases it, even if the client lets go first.
      // If the pool refuses the work, the reference is dropped below and the start runs on the
      // calling thread.
      AddRef();  // the worker's
      if (tomelo::net::RequestWorkers().run([this] { workerThread(); })) {
        // m_lock is still held here, so the worker, which takes it first, waits until the thread
        // id is stored and Start has left the block.
        m_threadId = nextThread++;
        return E_PENDING;
      }
      Release();
    }
  }
  return startStep();
}

void TDelegatingProtocol::workerThread() {
  // COM has to be initialized on each thread that uses it, and startStep may create or call COM
  // objects.
  CoInitialize(nullptr);
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // startStep passes these flags to the delegate. With the flag cleared, the delegate is not
    // asked to move to yet another thread.
    m_grfPI &= ~DWORD(PI_FORCE_ASYNC);
  }
  startStep();
  CoUninitialize();
  // Has to be the last step, since it may destroy the object.
  Release();
}

// Delegates that delegate again (internal: to about: to internal: ...) start one inside the other on one thread;
// a chain this deep goes round in a circle.
constexpr int kMaxNestedStarts = 8;
// Counted per thread because nested starts run inside one another on the same stack; a start
// handed to a worker begins from that thread's own count.
thread_local int nestedStarts = 0;

struct NestedStart {
  NestedStart() { ++nestedStarts; }
  ~NestedStart() { --nestedStarts; }
};

HRESULT TDelegatingProtocol::startStep() {
  NestedStart nested;
  // The count already includes this start, so eight may be nested and the ninth fails. A start
  // page of about:home, with this library handling about:, would create one handler inside another
  // until this stops it.
  if (nestedStarts > kMaxNestedStarts) return INET_E_REDIRECT_FAILED;
  HRESULT hr = doStart();
  // Any result but S_DELEGATE means that the hook served the request itself or failed.
  if (hr != S_DELEGATE) return hr;
  IInternetProtocol* delegate;
  DWORD grfPI;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    delegate = m_delegate;
    grfPI = m_grfPI;
  }
  Held<IInternetProtocol> held(delegate);
  if (!held) return S_OK;
  // The converted text is a local that lives just as long as the Start call below.
  std::u16string url = tomelo::com::toUtf16(static_cast<LPCSTR>(m_delegateUrl));
  return held->Start(url.c_str(), static_cast<IInternetProtocolSink*>(this), static_cast<IInternetBindInfo*>(this), grfPI, 0);
}

// The members are cleared under the lock and released after it, because a last Release can run
// foreign code that calls back. A second call finds null pointers and does nothing, so Terminate
// and FinalRelease may both come here.
void TDelegatingProtocol::releaseAll() {
  IInternetProtocolSink* sink;
  IInternetBindInfo* info;
  IWinInetInfo* winInet;
  IInternetProtocol* delegate;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    sink = m_sink;
    info = m_bindInfo;
    winInet = m_delegateWinInet;
    delegate = m_delegate;
    m_sink = nullptr;
    m_bindInfo = nullptr;
    m_delegateWinInet = nullptr;
    m_delegate = nullptr;
  }
  release(sink);
  release(info);
  release(winInet);
  release(delegate);
}

STDMETHODIMP TDelegatingProtocol::Continue(PROTOCOLDATA* data) {
  return forward(doContinue(data), [&](IInternetProtocol* d) { return d->Continue(data); });
}

STDMETHODIMP TDelegatingProtocol::Abort(HRESULT reason, DWORD options) {
  return forward(doAbort(reason, options), [&](IInternetProtocol* d) { return d->Abort(reason, options); });
}

STDMETHODIMP TDelegatingProtocol::Terminate(DWORD options) {
  // The delegate has to be told before releaseAll drops the pointer to it.
  HRESULT hr = forward(doTerminate(options), [&](IInternetProtocol* d) { return d->Terminate(options); });
  bool locked;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Setting this flag and reading m_locked in one locked block settles a race with
    // UnlockRequest: whichever comes second does the release. After LockRequest and Terminate the
    // client can still read, and the references go at UnlockRequest; without a lock they go here.
    m_terminated = true;
    locked = m_locked;
  }
  if (!locked) releaseAll();
  return hr;
}

STDMETHODIMP TDelegatingProtocol::Suspend() {
  return forward(doSuspend(), [&](IInternetProtocol* d) { return d->Suspend(); });
}

STDMETHODIMP TDelegatingProtocol::Resume() {
  return forward(doResume(), [&](IInternetProtocol* d) { return d->Resume(); });
}

STDMETHODIMP TDelegatingProtocol::Read(void* buffer, ULONG size, ULONG* read) {
  return forward(doRead(buffer, size, read), [&](IInternetProtocol* d) { return d->Read(buffer, size, read); });
}

STDMETHODIMP TDelegatingProtocol::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  return forward(doSeek(move, origin, position), [&](IInternetProtocol* d) { return d->Seek(move, origin, position); });
}

STDMETHODIMP TDelegatingProtocol::LockRequest(DWORD options) {
  HRESULT hr = forward(doLockRequest(options), [&](IInternetProtocol* d) { return d->LockRequest(options); });
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // This is a flag and not a count, so one successful UnlockRequest ends the lock however often it
  // was taken.
  if (SUCCEEDED(hr)) m_locked = true;
  return hr;
}

STDMETHODIMP TDelegatingProtocol::UnlockRequest() {
  HRESULT hr = forward(doUnlockRequest(), [&](IInternetProtocol* d) { return d->UnlockRequest(); });
  bool releaseNow = false;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (SUCCEEDED(hr)) {
      m_locked = false;
      // Before Terminate the request is still in use, so unlocking then releases nothing.
      releaseNow = m_terminated;
    }
  }
  if (releaseNow) releaseAll();
  return hr;
}

STDMETHODIMP TDelegatingProtocol::Switch(PROTOCOLDATA* data) {
  HRESULT hook = doSwitch(data);
  if (hook != S_DELEGATE && hook != E_NOTIMPL) return hook;
  IInternetProtocolSink* sink;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Passed to the client's sink only once there is a delegate; for a class that does its own
    // work the hook's result decides.
    sink = m_delegating ? m_sink : nullptr;
  }
  Held<IInternetProtocolSink> held(sink);
  return held ? held->Switch(data) : (hook == S_DELEGATE ? S_OK : E_NOTIMPL);
}

STDMETHODIMP TDelegatingProtocol::ReportProgress(ULONG status, LPCWSTR text) {
  HRESULT hook = doReportProgress(status, text);
  if (hook != S_DELEGATE && hook != E_NOTIMPL) return hook;
  IInternetProtocolSink* sink;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    sink = m_sink;
  }
  Held<IInternetProtocolSink> held(sink);
  return held ? held->ReportProgress(status, text) : (hook == S_DELEGATE ? S_OK : E_NOTIMPL);
}

STDMETHODIMP TDelegatingProtocol::ReportData(DWORD flags, ULONG progress, ULONG progressMax) {
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The first nonzero maximum is kept and later ones do not change it: reports with 0, 500 and
    // 800 leave 500. It is stored before the hook runs, so doReportData can rely on it.
    if (progressMax && m_total == 0) m_total = LONG(progressMax);
  }
  HRESULT hook = doReportData(flags, progress, progressMax);
  if (hook != S_DELEGATE && hook != E_NOTIMPL) return hook;
  IInternetProtocolSink* sink;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    sink = m_sink;
  }
  Held<IInternetProtocolSink> held(sink);
  return held ? held->ReportData(flags, progress, progressMax) : (hook == S_DELEGATE ? S_OK : E_NOTIMPL);
}

// Has no hook, so the delegate's result goes to the client unchanged. S_FALSE tells that the sink
// is already gone.
STDMETHODIMP TDelegatingProtocol::ReportResult(HRESULT result, DWORD error, LPCWSTR text) {
  IInternetProtocolSink* sink;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    sink = m_sink;
  }
  Held<IInternetProtocolSink> held(sink);
  return held ? held->ReportResult(result, error, text) : S_FALSE;
}

STDMETHODIMP TDelegatingProtocol::GetBindInfo(DWORD* flags, BINDINFO* info) {
  if (!flags || !info) return E_INVALIDARG;
  // The delegate gets the client's flags with two added, to fetch the newest version and not write
  // it to the cache, and without the demand for a file.
  std::lock_guard<std::recursive_mutex> g(m_lock);
  *flags = (m_bindf | BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE) & ~DWORD(BINDF_NEEDFILE);
  // A structure of another size is left untouched, since copying the full BINDINFO could run past
  // its end; the flags are still valid and S_OK is returned.
  if (info->cbSize == m_bindInfoCopy.cbSize) std::memcpy(info, &m_bindInfoCopy, sizeof(BINDINFO));
  return S_OK;
}

STDMETHODIMP TDelegatingProtocol::GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) {
  IInternetBindInfo* info;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    info = m_bindInfo;
  }
  Held<IInternetBindInfo> held(info);
  if (!held) {
    // With no bind information left, the caller sees success with no strings, so it has to look at
    // the count.
    if (fetched) *fetched = 0;
    return S_OK;
  }
  return held->GetBindString(type, strings, count, fetched);
}

namespace {

// S_DELEGATE is a signal between the hooks and this base and must not reach a caller; without a
// delegate it becomes S_OK.
HRESULT byRule(HRESULT hook) { return hook == S_DELEGATE ? S_OK : hook; }

}  // namespace

// Follows the rule of forward for the URL methods, but calls the information interface stored by
// setDelegate, which outlives Terminate.
template <class Call>
HRESULT TDelegatingProtocol::forwardInfo(HRESULT hook, Call call) {
  if (hook != S_DELEGATE && hook != E_NOTIMPL) return hook;
  IInternetProtocolInfo* info;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    info = m_delegating ? m_delegateInfo : nullptr;
  }
  Held<IInternetProtocolInfo> held(info);
  return held ? call(held.ptr) : byRule(hook);
}

STDMETHODIMP TDelegatingProtocol::ParseUrl(LPCWSTR url, PARSEACTION action, DWORD flags, LPWSTR result, DWORD chars,
                                           DWORD* length, DWORD reserved) {
  return forwardInfo(doParseUrl(url, action, flags, result, chars, length, reserved), [&](IInternetProtocolInfo* i) {
    return i->ParseUrl(url, action, flags, result, chars, length, reserved);
  });
}

STDMETHODIMP TDelegatingProtocol::CombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD chars,
                                             DWORD* length, DWORD reserved) {
  return forwardInfo(doCombineUrl(base, relative, flags, result, chars, length, reserved), [&](IInternetProtocolInfo* i) {
    return i->CombineUrl(base, relative, flags, result, chars, length, reserved);
  });
}

STDMETHODIMP TDelegatingProtocol::CompareUrl(LPCWSTR url1, LPCWSTR url2, DWORD flags) {
  return forwardInfo(doCompareUrl(url1, url2, flags),
                     [&](IInternetProtocolInfo* i) { return i->CompareUrl(url1, url2, flags); });
}

STDMETHODIMP TDelegatingProtocol::QueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bytes,
                                            DWORD* resultBytes, DWORD reserved) {
  return forwardInfo(doQueryInfo(url, option, flags, buffer, bytes, resultBytes, reserved), [&](IInternetProtocolInfo* i) {
    return i->QueryInfo(url, option, flags, buffer, bytes, resultBytes, reserved);
  });
}

STDMETHODIMP TDelegatingProtocol::QueryOption(DWORD option, LPVOID buffer, DWORD* length) {
  HRESULT hook = doQueryOption(option, buffer, length);
  if (hook != S_DELEGATE && hook != E_NOTIMPL) return hook;
  IWinInetInfo* info;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Unlike m_delegateInfo this pointer is dropped by releaseAll, so after that the answer is the
    // hook's.
    info = m_delegating ? m_delegateWinInet : nullptr;
  }
  Held<IWinInetInfo> held(info);
  return held ? held->QueryOption(option, buffer, length) : byRule(hook);
}

// Asks the delegate for the interface on each call instead of storing it. The caller owns the
// reference returned; null means no delegate or one without priorities.
IInternetPriority* TDelegatingProtocol::delegatePriority() {
  IInternetProtocol* delegate;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    delegate = m_delegate;
  }
  Held<IInternetProtocol> held(delegate);
  IInternetPriority* p = nullptr;
  if (held) held->QueryInterface(IID_IInternetPriority, reinterpret_cast<void**>(&p));
  return p;
}

STDMETHODIMP TDelegatingProtocol::SetPriority(LONG priority) {
  IInternetPriority* p = delegatePriority();
  if (!p) return S_FALSE;
  HRESULT hr = p->SetPriority(priority);
  p->Release();
  return hr;
}

STDMETHODIMP TDelegatingProtocol::GetPriority(LONG* priority) {
  IInternetPriority* p = delegatePriority();
  // *priority is left unset here, and S_FALSE counts as success, so a caller needs the exact code.
  if (!p) return S_FALSE;
  HRESULT hr = p->GetPriority(priority);
  p->Release();
  return hr;
}

// Serves Read from a text held in memory, with position kept by the caller between calls. The 22
// characters of the about: text read with a size of 16 give 16, then 6, then S_FALSE for the end.
HRESULT TDelegatingProtocol::readText(const CString& page, ULONG& position, void* buffer, ULONG size, ULONG* read) {
  // Makes forward send the read to the delegate, whose data replaces the text.
  if (m_delegating) return S_DELEGATE;
  if (read) *read = 0;
  ULONG length = ULONG(page.GetLength());
  if (position >= length) return S_FALSE;
  // position is below length at this point, so the unsigned subtraction cannot wrap.
  ULONG n = std::min(size, length - position);
  std::memcpy(buffer, static_cast<LPCSTR>(page) + position, n);
  position += n;
  if (read) *read = n;
  return S_OK;
}

STDMETHODIMP TDelegatingProtocol::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The object's own interfaces are tried before the client's sink. A request for the service
  // IServiceProvider skips them and goes to the sink.
  if (service != IID_IServiceProvider) {
    if (SUCCEEDED(QueryInterface(service, ppv))) return S_OK;
    if (riid != IID_IServiceProvider && SUCCEEDED(QueryInterface(riid, ppv))) return S_OK;
  }
  IInternetProtocolSink* sink;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    sink = m_sink;
  }
  Held<IInternetProtocolSink> held(sink);
  IServiceProvider* provider = nullptr;
  if (!held || FAILED(held->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider))))
    return E_NOINTERFACE;
  HRESULT hr = E_NOINTERFACE;
  IServiceProvider* mine = static_cast<IServiceProvider*>(this);
  // If the sink's provider is this very object, asking it would call this method again without
  // end.
  if (provider != mine) hr = provider->QueryService(service, riid, ppv);
  provider->Release();
  return hr;
}
