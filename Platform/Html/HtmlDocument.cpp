// The creatable HTML document and its asynchronous load.
#include "Platform/Html/HtmlDocument.h"

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Com/ShellLink.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Net/Binding.h"
#include "Platform/Net/ThreadHop.h"
#include "Platform/Net/UrlMoniker.h"

namespace tomelo::html {
namespace {

// How often a load under way takes its network reports, in milliseconds.
constexpr UINT kPumpInterval = 10;

// One URL read through a binding; its reports come from the owner thread's report queue.
class Download final : public IInternetProtocolSink, public IInternetBindInfo {
 public:
  // Download has two interface bases and so two IUnknown subobjects. IUnknown is answered with the
  // sink's pointer, so repeated queries for it give the same address, as COM identity needs.
  // Unknown interfaces leave null behind with E_NOINTERFACE, and the count rises only on success.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IInternetProtocolSink) *ppv = static_cast<IInternetProtocolSink*>(this);
    else if (riid == IID_IInternetBindInfo) *ppv = static_cast<IInternetBindInfo*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // The new count is kept in a local because delete this destroys refs_ before the return.
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  // After stop() there is no protocol left to continue, so a late call gets E_FAIL.
  STDMETHODIMP Switch(PROTOCOLDATA* data) override { return protocol_ ? protocol_->Continue(data) : E_FAIL; }
  STDMETHODIMP ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
  // The sizes reported are ignored: each report drains whatever the binding can give at that
  // moment.
  STDMETHODIMP ReportData(DWORD, ULONG, ULONG) override {
    readAll();
    return S_OK;
  }
  // The remaining bytes are read before done is set, because pump finishes the load, and with it
  // the binding, once it sees done.
  STDMETHODIMP ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
    readAll();
    result = hr;
    done = true;
    return S_OK;
  }
  // The asynchronous flag lets Start return before the data is there. The verb is written only if
  // the caller's structure is at least as large as the BINDINFO known here.
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override {
    if (flags) *flags = BINDF_ASYNCHRONOUS | BINDF_NO_UI;
    if (info && info->cbSize >= sizeof(BINDINFO)) info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  STDMETHODIMP GetBindString(ULONG, LPOLESTR*, ULONG, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    return E_NOTIMPL;
  }

  // Passes this object as both sink and bind info. When Start fails the protocol is still held, so
  // the caller must call stop() before it lets the download go.
  HRESULT start(const std::u16string& url) {
    protocol_ = net::NewBinding();
    if (!protocol_) return E_OUTOFMEMORY;
    return protocol_->Start(url.c_str(), this, this, 0, 0);
  }
  // A binding that has not reported its result is aborted first, then terminated and released. The
  // null pointer makes a second call do nothing, and a download filled from a file, which never
  // had a protocol, passes straight through.
  void stop() {
    if (!protocol_) return;
    if (!done) protocol_->Abort(E_ABORT, 0);
    protocol_->Terminate(0);
    protocol_->Release();
    protocol_ = nullptr;
  }

  std::string data;
  // Counts as failed until ReportResult, or the file load, says otherwise.
  HRESULT result = E_FAIL;
  bool done = false;

 private:
  ~Download() = default;
  // Reads until the protocol has nothing more for now or has reached its end; both show as a code
  // other than S_OK or as zero bytes.
  void readAll() {
    if (!protocol_) return;
    char buffer[16384];
    for (;;) {
      ULONG n = 0;
      const HRESULT hr = protocol_->Read(buffer, sizeof buffer, &n);
      // Bytes are kept before the code is looked at, since the last piece may come with a code
      // other than S_OK. For 20000 bytes, a read of 16384 with S_OK and one of 3616 with S_FALSE
      // both count.
      if (n) data.append(buffer, n);
      if (hr != S_OK || n == 0) break;
    }
  }
  // Starts at 1 for whoever creates the object, so a new Download needs no AddRef.
  ULONG refs_ = 1;
  IInternetProtocol* protocol_ = nullptr;
};

// Declared ahead of its definition because the timer map below stores pointers to it and the class
// itself uses the map.
class Loadable;
// The loads under way on this thread, by their timer.
thread_local std::map<UINT_PTR, Loadable*> tLoads;

// What the created document adds to the document object; it lives inside it and shares its count.
class Loadable final : public DocumentExtension,
                       public IPersistFile,
                       public IPersistMoniker,
                       public IOleObject,
                       public IOleControl,
                       public IConnectionPointContainer,
                       public IConnectionPoint {
 public:
  explicit Loadable(IHTMLDocument2* owner) : owner_(owner) {}
  // The load ends first, so that the timer is gone from tLoads before this address becomes
  // invalid. Then the references held on the sinks and the site are given back.
  ~Loadable() override {
    endLoad();
    for (auto& [cookie, sink] : sinks_) sink->Release();
    if (site_) site_->Release();
  }

  // Only fills in the pointer and takes no reference; for an interface it does not know, *ppv
  // stays as it was. IConnectionPoint is not among the answers: it is reached through
  // FindConnectionPoint.
  void query(REFIID riid, void** ppv) override {
    if (riid == IID_IPersist || riid == IID_IPersistFile) *ppv = static_cast<IPersistFile*>(this);
    else if (riid == IID_IPersistMoniker) *ppv = static_cast<IPersistMoniker*>(this);
    else if (riid == IID_IOleObject) *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleControl) *ppv = static_cast<IOleControl*>(this);
    else if (riid == IID_IConnectionPointContainer) *ppv = static_cast<IConnectionPointContainer*>(this);
  }

  // IUnknown, for every interface of the extension: the document's.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

  // IPersistFile and IPersistMoniker
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_HTMLDocument;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  // Reads the whole file at once but does not parse it here. The bytes go into a Download already
  // marked done, so the next timer tick finishes the load the same way as a network one. A file
  // that cannot be opened or read leaves a load under way untouched.
  STDMETHODIMP Load(LPCOLESTR fileName, DWORD) override {
    if (!fileName) return E_POINTER;
    const std::string path = com::toUtf8(fileName);
    std::ifstream in(path, std::ios::binary);
    if (!in) return STG_E_FILENOTFOUND;
    std::ostringstream body;
    body << in.rdbuf();
    // The file stream is tested, not body: inserting an empty file sets the fail bit on body, and
    // an empty file is still a valid document.
    if (in.bad()) return STG_E_READFAULT;
    // Must come before download_ is assigned, because beginLoad ends the previous load and would
    // stop and release the new download too.
    beginLoad("file://" + path);
    download_ = new Download;
    download_->data = body.str();
    download_->result = S_OK;
    download_->done = true;
    return S_OK;
  }
  STDMETHODIMP Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurFile(LPOLESTR* fileName) override {
    if (fileName) *fileName = nullptr;
    return E_NOTIMPL;
  }
  // The new binding is started before the old load is ended, so a moniker without a name or a
  // start that fails leaves the load under way as it was. On success the answer is E_PENDING,
  // which here means that the load has begun.
  STDMETHODIMP Load(BOOL, IMoniker* name, IBindCtx*, DWORD) override {
    if (!name) return E_INVALIDARG;
    LPOLESTR display = nullptr;
    HRESULT hr = name->GetDisplayName(nullptr, nullptr, &display);
    if (FAILED(hr) || !display) return FAILED(hr) ? hr : E_FAIL;
    const std::u16string url(display);
    CoTaskMemFree(display);
    auto* download = new Download;
    hr = download->start(url);
    if (FAILED(hr)) {
      download->stop();
      download->Release();
      return hr;
    }
    beginLoad(com::toUtf8(url));
    download_ = download;
    return E_PENDING;
  }
  STDMETHODIMP Save(IMoniker*, IBindCtx*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP SaveCompleted(IMoniker*, IBindCtx*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurMoniker(IMoniker** name) override {
    if (name) *name = nullptr;
    return E_NOTIMPL;
  }

  // IOleObject: the client site and little else; the document shows nothing.
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    // The new site is counted before the old one is released, so setting the same site again
    // cannot drop its last reference in between.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    readDownloadControl();
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  // Drops a load under way without telling the sinks; the site and the advised sinks stay.
  STDMETHODIMP Close(DWORD) override {
    endLoad();
    return S_OK;
  }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override {
    if (data) *data = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override {
    if (verbs) *verbs = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR* type) override {
    if (type) *type = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD* connection) override {
    if (connection) *connection = 0;
    return E_NOTIMPL;
  }
  // The entry leaves the map before the sink is released, so code run by that release already
  // finds the cookie gone.
  STDMETHODIMP Unadvise(DWORD cookie) override {
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    IPropertyNotifySink* sink = it->second;
    sinks_.erase(it);
    sink->Release();
    return S_OK;
  }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override {
    if (advise) *advise = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
    if (status) *status = 0;
    return S_OK;
  }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnMnemonic(LPMSG) override { return E_NOTIMPL; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID id) override {
    // By the OLE convention DISPID_UNKNOWN says that several ambient properties may have changed,
    // so the value is read again then too.
    if (id == DISPID_AMBIENT_DLCONTROL || id == DISPID_UNKNOWN) readDownloadControl();
    return S_OK;
  }
  STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

  // IConnectionPointContainer: the one point of IPropertyNotifySink.
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != IID_IPropertyNotifySink) return CONNECT_E_NOCONNECTION;
    *point = (AddRef(), static_cast<IConnectionPoint*>(this));
    return S_OK;
  }
  // IConnectionPoint (its Unadvise is IOleObject's above: both end an advise by its cookie).
  STDMETHODIMP GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = IID_IPropertyNotifySink;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override {
    if (!container) return E_POINTER;
    *container = (AddRef(), static_cast<IConnectionPointContainer*>(this));
    return S_OK;
  }
  // The reference from QueryInterface is the one the map owns, until Unadvise or the destructor
  // releases it. Cookies count up from 1, which leaves 0 as the value a failed advise hands back.
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IPropertyNotifySink* notify = nullptr;
    if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&notify))) || !notify)
      return CONNECT_E_CANNOTCONNECT;
    *cookie = ++lastCookie_;
    sinks_[*cookie] = notify;
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
  }

  // The thread's timer: takes the network reports and ends the load once the data is in.
  static void CALLBACK pump(HWND, UINT, UINT_PTR timer, DWORD) {
    // Reports are taken first, as they are what can set done. The load is looked up only
    // afterwards, because code run by the reports may have ended it; its timer is then missing
    // from the map.
    net::PumpNetworkReports();
    auto it = tLoads.find(timer);
    if (it == tLoads.end()) return;
    Loadable* load = it->second;
    if (load->download_ && load->download_->done) load->finishLoad();
  }

 private:
  // Asks the site's IDispatch for the ambient property and converts the answer to a 32-bit
  // integer. Without a site, without IDispatch or after a failed read or conversion the previous
  // value stays.
  void readDownloadControl() {
    CComQIPtr<IDispatch> ambient(site_);
    if (!ambient) return;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant value, number;
    if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                  nullptr)) &&
        SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)))
      downloadControl_ = DWORD(number.lVal);
  }

  // Ends the previous load first, so a document has at most one timer and one download. The timer
  // belongs to no window, so the system picks its id, and that id is the key by which pump finds
  // this object. Callers set download_ afterwards.
  void beginLoad(std::string url) {
    endLoad();
    url_ = std::move(url);
    timer_ = SetTimer(nullptr, 0, kPumpInterval, &Loadable::pump);
    if (timer_) tLoads[timer_] = this;
    tellReadyState("loading");
  }
  // Can be called at any time and more than once, since each part is cleared once it is let go.
  void endLoad() {
    if (timer_) {
      KillTimer(nullptr, timer_);
      tLoads.erase(timer_);
      timer_ = 0;
    }
    if (download_) {
      download_->stop();
      download_->Release();
      download_ = nullptr;
    }
  }
  void finishLoad() {
    // Held: a sink told of the end may let the document go.
    CComPtr<IHTMLDocument2> keep(owner_);
    // Copied out because endLoad releases the download. A failed result gives empty text, even if
    // some bytes had arrived.
    const std::string body = SUCCEEDED(download_->result) ? download_->data : std::string();
    // The timer and download are cleared before the sinks are told, so a sink that starts another
    // load from OnChanged is not undone by this one.
    endLoad();
    Ref<Document> tree = Document::parse(body, url_);
    // The new tree is in place before "complete" goes out, so a sink that looks at the document
    // then sees the loaded content.
    replaceDocumentTree(owner_, *tree);
    tellReadyState("complete");
  }
  // The state is set before the sinks hear of it, so they can read the new value inside OnChanged.
  // They are called from a counted copy, because a sink may unadvise itself during the call and
  // change the map being walked.
  void tellReadyState(const char* state) {
    setReadyState(owner_, state);
    std::vector<CComPtr<IPropertyNotifySink>> sinks;
    for (auto& [cookie, sink] : sinks_) sinks.emplace_back(sink);
    for (auto& sink : sinks) sink->OnChanged(DISPID_READYSTATE);
  }

  IHTMLDocument2* owner_;  // not counted: the extension lives inside it
  IOleClientSite* site_ = nullptr;
  std::map<DWORD, IPropertyNotifySink*> sinks_;
  DWORD lastCookie_ = 0;
  DWORD downloadControl_ = 0;
  UINT_PTR timer_ = 0;
  Download* download_ = nullptr;
  std::string url_;
};

// Starts from an empty parsed tree and attaches the extension before the final query, so that riid
// may name one of the extension's interfaces. The local pointer drops its reference on return: the
// caller's is the only one added for it, and a refused riid lets the document go.
HRESULT CreateHtmlDocument(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  Ref<Document> tree = Document::parse("");
  CComPtr<IHTMLDocument2> document;
  HRESULT hr = getDocumentObject(*tree, &document);
  if (FAILED(hr)) return hr;
  setDocumentExtension(document, std::make_unique<Loadable>(document.p));
  return document->QueryInterface(riid, ppv);
}

// Its initializer runs the registration when the program's static objects are set up; the value
// itself has no use.
[[maybe_unused]] const bool registered = (RegisterHtmlDocumentClass(), true);

}  // namespace

// Function-local statics make the registration happen once however often this is called. The
// factory comes before the cookie because the registration takes its address, and
// REGCLS_MULTIPLEUSE lets the one entry serve repeated creations.
void RegisterHtmlDocumentClass() {
  static com::BuiltinClassFactory theClass(&CreateHtmlDocument);
  static const DWORD cookie = [] {
    DWORD c = 0;
    CoRegisterClassObject(CLSID_HTMLDocument, &theClass, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c);
    return c;
  }();
  (void)cookie;
}

}  // namespace tomelo::html
