// The internal-scheme protocol: the serving order, the fetch through the system handler, the cache copy, own pages.
#include "Net/Protocol/TPelinorProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>

#include "Net/Protocol/NetPages.h"
#include "Net/Protocol/TInternetStatus.h"
#include "Net/Protocol/TNetworkInit.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Net/WorkerPool.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Time.h"

// After the platform headers: the C library's lock macros would shadow the storage lock names.
#include <fcntl.h>

namespace {

using tomelo::com::toUtf16;
using tomelo::com::toUtf8;

// Serves internal-scheme URLs as a pluggable protocol. Start decodes the URL, and run chooses
// between a cached copy and a fetch through the handler of the wrapped URL's scheme. This object
// is that handler's sink and bind info, so reports pass through it to the caller, and a generated
// redirect, embed or error page can take their place. Read delivers the bytes and stores fetched
// ones in a cache copy, which is committed or removed once the request is terminated and unlocked.
// The request's state is guarded by m_lock, which is recursive because methods holding it call
// others that take it.
const char kTraceSource[] = "Net/Protocol/Pelinor/TPP_IInternetProtocol";
const char kAgentKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::u16string wide(const CString& text) { return toUtf16(static_cast<LPCSTR>(text)); }
CString narrow(LPCWSTR text) { return text ? CString(toUtf8(text).c_str()) : CString(); }

// An empty path and anything but a regular file, such as a directory, count as missing.
bool fileExists(const CString& path) {
  struct stat st;
  return !path.IsEmpty() && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A null entry, a failed call and a null path all give an empty string, which callers treat as "no
// file".
CString entryFile(IPelinorCacheEntry* entry) {
  BSTR path = nullptr;
  if (!entry || FAILED(entry->GetLocalFile(&path)) || !path) return {};
  CString out = narrow(path);
  SysFreeString(path);
  return out;
}

// Unlike entryFile this needs a non-null entry. A missing header and a failed call both come back
// as an empty string.
CString entryHeader(IPelinorCacheEntry* entry, LPCSTR name) {
  BSTR value = nullptr;
  BSTR n = SysAllocString(toUtf16(name).c_str());
  HRESULT hr = entry->GetHeader(n, 0, &value);
  SysFreeString(n);
  if (FAILED(hr) || !value) return {};
  CString out = narrow(value);
  SysFreeString(value);
  return out;
}

// The result of SetHeader is dropped, so a header that cannot be stored does not stop the
// download.
void setHeader(IPelinorCacheEntry* entry, const CString& name, const CString& value) {
  BSTR n = SysAllocString(wide(name).c_str());
  BSTR v = SysAllocString(wide(value).c_str());
  entry->SetHeader(n, v);
  SysFreeString(n);
  SysFreeString(v);
}

// The cache made the body file empty when it named it: writing into it as it is, rather than truncating it
// again, spares the file system the flush it does when a truncated file is closed.
FILE* openBodyForWriting(const CString& path) {
  // O_NOFOLLOW makes the open fail if the name is a symbolic link, and 0600 limits a newly created
  // file to its owner. The "wb" given to fdopen below does not truncate either.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "wb");
  // A failed fdopen leaves the descriptor open, so it is closed here.
  if (!file) ::close(fd);
  return file;
}

// Takes the pointer by reference and clears it, so releasing the same member twice, or one that
// was never set, does nothing.
template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The last time each target of a root redirect was reached through a redirect, and how many redirects in a
// row led there. The internal URL's text cannot carry a count of its own, so a page redirecting forever (A to B
// to A ...) is stopped here; a chain ends when its last page is served without a redirect.
constexpr int kMaxRootRedirects = 20;
// The mutex is allocated once and not destroyed, so a request still ending on another thread at
// process exit finds it usable. The table below is held the same way.
std::mutex& hopLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Keyed by the plain URL; touch it only with hopLock held, as requests on several threads share
// it.
std::map<std::string, int>& hops() {
  static auto* table = new std::map<std::string, int>;
  return *table;
}

}  // namespace

// GetBindInfo compares the caller's cbSize with this one, so it has to be set even before Start
// fills the copy.
TPelinorProtocol::TPelinorProtocol() { m_bindInfoCopy.cbSize = sizeof(BINDINFO); }

TPelinorProtocol::~TPelinorProtocol() = default;

// Runs when the last reference goes. After a Terminate without a lock the members are already null
// here; otherwise this closes the file before the copy it may belong to is removed.
void TPelinorProtocol::FinalRelease() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  if (m_copy) m_copy->Remove();  // never finished: the copy is not complete
  release(m_copy);
  release(m_cached);
  release(m_httpInfo);
  release(m_inetInfo);
  release(m_handler);
  release(m_sink);
  release(m_bindInfo);
}

// The HTTP interfaces exist only while the inner handler offers its own, so the answer changes
// during a request: E_NOINTERFACE before the fetch and again after releaseHandler. QueryService
// relies on that refusal to turn to the caller's sink instead.
HRESULT TPelinorProtocol::queryWhileHttp(void* object, REFIID riid, void** ppv) {
  auto* self = static_cast<TPelinorProtocol*>(object);
  std::lock_guard<std::recursive_mutex> g(self->m_lock);
  if (!self->m_httpInfo) return E_NOINTERFACE;
  if (riid == IID_IWinInetHttpInfo) *ppv = static_cast<IWinInetHttpInfo*>(self);
  else if (riid == IID_IHttpNegotiate) *ppv = static_cast<IHttpNegotiate*>(self);
  else return E_NOINTERFACE;
  self->AddRef();
  return S_OK;
}

// The one key for cache lookup, creation and removal. A different string in one of them would miss
// the entry the others use.
CString TPelinorProtocol::cacheUrl() { return m_url.extendedUrlString(true); }

// COM only promises identical pointers for IUnknown, so both sides are asked for it before
// comparing. The forwarding methods use this to avoid calling themselves in a loop.
bool TPelinorProtocol::isSelf(IUnknown* other) {
  if (!other) return false;
  IUnknown* mine = nullptr;
  IUnknown* theirs = nullptr;
  QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
  other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
  bool same = mine && mine == theirs;
  release(mine);
  release(theirs);
  return same;
}

// ---- Start and the serving order ----

STDMETHODIMP TPelinorProtocol::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD grfPI,
                                     HANDLE_PTR reserved) {
  // The URL is decoded before the flags are looked at, so a PI_PARSE_URL call gets its answer
  // without a sink or bind info and leaves those members alone.
  if (!url) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_url = url;
  // The whole scheme must be the internal one: "p:" or ":x" are not.
  CString text = narrow(url);
  bool internal = TPelinorUrlInfo::isInternal(text);
  if (internal) {
    // m_plain is the wrapped URL, the one handed to the inner handler. The "root" option switches
    // on the redirect and MIME handling of a root document.
    m_plain = m_url.simpleUrlString(true);
    auto* info = static_cast<TPelinorUrlInfo*>(m_url.getExtendedInfo());
    if (info && info->hasOption("root")) m_root = true;
  }
  if (grfPI & PI_PARSE_URL) return internal ? S_OK : S_FALSE;
  // This code tells URL moniker callers to try the default handler for the URL rather than to
  // fail.
  if (!internal || m_url.getExtendedScheme() != TPelinorUrlInfo::kScheme)
    return m_result = INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  if (!sink || !bindInfo) return m_result = INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  m_grfPI = grfPI;
  m_reserved = reserved;
  release(m_sink);
  release(m_bindInfo);
  m_sink = sink;
  m_sink->AddRef();
  m_bindInfo = bindInfo;
  m_bindInfo->AddRef();
  // Reset before the call so nothing of an earlier Start survives, with cbSize filled in again
  // because the callee reads it to learn the structure's size.
  m_bindInfoCopy = BINDINFO{};
  m_bindInfoCopy.cbSize = sizeof(BINDINFO);
  if (FAILED(m_bindInfo->GetBindInfo(&m_bindf, &m_bindInfoCopy))) return m_result = INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  return run();
}

// Owns the reference run took for it. Release stands last, outside the lock's scope, because it
// may destroy the object together with m_lock.
void TPelinorProtocol::workerThread() {
  CoInitialize(nullptr);
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // With the flag cleared, run does the work on this thread instead of queuing again, and the
    // inner handler is not asked to go asynchronous a second time.
    m_grfPI &= ~DWORD(PI_FORCE_ASYNC);
    run();
    // The caller was told E_PENDING: a request that ends here without a report must still end for it.
    if (!m_handler && !m_resultReported && m_sink)
      reportToSink(FAILED(m_result) ? m_result : INET_E_DATA_NOT_AVAILABLE, 0, nullptr);
  }
  CoUninitialize();
  Release();
}

// Must be called with m_lock held. An asynchronous request passes through twice: once on the
// caller's thread, which only queues the worker, and once on the worker, which does the serving.
HRESULT TPelinorProtocol::run() {
  if ((m_grfPI & PI_FORCE_ASYNC) && !m_threadId) {
    static std::atomic<DWORD> nextThread{1};
    AddRef();  // the worker's
    if (tomelo::net::RequestWorkers().run([this] { workerThread(); })) {
      // The worker may already have started, but it waits for m_lock, so it cannot go on before
      // the id and E_PENDING are stored.
      m_threadId = nextThread++;
      return m_result = E_PENDING;
    }
    // No worker took the job: its reference is given back and the request goes on synchronously on
    // this thread.
    Release();
  }
  DWORD usesNetwork = 1, size = 0;
  // A scheme that cannot be queried is treated as local, so neither the online state nor dialling
  // plays a part in serving it.
  if (FAILED(CoInternetQueryInfo(wide(m_plain).c_str(), QUERY_USES_NETWORK, 0, &usesNetwork, sizeof usesNetwork, &size, 0)))
    usesNetwork = 0;
  IInternetStatus* status = TInternetStatus::Instance();
  LONG online = 0, connected = 0;
  if (status) {
    LONG configured = 0;
    status->IsConfigured(&configured);
    if (!configured) status->RunConnectionWizard();
    if (FAILED(status->IsOnline(&online, nullptr))) {
      status->Release();
      return reportError(INET_E_CANNOT_CONNECT, 0, nullptr);
    }
  }
  auto* info = static_cast<TPelinorUrlInfo*>(m_url.getExtendedInfo());
  // "no-cache" skips the lookup and "no-reload" forbids the network fetch. Online with "no-reload"
  // and no copy, the request therefore ends in INET_E_DOWNLOAD_FAILURE and its error page.
  bool reloadAllowed = !(info && info->hasOption("no-reload"));
  bool cached = false;
  if (!(info && info->hasOption("no-cache"))) cached = lookupCache(online != 0);
  HRESULT hr;
  if (usesNetwork) {
    if (!online) {
      if (cached) {
        hr = serveCachedCopy();
      } else {
        // Offline without a copy is no failure, so no error page is made, and Read answers S_FALSE
        // at once. On a worker thread nothing has been reported by then, so workerThread ends the
        // request with INET_E_DATA_NOT_AVAILABLE.
        m_nothing = true;
        hr = S_FALSE;
      }
    } else {
      // Dialling is tried only when there is no copy. With one, connected stays 0, which does no
      // harm because the cached branch does not look at it.
      if (!cached && status) {
        status->IsConnected(&connected);
        if (!connected) {
          status->Dial();
          status->IsConnected(&connected);
        }
      }
      if (!cached && connected && reloadAllowed)
        hr = fetch();
      else if (cached)
        hr = serveCachedCopy();
      else
        hr = INET_E_DOWNLOAD_FAILURE;
    }
  } else {
    hr = cached ? serveCachedCopy() : fetch();
  }
  if (status) status->Release();
  m_result = hr;
  // E_PENDING has the failure bit set, but here it means the inner handler will report later, so
  // it must not produce an error page.
  if (FAILED(hr) && hr != E_PENDING) return reportError(hr, 0, nullptr);
  return hr;
}

// Internal pages other than those under "://web/" are neither looked up nor stored.
bool TPelinorProtocol::lookupCache(bool online) {
  TUrl plain(m_plain);
  if (plain.getScheme() == "internal" && m_plain.Find("://web/") < 0) {
    m_storing = false;  // the program's own pages come from the packs
    return false;
  }
  return findCachedCopy(online);
}

// The "Filter" cache goes before "Network". Offline the lookup widens: Filter with 1, Network with
// 1, then Filter with 2 and Network with 2, stopping at the first hit. Online only the first two
// are tried.
bool TPelinorProtocol::findCachedCopy(bool online) {
  release(m_cached);
  m_fromCache = false;
  std::u16string url = wide(cacheUrl());
  IPelinorCacheEntry* entry = nullptr;
  bool fromFilter = true;
  if (FAILED(CacheGetEntry(url.c_str(), u"Filter", &entry, 1)) || !entry) {
    release(entry);
    fromFilter = false;
    if (FAILED(CacheGetEntry(url.c_str(), u"Network", &entry, 1)) || !entry) release(entry);
  }
  if (!entry && !online) {
    fromFilter = true;
    if (FAILED(CacheGetEntry(url.c_str(), u"Filter", &entry, 2)) || !entry) {
      release(entry);
      fromFilter = false;
      if (FAILED(CacheGetEntry(url.c_str(), u"Network", &entry, 2)) || !entry) release(entry);
    }
  }
  if (!entry) return false;
  // Remembered so that readCacheFile removes an unreadable entry from the cache it came from.
  m_fromFilter = fromFilter;
  // An entry whose body file is gone counts as no copy, which lets run fetch the URL again.
  if (!fileExists(entryFile(entry))) {
    entry->Release();
    return false;
  }
  // The reference from CacheGetEntry moves to m_cached; releaseInterfaces or FinalRelease gives it
  // back.
  m_cached = entry;
  m_fromCache = true;
  return true;
}

// Reports in the order a binding expects: MIME type, cache file name, then data and result
// together, since the whole body is already on disk.
HRESULT TPelinorProtocol::serveCachedCopy() {
  if (!m_cached || !m_sink) return INET_E_DOWNLOAD_FAILURE;
  m_fromCache = true;
  CString file = entryFile(m_cached);
  CString type = entryHeader(m_cached, "Content-Type");
  CString sizeText = entryHeader(m_cached, "Size");
  // Without a stored type the file's extension decides, and text/html is the last resort. Only an
  // entry without a file name leaves the type empty, and then no type is reported.
  if (type.IsEmpty() && !file.IsEmpty()) {
    CString extension;
    TPath::FindExtension(file, extension);
    if (!extension.IsEmpty()) TSystemMimeHelper().GetMimeTypeFromExtension(extension, type);
    if (type == "text/asp") type = "text/html";
    if (type.IsEmpty()) type = "text/html";
  }
  HRESULT hr;
  if (!type.IsEmpty()) {
    hr = checkMimeType(type);
    // checkMimeType has replaced the copy by a generated page and already reported it, so nothing
    // more about the file may be sent.
    if (m_ownPage) return hr;
    hr = m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, wide(type).c_str());
    if (FAILED(hr)) return hr;
  }
  LONG size = -1;
  // The stored "Size" header wins over the size on disk: "1024" gives 1024 even if the file
  // differs. Read compares this total with the bytes delivered.
  if (!sizeText.IsEmpty()) size = LONG(std::strtol(sizeText, nullptr, 10));
  struct stat st;
  if (!file.IsEmpty() && stat(file, &st) == 0) {
    hr = m_sink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, wide(file).c_str());
    if (FAILED(hr)) return hr;
    if (sizeText.IsEmpty()) size = LONG(st.st_size);
  }
  m_total = size;
  return reportAllData();
}

HRESULT TPelinorProtocol::reportAllData() {
  if (!m_sink) return S_OK;
  // The data report goes before the result, because a sink takes the result as the end. The sink
  // may call Read from inside ReportData; on the same thread the recursive lock lets it in.
  ULONG size = ULONG(m_total);
  if (FAILED(m_sink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size, size)))
    return reportToSink(INET_E_DOWNLOAD_FAILURE, 0, u"ReportData Error");
  if (!m_textServed && !m_fromCache) return reportToSink(INET_E_DOWNLOAD_FAILURE, 0, u"No Cache File");
  return reportToSink(S_OK, 0, nullptr);
}

HRESULT TPelinorProtocol::reportToSink(HRESULT result, DWORD error, LPCWSTR text) {
  if (!m_sink) return S_FALSE;
  // Set before the sink is called. workerThread checks it so that an asynchronous request that
  // ends without a handler gets a result, but not a second one.
  m_resultReported = true;
  return m_sink->ReportResult(result, error, text);
}

// ---- Fetching through the system handler ----

HRESULT TPelinorProtocol::fetch() {
  // The inner handler is started with this object as both sink and bind info, so its reports
  // arrive in ReportProgress, ReportData and ReportResult, possibly before Start returns.
  TUrl plain(m_plain);
  CString scheme = plain.getScheme();
  HRESULT hr = CreateSchemeHandler(scheme, IID_IInternetProtocol, reinterpret_cast<void**>(&m_handler));
  if (FAILED(hr)) return hr;
  // Both queries may fail. A null m_httpInfo is how the other methods know the handler does not
  // speak HTTP.
  m_handler->QueryInterface(IID_IWinInetInfo, reinterpret_cast<void**>(&m_inetInfo));
  m_handler->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&m_httpInfo));
  IInternetProtocol* handler = m_handler;
  // Reports made during Start can lead to releaseHandler, which drops the member's reference; this
  // one keeps the handler alive until the call returns.
  handler->AddRef();
  hr = handler->Start(wide(m_plain).c_str(), static_cast<IInternetProtocolSink*>(this),
                      static_cast<IInternetBindInfo*>(this), m_grfPI, m_reserved);
  handler->Release();
  return hr;
}

// Redirect and embed pages abort the handler because its data is no longer wanted; error pages end
// it without an Abort. The member is cleared first, so a report arriving from these calls finds no
// handler to release again.
void TPelinorProtocol::releaseHandler(bool abort) {
  IInternetProtocol* handler = m_handler;
  if (!handler) return;
  m_handler = nullptr;
  if (abort) {
    handler->Abort(E_FAIL, 0);
    handler->Terminate(0);
  } else {
    handler->LockRequest(0);
    handler->Terminate(0);
    handler->UnlockRequest();
  }
  release(m_httpInfo);
  release(m_inetInfo);
  handler->Release();
}

// 200 stands in when there is no HTTP handler or it gives no code. openCacheCopy accepts nothing
// else, so without this default other schemes could not be stored.
void TPelinorProtocol::readStatusCode() {
  m_status = 200;
  if (!m_httpInfo) return;
  DWORD code = 0, length = sizeof code;
  if (m_httpInfo->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &length, nullptr, nullptr) == S_OK)
    m_status = LONG(code);
}

STDMETHODIMP TPelinorProtocol::Switch(PROTOCOLDATA* data) {
  IInternetProtocolSink* sink;
  {
    // The lock covers only taking a reference. The sink is then called without it, so a slow
    // Switch does not block other threads, and a Terminate meanwhile cannot free the sink under
    // the call.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    sink = m_sink;
    if (!sink) return E_FAIL;
    sink->AddRef();
  }
  HRESULT hr = sink->Switch(data);
  sink->Release();
  return hr;
}

STDMETHODIMP TPelinorProtocol::ReportProgress(ULONG status, LPCWSTR text) {
  // A redirect answered with a refresh page is not passed on. If answerRedirect declines, the
  // caller sees the handler's own redirect report.
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (status == BINDSTATUS_REDIRECTING) {
    HRESULT hr = answerRedirect(text);
    if (SUCCEEDED(hr)) return hr;
  }
  // The status must be known before openCacheCopy below, which stores only a 200 and decides just
  // once.
  if (status == BINDSTATUS_BEGINDOWNLOADDATA || status == BINDSTATUS_MIMETYPEAVAILABLE ||
      status == BINDSTATUS_CACHEFILENAMEAVAILABLE)
    readStatusCode();
  std::u16string forwarded = text ? std::u16string(text) : std::u16string();
  if (status == BINDSTATUS_MIMETYPEAVAILABLE || status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) {
    // Kept before the copy is opened, because openCacheCopy uses it to refuse embedded media.
    m_mime = narrow(text);
    HRESULT hr = checkMimeType(m_mime);
    if (m_ownPage) return hr;
    if (!m_fromCache && openCacheCopy()) setHeader(m_copy, "Content-Type", m_mime);
  }
  // The caller is given the file of this program's cache instead of the one the handler named.
  if (status == BINDSTATUS_CACHEFILENAMEAVAILABLE && openCacheCopy()) forwarded = wide(entryFile(m_copy));
  if (!m_sink) return E_FAIL;
  // A missing text stays null rather than becoming an empty string.
  return m_sink->ReportProgress(status, text ? forwarded.c_str() : nullptr);
}

STDMETHODIMP TPelinorProtocol::ReportData(DWORD flags, ULONG progress, ULONG progressMax) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // The first non-zero maximum becomes the expected length, which finishCacheCopy compares with
  // the bytes read.
  if (progressMax && m_total <= 0) m_total = LONG(progressMax);
  return m_sink ? m_sink->ReportData(flags, progress, progressMax) : E_FAIL;
}

STDMETHODIMP TPelinorProtocol::ReportResult(HRESULT result, DWORD error, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (result == INET_E_REDIRECT_FAILED) {
    HRESULT hr = answerRedirect(text);
    if (SUCCEEDED(hr)) return hr;
    // Not answered by a refresh page: the failure gets its page, or the caller would wait for ever.
  }
  // The refresh page has reported its own result; what the aborted handler still says must not
  // reach the caller as a second one.
  if (m_redirectPage) return S_OK;
  if (FAILED(result) && m_sink == nullptr) return S_FALSE;
  // S_OK means a generated page answers the caller, so the failure is swallowed. When no page
  // exists for the code, reportError gives S_FALSE and the failure is forwarded below.
  if (FAILED(result) && reportError(result, error, narrow(text)) == S_OK) return S_OK;
  if (!m_ownPage && m_sink) return reportToSink(result, error, text);
  return S_FALSE;
}

HRESULT TPelinorProtocol::answerRedirect(LPCWSTR newUrl) {
  // E_FAIL here means "not handled" and lets the caller of this method carry on with the redirect
  // or failure. Only a root document is answered with a refresh page, which makes the target a
  // navigation of its own.
  if (!newUrl || !*newUrl) return E_FAIL;
  TPelinorUrl target(narrow(newUrl), 0);
  if (!m_root || target.equals(m_url)) return E_FAIL;
  int count;
  {
    std::lock_guard<std::mutex> g(hopLock());
    auto it = hops().find(static_cast<LPCSTR>(m_plain));
    // The count follows the chain: A to B stores 1 for B, B back to A stores 2 for A, A to B again
    // stores 3. The redirect that would store 21 is the first to get the error page.
    count = (it == hops().end() ? 0 : it->second) + 1;
    hops()[static_cast<LPCSTR>(target.simpleUrlString(true))] = count;
  }
  if (count > kMaxRootRedirects) return reportError(INET_E_REDIRECT_FAILED, 0, narrow(newUrl));
  // Set to 200 so that openCacheCopy accepts the refresh page, whatever status the redirect itself
  // carried.
  m_status = 200;
  openCacheCopy();
  // The target carries the option too, so a further redirect from it is counted and answered in
  // the same way.
  if (auto* info = static_cast<TPelinorUrlInfo*>(target.getExtendedInfo())) info->setOption("root");
  CString page = tomelo::netlib::RefreshPage(target.extendedUrlString(true));
  m_page = page;
  // The flags have to stand before releaseHandler: its Abort can bring a failure report, which
  // ReportResult drops because of m_redirectPage. m_storing lets Read write the refresh page into
  // the copy opened above.
  m_redirectPage = m_storing = m_textServed = true;
  m_result = E_FAIL;
  m_total = m_page.GetLength();
  releaseHandler(true);
  if (!m_sink) return S_OK;
  m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/html");
  return reportAllData();
}

HRESULT TPelinorProtocol::checkMimeType(const CString& type) {
  if (!m_root) return S_OK;
  // Parameters are cut off first: "text/html; charset=utf-8" is looked up as "text/html". A
  // browsable or filtered type passes, an embeddable one gets a wrapper page, and the rest get an
  // error page.
  CString bare = type;
  int semicolon = bare.Find(';');
  if (semicolon >= 0) bare = bare.Left(semicolon);
  bare.Trim();
  if (TInternetExplorerMimeHelper().IsBrowsableMimeType(bare) || TCustomMimeHelper().IsFilteredMimeType(bare))
    return S_OK;
  if (TEmbedMimeHelper().IsEmbedMimeType(bare)) return answerEmbedPage(bare);
  return reportError(TL_E_MIME_NOT_SHOWN, 0, bare);
}

HRESULT TPelinorProtocol::answerEmbedPage(const CString& type) {
  // The wrapper page points at the cached file if there is one, otherwise at the plain URL.
  CString source = m_fromCache ? CString("file://") + entryFile(m_cached) : m_plain;
  m_page = tomelo::netlib::EmbedPage(type, source);
  m_ownPage = true;
  m_redirectPage = false;
  // The wrapper must not be stored under the media's own URL, where it would later be served in
  // place of the media.
  m_storing = false;
  m_textServed = true;
  m_result = E_FAIL;
  m_total = m_page.GetLength();
  releaseHandler(true);
  if (!m_sink) return S_OK;
  m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/html");
  return reportAllData();
}

// S_OK means the caller has a generated page, now or from before, and S_FALSE that there is none
// for this code. Other values are the original failure or what the sink answered.
HRESULT TPelinorProtocol::reportError(HRESULT result, DWORD detail, LPCSTR text) {
  if (m_textServed) return S_OK;
  m_result = result;
  UINT id = tomelo::netlib::ErrorPageId(result, detail);
  if (!id) {
    m_ownPage = false;
    return S_FALSE;
  }
  if (m_handler) {
    // Set before the handler is ended, so that ReportResult does not pass on a result the handler
    // gives on its way out.
    m_ownPage = true;
    releaseHandler(false);
  }
  m_storing = false;
  // Once bytes have been delivered, a page can no longer replace them, so the failure itself is
  // returned.
  if (m_read > 0 || !m_sink) return result;
  m_ownPage = true;
  m_read = 0;
  m_page = tomelo::netlib::ErrorPage(id, result, text);
  m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/html");
  m_total = m_page.GetLength();
  HRESULT hr = reportAllData();
  // Set only after reportAllData has run and the sink has accepted its reports. From then on
  // further failures are answered with S_OK at the top.
  if (SUCCEEDED(hr)) m_textServed = true;
  return hr;
}

// ---- The cache copy ----

bool TPelinorProtocol::openCacheCopy() {
  // The decision is made once and remembered: later calls only tell whether a copy exists. The
  // status and MIME type must therefore be known before the first call.
  if (m_fromCache) return false;
  if (m_copyTried) return m_copy != nullptr;
  m_copyTried = true;
  // Content of these schemes is already local and gets no copy.
  for (LPCSTR prefix : {"res:", "its:", "mk:", "internal:"})
    if (std::strncmp(m_plain, prefix, std::strlen(prefix)) == 0) return false;
  if (m_status != 200) return false;
  CString type = m_mime;
  // With no reported type, the URL's extension is used for the embed test; if that gives nothing
  // either, the copy is allowed.
  if (type.IsEmpty()) {
    CString path = m_plain, extension;
    TPath::FindExtension(path, extension);
    if (!extension.IsEmpty()) TSystemMimeHelper().GetMimeTypeFromExtension(extension, type);
  }
  if (!type.IsEmpty() && TEmbedMimeHelper().IsEmbedMimeType(type)) return false;
  IPelinorCache* cache = nullptr;
  if (FAILED(GetCache(u"Network", &cache)) || !cache) return false;
  BSTR url = SysAllocString(wide(cacheUrl()).c_str());
  if (FAILED(cache->CreateEntry(url, &m_copy))) m_copy = nullptr;
  SysFreeString(url);
  cache->Release();
  return m_copy != nullptr;
}

void TPelinorProtocol::copyResponseHeaders() {
  if (m_headersCopied || !m_copy || !m_httpInfo) return;
  // Set before the query, so a failed attempt is not repeated on the next Read.
  m_headersCopied = true;
  DWORD size = 0;
  // Called without a buffer just to learn the size needed; the result is expected to be a failure
  // and is not looked at.
  m_httpInfo->QueryInfo(HTTP_QUERY_RAW_HEADERS, nullptr, &size, nullptr, nullptr);
  if (!size) return;
  std::string buffer(size, '\0');
  if (m_httpInfo->QueryInfo(HTTP_QUERY_RAW_HEADERS, buffer.data(), &size, nullptr, nullptr) != S_OK) return;
  buffer.resize(std::min<size_t>(size, buffer.size()));
  bool first = true;
  // Raw headers are lines ended by NUL, with an empty line last. "HTTP/1.1 200 OK", then
  // "Content-Type: text/html", become the header "Status" with the whole first line and
  // "Content-Type" with "text/html".
  for (size_t at = 0; at < buffer.size();) {
    size_t end = buffer.find('\0', at);
    if (end == std::string::npos) end = buffer.size();
    std::string line = buffer.substr(at, end - at);
    at = end + 1;
    if (line.empty()) break;
    if (first) {
      setHeader(m_copy, "Status", line.c_str());
      first = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    CString name(line.substr(0, colon).c_str());
    size_t value = line.find_first_not_of(' ', colon + 1);
    CString text(value == std::string::npos ? "" : line.substr(value).c_str());
    // "Expires: now" is no date, so the current time is stored in RFC 1123 form. If the conversion
    // fails, the word itself is kept.
    if (name.CompareNoCase("expires") == 0 && text.CompareNoCase("now") == 0) {
      SYSTEMTIME now;
      GetSystemTime(&now);
      char date[INTERNET_RFC1123_BUFSIZE + 1] = {};
      if (InternetTimeFromSystemTime(&now, INTERNET_RFC1123_FORMAT, date, sizeof date)) text = date;
    }
    setHeader(m_copy, name, text);
  }
}

// Only writes the trace. The removal it announces is done by readCacheFile directly, or by
// finishCacheCopy after writeCacheFile has set m_aborted.
void TPelinorProtocol::cacheFileError(LPCSTR what, const CString& path) {
  TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, kTraceSource, __LINE__,
              "Cache %1 error: Url %2, Filename %3\nThe cache entry does not seems to be valid\nIt will be remove from "
              "the cache...",
              what, static_cast<LPCSTR>(m_plain), static_cast<LPCSTR>(path));
}

// The page's resources are made durable together: the copy is queued for the disk and the page's end waits
// for all of them (CacheFlush). Lookups of the URL wait for it meanwhile.
void TPelinorProtocol::commitCopy() {
  IPelinorCache* cache = nullptr;
  IPelinorCacheGroupCommit* group = nullptr;
  if (SUCCEEDED(GetCache(u"Network", &cache)) && cache)
    cache->QueryInterface(IID_IPelinorCacheGroupCommit, reinterpret_cast<void**>(&group));
  // A cache without group commit, or one that does not take the copy with S_OK, gets an immediate
  // commit, so the copy is not left unfinished.
  if (!group || group->CommitLater(m_copy) != S_OK) m_copy->Commit();
  release(group);
  release(cache);
}

// Reached from Terminate or, if the request was locked then, from UnlockRequest; m_finished makes
// the second call do nothing.
void TPelinorProtocol::finishCacheCopy() {
  if (m_finished) return;
  m_finished = true;
  // A known length must match: with a total of 1000 and 600 bytes read, the copy is removed. A
  // total of 0 means the length was never known, and the copy is accepted as it is.
  if (!m_aborted && m_total != 0 && LONG(m_read) != m_total) m_aborted = true;
  // Closed before the commit, so that bytes still in the stdio buffer belong to the committed
  // file.
  if (m_file) {
    std::fflush(m_file);
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (m_copy) {
    if (m_aborted)
      m_copy->Remove();
    else
      commitCopy();
    release(m_copy);
  }
  // Only a complete page that was no redirect clears its count. A refresh page keeps it, or an
  // endless chain would start again from 1 each time.
  if (!m_redirectPage && !m_aborted) {
    std::lock_guard<std::mutex> g(hopLock());
    hops().erase(static_cast<LPCSTR>(m_plain));
  }
}

void TPelinorProtocol::releaseInterfaces() {
  // The caller and the handler may hold references to this object, so dropping ours breaks the
  // cycles. The handler goes last, with its member already cleared.
  release(m_bindInfo);
  if (m_locked) return;
  release(m_sink);
  release(m_cached);
  IInternetProtocol* handler = m_handler;
  m_handler = nullptr;
  release(m_httpInfo);
  release(m_inetInfo);
  if (handler) handler->Release();
}

// ---- Reading ----

STDMETHODIMP TPelinorProtocol::Read(void* buffer, ULONG size, ULONG* read) {
  // Generated text goes before the cached copy and that before the network, because a page may
  // have replaced either source after it was chosen.
  std::lock_guard<std::recursive_mutex> g(m_lock);
  ULONG count = 0;
  if (read) *read = 0;
  // After Terminate the data stays readable as long as the request is locked.
  if ((m_terminated && !m_locked) || m_nothing) return S_FALSE;
  if (m_beforeFirst) copyResponseHeaders();
  HRESULT hr;
  bool fromCachedCopy = false;
  if (m_ownPage || m_redirectPage) {
    hr = readGeneratedText(buffer, size, &count);
  } else if (m_fromCache) {
    hr = readCacheFile(buffer, size, &count);
    fromCachedCopy = true;
  } else {
    hr = readNetwork(buffer, size, &count);
  }
  if (count) {
    m_beforeFirst = false;
    m_read += count;
  }
  // E_PENDING can arrive together with bytes. Those count too, or the stored copy would have a
  // gap.
  if ((SUCCEEDED(hr) || hr == E_PENDING) && m_storing && !fromCachedCopy && m_copy && count) {
    if (FAILED(writeCacheFile(buffer, count))) hr = E_FAIL;
  }
  if (read) *read = count;
  if ((fromCachedCopy || m_redirectPage) && hr == S_FALSE && m_sink && LONG(m_read) == m_total)
    ReportResult(S_OK, 0, nullptr);
  return hr;
}

// m_read serves as the offset into the page and is advanced by Read. A page of 100 bytes read with
// a 64-byte buffer gives 64, then 36, then S_FALSE.
HRESULT TPelinorProtocol::readGeneratedText(void* buffer, ULONG size, ULONG* read) {
  ULONG length = ULONG(m_page.GetLength());
  if (m_read >= length) return S_FALSE;
  ULONG n = std::min(size, length - m_read);
  std::memcpy(buffer, static_cast<LPCSTR>(m_page) + m_read, n);
  *read = n;
  return S_OK;
}

HRESULT TPelinorProtocol::readCacheFile(void* buffer, ULONG size, ULONG* read) {
  CString path = entryFile(m_cached);
  // Opened on the first read and kept open, so later reads go on from its position;
  // finishCacheCopy closes it.
  if (!m_file) {
    m_file = std::fopen(path, "rb");
    m_fileOpen = path;
  }
  size_t n = m_file ? std::fread(buffer, 1, size, m_file) : 0;
  if (!m_file || std::ferror(m_file)) {
    cacheFileError("read", path);
    // An unreadable entry is taken out of its cache, so the next request does not find it again.
    IPelinorCache* cache = nullptr;
    if (SUCCEEDED(GetCache(m_fromFilter ? u"Filter" : u"Network", &cache)) && cache) {
      BSTR url = SysAllocString(wide(cacheUrl()).c_str());
      cache->RemoveEntry(url);
      SysFreeString(url);
      cache->Release();
    }
    return INET_E_DATA_NOT_AVAILABLE;
  }
  *read = ULONG(n);
  return n ? S_OK : S_FALSE;
}

HRESULT TPelinorProtocol::readNetwork(void* buffer, ULONG size, ULONG* read) {
  if (!m_handler) return E_FAIL;
  // Covers a handler that reported neither a MIME type nor a file name, the two reports that
  // otherwise open the copy.
  if (m_beforeFirst && !m_copy) openCacheCopy();
  IInternetProtocol* handler = m_handler;
  // Reports made during Read can make this object let go of the handler; the extra reference keeps
  // it valid until the call returns.
  handler->AddRef();
  HRESULT hr = handler->Read(buffer, size, read);
  handler->Release();
  // Only the first bytes are examined, and only if no type was reported.
  if (m_read == 0 && *read && m_mime.IsEmpty()) {
    LPWSTR type = nullptr;
    CString found;
    if (SUCCEEDED(FindMimeFromData(nullptr, nullptr, buffer, *read, nullptr, 0, &type, 0)) && type) found = narrow(type);
    if (type) CoTaskMemFree(type);
    // Plain text and octet-stream are also what the detection falls back on when it recognises
    // nothing, so they count as unknown. The bytes are withheld by zeroing the count, and an error
    // page is tried.
    if (found.IsEmpty() || found == "text/plain" || found == "application/octet-stream") {
      *read = 0;
      return reportError(TL_E_MIME_NOT_SHOWN, 0, " ");
    }
    m_mime = found;
  }
  return hr;
}

HRESULT TPelinorProtocol::writeCacheFile(const void* buffer, ULONG size) {
  // The body goes through the handle the cache created the file with; by its path only for an entry without one.
  ISequentialStream* body = nullptr;
  if (!m_file && m_copy && SUCCEEDED(m_copy->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&body))) &&
      body) {
    ULONG written = 0;
    HRESULT hr = body->Write(buffer, size, &written);
    body->Release();
    // A short write is a failure as well: m_aborted then makes finishCacheCopy remove the
    // incomplete copy.
    if (hr == S_OK && written == size) return S_OK;
    cacheFileError("write", entryFile(m_copy));
    m_aborted = true;
    return E_FAIL;
  }
  CString path = entryFile(m_copy);
  // Opened once; the blocks of later reads follow one another through the same handle.
  if (!m_file) {
    m_file = openBodyForWriting(path);
    m_fileOpen = path;
  }
  if (!m_file || std::fwrite(buffer, 1, size, m_file) != size) {
    cacheFileError("write", path);
    m_aborted = true;
    return E_FAIL;
  }
  return S_OK;
}

// ---- The rest of the protocol ----

STDMETHODIMP TPelinorProtocol::Continue(PROTOCOLDATA* data) {
  IInternetProtocol* handler;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    handler = m_handler;
    if (!handler) return S_OK;
    handler->AddRef();  // its reports may make this protocol let go of it
  }
  HRESULT hr = handler->Continue(data);
  handler->Release();
  return hr;
}

// Marks the copy for removal in finishCacheCopy. releaseHandler aborts the inner handler directly,
// without this flag, so a refresh page can still be committed.
STDMETHODIMP TPelinorProtocol::Abort(HRESULT reason, DWORD options) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  HRESULT hr = m_handler ? m_handler->Abort(reason, options) : S_OK;
  m_aborted = true;
  return hr;
}

STDMETHODIMP TPelinorProtocol::Terminate(DWORD options) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (m_handler) m_handler->Terminate(options);
  // A locked request can still be read, so its copy, sink and handler are kept, and UnlockRequest
  // does the cleaning up.
  if (!m_locked) {
    finishCacheCopy();
    releaseInterfaces();
  }
  m_terminated = true;
  return S_OK;
}

STDMETHODIMP TPelinorProtocol::Suspend() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_handler ? m_handler->Suspend() : S_OK;
}

STDMETHODIMP TPelinorProtocol::Resume() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_handler ? m_handler->Resume() : S_OK;
}

STDMETHODIMP TPelinorProtocol::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_handler ? m_handler->Seek(move, origin, position) : S_OK;
}

STDMETHODIMP TPelinorProtocol::LockRequest(DWORD options) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // A flag, not a count: one UnlockRequest ends the lock however often it was taken.
  m_locked = true;
  return m_handler ? m_handler->LockRequest(options) : S_OK;
}

STDMETHODIMP TPelinorProtocol::UnlockRequest() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // The handler is unlocked first, because releaseInterfaces below gives it up.
  HRESULT hr = m_handler ? m_handler->UnlockRequest() : S_OK;
  m_locked = false;
  if (m_terminated) {
    finishCacheCopy();
    releaseInterfaces();
  }
  return hr;
}

// Returns a reference the caller must release, or null without a handler or its support. The
// priority methods can thus call it without holding m_lock.
IInternetPriority* TPelinorProtocol::handlerPriority() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  IInternetPriority* p = nullptr;
  if (m_handler) m_handler->QueryInterface(IID_IInternetPriority, reinterpret_cast<void**>(&p));
  return p;
}

STDMETHODIMP TPelinorProtocol::SetPriority(LONG priority) {
  IInternetPriority* p = handlerPriority();
  if (!p) return S_FALSE;
  HRESULT hr = p->SetPriority(priority);
  p->Release();
  return hr;
}

STDMETHODIMP TPelinorProtocol::GetPriority(LONG* priority) {
  IInternetPriority* p = handlerPriority();
  if (!p) return S_FALSE;
  HRESULT hr = p->GetPriority(priority);
  p->Release();
  return hr;
}

STDMETHODIMP TPelinorProtocol::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = S_FALSE;
  bool tried = false;
  // This object answers first, so that BeginningTransaction can notice a root document before
  // passing the call outward. If it refuses, as it does without HTTP, the caller's sink is asked.
  if (service == IID_IHttpNegotiate) {
    hr = QueryInterface(riid, ppv);
    tried = true;
  }
  if (!tried || FAILED(hr)) {
    IInternetProtocolSink* sink;
    {
      std::lock_guard<std::recursive_mutex> g(m_lock);
      sink = m_sink;
      if (sink) sink->AddRef();
    }
    IServiceProvider* provider = nullptr;
    if (sink && SUCCEEDED(sink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) {
      // A provider that is this same object would send the question round for ever.
      if (!isSelf(provider)) hr = provider->QueryService(service, riid, ppv);
      provider->Release();
    }
    if (sink) sink->Release();
  }
  CString line = "TPelinorProtocol::QueryService - " + tomelo::netlib::GuidName(service);
  if (hr != S_OK) line += " - failed";
  OutputDebugString(line + "\n");
  return hr;
}

STDMETHODIMP TPelinorProtocol::GetBindInfo(DWORD* flags, BINDINFO* info) {
  if (!flags || !info) return E_INVALIDARG;
  // The handler is told to get the newest version and not to write the system cache, since this
  // program keeps its own copy. BINDF_NEEDFILE is removed even if the caller asked for it.
  std::lock_guard<std::recursive_mutex> g(m_lock);
  *flags = (m_bindf | BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE) & ~DWORD(BINDF_NEEDFILE);
  if (info->cbSize == m_bindInfoCopy.cbSize) std::memcpy(info, &m_bindInfoCopy, sizeof(BINDINFO));
  return S_OK;
}

STDMETHODIMP TPelinorProtocol::GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) {
  // Only the user agent is made here; other strings come from the caller's bind info, called
  // without m_lock. Once that is gone, the answer is S_OK with no strings.
  if (type == BINDSTRING_USER_AGENT) {
    if (!strings || !fetched || count < 1) return E_INVALIDARG;
    *fetched = 0;
    HRESULT hr = userAgent(strings);
    if (SUCCEEDED(hr)) *fetched = 1;
    return hr;
  }
  IInternetBindInfo* info;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    info = m_bindInfo;
    if (info) info->AddRef();
  }
  if (!info) {
    if (fetched) *fetched = 0;
    return S_OK;
  }
  HRESULT hr = info->GetBindString(type, strings, count, fetched);
  info->Release();
  return hr;
}

// The registry's user agent with the product token as the last item of its first comment.
HRESULT TPelinorProtocol::userAgent(LPOLESTR* agent) {
  CString token;
  if (IInternetStatus* status = TInternetStatus::Instance()) {
    BSTR text = nullptr;
    if (SUCCEEDED(status->get_ProductToken(&text)) && text) token = narrow(text);
    SysFreeString(text);
    status->Release();
  }
  if (token.IsEmpty()) token = "Tomelo";
  HKEY key = nullptr;
  LSTATUS st = RegOpenKeyEx(HKEY_CURRENT_USER, kAgentKey, 0, KEY_READ, &key);
  if (st != ERROR_SUCCESS) return HRESULT_FROM_WIN32(st);
  char text[1024] = {};
  // One byte less than the zeroed buffer, so the text ends in NUL even if the registry value was
  // stored without one.
  DWORD type = 0, size = sizeof(text) - 1;
  st = RegQueryValueEx(key, "User Agent", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (st != ERROR_SUCCESS) return HRESULT_FROM_WIN32(st);
  if (type != REG_SZ) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  std::string value(text);
  // With the token "Tomelo", "Agent/1.0 (compatible; X)" becomes "Agent/1.0 (compatible; X;
  // Tomelo)", and "Agent/1.0", having no comment, becomes "Agent/1.0 (Tomelo)".
  size_t close = value.find(')');
  std::string out = close == std::string::npos ? value + " (" + static_cast<LPCSTR>(token) + ")"
                                               : value.substr(0, close) + "; " + static_cast<LPCSTR>(token) + value.substr(close);
  // The string goes out in CoTaskMemAlloc memory, which the receiver frees; the size includes the
  // terminating NUL.
  std::u16string w = toUtf16(out);
  *agent = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(char16_t)));
  if (!*agent) return E_OUTOFMEMORY;
  std::memcpy(*agent, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  return S_OK;
}

STDMETHODIMP TPelinorProtocol::QueryOption(DWORD option, LPVOID buffer, DWORD* length) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_inetInfo ? m_inetInfo->QueryOption(option, buffer, length) : S_FALSE;
}

STDMETHODIMP TPelinorProtocol::QueryInfo(DWORD option, LPVOID buffer, DWORD* length, DWORD* flags, DWORD* reserved) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_httpInfo ? m_httpInfo->QueryInfo(option, buffer, length, flags, reserved) : S_FALSE;
}

// The caller must release the result. It may be this object itself, so both users test it with
// isSelf before forwarding.
IHttpNegotiate* TPelinorProtocol::outerNegotiator() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  IHttpNegotiate* outer = nullptr;
  IServiceProvider* provider = nullptr;
  if (m_sink && SUCCEEDED(m_sink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) {
    provider->QueryService(IID_IHttpNegotiate, IID_IHttpNegotiate, reinterpret_cast<void**>(&outer));
    provider->Release();
  }
  return outer;
}

STDMETHODIMP TPelinorProtocol::BeginningTransaction(LPCWSTR url, LPCWSTR headers, DWORD reserved, LPWSTR* additional) {
  // Cleared first, so the handler reads no stray pointer when there is no outer negotiator.
  if (additional) *additional = nullptr;
  IHttpNegotiate* outer = outerNegotiator();
  // A root document is marked by the navigation's extra headers.
  LPOLESTR extra = nullptr;
  ULONG fetched = 0;
  if (SUCCEEDED(GetBindString(BINDSTRING_HEADERS, &extra, 1, &fetched)) && fetched == 1 && extra) {
    if (toUtf8(extra).find("X-Tomelo: root") != std::string::npos) {
      // Marked before the request goes out, so the redirect and MIME checks on the response
      // already see it.
      std::lock_guard<std::recursive_mutex> g(m_lock);
      m_root = true;
    }
  }
  if (extra) CoTaskMemFree(extra);
  HRESULT hr = S_OK;
  if (outer && !isSelf(outer)) hr = outer->BeginningTransaction(url, headers, reserved, additional);
  release(outer);
  return hr;
}

STDMETHODIMP TPelinorProtocol::OnResponse(DWORD code, LPCWSTR responseHeaders, LPCWSTR requestHeaders,
                                          LPWSTR* additional) {
  if (additional) *additional = nullptr;
  // The response is only passed outward; the status this object works with comes from
  // readStatusCode.
  IHttpNegotiate* outer = outerNegotiator();
  HRESULT hr = S_OK;
  if (outer && !isSelf(outer)) hr = outer->OnResponse(code, responseHeaders, requestHeaders, additional);
  release(outer);
  return hr;
}
