// The http:, https: and ftp: handler: one libcurl transfer per hop on a transfer thread, reported through Switch.
#include "Platform/Net/HttpProtocol.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/DataObject.h"
#include "Platform/Net/MimeSniff.h"
#include "Platform/Net/NetObject.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/WorkerPool.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/Registry.h"

namespace tomelo::net {

namespace {

// Runs a request on a pool thread and hands its outcome to the sink as queued events. Start copies
// what the request needs and submits run, which calls perform once per hop; the curl callbacks add
// headers, body bytes and events under lock_. askSwitch then calls the sink's Switch, and the
// Continue that answers it turns the queue into reports, while Read takes bytes from the shared
// buffer and wakes a worker waiting for room. Abort and Terminate set a flag that the callbacks
// check. Switch, the reports and the negotiator are called without lock_ held.
constexpr int kMaxHops = 20;
// The type is decided once this many bytes have arrived, or at the end of a shorter body.
constexpr size_t kSniffBytes = 256;
constexpr size_t kMaxBuffered = 1 << 20;  // the worker waits while this much is unread

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for the negative values a plain char can hold.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string registryUserAgent() {
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, KEY_READ,
                   &h) != ERROR_SUCCESS)
    return "Mozilla/5.0";
  char text[512] = {};
  // One byte less than the zeroed buffer, so a value stored without a terminator still ends in
  // zero.
  DWORD type = 0, size = sizeof(text) - 1;
  LSTATUS st = RegQueryValueEx(h, "User Agent", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(h);
  return st == ERROR_SUCCESS && type == REG_SZ && text[0] ? text : "Mozilla/5.0";
}

struct HeaderName {
  DWORD code;
  const char* name;
};
// The names must be lower case, as QueryInfo lowers the received name before comparing. A code not
// listed here is answered as a header not found.
const HeaderName kHeaderNames[] = {
    {HTTP_QUERY_CONTENT_TYPE, "content-type"},       {HTTP_QUERY_CONTENT_LENGTH, "content-length"},
    {HTTP_QUERY_CONTENT_LANGUAGE, "content-language"}, {HTTP_QUERY_ALLOW, "allow"},
    {HTTP_QUERY_DATE, "date"},                       {HTTP_QUERY_EXPIRES, "expires"},
    {HTTP_QUERY_LAST_MODIFIED, "last-modified"},     {HTTP_QUERY_PRAGMA, "pragma"},
    {HTTP_QUERY_CONNECTION, "connection"},           {HTTP_QUERY_CONTENT_ENCODING, "content-encoding"},
    {HTTP_QUERY_LOCATION, "location"},               {HTTP_QUERY_SERVER, "server"},
    {HTTP_QUERY_WWW_AUTHENTICATE, "www-authenticate"}, {HTTP_QUERY_ACCEPT_RANGES, "accept-ranges"},
    {HTTP_QUERY_SET_COOKIE, "set-cookie"},           {HTTP_QUERY_REFRESH, "refresh"},
    {HTTP_QUERY_CONTENT_DISPOSITION, "content-disposition"}, {HTTP_QUERY_AGE, "age"},
    {HTTP_QUERY_CACHE_CONTROL, "cache-control"},     {HTTP_QUERY_CONTENT_LOCATION, "content-location"},
    {HTTP_QUERY_ETAG, "etag"},
};

// A transfer failure as the URL-moniker layer names it, with the WinINet error number beside it.
HRESULT resultOf(CURLcode code, DWORD& error) {
  // Only for a failed transfer: CURLE_OK would fall to the default and read as a download failure.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: error = 12007; return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_REMOTE_FILE_NOT_FOUND: error = 12003; return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT: error = 12029; return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: error = 12002; return INET_E_CONNECTION_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: error = 12045; return INET_E_SECURITY_PROBLEM;
    case CURLE_LOGIN_DENIED: error = 12014; return INET_E_AUTHENTICATION_REQUIRED;
    case CURLE_UNSUPPORTED_PROTOCOL: error = 12006; return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT: error = 12005; return INET_E_INVALID_URL;
    default: error = 12152; return INET_E_DOWNLOAD_FAILURE;
  }
}

// What the transfers of the process share: resolved names and TLS sessions. Connections stay with the
// handle of the transfer thread that opened them, which keeps them alive for its next requests.
CURLSH* sharedState() {
  // Built once, at the first use by any thread. If curl cannot make it, the null is kept and
  // threadHandle leaves sharing out.
  static CURLSH* share = [] {
    // One mutex for each kind of shared data. They are static so that the callbacks need no
    // capture and can become plain function pointers.
    static std::mutex locks[CURL_LOCK_DATA_LAST];
    CURLSH* s = curl_share_init();
    if (!s) return s;
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void*) {
      locks[data].lock();
    });
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void*) { locks[data].unlock(); });
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return share;
}

// The calling thread's handle, made at its first transfer and kept with its connections for the next.
CURL* threadHandle() {
  // The destructor runs when the thread ends and closes the connections kept with the handle.
  struct Kept {
    CURL* curl = nullptr;
    ~Kept() {
      if (curl) curl_easy_cleanup(curl);
    }
  };
  thread_local Kept kept;
  if (!kept.curl) kept.curl = curl_easy_init();
  else curl_easy_reset(kept.curl);  // the options go; the connections, names and sessions stay
  if (kept.curl && sharedState()) curl_easy_setopt(kept.curl, CURLOPT_SHARE, sharedState());
  return kept.curl;
}

// A redirect may move between http and https, but not from them to ftp or from ftp to them.
bool allowedScheme(const std::string& scheme, bool ftp) {
  return ftp ? scheme == "ftp" : scheme == "http" || scheme == "https";
}

// One report on its way from the worker to Continue. A Data event carries only counts; the bytes
// themselves wait in body_.
struct Event {
  enum Kind { Redirect, Response, Data, Result } kind;
  std::string text;  // redirect target, MIME type, result text
  DWORD flags = 0, progress = 0, progressMax = 0;
  HRESULT result = S_OK;
  DWORD error = 0;
  // Tells a result without text, reported as null, from one whose text is empty.
  bool hasText = false;
};

// The worker holds a reference of its own from Start until run returns, so the pointer given to
// the curl callbacks stays valid even if the caller lets go earlier.
class HttpProtocol : public NetObject<IInternetProtocol, IWinInetHttpInfo, IInternetPriority> {
 public:
  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD grfPI,
                     HANDLE_PTR) override;
  STDMETHODIMP Continue(PROTOCOLDATA* data) override;
  STDMETHODIMP Abort(HRESULT reason, DWORD) override {
    std::lock_guard<std::mutex> g(lock_);
    // The first reason is kept; run reports it as the result once the transfer has stopped.
    if (!aborted_) abortReason_ = reason;
    aborted_ = true;
    // Wakes a worker waiting in onBody for room, which would otherwise not see the flag until a
    // Read.
    space_.notify_all();
    return S_OK;
  }
  STDMETHODIMP Terminate(DWORD) override;
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override;
  // Read erases the bytes it hands out, so there is no earlier position to return to.
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }
  STDMETHODIMP QueryOption(DWORD, LPVOID, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInfo(DWORD option, LPVOID buffer, DWORD* length, DWORD* flags, DWORD* reserved) override;
  STDMETHODIMP SetPriority(LONG priority) override {
    priority_ = priority;
    return S_OK;
  }
  STDMETHODIMP GetPriority(LONG* priority) override {
    if (!priority) return E_POINTER;
    *priority = priority_;
    return S_OK;
  }

 protected:
  // Adds the interfaces that the listed ones derive from.
  void* queryMore(REFIID riid) override {
    if (riid == IID_IInternetProtocolRoot) return static_cast<IInternetProtocolRoot*>(this);
    if (riid == IID_IWinInetInfo) return static_cast<IWinInetInfo*>(this);
    return nullptr;
  }

 private:
  // Covers a caller that lets go without calling Terminate.
  ~HttpProtocol() override { releaseSink(); }

  void run();
  CURLcode perform(const std::string& url, std::string& redirectTarget);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  void publishHeaders();              // lock held
  void queueResponse(bool& needSwitch);  // lock held
  void queue(Event e, bool& needSwitch);  // lock held
  void askSwitch();
  void releaseSink();
  void readPostBody(const BINDINFO& info);

  // The address, agent and headers are set by Start before the worker is submitted and not changed
  // afterwards, so they are read without the lock.
  std::string url_, userAgent_;
  std::vector<std::string> requestHeaders_;
  bool post_ = false;
  std::string postBody_;  // a copy: the caller's medium is only valid during Start
  bool ftp_ = false;
  LONG priority_ = 0;

  // Guards the state below once the transfer is submitted, as the worker and the callers both use
  // it. switchData_ is the exception: it is the same for every Switch.
  std::mutex lock_;
  // Signalled when Read removes bytes and when the transfer is aborted or terminated.
  std::condition_variable space_;
  IInternetProtocolSink* sink_ = nullptr;
  IHttpNegotiate* negotiator_ = nullptr;
  std::deque<Event> events_;
  // True from the first queued event until Continue takes the queue, so one Switch covers all
  // events gathered in between.
  bool switchPending_ = false;
  PROTOCOLDATA switchData_{0, 1, nullptr, 0};
  bool aborted_ = false, finished_ = false;
  HRESULT abortReason_ = E_ABORT;
  // The response under way (worker) and the one published (final response, readable by QueryInfo).
  std::vector<std::string> lines_;
  // Decided at the end of each header block, before the first body byte, so that onBody can drop
  // the body of a redirect.
  bool redirecting_ = false;
  std::vector<std::string> headers_;  // status line first
  // Headers are published with the first body byte, but the response event may wait longer, until
  // there are enough bytes to judge the type.
  bool published_ = false, responseQueued_ = false;
  long status_ = 0;
  std::string body_;       // received, not yet read
  std::string sniffed_;    // the first bytes, for the type
  ULONG received_ = 0, expected_ = 0;
};

STDMETHODIMP HttpProtocol::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD grfPI,
                                 HANDLE_PTR) {
  if (!url) return E_INVALIDARG;
  std::string scheme = lower(com::toUtf8(SchemeOfUrl(url)));
  bool mine = scheme == "http" || scheme == "https" || scheme == "ftp";
  // Answered before the sink is looked at, and nothing is started.
  if (grfPI & PI_PARSE_URL) return mine ? S_OK : S_FALSE;
  if (!mine) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  if (!sink) return E_INVALIDARG;
  // A second Start is refused while the first still holds its sink.
  if (sink_) return E_UNEXPECTED;
  url_ = com::toUtf8(url);
  ftp_ = scheme == "ftp";
  sink_ = sink;
  sink_->AddRef();

  userAgent_.clear();
  if (bindInfo) {
    DWORD flags = 0;
    BINDINFO info{};
    // The callee reads the structure's size from this field, so it is set before the call.
    info.cbSize = sizeof(info);
    bindInfo->GetBindInfo(&flags, &info);
    readPostBody(info);
    LPOLESTR agent = nullptr;
    ULONG fetched = 0;
    // The string is allocated by the callee and ours to free.
    if (SUCCEEDED(bindInfo->GetBindString(BINDSTRING_USER_AGENT, &agent, 1, &fetched)) && fetched == 1 && agent) {
      userAgent_ = com::toUtf8(agent);
      CoTaskMemFree(agent);
    }
  }
  if (userAgent_.empty()) userAgent_ = registryUserAgent();

  IServiceProvider* provider = nullptr;
  if (SUCCEEDED(sink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) {
    // The negotiator is optional: every later use tests it for null.
    provider->QueryService(IID_IHttpNegotiate, IID_IHttpNegotiate, reinterpret_cast<void**>(&negotiator_));
    provider->Release();
  }
  if (negotiator_) {
    LPWSTR extra = nullptr;
    // Called before the worker exists, so the answer can still add request headers or refuse the
    // transfer.
    HRESULT hr = negotiator_->BeginningTransaction(url, u"", 0, &extra);
    if (extra) {
      std::string text = com::toUtf8(extra);
      CoTaskMemFree(extra);
      size_t at = 0;
      // Splits at '\n', with trim removing the '\r': "A: 1\r\nB: 2" gives two headers, the last
      // needing no line end. Blank lines and lines without a colon are dropped.
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = trim(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (!line.empty() && line.find(':') != std::string::npos) requestHeaders_.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
      }
    }
    if (FAILED(hr)) {
      // A failing Start must not keep the sink or the negotiator.
      releaseSink();
      return hr;
    }
  }

  static std::once_flag curlReady;
  // Must be done before any thread makes its first curl handle.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Taken before submission, because the worker may finish and release it before run returns here.
  AddRef();  // the transfer's
  if (!TransferWorkers().run([this] {
        run();
        Release();
      })) {
    // The task was not accepted and will not run, so its reference is given back here.
    Release();
    releaseSink();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The body of a POST: bytes in a global memory block, never more than the block holds.
void HttpProtocol::readPostBody(const BINDINFO& info) {
  post_ = false;
  postBody_.clear();
  if (info.dwBindVerb != BINDVERB_POST || ftp_) return;
  // Set before the medium is checked: a POST without a usable block is sent with an empty body and
  // does not turn into a GET.
  post_ = true;
  if (info.stgmedData.tymed != TYMED_HGLOBAL || !info.stgmedData.data || !info.cbstgmedData) return;
  HGLOBAL block = info.stgmedData.data;
  const void* bytes = GlobalLock(block);
  if (!bytes) return;
  // A declared 100 bytes in a block of 64 copies 64.
  postBody_.assign(static_cast<const char*>(bytes), std::min<SIZE_T>(info.cbstgmedData, GlobalSize(block)));
  GlobalUnlock(block);
}

// Each pass performs one hop. It either queues a redirect and goes round again, or queues exactly
// one Result and returns.
void HttpProtocol::run() {
  std::string url = url_;
  for (int hop = 0;; ++hop) {
    std::string target;
    CURLcode code = perform(url, target);
    bool needSwitch = false;
    std::unique_lock<std::mutex> g(lock_);
    // Tested before the curl code, because stopping from a callback also makes curl return an
    // error, and the sink should get the abort reason instead.
    if (aborted_) {
      queue({Event::Result, {}, 0, 0, 0, abortReason_, 0, false}, needSwitch);
    } else if (code != CURLE_OK) {
      DWORD error = 0;
      HRESULT hr = resultOf(code, error);
      queue({Event::Result, curl_easy_strerror(code), 0, 0, 0, hr, error, true}, needSwitch);
    } else if (redirecting_) {
      std::string scheme = lower(com::toUtf8(SchemeOfUrl(com::toUtf16(target))));
      // hop counts from 0, so a redirect in answer to the 20th request (hop 19, 19 + 1 >= 20)
      // fails: at most 19 redirects are followed.
      if (target.empty() || hop + 1 >= kMaxHops || !allowedScheme(scheme, ftp_)) {
        queue({Event::Result, target, 0, 0, 0, INET_E_REDIRECT_FAILED, 0, true}, needSwitch);
      } else {
        queue({Event::Redirect, target}, needSwitch);
        // As browsers do: only 307 and 308 repeat a POST at the new address.
        if (status_ != 307 && status_ != 308) post_ = false;
        // askSwitch takes lock_ itself, and the sink may call Continue from inside Switch, which
        // takes it too.
        g.unlock();
        if (needSwitch) askSwitch();
        url = target;
        continue;
      }
    } else {
      // Needed here for an empty body, for which onBody was not called, and for a body shorter
      // than kSniffBytes, whose type is still undecided. The response event must come before the
      // last data event.
      publishHeaders();
      if (!responseQueued_) queueResponse(needSwitch);
      finished_ = true;
      queue({Event::Data, {}, BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, received_, received_}, needSwitch);
      // An HTTP error page is still a document that arrived: a 404 is reported as S_OK with 404 as
      // the error number.
      queue({Event::Result, {}, 0, 0, 0, S_OK, status_ >= 400 ? DWORD(status_) : 0, false}, needSwitch);
    }
    // On every way out, Read must stop answering E_PENDING once the buffer is empty.
    finished_ = true;
    g.unlock();
    if (needSwitch) askSwitch();
    return;
  }
}

CURLcode HttpProtocol::perform(const std::string& url, std::string& redirectTarget) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Headers and the redirect mark of the previous hop must not decide this one.
    lines_.clear();
    redirecting_ = false;
  }
  CURL* curl = threadHandle();
  if (!curl) return CURLE_FAILED_INIT;
  curl_slist* headers = nullptr;
  for (const auto& h : requestHeaders_) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is reported, so they are followed here
  // Keeps curl from using signals for its timeouts, which does not work in a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Limits the connecting phase only; a slow body, or a reader that holds the worker back, is not
  // cut off by it.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent_.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (post_) {
    // The explicit size lets the body contain zero bytes. curl does not copy the body, so
    // postBody_ must stay unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody_.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody_.data());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpProtocol::onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpProtocol::onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpProtocol::onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  // curl calls the progress function only with this at 0. It lets an abort be noticed while no
  // data arrives.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  // With following turned off, curl still works out the absolute address it would go to, or null
  // if there is none. The text belongs to the handle, so it is copied before the reset.
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
  redirectTarget = location ? location : "";
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  {
    std::lock_guard<std::mutex> g(lock_);
    // FTP reply codes are kept out, so that run does not take one of 400 or more for an HTTP
    // error.
    status_ = ftp_ ? 0 : status;
    if (length > 0 && length <= 0xFFFFFFFF) expected_ = ULONG(length);
  }
  // The handle keeps pointers to the headers, the agent and the body: none of them outlives this call.
  curl_easy_reset(curl);
  curl_slist_free_all(headers);
  return code;
}

// curl passes one complete header line at a time, without a terminating zero. Returning anything
// but the byte count would end the transfer.
size_t HttpProtocol::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* p = static_cast<HttpProtocol*>(self);
  size_t bytes = size * count;
  // FTP server replies are not headers; lines_ stays empty, and QueryInfo then finds nothing.
  if (p->ftp_) return bytes;
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::lock_guard<std::mutex> g(p->lock_);
  if (line.rfind("HTTP/", 0) == 0) {
    p->lines_.clear();  // a new response (after an interim one)
    p->redirecting_ = false;
  }
  // The empty line ends the header block. From "HTTP/1.1 302 Found" the space at 8 leads to the
  // code 302.
  if (line.empty()) {
    int code = 0;
    if (!p->lines_.empty()) {
      size_t sp = p->lines_[0].find(' ');
      if (sp != std::string::npos) code = std::atoi(p->lines_[0].c_str() + sp + 1);
    }
    bool hasLocation = false;
    // Compares nine characters, the colon included, so a longer name that begins the same does not
    // match.
    for (const auto& l : p->lines_)
      if (lower(l.substr(0, 9)) == "location:") hasLocation = true;
    // A redirect status without a Location, and other 3xx codes such as 304, are delivered as the
    // final response.
    p->redirecting_ = hasLocation && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
    return bytes;
  }
  p->lines_.push_back(line);
  return bytes;
}

// The first call fixes the headers that QueryInfo shows and later calls do nothing. onBody returns
// before it for a redirect, so the headers of an intermediate hop are not published.
void HttpProtocol::publishHeaders() {
  if (published_) return;
  published_ = true;
  headers_ = lines_;
  // The status is the final response's and known with its headers: asked for while the body still arrives (as the
  // cache's copy does at the type's report), it must not read as none.
  if (ftp_ || headers_.empty()) return;
  // For "HTTP/1.1 200 OK" the space is at 8 and the number is read from 9.
  const size_t sp = headers_[0].find(' ');
  if (sp != std::string::npos) status_ = std::atol(headers_[0].c_str() + sp + 1);
}

// Needs publishHeaders first, since the declared type is looked up in headers_. The sniffed type
// replaces the declared one only where the two differ.
void HttpProtocol::queueResponse(bool& needSwitch) {
  responseQueued_ = true;
  std::string declared;
  // Entry 0 is the status line.
  for (size_t i = 1; i < headers_.size(); ++i) {
    size_t colon = headers_[i].find(':');
    if (colon != std::string::npos && lower(headers_[i].substr(0, colon)) == "content-type")
      declared = trim(headers_[i].substr(colon + 1));
  }
  // "text/html; charset=utf-8" gives "text/html"; without a ';' the whole text is taken.
  std::string bare = trim(declared.substr(0, declared.find(';')));
  std::string type;
  if (!bare.empty()) {
    type = SniffMimeType(sniffed_, !sniffed_.empty(), url_, bare);
    if (lower(type) == lower(bare)) type = declared;  // the declared text keeps its parameters
  } else if (!sniffed_.empty()) {
    // With no declared type, only a specific finding is passed on. The two general answers are
    // cleared, and Continue then reports no type.
    type = SniffMimeType(sniffed_, true, "", "");
    if (type == "text/plain" || type == "application/octet-stream") type.clear();
  }
  queue({Event::Response, type}, needSwitch);
}

void HttpProtocol::queue(Event e, bool& needSwitch) {
  // Data events not yet delivered are merged, so a slow sink does not make the queue grow: one at
  // 4096 followed by one at 8192 becomes a single event at 8192 with both sets of flags. No bytes
  // are lost, as they lie in body_. Nothing is merged into the last notification.
  if (e.kind == Event::Data && !events_.empty() && events_.back().kind == Event::Data &&
      !(events_.back().flags & BSCF_LASTDATANOTIFICATION)) {
    events_.back().progress = e.progress;
    events_.back().progressMax = e.progressMax;
    events_.back().flags |= e.flags;
  } else {
    events_.push_back(std::move(e));
  }
  // needSwitch is only raised here, so a caller can queue several events and ask once. The caller
  // starts it at false and calls askSwitch after unlocking.
  if (!switchPending_) {
    switchPending_ = true;
    needSwitch = true;
  }
}

// Any return other than the byte count makes curl end the transfer, which is how an abort takes
// effect here.
size_t HttpProtocol::onBody(char* data, size_t size, size_t count, void* self) {
  auto* p = static_cast<HttpProtocol*>(self);
  size_t bytes = size * count;
  bool needSwitch = false;
  {
    std::unique_lock<std::mutex> g(p->lock_);
    if (p->redirecting_) return bytes;  // the body of a redirect is not the document
    if (p->aborted_) return 0;
    p->publishHeaders();
    p->body_.append(data, bytes);
    p->received_ += ULONG(bytes);
    if (!p->responseQueued_) {
      // Tops the sample up to its limit: with 200 bytes held, a chunk of 100 adds 56.
      p->sniffed_.append(data, std::min(bytes, kSniffBytes - std::min(kSniffBytes, p->sniffed_.size())));
      if (p->sniffed_.size() >= kSniffBytes) p->queueResponse(needSwitch);
    }
    // Data is not announced until the response event is queued, so the sink hears the type first.
    if (p->responseQueued_) {
      ULONG max = p->expected_ ? p->expected_ : 0;
      DWORD flags = p->received_ == bytes ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
      p->queue({Event::Data, {}, flags, p->received_, max}, needSwitch);
    }
    g.unlock();  // Switch outside the lock, then wait for room
    if (needSwitch) p->askSwitch();
    g.lock();
    // Checked after the chunk has been added, so the buffer can pass the limit by less than one
    // chunk.
    auto room = [p] { return p->aborted_ || p->body_.size() < kMaxBuffered; };
    if (!room()) {
      WorkerPool::Waiting reader(TransferWorkers());
      p->space_.wait(g, room);
    }
    // The wait also ends on an abort, so the flag is looked at again.
    if (p->aborted_) return 0;
  }
  return bytes;
}

// A value other than 0 makes curl stop the transfer.
int HttpProtocol::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* p = static_cast<HttpProtocol*>(self);
  std::lock_guard<std::mutex> g(p->lock_);
  return p->aborted_ ? 1 : 0;
}

// Call without lock_ held. The sink gets an extra reference for the call, because Terminate may
// drop sink_ on another thread meanwhile.
void HttpProtocol::askSwitch() {
  IInternetProtocolSink* sink;
  {
    std::lock_guard<std::mutex> g(lock_);
    sink = sink_;
    if (sink) sink->AddRef();
  }
  if (!sink) return;
  sink->Switch(&switchData_);
  sink->Release();
}

STDMETHODIMP HttpProtocol::Continue(PROTOCOLDATA*) {
  std::deque<Event> events;
  IInternetProtocolSink* sink;
  IHttpNegotiate* negotiator;
  std::string rawHeaders;
  long status;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The queue is taken and switchPending_ cleared under one lock, so an event added just
    // afterwards brings a new Switch and is not left behind.
    events.swap(events_);
    switchPending_ = false;
    sink = sink_;
    negotiator = negotiator_;
    // After Terminate a late Continue has nobody to report to.
    if (!sink) return E_UNEXPECTED;
    // The sink may call Terminate from inside a report, so these references keep both objects
    // alive until the loop ends.
    sink->AddRef();
    if (negotiator) negotiator->AddRef();
    // Copied under the lock so that the negotiator can be called without it.
    for (const auto& l : headers_) rawHeaders += l + "\r\n";
    status = status_;
  }
  // Runs without the lock, so the sink can call Read or QueryInfo from inside a report.
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::Redirect:
        sink->ReportProgress(BINDSTATUS_REDIRECTING, com::toUtf16(e.text).c_str());
        break;
      case Event::Response:
        // The negotiator sees the status and headers before the type is reported.
        if (negotiator) {
          std::string sent;
          for (const auto& h : requestHeaders_) sent += h + "\r\n";
          LPWSTR more = nullptr;
          negotiator->OnResponse(DWORD(status), com::toUtf16(rawHeaders + "\r\n").c_str(), com::toUtf16(sent).c_str(),
                                 &more);
          if (more) CoTaskMemFree(more);
        }
        if (!e.text.empty()) sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, com::toUtf16(e.text).c_str());
        break;
      case Event::Data:
        sink->ReportData(e.flags, e.progress, e.progressMax);
        break;
      case Event::Result:
        // The converted text lives until the call returns; a sink that needs it longer must copy
        // it.
        sink->ReportResult(e.result, e.error, e.hasText ? com::toUtf16(e.text).c_str() : nullptr);
        break;
    }
  }
  if (negotiator) negotiator->Release();
  sink->Release();
  return S_OK;
}

STDMETHODIMP HttpProtocol::Read(void* buffer, ULONG size, ULONG* read) {
  if (read) *read = 0;
  if (!buffer && size) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  // Buffered bytes are handed out first, even after an abort or the end of the transfer.
  size_t n = std::min<size_t>(size, body_.size());
  if (n) {
    std::memcpy(buffer, body_.data(), n);
    body_.erase(0, n);
    // The worker may be waiting for the buffer to fall below kMaxBuffered.
    space_.notify_all();
    if (read) *read = ULONG(n);
    return S_OK;
  }
  if (aborted_) return INET_E_DATA_NOT_AVAILABLE;
  // E_PENDING means more may still arrive, S_FALSE that the document has been read to its end.
  return finished_ ? S_FALSE : E_PENDING;
}

STDMETHODIMP HttpProtocol::Terminate(DWORD) {
  {
    std::lock_guard<std::mutex> g(lock_);
    aborted_ = true;  // a transfer still running stops
    // Reports not yet taken by Continue are dropped.
    events_.clear();
    space_.notify_all();
  }
  // Outside the block above, since releaseSink takes the same lock.
  releaseSink();
  return S_OK;
}

// The pointers are taken out under the lock and released after it, as a final Release can run the
// sink's own code. A second call finds null and does nothing.
void HttpProtocol::releaseSink() {
  IInternetProtocolSink* sink;
  IHttpNegotiate* negotiator;
  {
    std::lock_guard<std::mutex> g(lock_);
    sink = sink_;
    negotiator = negotiator_;
    sink_ = nullptr;
    negotiator_ = nullptr;
  }
  if (sink) sink->Release();
  if (negotiator) negotiator->Release();
}

// length comes in as the buffer's size. "404" needs 4 bytes with its zero: a smaller or null
// buffer gets S_FALSE and 4, a successful copy gives 3.
HRESULT copyText(const std::string& text, LPVOID buffer, DWORD* length) {
  DWORD needed = DWORD(text.size() + 1);
  if (!buffer || *length < needed) {
    *length = needed;
    return S_FALSE;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *length = needed - 1;
  return S_OK;
}

STDMETHODIMP HttpProtocol::QueryInfo(DWORD option, LPVOID buffer, DWORD* length, DWORD*, DWORD*) {
  if (!length) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_HTTP_HEADER_NOT_FOUND);
  // Nothing is answered before the final response is published, so a redirect's headers cannot be
  // read here.
  if (!published_ || headers_.empty()) return notFound;
  // The option holds both a header code and modifier flags; the mask separates them.
  DWORD code = option & HTTP_QUERY_HEADER_MASK;
  bool number = option & HTTP_QUERY_FLAG_NUMBER;
  std::string text;
  const std::string& statusLine = headers_[0];
  // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, giving the version before the first
  // and the text "Not Found" after the second.
  size_t sp1 = statusLine.find(' ');
  size_t sp2 = sp1 == std::string::npos ? std::string::npos : statusLine.find(' ', sp1 + 1);
  if (code == HTTP_QUERY_RAW_HEADERS) {
    std::string all;
    // Each line ends in a zero and one more zero ends the list. The returned length counts them
    // all, unlike that of copyText.
    for (const auto& l : headers_) all += l + '\0';
    all += '\0';
    DWORD needed = DWORD(all.size());
    if (!buffer || *length < needed) {
      *length = needed;
      return S_FALSE;
    }
    std::memcpy(buffer, all.data(), needed);
    *length = needed;
    return S_OK;
  } else if (code == HTTP_QUERY_RAW_HEADERS_CRLF) {
    for (const auto& l : headers_) text += l + "\r\n";
    text += "\r\n";
  } else if (code == HTTP_QUERY_STATUS_CODE) {
    text = std::to_string(status_);
  } else if (code == HTTP_QUERY_STATUS_TEXT) {
    text = sp2 == std::string::npos ? std::string() : statusLine.substr(sp2 + 1);
  } else if (code == HTTP_QUERY_VERSION) {
    text = statusLine.substr(0, sp1);
  } else {
    const char* name = nullptr;
    for (const auto& h : kHeaderNames)
      if (h.code == code) name = h.name;
    if (!name) return notFound;
    bool found = false;
    // Skips the status line and stops at the first match, so a repeated header answers with its
    // first value.
    for (size_t i = 1; i < headers_.size() && !found; ++i) {
      size_t colon = headers_[i].find(':');
      if (colon != std::string::npos && lower(headers_[i].substr(0, colon)) == name) {
        text = trim(headers_[i].substr(colon + 1));
        found = true;
      }
    }
    if (!found) return notFound;
  }
  // Converts whichever text was found above: "404" gives 404, and a text that does not begin with
  // a number gives 0.
  if (number) {
    if (!buffer || *length < sizeof(DWORD)) {
      *length = sizeof(DWORD);
      return S_FALSE;
    }
    DWORD value = DWORD(std::strtoul(text.c_str(), nullptr, 10));
    std::memcpy(buffer, &value, sizeof(value));
    *length = sizeof(DWORD);
    return S_OK;
  }
  return copyText(text, buffer, length);
}

}  // namespace

IInternetProtocol* NewHttpProtocol() { return new HttpProtocol; }

}  // namespace tomelo::net
