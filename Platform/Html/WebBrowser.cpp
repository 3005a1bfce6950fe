// The headless browser object: navigation through the URL-moniker layer, frames as browsers of their own,
// the browser events in the order the program relies on, history and the host's UI handler.
#include "Platform/Html/WebBrowser.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/DataObject.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/Css.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/Markup.h"
#include "Platform/Html/Script/PageScript.h"
#include "Platform/Html/ViewLink.h"
#include "Platform/Net/Binding.h"
#include "Platform/Net/SecurityManager.h"
#include "Platform/Net/ThreadHop.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Registry.h"

namespace tomelo::html {

// Private: tells this component's browser objects from others.
TOMELO_INTERFACE_IID(IBrowserAccess, "5C7F2E11-3B1D-4E0A-9C55-1A2B3C4D5E61");
struct IBrowserAccess : IUnknown {};

namespace {

// The document whose external object the host is being asked for (one user-interface thread per browser).
thread_local std::u16string externalCaller;

std::u16string text16(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

std::u16string variantText16(const VARIANT* v) {
  if (!v) return {};
  VARIANT t;
  VariantInit(&t);
  if (v->vt == VT_EMPTY || v->vt == VT_NULL || v->vt == VT_ERROR) return {};
  if (FAILED(VariantChangeType(&t, const_cast<VARIANT*>(v), 0, VT_BSTR))) return {};
  std::u16string s = text16(t.bstrVal);
  VariantClear(&t);
  return s;
}

long variantLong(const VARIANT* v) {
  if (!v || v->vt == VT_EMPTY || v->vt == VT_ERROR || v->vt == VT_NULL) return 0;
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, const_cast<VARIANT*>(v), 0, VT_I4))) return 0;
  return t.lVal;
}

// The bytes of a POST body: a byte array (VT_ARRAY|VT_UI1, possibly by reference) or a text.
std::string postBytes(const VARIANT* v) {
  if (!v) return {};
  const VARIANT* p = v;
  if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
  SAFEARRAY* array = nullptr;
  if (p->vt == (VT_ARRAY | VT_UI1)) array = p->parray;
  else if (p->vt == (VT_ARRAY | VT_UI1 | VT_BYREF) && p->pparray) array = *p->pparray;
  if (array) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return {};
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(array, 1, &lo);
    SafeArrayGetUBound(array, 1, &hi);
    std::string bytes(static_cast<const char*>(data), size_t(hi >= lo ? hi - lo + 1 : 0));
    SafeArrayUnaccessData(array);
    return bytes;
  }
  if (p->vt == VT_BSTR) return com::toUtf8(text16(p->bstrVal));
  return {};
}

std::u16string combine(const std::u16string& base, const std::u16string& relative) {
  std::u16string out;
  if (base.empty() || !net::CombineUrl(base, relative, out)) return relative;
  return out;
}

// One resource read through a binding, with the data that came before any failure.
class Fetch final : public IInternetProtocolSink, public IInternetBindInfo, public IServiceProvider, public IHttpNegotiate {
 public:
  Fetch(std::string post, std::u16string headers) : post_(std::move(post)), headers_(std::move(headers)) {
    if (post_.empty()) return;
    postBlock_ = GlobalAlloc(GMEM_FIXED, post_.size());
    if (void* bytes = GlobalLock(postBlock_)) {
      std::memcpy(bytes, post_.data(), post_.size());
      GlobalUnlock(postBlock_);
    }
  }
  ~Fetch() {
    if (postBlock_) GlobalFree(postBlock_);
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IInternetProtocolSink) *ppv = static_cast<IInternetProtocolSink*>(this);
    else if (riid == IID_IInternetBindInfo) *ppv = static_cast<IInternetBindInfo*>(this);
    else if (riid == IID_IServiceProvider) *ppv = static_cast<IServiceProvider*>(this);
    else if (riid == IID_IHttpNegotiate) *ppv = static_cast<IHttpNegotiate*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = ULONG(--refs_);
    if (!r) delete this;
    return r;
  }
  // IInternetProtocolSink
  STDMETHODIMP Switch(PROTOCOLDATA* data) override { return protocol_ ? protocol_->Continue(data) : E_FAIL; }
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
    if ((status == BINDSTATUS_MIMETYPEAVAILABLE || status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) && text) mime = text;
    return S_OK;
  }
  STDMETHODIMP ReportData(DWORD, ULONG, ULONG) override {
    readAll();
    return S_OK;
  }
  STDMETHODIMP ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
    readAll();
    result = hr;
    done = true;
    return S_OK;
  }
  // IInternetBindInfo
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override {
    if (flags) *flags = BINDF_ASYNCHRONOUS | BINDF_NO_UI | (post_.empty() ? 0 : BINDF_FORMS_SUBMIT);
    if (info && info->cbSize >= sizeof(BINDINFO)) {
      info->dwBindVerb = post_.empty() ? BINDVERB_GET : BINDVERB_POST;
      info->stgmedData.tymed = postBlock_ ? TYMED_HGLOBAL : 0;
      info->stgmedData.data = postBlock_;
      info->cbstgmedData = postBlock_ ? DWORD(post_.size()) : 0;
    }
    return S_OK;
  }
  STDMETHODIMP GetBindString(ULONG, LPOLESTR*, ULONG, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    return E_NOTIMPL;
  }
  // IServiceProvider
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (service == IID_IHttpNegotiate) return QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  // IHttpNegotiate: the caller's extra headers.
  STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* extra) override {
    if (!extra) return E_POINTER;
    *extra = nullptr;
    if (headers_.empty()) return S_OK;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((headers_.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::copy(headers_.begin(), headers_.end(), copy);
    copy[headers_.size()] = 0;
    *extra = copy;
    return S_OK;
  }
  STDMETHODIMP OnResponse(DWORD, LPCWSTR, LPCWSTR, LPWSTR* extra) override {
    if (extra) *extra = nullptr;
    return S_OK;
  }

  // Reads the URL to its end (or failure); stop() ends the wait early. handler: the host's for this request.
  void run(const std::u16string& url, const std::atomic<bool>& stop, IInternetProtocol* handler) {
    if (!begin(url, handler)) return;
    net::PumpNetworkReportsUntil([&] { return done || stop.load(); }, kWaitMs);
    end(stop);
  }
  // The request started: its reports come while the thread pumps them. False (the result set) when it failed.
  bool begin(const std::u16string& url, IInternetProtocol* handler) {
    protocol_ = net::NewBinding(handler);
    if (!protocol_) {
      result = E_OUTOFMEMORY;
      done = true;
      return false;
    }
    HRESULT hr = protocol_->Start(url.c_str(), this, this, 0, 0);
    if (FAILED(hr)) {
      result = hr;
      done = true;
      release();
      return false;
    }
    return true;
  }
  // The request ended, by its result, or by a stop or the end of the wait when it has none.
  void end(bool stopped) {
    if (!protocol_) return;
    if (!done) {
      protocol_->Abort(E_ABORT, 0);
      result = stopped ? E_ABORT : INET_E_CONNECTION_TIMEOUT;
    }
    release();
  }
  static constexpr DWORD kWaitMs = 60000;

  std::string data;
  std::u16string mime;
  HRESULT result = E_FAIL;
  bool done = false;

 private:
  void release() {
    protocol_->Terminate(0);
    protocol_->Release();
    protocol_ = nullptr;
  }
  void readAll() {
    if (!protocol_) return;
    char buffer[16384];
    for (;;) {
      ULONG n = 0;
      HRESULT hr = protocol_->Read(buffer, sizeof buffer, &n);
      if (n) data.append(buffer, n);
      if (hr != S_OK || n == 0) break;
    }
  }

  std::atomic<long> refs_{1};
  std::string post_;
  HGLOBAL postBlock_ = nullptr;  // the body as bindings read it
  std::u16string headers_;
  IInternetProtocol* protocol_ = nullptr;
};

// A private navigation flag: the page takes the place of the current history entry (location.replace,
// META refresh).
constexpr long kReplaceEntry = 0x40000000;

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The content of a META refresh: seconds and address ("" for the page itself), or nothing when it is no
// refresh ("5", "0; URL=next.html", "3,url='x.html'").
std::optional<std::pair<unsigned long, std::string>> parseRefresh(const std::string& content) {
  size_t at = 0;
  while (at < content.size() && content[at] == ' ') ++at;
  size_t digits = at;
  while (at < content.size() && std::isdigit(static_cast<unsigned char>(content[at]))) ++at;
  if (at == digits) return std::nullopt;
  unsigned long seconds = std::stoul(content.substr(digits, std::min<size_t>(at - digits, 9)));
  while (at < content.size() && (std::isdigit(static_cast<unsigned char>(content[at])) || content[at] == '.')) ++at;
  while (at < content.size() && (content[at] == ' ' || content[at] == ';' || content[at] == ',')) ++at;
  std::string rest = content.substr(at);
  if (lowerAscii(rest.substr(0, 3)) == "url") {
    size_t eq = rest.find_first_not_of(' ', 3);
    rest = eq != std::string::npos && rest[eq] == '=' ? rest.substr(eq + 1) : std::string();
  }
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') && rest.back() == rest.front())
    rest = rest.substr(1, rest.size() - 2);
  return std::make_pair(seconds, rest);
}

class Browser;

// Loads and script calls under way on this thread. Navigations a page asks for meanwhile (location.href,
// window.navigate) wait until they are all done: a document must not go while its scripts or its load
// still run.
struct Deferred {
  CComPtr<IWebBrowser2> browser;
  std::u16string url;
  bool replace;
};
thread_local int tBusy = 0;
thread_local std::deque<Deferred> tDeferred;
// The scripts of pages left meanwhile: one of them may be running further up the stack (a host object it
// called navigated its browser), so they are closed only once everything is done.
thread_local std::vector<std::unique_ptr<PageScript>> tRetired;
void runDeferred();

void closeRetired() {
  while (!tRetired.empty()) {
    std::vector<std::unique_ptr<PageScript>> retired = std::move(tRetired);
    tRetired.clear();
    for (auto& script : retired) script->close();
  }
}

class Busy {
 public:
  explicit Busy(IWebBrowser2* keep) : keep_(keep) { ++tBusy; }
  ~Busy() {
    if (--tBusy > 0) return;
    closeRetired();
    runDeferred();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  CComPtr<IWebBrowser2> keep_;  // the browser outlives what it started
};

// Arguments of an event, first first; they are handed to Invoke in reverse order.
void fire(const std::vector<CComPtr<IDispatch>>& sinks, DISPID id, std::vector<VARIANT> args) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
  for (const auto& s : sinks) s->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

VARIANT byRef(VARIANT* v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | VT_VARIANT;
  r.pvarVal = v;
  return r;
}

VARIANT dispatchArg(IDispatch* d) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_DISPATCH;
  r.pdispVal = d;
  return r;
}

class Browser final : public IWebBrowser2,
                      public IConnectionPointContainer,
                      public IConnectionPoint,
                      public IOleWindow,
                      public WindowHost {
 public:
  Browser(IDocHostUIHandler* host, Browser* top, Browser* parent) : host_(host), top_(top ? top : this), parent_(parent) {}
  ~Browser() override {
    part_.reset();
    leaveDocument();
  }

  // A navigation of the page itself, now or, while something runs, once everything is done.
  HRESULT navigateFromPage(const std::u16string& url, bool replace) {
    if (tBusy > 0) {
      tDeferred.push_back(Deferred{CComPtr<IWebBrowser2>(this), url, replace});
      return S_OK;
    }
    Busy busy(this);
    return load(url, replace ? kReplaceEntry : 0, name_, {}, {}, true);
  }

  // The browser object behind an interface of this component, or null.
  static Browser* of(IWebBrowser2* b) {
    IUnknown* own = nullptr;
    if (!b || FAILED(b->QueryInterface(IID_IBrowserAccess, reinterpret_cast<void**>(&own))) || !own) return nullptr;
    own->Release();
    return static_cast<Browser*>(static_cast<IWebBrowser2*>(static_cast<void*>(own)));
  }
  IDocHostUIHandler* host() const { return top_->host_; }
  // Who answers ambient properties and services: the embedding site, else the host.
  IUnknown* site() const { return top_->site_ ? top_->site_.p : static_cast<IUnknown*>(host()); }
  void setSite(IUnknown* site) {
    site_ = site;
    host_.Release();
    if (site) site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&host_));
    askHostInfo();
  }
  // What the host tells of itself, asked once it is known. Its style sheet and namespace texts are
  // the host's allocations and the browser's to free; this view applies neither.
  void askHostInfo() {
    hostInfo_ = DOCHOSTUIINFO{};
    hostInfo_.cbSize = sizeof(DOCHOSTUIINFO);
    if (!host_) return;
    DOCHOSTUIINFO info{};
    info.cbSize = sizeof(DOCHOSTUIINFO);
    if (FAILED(host_->GetHostInfo(&info))) return;
    if (info.pchHostCss) CoTaskMemFree(std::exchange(info.pchHostCss, nullptr));
    if (info.pchHostNS) CoTaskMemFree(std::exchange(info.pchHostNS, nullptr));
    hostInfo_ = info;
  }
  void attach(std::unique_ptr<BrowserPart> part) { part_ = std::move(part); }

  // The handler the host gives for one request (its site answers IInternetProtocol as a service), or null.
  IInternetProtocol* requestHandler() {
    CComQIPtr<IServiceProvider> services(site());
    IInternetProtocol* handler = nullptr;
    if (services)
      services->QueryService(IID_IInternetProtocol, IID_IInternetProtocol, reinterpret_cast<void**>(&handler));
    return handler;
  }

  // The host's ambient download control, asked through its IDispatch as a control asks its site; without an
  // answer, pictures, videos and sounds are read and scripts run.
  DWORD downloadControl() {
    DWORD flags = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    CComQIPtr<IDispatch> ambient(site());
    if (!ambient) return flags;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant value, number;
    UINT argErr = 0;
    if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                  &value, nullptr, &argErr)) &&
        SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)))
      flags = DWORD(number.lVal);
    return flags;
  }

  // Frames outlive their place when someone else holds them: they become browsers of their own.
  void orphan() {
    top_ = this;
    parent_ = nullptr;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser2) *ppv = static_cast<IWebBrowser2*>(this);
    else if (riid == IID_IConnectionPointContainer) *ppv = static_cast<IConnectionPointContainer*>(this);
    else if (riid == IID_IConnectionPoint) *ppv = static_cast<IConnectionPoint*>(this);
    else if (riid == IID_IBrowserAccess) *ppv = static_cast<IWebBrowser2*>(this);
    else if (riid == IID_IOleWindow) *ppv = static_cast<IOleWindow*>(this);
    else if (part_) *ppv = part_->find(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = ULONG(--refs_);
    if (!r) delete this;
    return r;
  }
  // IOleWindow: the window of the view that shows the page.
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  void setWindow(HWND window) { window_ = window; }
  Browser* frameAt(long index) const {
    return index >= 0 && size_t(index) < frames_.size() ? frames_[size_t(index)] : nullptr;
  }

  // The browser's own automation is reached through IWebBrowser2.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // ---- Events: one connection point for DWebBrowserEvents2 on the top browser ----
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
    *point = static_cast<IConnectionPoint*>(top_);
    top_->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = DIID_DWebBrowserEvents2;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** c) override {
    if (!c) return E_POINTER;
    *c = static_cast<IConnectionPointContainer*>(top_);
    top_->AddRef();
    return S_OK;
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    CComPtr<IDispatch> d;
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) return CONNECT_E_CANNOTCONNECT;
    sinks_.push_back(d);
    cookies_.push_back(++lastCookie_);
    *cookie = lastCookie_;
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    for (size_t i = 0; i < cookies_.size(); ++i) {
      if (cookies_[i] == cookie) {
        cookies_.erase(cookies_.begin() + ptrdiff_t(i));
        sinks_.erase(sinks_.begin() + ptrdiff_t(i));
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  // Events go to the top browser's sinks, a copy so that a sink may unadvise while told.
  void event(DISPID id, std::vector<VARIANT> args) {
    auto sinks = top_->sinks_;
    fire(sinks, id, std::move(args));
  }
  void statusText(const std::u16string& s) {
    CComBSTR b(s.c_str());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b;
    event(DISPID_STATUSTEXTCHANGE, {v});
  }
  void progress(long now, long max) {
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = b.vt = VT_I4;
    a.lVal = now;
    b.lVal = max;
    event(DISPID_PROGRESSCHANGE, {a, b});
  }

  // ---- Navigation ----
  Browser* findFrame(const std::u16string& name) {
    for (auto& f : frames_) {
      if (f->name_ == name) return f;
      if (Browser* deeper = f->findFrame(name)) return deeper;
    }
    return nullptr;
  }

  STDMETHODIMP Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) override {
    if (!url || !SysStringLen(url)) return E_INVALIDARG;
    std::u16string frame = variantText16(target);
    long f = variantLong(flags);
    Browser* into = this;
    if (frame == u"_top") into = top_;
    else if (frame == u"_parent") into = parent_ ? parent_ : this;
    else if (!frame.empty() && frame != u"_self") into = frame == u"_blank" ? nullptr : top_->findFrame(frame);
    if (!into || (f & navOpenInNewWindow)) return newWindow(url, f, postData, headers);
    return into->load(text16(url), f, frame, postBytes(postData), variantText16(headers), true);
  }
  STDMETHODIMP Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) override {
    std::u16string u = variantText16(url);
    CComBSTR b(u.c_str());
    return Navigate(b, flags, target, postData, headers);
  }

  HRESULT newWindow(BSTR url, long flags, VARIANT* postData, VARIANT* headers) {
    CComPtr<IWebBrowser2> other = askNewWindow();
    if (!other) return S_OK;  // refused, or nobody shows new windows here
    VARIANT noFlags;
    VariantInit(&noFlags);
    noFlags.vt = VT_I4;
    noFlags.lVal = flags & ~navOpenInNewWindow;
    return other->Navigate(url, &noFlags, nullptr, postData, headers);
  }

  // NewWindow2: the browser the host hands back for a new window, or null when it cancelled or gave none.
  CComPtr<IWebBrowser2> askNewWindow() {
    IDispatch* created = nullptr;
    VARIANT disp;
    VariantInit(&disp);
    disp.vt = VT_BYREF | VT_DISPATCH;
    disp.ppdispVal = &created;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT c;
    VariantInit(&c);
    c.vt = VT_BYREF | VT_BOOL;
    c.pboolVal = &cancel;
    event(DISPID_NEWWINDOW2, {disp, c});
    CComPtr<IDispatch> held;
    held.Attach(created);
    if (cancel) return nullptr;
    return CComQIPtr<IWebBrowser2>(held.p);
  }

  // Fetches, parses and shows url in this browser, then its frames; DocumentComplete of this browser
  // comes after its frames'.
  HRESULT load(const std::u16string& url, long flags, const std::u16string& frameName, const std::string& post,
               const std::u16string& headers, bool history) {
    Busy busy(this);
    bool replaceEntry = flags & kReplaceEntry;
    flags &= ~kReplaceEntry;
    CComBSTR bUrl(url.c_str()), bFrame(frameName.c_str()), bHeaders(headers.c_str());
    {
      VARIANT vUrl, vFlags, vFrame, vPost, vHeaders, vCancel;
      for (VARIANT* v : {&vUrl, &vFlags, &vFrame, &vPost, &vHeaders, &vCancel}) VariantInit(v);
      vUrl.vt = VT_BSTR;
      vUrl.bstrVal = bUrl;
      vFlags.vt = VT_I4;
      vFlags.lVal = flags;
      vFrame.vt = VT_BSTR;
      vFrame.bstrVal = bFrame;
      CComVariant postArray;
      if (!post.empty()) {
        SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, ULONG(post.size()));
        void* data = nullptr;
        if (a && SUCCEEDED(SafeArrayAccessData(a, &data))) {
          std::memcpy(data, post.data(), post.size());
          SafeArrayUnaccessData(a);
        }
        postArray.vt = VT_ARRAY | VT_UI1;
        postArray.parray = a;
      }
      vPost = postArray;
      vHeaders.vt = VT_BSTR;
      vHeaders.bstrVal = bHeaders;
      VARIANT_BOOL cancel = VARIANT_FALSE;
      vCancel.vt = VT_BYREF | VT_BOOL;
      vCancel.pboolVal = &cancel;
      event(DISPID_BEFORENAVIGATE2, {dispatchArg(this), byRef(&vUrl), byRef(&vFlags), byRef(&vFrame), byRef(&vPost),
                                     byRef(&vHeaders), vCancel});
      if (cancel) return S_OK;
    }
    stop_ = false;
    download_ = downloadControl();
    readyState_ = READYSTATE_LOADING;
    event(DISPID_DOWNLOADBEGIN, {});
    statusText(u"Opening page " + url);
    progress(0, 0);  // hosts start their progress display on the first, at 0
    std::string body;
    std::u16string mime;
    HRESULT result = read(url, post, headers, &body, &mime);
    progress(long(body.size()), long(body.size()));
    std::string picture;
    if (SUCCEEDED(result) && isPicture(mime, body)) {
      // A picture opened by its address shows as a page of its own, the picture read once.
      picture = std::move(body);
      body = picturePage(url);
    }
    if (FAILED(result)) {
      VARIANT vUrl, vFrame, vStatus, vCancel;
      for (VARIANT* v : {&vUrl, &vFrame, &vStatus, &vCancel}) VariantInit(v);
      vUrl.vt = VT_BSTR;
      vUrl.bstrVal = bUrl;
      vFrame.vt = VT_BSTR;
      vFrame.bstrVal = bFrame;
      vStatus.vt = VT_I4;
      vStatus.lVal = result;
      VARIANT_BOOL cancel = VARIANT_FALSE;
      vCancel.vt = VT_BYREF | VT_BOOL;
      vCancel.pboolVal = &cancel;
      event(DISPID_NAVIGATEERROR, {dispatchArg(this), byRef(&vUrl), byRef(&vFrame), byRef(&vStatus), vCancel});
      // What came before the failure is still the page (an error page of the protocol); with nothing, and
      // when stopped, the old document stays.
      if (body.empty() || result == E_ABORT) {
        readyState_ = doc_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
        event(DISPID_DOWNLOADCOMPLETE, {});
        return S_OK;
      }
    }
    if (history && parent_ == nullptr && replaceEntry && historyAt_ >= 0) {
      history_[size_t(historyAt_)] = url;
    } else if (history && parent_ == nullptr && !(flags & navNoHistory)) {
      history_.resize(size_t(historyAt_ + 1));
      history_.push_back(url);
      historyAt_ = long(history_.size()) - 1;
    }
    show(url, body);
    if (!picture.empty()) images_[url] = std::move(picture);
    event(DISPID_NAVIGATECOMPLETE2, {dispatchArg(this), byRef(&urlVariant(bUrl))});
    if (!parent_) tellTitle();
    runPageScripts();
    loadPageStyleSheets();
    loadFrames();
    loadPageImages();
    readyState_ = READYSTATE_COMPLETE;
    setReadyState(document_, "complete");
    fireWindowLoad();
    event(DISPID_DOCUMENTCOMPLETE, {dispatchArg(this), byRef(&urlVariant(bUrl))});
    event(DISPID_DOWNLOADCOMPLETE, {});
    statusText(u"Done");
    scheduleRefresh();
    return S_OK;
  }

  // META http-equiv=refresh, "N" or "N; URL=address": after N seconds the page goes to the address (itself
  // without one) in place of its history entry. No sooner than the load that shows it is over.
  void scheduleRefresh() {
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (!e || !e->is("META") || lowerAscii(e->attributeOr("http-equiv")) != "refresh") continue;
      auto refresh = parseRefresh(e->attributeOr("content"));
      if (!refresh) return;
      refreshUrl_ = refresh->second.empty() ? url_ : combine(baseUrl(), com::toUtf16(refresh->second));
      if (refresh->first == 0) {
        tDeferred.push_back(Deferred{CComPtr<IWebBrowser2>(this), refreshUrl_, true});
        return;
      }
      UINT_PTR id = SetTimer(nullptr, refreshTimer_, UINT(std::min<unsigned long>(refresh->first, 86400) * 1000), &Browser::refreshDue);
      if (id) {
        refreshTimer_ = id;
        refreshOwners()[id] = this;
      }
      return;
    }
  }
  static std::map<UINT_PTR, Browser*>& refreshOwners() {
    thread_local std::map<UINT_PTR, Browser*> owners;
    return owners;
  }
  static void CALLBACK refreshDue(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = refreshOwners().find(id);
    Browser* b = it == refreshOwners().end() ? nullptr : it->second;
    KillTimer(nullptr, id);
    if (!b) return;
    refreshOwners().erase(it);
    b->refreshTimer_ = 0;
    b->navigateFromPage(b->refreshUrl_, true);
  }
  void stopRefresh() {
    if (!refreshTimer_) return;
    KillTimer(nullptr, refreshTimer_);
    refreshOwners().erase(refreshTimer_);
    refreshTimer_ = 0;
  }

  VARIANT& urlVariant(BSTR url) {
    VariantInit(&urlArg_);
    urlArg_.vt = VT_BSTR;
    urlArg_.bstrVal = url;
    return urlArg_;
  }

  void leaveDocument() {
    for (Browser* f : frames_) {
      f->leaveFrames();
      f->orphan();
      f->Release();
    }
    frames_.clear();
    stopTimer();
    stopRefresh();
    external_.Release();
    images_.clear();
    styleSheets_.clear();
    if (script_ && tBusy > 0) {
      tRetired.push_back(std::move(script_));
    } else if (script_) {
      script_->close();
      script_.reset();
    }
    if (doc_) forgetObjectState(*doc_);
    if (document_) {
      setWindowHost(document_, nullptr);
      document_->Release();
      document_ = nullptr;
    }
    doc_ = Ref<Document>();
  }

  // The frames below a frame that is left: each keeps its document but no longer reaches the old tree.
  void leaveFrames() {
    for (Browser* f : frames_) {
      f->leaveFrames();
      f->orphan();
    }
  }

  void show(const std::u16string& url, const std::string& body) {
    leaveDocument();
    url_ = url;
    doc_ = Document::parse(body, com::toUtf8(url));
    getDocumentObject(*doc_, &document_);
    setWindowHost(document_, this);
    setWindowName(document_, name_);
    setReadyState(document_, "interactive");
    if (!(download_ & DLCTL_NO_SCRIPTS) && scriptsAllowed(url)) script_ = PageScript::create(document_);
    if (script_) script_->setClock(uiClock);
  }

  // Milliseconds of the user interface's clock (the one SetTimer keeps), carried past its 32 bits.
  static uint64_t uiClock() {
    thread_local uint64_t high = 0;
    thread_local DWORD last = 0;
    DWORD now = gui::tickCount();
    if (now < last) high += uint64_t(1) << 32;
    last = now;
    return high | now;
  }

  // The page's SCRIPT elements in order; a src is read through the URL-moniker layer like the page.
  void runPageScripts() {
    if (!script_) return;
    Busy busy(this);
    std::u16string base = baseUrl();
    script_->runScripts([&](const std::u16string& src, std::u16string* text) {
      std::string bytes;
      if (!fetchResource(combine(base, src), &bytes)) return false;
      *text = com::toUtf16(bytes);
      return true;
    });
    afterScripts();
  }

  // One request through the URL-moniker layer (the host's handler for it first): its result, and in body
  // what came, also before a failure.
  HRESULT read(const std::u16string& url, const std::string& post, const std::u16string& headers, std::string* body,
               std::u16string* mime = nullptr) {
    auto* fetch = new Fetch(post, headers);
    CComPtr<IInternetProtocol> handler;
    handler.Attach(requestHandler());
    fetch->run(url, stop_, handler);
    *body = std::move(fetch->data);
    if (mime) *mime = fetch->mime;
    HRESULT result = fetch->result;
    fetch->Release();
    return result;
  }

  // Resources of the page read at once, a few under way together as browsers read a page's parts (the
  // network's waits overlap), each as fetchResource reads it: what came for each, none for a failure.
  static constexpr size_t kReadsTogether = 6;
  std::vector<std::optional<std::string>> fetchResources(const std::vector<std::u16string>& urls) {
    std::vector<std::optional<std::string>> out(urls.size());
    std::vector<std::pair<size_t, Fetch*>> running;
    size_t next = 0;
    auto collect = [&](size_t at, Fetch* fetch, bool stopped) {
      fetch->end(stopped);
      if (SUCCEEDED(fetch->result)) out[at] = std::move(fetch->data);
      fetch->Release();
    };
    while (next < urls.size() || !running.empty()) {
      while (running.size() < kReadsTogether && next < urls.size() && !stop_) {
        auto* fetch = new Fetch({}, {});
        CComPtr<IInternetProtocol> handler;
        handler.Attach(requestHandler());
        if (fetch->begin(urls[next], handler)) running.emplace_back(next, fetch);
        else collect(next, fetch, false);
        ++next;
      }
      if (running.empty()) break;
      auto anyDone = [&] {
        for (auto& r : running)
          if (r.second->done) return true;
        return stop_.load();
      };
      const bool ended = net::PumpNetworkReportsUntil(anyDone, Fetch::kWaitMs);
      // A stop, or a wait with nothing ending, ends them all.
      const bool all = !ended || stop_;
      std::erase_if(running, [&](std::pair<size_t, Fetch*>& r) {
        if (!all && !r.second->done) return false;
        collect(r.first, r.second, stop_);
        return true;
      });
      if (all) break;
    }
    return out;
  }

  // What the older browser shows as a picture: a type of picture, or the bytes of one whatever the server said of
  // them (a PNG served as text/plain).
  static bool isPicture(const std::u16string& mime, const std::string& body) {
    std::string type = lowerAscii(com::toUtf8(mime));
    if (type.rfind("image/", 0) == 0 && type != "image/svg+xml") return true;
    if (!type.empty() && type != "text/plain" && type != "application/octet-stream") return false;
    static const char* const kMagic[] = {"\x89PNG\r\n\x1a\n", "GIF87a", "GIF89a", "\xFF\xD8\xFF"};
    for (const char* magic : kMagic)
      if (body.compare(0, std::strlen(magic), magic) == 0) return body.size() > 16;
    return false;
  }
  static std::string picturePage(const std::u16string& url) {
    std::string address = com::toUtf8(url);
    std::string name = address.substr(address.find_last_of('/') + 1);
    name = name.substr(0, name.find_first_of("?#"));
    return "<html><head><title>" + escapeText(name.empty() ? address : name) +
           "</title></head><body style=\"margin:8px\"><img src=\"" + escapeAttribute(address) +
           "\" alt=\"" + escapeAttribute(name) + "\"></body></html>";
  }

  // A resource of the page (not a navigation: no events); false when it failed.
  bool fetchResource(const std::u16string& url, std::string* out) {
    std::string body;
    if (FAILED(read(url, {}, {}, &body))) return false;
    *out = std::move(body);
    return true;
  }

  // The pictures of the page, each read once through the URL-moniker layer while the page loads (so that
  // the internal scheme keeps them with the page); their IMG elements fire load or error.
  void loadPageImages() {
    if (!(download_ & DLCTL_DLIMAGES)) return;
    // Each address is resolved once and read once, whatever the number of its elements.
    std::vector<std::pair<std::u16string, std::vector<Ref<Element>>>> pictures;
    std::map<std::u16string, size_t> at;
    for (auto& [url, element] : pageImages()) {
      auto [it, fresh] = at.emplace(url, pictures.size());
      if (fresh) pictures.emplace_back(url, std::vector<Ref<Element>>());
      pictures[it->second].second.push_back(element);
    }
    std::vector<std::u16string> missing;
    for (auto& [url, elements] : pictures)
      if (!images_.count(url)) missing.push_back(url);
    readPictures(missing);
    for (auto& [url, elements] : pictures) imageArrived(url, elements);
  }
  // Pictures (and other resources the view asks for by address) read together and kept with the page.
  void readPictures(const std::vector<std::u16string>& urls) {
    if (urls.empty()) return;
    Busy busy(this);
    for (const std::u16string& url : urls) images_[url];
    std::vector<std::optional<std::string>> read = fetchResources(urls);
    for (size_t i = 0; i < urls.size(); ++i) images_[urls[i]] = std::move(read[i]);
  }

  // The style sheets the page links, each read once through the URL-moniker layer while the page loads (kept
  // with the page like its pictures), for the view that lays it out; with them, and with the page's STYLE
  // elements, what they name: the sheets they import and the pictures and fonts of their rules, so that the
  // page is whole in the cache without waiting for it to be painted.
  void loadPageStyleSheets() {
    std::u16string base = baseUrl();
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (!e) continue;
      if (e->is("STYLE")) {
        std::string text;
        for (const Ref<Node>& child : e->childNodes()) text += child->data();
        loadStyleResources(base, text, 0);
        continue;
      }
      if (!e->is("LINK") || !linksStyleSheet(e->attributeOr("rel"))) continue;
      const std::string href = e->attributeOr("href");
      if (!href.empty()) linkedStyleSheet(combine(base, com::toUtf16(href)), 0);
    }
  }
  // A sheet read for the first time brings what it names along; imports nest at most this deep.
  static constexpr int kImportDepth = 8;
  void linkedStyleSheet(const std::u16string& url, int depth) {
    const bool fresh = !styleSheets_.count(url);
    const std::optional<std::string>& sheet = styleSheet(url);
    if (fresh && sheet) loadStyleResources(url, *sheet, depth);
  }
  void loadStyleResources(const std::u16string& sheetUrl, const std::string& css, int depth) {
    html::StyleSheetReferences named = html::styleSheetReferences(css);
    if (depth < kImportDepth)
      for (const std::string& import : named.imports) linkedStyleSheet(combine(sheetUrl, com::toUtf16(import)), depth + 1);
    if (!(download_ & DLCTL_DLIMAGES)) return;
    std::vector<std::u16string> missing;
    for (const std::string& address : named.resources) {
      std::u16string url = combine(sheetUrl, com::toUtf16(address));
      if (!images_.count(url) && std::find(missing.begin(), missing.end(), url) == missing.end())
        missing.push_back(std::move(url));
    }
    readPictures(missing);
  }
  // rel is a list of tokens split by white space, compared without case.
  static bool linksStyleSheet(const std::string& rel) {
    std::string tokens = " " + lowerAscii(rel) + " ";
    for (char& c : tokens)
      if (c == '\t' || c == '\n' || c == '\r' || c == '\f') c = ' ';
    return tokens.find(" stylesheet ") != std::string::npos;
  }
  // A style sheet of the page (an address resolved), read now when the page did not have it; none when it
  // cannot be read (or there is no page).
  const std::optional<std::string>& styleSheet(const std::u16string& url) {
    static const std::optional<std::string> none;
    if (!doc_) return none;
    auto [it, fresh] = styleSheets_.emplace(url, std::nullopt);
    if (fresh) {
      Busy busy(this);
      std::string bytes;
      if (fetchResource(url, &bytes)) it->second = std::move(bytes);
    }
    return it->second;
  }

  // The page's IMG elements with a src, each with its address resolved.
  std::vector<std::pair<std::u16string, Ref<Element>>> pageImages() {
    std::u16string base = baseUrl();
    std::vector<std::pair<std::u16string, Ref<Element>>> out;
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (e && e->is("IMG") && e->hasAttribute("src") && !e->attribute("src")->empty())
        out.emplace_back(combine(base, com::toUtf16(*e->attribute("src"))), Ref<Element>(e));
    }
    return out;
  }

  void imageArrived(const std::u16string& url, const std::vector<Ref<Element>>& elements) {
    if (!script_) return;
    Busy busy(this);
    auto it = images_.find(url);
    EventInit arrived;
    arrived.type = it != images_.end() && it->second ? u"load" : u"error";
    for (const Ref<Element>& e : elements) {
      IHTMLElement* element = nullptr;
      if (script_ && SUCCEEDED(getElementObject(*e, &element))) script_->fireEvent(element, arrived);
      if (element) element->Release();
    }
    afterScripts();
  }

  // A picture the view shows: read with the page, or now (one a script added later, which then hears of it).
  HRESULT loadImage(const std::u16string& address, const std::function<void(const std::string&)>& show) {
    if (!doc_) return E_UNEXPECTED;
    Busy busy(this);
    std::u16string url = combine(baseUrl(), address);
    auto it = images_.find(url);
    bool known = it != images_.end();
    if (!known) {
      std::string bytes;
      images_[url];
      if (fetchResource(url, &bytes)) images_[url] = std::move(bytes);
      it = images_.find(url);
    }
    if (it->second && show) show(*it->second);
    bool ok = bool(it->second);
    if (!known) {
      std::vector<Ref<Element>> elements;
      for (auto& [src, element] : pageImages())
        if (src == url) elements.push_back(element);
      imageArrived(url, elements);
    }
    return ok ? S_OK : INET_E_DOWNLOAD_FAILURE;
  }

  void fireWindowLoad() {
    if (!script_) return;
    Busy busy(this);
    EventInit load;
    load.type = u"load";
    script_->fireEvent(nullptr, load);
    afterScripts();
  }

  // The top page's title, told to the sinks; again whenever a script changed it.
  void tellTitle() {
    title_ = doc_->title();
    CComBSTR title(com::toUtf16(title_).c_str());
    VARIANT t;
    VariantInit(&t);
    t.vt = VT_BSTR;
    t.bstrVal = title;
    event(DISPID_TITLECHANGE, {t});
  }
  void afterScripts() {
    if (!parent_ && doc_ && doc_->title() != title_) tellTitle();
    armTimer();
  }

  // ---- Timers of the page's scripts, on this thread's message queue ----
  static std::map<UINT_PTR, Browser*>& timerOwners() {
    thread_local std::map<UINT_PTR, Browser*> owners;
    return owners;
  }
  static void CALLBACK timerDue(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = timerOwners().find(id);
    if (it == timerOwners().end()) {
      KillTimer(nullptr, id);
      return;
    }
    Browser* b = it->second;
    Busy busy(b);
    if (b->script_) b->script_->runTimers();
    b->afterScripts();
  }
  // One queue timer per window, set for the page's next due timer.
  void armTimer() {
    long next = script_ ? script_->nextTimer() : -1;
    if (next < 0) {
      stopTimer();
      return;
    }
    UINT_PTR id = SetTimer(nullptr, timer_, UINT(next), &Browser::timerDue);
    if (!id) return;
    if (id != timer_) timerOwners().erase(timer_);
    timer_ = id;
    timerOwners()[timer_] = this;
  }
  void stopTimer() {
    if (!timer_) return;
    KillTimer(nullptr, timer_);
    timerOwners().erase(timer_);
    timer_ = 0;
  }

  // The base that frame addresses resolve against: the first BASE with an href, else the document's URL.
  std::u16string baseUrl() {
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (e && e->is("BASE") && e->hasAttribute("href") && !e->attribute("href")->empty())
        return combine(url_, com::toUtf16(*e->attribute("href")));
    }
    return url_;
  }

  void loadFrames() {
    std::vector<Element*> frames;
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (e && (e->is("FRAME") || e->is("IFRAME"))) frames.push_back(e);
    }
    std::u16string base = baseUrl();
    for (Element* e : frames) {
      auto* child = new Browser(host_, top_, this);
      child->AddRef();
      child->name_ = com::toUtf16(e->attributeOr("name"));
      frames_.push_back(child);
      std::u16string src = com::toUtf16(e->attributeOr("src"));
      child->load(src.empty() ? u"about:blank" : combine(base, src), 0, child->name_, {}, {}, false);
    }
  }

  STDMETHODIMP Refresh() override { return url_.empty() ? S_OK : load(url_, navNoHistory, {}, {}, {}, false); }
  STDMETHODIMP Refresh2(VARIANT*) override { return Refresh(); }
  STDMETHODIMP Stop() override {
    stop_ = true;
    for (auto& f : frames_) f->Stop();
    return S_OK;
  }
  STDMETHODIMP GoBack() override {
    if (historyAt_ <= 0) return E_FAIL;
    --historyAt_;
    return load(history_[size_t(historyAt_)], navNoHistory, {}, {}, {}, false);
  }
  STDMETHODIMP GoForward() override {
    if (historyAt_ + 1 >= long(history_.size())) return E_FAIL;
    ++historyAt_;
    return load(history_[size_t(historyAt_)], navNoHistory, {}, {}, {}, false);
  }
  STDMETHODIMP GoHome() override { return E_NOTIMPL; }
  STDMETHODIMP GoSearch() override { return E_NOTIMPL; }
  STDMETHODIMP get_Application(IDispatch** out) override { return self(out); }
  HRESULT self(IDispatch** out) {
    if (!out) return E_POINTER;
    *out = static_cast<IWebBrowser2*>(this);
    AddRef();
    return S_OK;
  }
  // A frame's parent is the document that holds it; the top browser answers itself.
  STDMETHODIMP get_Parent(IDispatch** out) override {
    if (!out) return E_POINTER;
    if (parent_ && parent_->document_) {
      *out = parent_->document_;
      (*out)->AddRef();
      return S_OK;
    }
    return self(out);
  }
  STDMETHODIMP get_Container(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  STDMETHODIMP get_Document(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = document_;
    if (document_) document_->AddRef();
    return S_OK;
  }
  STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    *out = parent_ ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP get_Type(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = document_ ? SysAllocString(u"HTML Document") : nullptr;
    return S_OK;
  }
  // The place a page asked for when it opened this browser's window; the host sizes the window itself.
  STDMETHODIMP get_Left(long* v) override { return placed(v, place_.left); }
  STDMETHODIMP put_Left(long v) override { return place_.left = v, S_OK; }
  STDMETHODIMP get_Top(long* v) override { return placed(v, place_.top); }
  STDMETHODIMP put_Top(long v) override { return place_.top = v, S_OK; }
  STDMETHODIMP get_Width(long* v) override { return placed(v, place_.width); }
  STDMETHODIMP put_Width(long v) override { return place_.width = v, S_OK; }
  STDMETHODIMP get_Height(long* v) override { return placed(v, place_.height); }
  STDMETHODIMP put_Height(long v) override { return place_.height = v, S_OK; }
  static HRESULT placed(long* v, long value) {
    if (!v) return E_POINTER;
    *v = value;
    return S_OK;
  }
  struct Place {
    long left = 0, top = 0, width = 0, height = 0;
  } place_;
  // window.open's features "left=..,top=..,width=..,height=.." given to the new browser before it navigates.
  static void placeOpened(IWebBrowser2* other, const std::u16string& features) {
    size_t start = 0;
    while (start <= features.size()) {
      size_t end = features.find(u',', start);
      if (end == std::u16string::npos) end = features.size();
      std::string item;
      for (size_t i = start; i < end; ++i)
        if (features[i] != u' ') item += char(features[i] < 128 ? std::tolower(int(features[i])) : '?');
      start = end + 1;
      const size_t equals = item.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = item.substr(0, equals);
      char* stop = nullptr;
      const long value = std::strtol(item.c_str() + equals + 1, &stop, 10);
      if (stop == item.c_str() + equals + 1) continue;
      if (key == "left") other->put_Left(value);
      else if (key == "top") other->put_Top(value);
      else if (key == "width") other->put_Width(value);
      else if (key == "height") other->put_Height(value);
    }
  }
  STDMETHODIMP get_LocationName(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = doc_ ? SysAllocString(com::toUtf16(doc_->title()).c_str()) : nullptr;
    return S_OK;
  }
  STDMETHODIMP get_LocationURL(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(url_.data(), UINT(url_.size()));
    return S_OK;
  }
  STDMETHODIMP get_Busy(VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    *out = readyState_ == READYSTATE_LOADING ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Quit() override {
    event(DISPID_ONQUIT, {});
    return S_OK;
  }
  STDMETHODIMP PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperty(BSTR, VARIANT* v) override {
    if (v) VariantInit(v);
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Name(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = SysAllocString(u"Tomelo browser");
    return S_OK;
  }
  STDMETHODIMP get_Visible(VARIANT_BOOL* out) override { return flag(visible_, out); }
  STDMETHODIMP put_Visible(VARIANT_BOOL v) override { return set(visible_, v); }
  STDMETHODIMP get_Offline(VARIANT_BOOL* out) override { return flag(offline_, out); }
  STDMETHODIMP put_Offline(VARIANT_BOOL v) override { return set(offline_, v); }
  STDMETHODIMP get_Silent(VARIANT_BOOL* out) override { return flag(silent_, out); }
  STDMETHODIMP put_Silent(VARIANT_BOOL v) override { return set(silent_, v); }
  STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL* out) override { return flag(asBrowser_, out); }
  STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL v) override { return set(asBrowser_, v); }
  STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL* out) override { return flag(dropTarget_, out); }
  STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL v) override {
    set(dropTarget_, v);
    if (window_ && top_ == this) SendMessage(window_, BrowserDropTargetMessage(), 0, 0);
    return S_OK;
  }
  static HRESULT flag(bool b, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = b ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  static HRESULT set(bool& b, VARIANT_BOOL v) {
    b = v != VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_ReadyState(READYSTATE* out) override {
    if (!out) return E_POINTER;
    *out = readyState_;
    return S_OK;
  }

  // Commands: zoom is kept for the view; printing and finding need a view and are disabled without one.
  STDMETHODIMP QueryStatusWB(OLECMDID command, OLECMDF* status) override {
    if (!status) return E_POINTER;
    switch (command) {
      case OLECMDID_ZOOM:
      case OLECMDID_OPTICAL_ZOOM:
      case OLECMDID_REFRESH:
      case OLECMDID_STOP:
      case OLECMDID_GETZOOMRANGE:
        *status = OLECMDF(OLECMDF_SUPPORTED | OLECMDF_ENABLED);
        return S_OK;
      case OLECMDID_PRINT:
        *status = OLECMDF(OLECMDF_SUPPORTED | (doc_ && layoutProvider(*doc_) ? OLECMDF_ENABLED : 0));
        return S_OK;
      case OLECMDID_FIND:
        *status = OLECMDF_SUPPORTED;
        return S_OK;
      default:
        *status = OLECMDF(0);
        return S_OK;
    }
  }
  STDMETHODIMP ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT* in, VARIANT* out) override {
    switch (command) {
      case OLECMDID_REFRESH:
        return Refresh();
      case OLECMDID_STOP:
        return Stop();
      case OLECMDID_ZOOM:
      case OLECMDID_OPTICAL_ZOOM: {
        long& value = command == OLECMDID_ZOOM ? zoom_ : opticalZoom_;
        if (in && in->vt != VT_EMPTY && in->vt != VT_NULL) {
          long v = variantLong(in);
          if (command == OLECMDID_ZOOM ? (v < 0 || v > 4) : (v < 10 || v > 1000)) return E_INVALIDARG;
          value = v;
          // The text size is the view's to show.
          if (LayoutProvider* view = command == OLECMDID_ZOOM && doc_ ? layoutProvider(*doc_) : nullptr)
            view->setZoom(int(v));
        }
        if (out) {
          VariantInit(out);
          out->vt = VT_I4;
          out->lVal = value;
        }
        return S_OK;
      }
      case OLECMDID_GETZOOMRANGE:
        if (out) {
          VariantInit(out);
          out->vt = VT_I4;
          out->lVal = 4 << 16;  // 0 … 4
        }
        return S_OK;
      case OLECMDID_PRINT: {
        // Only a shown page prints; asking the user is the default, as in the older browser.
        LayoutProvider* view = doc_ ? layoutProvider(*doc_) : nullptr;
        if (!view) return OLECMDERR_E_DISABLED;
        return view->print(option != OLECMDEXECOPT_DONTPROMPTUSER);
      }
      case OLECMDID_FIND:
        return OLECMDERR_E_DISABLED;
      default:
        return OLECMDERR_E_NOTSUPPORTED;
    }
  }

  // ---- WindowHost ----
  HRESULT navigate(BSTR url, bool replace) override { return navigateFromPage(combine(url_, text16(url)), replace); }
  HRESULT reload(bool) override { return url_.empty() ? S_OK : navigateFromPage(url_, true); }
  DWORD commandStatus(DWORD command) override {
    OLECMDF status = OLECMDF(0);
    QueryStatusWB(OLECMDID(command), &status);
    return DWORD(status);
  }
  HRESULT execCommand(DWORD command, DWORD option, VARIANT* in, VARIANT* out) override {
    return ExecWB(OLECMDID(command), OLECMDEXECOPT(option), in, out);
  }
  HRESULT execScript(BSTR code, BSTR language, VARIANT* result) override {
    if (result) VariantInit(result);
    if (!script_) return E_FAIL;
    Busy busy(this);
    HRESULT hr = script_->execScript(code, language, result);
    afterScripts();
    return hr;
  }
  bool fireEvent(IHTMLElement* target, const EventInit& e) override {
    if (!script_) return true;
    Busy busy(this);
    bool allowed = script_->fireEvent(target, e);
    afterScripts();
    return allowed;
  }
  // Whether a page may run its scripts: the host's security manager decides (asked as a service of its site),
  // else the system's; a manager that leaves the decision to the browser allows them.
  bool scriptsAllowed(const std::u16string& url) {
    CComPtr<IInternetSecurityManager> manager;
    if (CComQIPtr<IServiceProvider> services(site()); services)
      services->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager,
                             reinterpret_cast<void**>(&manager));
    if (!manager)
      CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetSecurityManager,
                       reinterpret_cast<void**>(&manager));
    if (!manager) return true;
    DWORD policy = URLPOLICY_ALLOW;
    const HRESULT hr = manager->ProcessUrlAction(url.c_str(), URLACTION_SCRIPT_RUN, reinterpret_cast<BYTE*>(&policy),
                                                 sizeof policy, nullptr, 0, 0, 0);
    if (FAILED(hr)) return true;
    return hr == S_OK && (policy & 0xFF) == URLPOLICY_ALLOW;
  }

  // A page's message: the host shows it when it answers IDocHostShowUI with S_OK, else the browser's own
  // box does; a silent browser, or a page its host loads silently (DLCTL_SILENT), shows none.
  void alertBox(BSTR text) override {
    if (top_->silent_ || (download_ & DLCTL_SILENT)) return;
    const std::u16string message = text16(text);
    CComQIPtr<IDocHostShowUI> show(site());
    LRESULT answer = 0;
    if (show && show->ShowMessage(top_->window_, const_cast<LPOLESTR>(message.c_str()), const_cast<LPOLESTR>(u""),
                                  MB_OK | MB_ICONEXCLAMATION, nullptr, 0, &answer) == S_OK)
      return;
    ::MessageBox(top_->window_, com::toUtf8(message).c_str(), "", MB_OK | MB_ICONEXCLAMATION);
  }
  // Asked of the host once per page, as the older browser did: the host makes one for each page it shows.
  IDispatch* external() override {
    if (!external_ && top_->host_) {
      IDispatch* d = nullptr;
      const std::u16string previous = std::exchange(externalCaller, url_);
      const HRESULT hr = top_->host_->GetExternal(&d);
      externalCaller = previous;
      if (SUCCEEDED(hr) && d) external_.Attach(d);
    }
    if (external_) external_.p->AddRef();
    return external_;
  }
  IDispatch* event() override { return script_ ? script_->event() : nullptr; }
  IHTMLWindow2* openWindow(BSTR url, BSTR name, BSTR features) override {
    std::u16string target = SysStringLen(url) ? combine(url_, text16(url)) : u"about:blank";
    std::u16string frame = text16(name);
    if (!frame.empty() && frame != u"_blank") {
      Browser* into = frame == u"_self"     ? this
                      : frame == u"_top"    ? top_
                      : frame == u"_parent" ? (parent_ ? parent_ : this)
                                            : top_->findFrame(frame);
      if (into) {
        into->navigateFromPage(target, false);
        return windowOf(into);
      }
    }
    CComPtr<IWebBrowser2> other = askNewWindow();
    if (!other) return nullptr;
    placeOpened(other, text16(features));
    CComBSTR address(target.c_str());
    if (FAILED(other->Navigate(address, nullptr, nullptr, nullptr, nullptr))) return nullptr;
    CComPtr<IDispatch> d;
    other->get_Document(&d);
    CComQIPtr<IHTMLDocument2> document(d.p);
    IHTMLWindow2* window = nullptr;
    if (document) document->get_parentWindow(&window);
    return window;
  }
  IHTMLWindow2* windowOf(Browser* b) {
    IHTMLWindow2* w = nullptr;
    if (b && b->document_) b->document_->get_parentWindow(&w);
    return w;
  }
  IHTMLWindow2* parentWindow() override { return windowOf(parent_); }
  IHTMLWindow2* topWindow() override { return windowOf(top_); }
  long frameCount() override { return long(frames_.size()); }
  IHTMLWindow2* frame(long index) override {
    return index >= 0 && size_t(index) < frames_.size() ? windowOf(frames_[size_t(index)]) : nullptr;
  }

 private:
  std::atomic<long> refs_{0};
  CComPtr<IDocHostUIHandler> host_;
  DOCHOSTUIINFO hostInfo_{sizeof(DOCHOSTUIINFO), 0, 0, nullptr, nullptr};
  CComPtr<IUnknown> site_;
  std::unique_ptr<BrowserPart> part_;
  Browser* top_;
  Browser* parent_;
  std::vector<Browser*> frames_;  // counted
  HWND window_ = nullptr;         // the view that shows the page, when one does
  std::vector<CComPtr<IDispatch>> sinks_;
  std::vector<DWORD> cookies_;
  DWORD lastCookie_ = 0;
  Ref<Document> doc_;
  IHTMLDocument2* document_ = nullptr;  // counted
  std::u16string url_;
  std::u16string name_;
  std::vector<std::u16string> history_;
  long historyAt_ = -1;
  READYSTATE readyState_ = READYSTATE_UNINITIALIZED;
  std::atomic<bool> stop_{false};
  long zoom_ = 2;
  long opticalZoom_ = 100;
  bool visible_ = true, offline_ = false, silent_ = false, asBrowser_ = false, dropTarget_ = true;
  VARIANT urlArg_{};
  std::unique_ptr<PageScript> script_;
  UINT_PTR timer_ = 0;
  UINT_PTR refreshTimer_ = 0;
  CComPtr<IDispatch> external_;  // the host's object for the page shown
  DWORD download_ = 0;           // the host's download control for the page under way
  std::string title_;            // as last told
  std::map<std::u16string, std::optional<std::string>> images_;  // the page's pictures; none: not readable
  std::map<std::u16string, std::optional<std::string>> styleSheets_;  // the same of its linked style sheets
  std::u16string refreshUrl_;
};

// A page that keeps sending itself elsewhere does not hold its caller forever.
constexpr int kMaxChainedNavigations = 16;

void runDeferred() {
  thread_local bool running = false;
  if (running) return;
  running = true;
  for (int n = 0; !tDeferred.empty(); ++n) {
    Deferred d = std::move(tDeferred.front());
    tDeferred.pop_front();
    if (n >= kMaxChainedNavigations) continue;
    if (Browser* b = Browser::of(d.browser)) b->navigateFromPage(d.url, d.replace);
  }
  running = false;
}

}  // namespace

HRESULT NavigateFromUser(IWebBrowser2* browser, BSTR url, BSTR targetFrame, VARIANT* postData, BSTR headers) {
  if (!browser || !url) return E_INVALIDARG;
  CComBSTR address(url);
  if (Browser* b = Browser::of(browser)) {
    if (IDocHostUIHandler* host = b->host()) {
      LPWSTR translated = nullptr;
      if (host->TranslateUrl(0, address, &translated) == S_OK && translated) address = translated;
      if (translated) CoTaskMemFree(translated);
    }
  }
  CComVariant frame;
  if (targetFrame && SysStringLen(targetFrame)) frame = CComVariant(targetFrame);
  CComVariant extra;
  if (headers && SysStringLen(headers)) extra = CComVariant(headers);
  return browser->Navigate(address, nullptr, frame.vt == VT_EMPTY ? nullptr : &frame, postData,
                           extra.vt == VT_EMPTY ? nullptr : &extra);
}

HRESULT LoadPageImage(IWebBrowser2* browser, const std::string& url,
                      const std::function<void(const std::string& bytes)>& show) {
  Browser* b = Browser::of(browser);
  return b ? b->loadImage(com::toUtf16(url), show) : E_INVALIDARG;
}

HRESULT LoadPageStyleSheet(IWebBrowser2* browser, const std::string& url, std::string* text) {
  Browser* b = Browser::of(browser);
  if (!b || !text) return E_INVALIDARG;
  const std::optional<std::string>& sheet = b->styleSheet(com::toUtf16(url));
  if (!sheet) return INET_E_DOWNLOAD_FAILURE;
  *text = *sheet;
  return S_OK;
}

HRESULT SetBrowserWindow(IWebBrowser2* browser, HWND window) {
  Browser* b = Browser::of(browser);
  if (!b) return E_INVALIDARG;
  b->setWindow(window);
  return S_OK;
}

UINT BrowserDropTargetMessage() {
  static const UINT message = RegisterWindowMessage("tomelo.BrowserDropTarget");
  return message;
}

HRESULT GetFrameBrowser(IWebBrowser2* browser, long index, IWebBrowser2** frame) {
  if (!frame) return E_POINTER;
  *frame = nullptr;
  Browser* b = Browser::of(browser);
  Browser* f = b ? b->frameAt(index) : nullptr;
  if (!f) return E_INVALIDARG;
  return f->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(frame));
}

HRESULT GetBrowserHost(IWebBrowser2* browser, IDocHostUIHandler** host) {
  if (!host) return E_POINTER;
  *host = nullptr;
  Browser* b = Browser::of(browser);
  if (!b) return E_INVALIDARG;
  *host = b->host();
  if (!*host) return S_FALSE;
  (*host)->AddRef();
  return S_OK;
}

HRESULT SetBrowserSite(IWebBrowser2* browser, IUnknown* site) {
  Browser* b = Browser::of(browser);
  if (!b) return E_INVALIDARG;
  b->setSite(site);
  return S_OK;
}

HRESULT AttachBrowserPart(IWebBrowser2* browser, std::unique_ptr<BrowserPart> part) {
  Browser* b = Browser::of(browser);
  if (!b) return E_INVALIDARG;
  b->attach(std::move(part));
  return S_OK;
}

void EnsurePageSetupKey() {
  static const char* const defaults[][2] = {{"header", "&b&bPage &p of &P"}, {"footer", "&d"},
                                            {"margin_top", "0.750000"},      {"margin_bottom", "0.750000"},
                                            {"margin_left", "0.750000"},     {"margin_right", "0.750000"}};
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPageSetupKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                     nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  for (const auto& value : defaults) {
    if (RegQueryValueEx(key, value[0], nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) continue;
    RegSetValueEx(key, value[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(value[1]), DWORD(std::strlen(value[1]) + 1));
  }
  RegCloseKey(key);
}

HRESULT CreateWebBrowser(IDocHostUIHandler* host, IWebBrowser2** browser) {
  if (!browser) return E_POINTER;
  EnsurePageSetupKey();
  auto* b = new Browser(host, nullptr, nullptr);
  b->askHostInfo();
  return b->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser));
}

}  // namespace tomelo::html

namespace tomelo::html {
std::u16string ExternalCallerUrl() { return externalCaller; }
}  // namespace tomelo::html
