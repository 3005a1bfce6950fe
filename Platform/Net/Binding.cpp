// The binding: handler choice, MIME-filter stacking and the hop of reports to the starting thread.
#include "Platform/Net/Binding.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Net/NetObject.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/ThreadHop.h"

namespace tomelo::net {

namespace {

// Runs one URL request through a stack of protocol layers: a handler at index 0 and any MIME
// filters above it. Start picks the handler from the caller's own, the name-space factories or the
// system one; a MIME type reported later can put a filter on top. Layers report to their own
// LayerSink, which queues progress, data and results for the binding to pass to the layer above,
// or to the client when they came from the top. Reads go from the client to the top layer. Binding
// and sinks reference each other until Terminate or a failed Start.
class Binding;

// Null becomes an empty string, so a caller that must tell the two apart has to remember it
// separately, as ReportResult does.
std::u16string textOf(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// The sink and bind information of one layer of a binding (the handler, or a filter on it). Called on any
// thread; every report goes to the binding's queue, tagged with this sink.
class LayerSink : public NetObject<IInternetProtocolSink, IInternetBindInfo, IServiceProvider> {
 public:
  explicit LayerSink(Binding* binding);
  // The binding lets go: later calls do nothing.
  void detach();

  STDMETHODIMP Switch(PROTOCOLDATA* data) override;
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override;
  STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG progressMax) override;
  STDMETHODIMP ReportResult(HRESULT result, DWORD error, LPCWSTR text) override;
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override;
  STDMETHODIMP GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override;
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override;

 private:
  ~LayerSink() override;
  // The binding with a reference, or null once detached.
  Binding* binding();
  HRESULT post(std::function<void(Binding*, LayerSink*)> report);

  std::mutex lock_;
  // Counted while not null; guarded by lock_ because detach can run while another thread is
  // reporting.
  Binding* binding_;
};

// Owns one reference to each non-null pointer. They are given back in releaseAll, or by the method
// that pushed the layer when its Start fails.
struct Layer {
  IInternetProtocol* protocol = nullptr;
  IInternetProtocolSink* filterSink = nullptr;  // where the layer below reports; null for the handler
  LayerSink* sink = nullptr;                    // where this layer reports
};

class Binding : public NetObject<IInternetProtocol, IInternetBindInfo, IServiceProvider, IWinInetHttpInfo> {
 public:
  Binding() = default;
  // A handler the caller chose for this one request (its reference taken over), tried first.
  explicit Binding(IInternetProtocol* handler) : given_(handler) {}
  // IInternetProtocolRoot
  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD grfPI,
                     HANDLE_PTR reserved) override;
  // Continue, Read, Seek and the lock calls go to the top layer, whose output is what the client
  // sees; Suspend and Resume go to the handler at the bottom, where the transfer itself runs.
  STDMETHODIMP Continue(PROTOCOLDATA* data) override { return top() ? top()->Continue(data) : E_UNEXPECTED; }
  STDMETHODIMP Abort(HRESULT reason, DWORD options) override;
  STDMETHODIMP Terminate(DWORD options) override;
  STDMETHODIMP Suspend() override { return layers_.empty() ? E_UNEXPECTED : layers_[0].protocol->Suspend(); }
  STDMETHODIMP Resume() override { return layers_.empty() ? E_UNEXPECTED : layers_[0].protocol->Resume(); }
  // IInternetProtocol
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    return top() ? top()->Read(buffer, size, read) : E_UNEXPECTED;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    return top() ? top()->Seek(move, origin, position) : E_UNEXPECTED;
  }
  STDMETHODIMP LockRequest(DWORD options) override { return top() ? top()->LockRequest(options) : E_UNEXPECTED; }
  STDMETHODIMP UnlockRequest() override { return top() ? top()->UnlockRequest() : E_UNEXPECTED; }
  // IInternetBindInfo, for the layers
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override;
  STDMETHODIMP GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override;
  // IServiceProvider, for the layers
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override;
  // IWinInetHttpInfo
  STDMETHODIMP QueryOption(DWORD option, LPVOID buffer, DWORD* length) override;
  STDMETHODIMP QueryInfo(DWORD option, LPVOID buffer, DWORD* length, DWORD* flags, DWORD* reserved) override;

  // Reports of the layer that reports to sink, on the starting thread.
  void onSwitch(LayerSink* sink, PROTOCOLDATA data);
  void onProgress(LayerSink* sink, ULONG status, const std::u16string& text);
  void onData(LayerSink* sink, DWORD flags, ULONG progress, ULONG progressMax);
  void onResult(LayerSink* sink, HRESULT result, DWORD error, const std::u16string& text, bool hasText);

  // The queue pointer is copied under the lock and used outside it, so posting never holds lock_
  // and the queue stays alive for the call.
  void post(std::function<void()> report) {
    std::shared_ptr<ReportQueue> q;
    {
      std::lock_guard<std::mutex> g(lock_);
      q = queue_;
    }
    if (q) q->post(std::move(report));
  }

 protected:
  // Adds the base interfaces of IInternetProtocol and IWinInetHttpInfo, which have IIDs of their
  // own but are not named in the NetObject list.
  void* queryMore(REFIID riid) override {
    if (riid == IID_IInternetProtocolRoot) return static_cast<IInternetProtocolRoot*>(this);
    if (riid == IID_IWinInetInfo) return static_cast<IWinInetInfo*>(this);
    return nullptr;
  }

 private:
  ~Binding() override {
    releaseAll();
    if (given_) given_->Release();
  }

  IInternetProtocol* top() const { return layers_.empty() ? nullptr : layers_.back().protocol; }
  IInternetProtocol* given_ = nullptr;  // counted until started
  // The index of the layer reporting to sink, or -1 for a sink no longer (or never) in use.
  int layerOf(LayerSink* sink) const {
    if (dead_) return -1;
    for (size_t i = 0; i < layers_.size(); ++i)
      if (layers_[i].sink == sink) return int(i);
    return -1;
  }
  bool stackFilter(const std::u16string& type);
  HRESULT startHandler(IInternetProtocol* protocol, DWORD grfPI, HANDLE_PTR reserved);
  void releaseAll();
  // The caller's objects with a reference (null when none or released).
  IInternetBindInfo* clientInfo();
  IInternetProtocolSink* clientSink();

  std::mutex lock_;  // guards queue_, sink_ and info_, read from any thread
  std::shared_ptr<ReportQueue> queue_;
  IInternetProtocolSink* sink_ = nullptr;
  IInternetBindInfo* info_ = nullptr;
  std::u16string url_;  // fixed after Start
  DWORD grfPI_ = 0;
  // Starting thread only:
  std::vector<Layer> layers_;
  // MIME types already tried with a filter, without parameters; this keeps a filter that reports
  // its input type again from being stacked on itself.
  std::set<std::u16string> filteredTypes_;
  // started_ allows one real Start, dead_ makes layerOf reject late reports, and resultGiven_ lets
  // one final result through to the client.
  bool started_ = false, dead_ = false, resultGiven_ = false;
};

// --- LayerSink ---

LayerSink::LayerSink(Binding* binding) : binding_(binding) { binding_->AddRef(); }

LayerSink::~LayerSink() { detach(); }

// The pointer is cleared under the lock but released after it, since the release may be the last
// one and run the binding's destructor. A second call finds null and does nothing, so the
// destructor can call this again.
void LayerSink::detach() {
  Binding* b;
  {
    std::lock_guard<std::mutex> g(lock_);
    b = binding_;
    binding_ = nullptr;
  }
  if (b) b->Release();
}

Binding* LayerSink::binding() {
  std::lock_guard<std::mutex> g(lock_);
  if (binding_) binding_->AddRef();
  return binding_;
}

// Turns a call on any thread into a queued one. Once detached it returns E_UNEXPECTED; otherwise
// S_OK means only that the report was handed over, not that the client has seen it.
HRESULT LayerSink::post(std::function<void(Binding*, LayerSink*)> report) {
  Binding* b = binding();
  if (!b) return E_UNEXPECTED;
  AddRef();
  // The report holds the binding and this sink until it has run (or its queue is gone).
  std::shared_ptr<Binding> keepBinding(b, [](Binding* p) { p->Release(); });
  std::shared_ptr<LayerSink> keepSink(this, [](LayerSink* p) { p->Release(); });
  b->post([keepBinding, keepSink, report] { report(keepBinding.get(), keepSink.get()); });
  return S_OK;
}

STDMETHODIMP LayerSink::Switch(PROTOCOLDATA* data) {
  if (!data) return E_POINTER;
  // Only the structure is copied; the memory its pData points to is not, so that must still be
  // valid when the report runs.
  PROTOCOLDATA copy = *data;
  return post([copy](Binding* b, LayerSink* s) { b->onSwitch(s, copy); });
}

STDMETHODIMP LayerSink::ReportProgress(ULONG status, LPCWSTR text) {
  std::u16string t = textOf(text);
  return post([status, t](Binding* b, LayerSink* s) { b->onProgress(s, status, t); });
}

STDMETHODIMP LayerSink::ReportData(DWORD flags, ULONG progress, ULONG progressMax) {
  return post([=](Binding* b, LayerSink* s) { b->onData(s, flags, progress, progressMax); });
}

STDMETHODIMP LayerSink::ReportResult(HRESULT result, DWORD error, LPCWSTR text) {
  std::u16string t = textOf(text);
  bool has = text != nullptr;
  return post([=](Binding* b, LayerSink* s) { b->onResult(s, result, error, t, has); });
}

// Unlike the reports, this and the next two methods need an answer at once, so they call the
// binding directly on the calling thread, holding a reference for the length of the call.
STDMETHODIMP LayerSink::GetBindInfo(DWORD* flags, BINDINFO* info) {
  Binding* b = binding();
  if (!b) return E_UNEXPECTED;
  HRESULT hr = b->GetBindInfo(flags, info);
  b->Release();
  return hr;
}

STDMETHODIMP LayerSink::GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) {
  Binding* b = binding();
  if (!b) return E_UNEXPECTED;
  HRESULT hr = b->GetBindString(type, strings, count, fetched);
  b->Release();
  return hr;
}

STDMETHODIMP LayerSink::QueryService(REFGUID service, REFIID riid, void** ppv) {
  Binding* b = binding();
  if (!b) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT hr = b->QueryService(service, riid, ppv);
  b->Release();
  return hr;
}

// --- Binding ---

IInternetBindInfo* Binding::clientInfo() {
  std::lock_guard<std::mutex> g(lock_);
  if (info_) info_->AddRef();
  return info_;
}

IInternetProtocolSink* Binding::clientSink() {
  std::lock_guard<std::mutex> g(lock_);
  if (sink_) sink_->AddRef();
  return sink_;
}

STDMETHODIMP Binding::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD grfPI,
                            HANDLE_PTR reserved) {
  if (!url || !sink) return E_INVALIDARG;
  std::u16string scheme = SchemeOfUrl(url);
  // A parse-only call just checks for a scheme and returns before started_ is set, so a real Start
  // can still follow.
  if (grfPI & PI_PARSE_URL) return scheme.empty() ? S_FALSE : S_OK;
  if (started_) return E_UNEXPECTED;
  started_ = true;
  if (scheme.empty()) {
    dead_ = true;
    return INET_E_INVALID_URL;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    queue_ = ReportQueue::current();
    sink_ = sink;
    sink_->AddRef();
    info_ = bindInfo;
    if (info_) info_->AddRef();
  }
  url_ = url;
  grfPI_ = grfPI;

  HRESULT hr = INET_E_UNKNOWN_PROTOCOL;
  bool handled = false;
  // Ownership of the chosen handler moves to startHandler, leaving given_ null so the destructor
  // does not release it again.
  if (IInternetProtocol* given = std::exchange(given_, nullptr)) {
    hr = startHandler(given, grfPI, reserved);
    // Only INET_E_USE_DEFAULT_PROTOCOLHANDLER moves on to the next candidate. Any other failure,
    // such as E_ACCESSDENIED, is final and goes back to the caller.
    handled = hr != INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  }
  // The loop runs to its end even after a handler was found, because each factory in the list
  // carries a reference to release.
  for (IClassFactory* factory : NameSpaceFactories(scheme)) {
    IInternetProtocol* p = nullptr;
    if (!handled && SUCCEEDED(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&p)))) {
      hr = startHandler(p, grfPI, reserved);
      handled = hr != INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    }
    factory->Release();
  }
  if (!handled) {
    IInternetProtocol* p = nullptr;
    HRESULT created = CreateSystemHandler(scheme, &p);
    hr = SUCCEEDED(created) ? startHandler(p, grfPI, reserved) : INET_E_UNKNOWN_PROTOCOL;
  }
  // E_PENDING is a failure code by value but means the handler is still working, so the layer is
  // kept.
  if (FAILED(hr) && hr != E_PENDING) {
    if (hr == INET_E_USE_DEFAULT_PROTOCOLHANDLER) hr = INET_E_UNKNOWN_PROTOCOL;
    dead_ = true;
    releaseAll();
  }
  return hr;
}

// Starts a candidate handler (taking over the caller's reference); it stays the binding's handler unless it
// declines or fails.
HRESULT Binding::startHandler(IInternetProtocol* protocol, DWORD grfPI, HANDLE_PTR reserved) {
  auto* sink = new LayerSink(this);
  // Pushed before Start, so that layerOf can find the sink for reports the handler makes while
  // starting. On failure the layer is taken off again, and reports still queued from it no longer
  // match a layer.
  layers_.push_back({protocol, nullptr, sink});
  HRESULT hr = protocol->Start(url_.c_str(), sink, sink, grfPI, reserved);
  if (FAILED(hr) && hr != E_PENDING) {
    layers_.pop_back();
    sink->detach();
    sink->Release();
    protocol->Release();
  }
  return hr;
}

// Aborts from the top filter down to the handler and returns the handler's result alone; with two
// layers, index 1 goes first and its result is dropped.
STDMETHODIMP Binding::Abort(HRESULT reason, DWORD options) {
  if (layers_.empty()) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  for (size_t i = layers_.size(); i-- > 0;) {
    HRESULT one = layers_[i].protocol->Abort(reason, options);
    if (i == 0) hr = one;
  }
  return hr;
}

STDMETHODIMP Binding::Terminate(DWORD options) {
  // Set first, so reports the layers make while terminating, or that are still queued, are
  // ignored.
  dead_ = true;
  for (size_t i = layers_.size(); i-- > 0;) layers_[i].protocol->Terminate(options);
  releaseAll();
  return S_OK;
}

void Binding::releaseAll() {
  // The layers are moved to a local vector first, so a release that calls back into the binding
  // finds an empty stack rather than one half torn down.
  std::vector<Layer> layers;
  layers.swap(layers_);
  for (size_t i = layers.size(); i-- > 0;) {
    Layer& l = layers[i];
    l.sink->detach();
    l.sink->Release();
    if (l.filterSink) l.filterSink->Release();
    l.protocol->Release();
  }
  IInternetProtocolSink* sink;
  IInternetBindInfo* info;
  {
    std::lock_guard<std::mutex> g(lock_);
    sink = sink_;
    info = info_;
    sink_ = nullptr;
    info_ = nullptr;
  }
  if (sink) sink->Release();
  if (info) info->Release();
}

void Binding::onSwitch(LayerSink* sink, PROTOCOLDATA data) {
  int i = layerOf(sink);
  if (i < 0) return;
  // With a handler and one filter, a Switch from the handler (0 + 1 < 2) goes to the filter's
  // sink, while one from the filter (1 + 1 = 2) continues the filter itself.
  if (size_t(i) + 1 < layers_.size())
    layers_[i + 1].filterSink->Switch(&data);  // a filter continues the protocol it reads from
  else
    layers_[i].protocol->Continue(&data);
}

void Binding::onProgress(LayerSink* sink, ULONG status, const std::u16string& text) {
  int i = layerOf(sink);
  if (i < 0) return;
  if (size_t(i) + 1 < layers_.size()) {
    layers_[i + 1].filterSink->ReportProgress(status, text.c_str());
    return;
  }
  // Only the top layer's MIME type can add a filter. The new filter is then told the type, and the
  // client hears of one only when the filter reports it through its own sink. If no filter is
  // stacked, the client gets the report directly.
  if ((status == BINDSTATUS_MIMETYPEAVAILABLE || status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) && stackFilter(text)) {
    layers_.back().filterSink->ReportProgress(status, text.c_str());
    return;
  }
  // clientSink's reference keeps the client's sink alive even if it calls Terminate from within
  // the callback.
  if (IInternetProtocolSink* client = clientSink()) {
    client->ReportProgress(status, text.c_str());
    client->Release();
  }
}

void Binding::onData(LayerSink* sink, DWORD flags, ULONG progress, ULONG progressMax) {
  int i = layerOf(sink);
  if (i < 0) return;
  if (size_t(i) + 1 < layers_.size()) {
    layers_[i + 1].filterSink->ReportData(flags, progress, progressMax);
    return;
  }
  if (IInternetProtocolSink* client = clientSink()) {
    client->ReportData(flags, progress, progressMax);
    client->Release();
  }
}

void Binding::onResult(LayerSink* sink, HRESULT result, DWORD error, const std::u16string& text, bool hasText) {
  int i = layerOf(sink);
  if (i < 0) return;
  LPCWSTR t = hasText ? text.c_str() : nullptr;
  if (size_t(i) + 1 < layers_.size()) {
    layers_[i + 1].filterSink->ReportResult(result, error, t);
    return;
  }
  // Only the top layer's first result reaches the client; results passed between layers above are
  // not limited.
  if (resultGiven_) return;
  resultGiven_ = true;
  if (IInternetProtocolSink* client = clientSink()) {
    client->ReportResult(result, error, t);
    client->Release();
  }
}

bool Binding::stackFilter(const std::u16string& type) {
  IClassFactory* factory = MimeFilterFactory(type);
  if (!factory) return false;
  // Parameters are cut off for the comparison: "text/html;charset=utf-8" gives "text/html", and a
  // type without a semicolon is kept whole. The key stays in the set even if creating or starting
  // the filter fails, so that type is not tried again.
  std::u16string key = type.substr(0, type.find(u';'));
  if (!filteredTypes_.insert(key).second) {
    factory->Release();
    return false;
  }
  IInternetProtocol* filter = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter));
  factory->Release();
  if (FAILED(hr)) return false;
  IInternetProtocolSink* filterSink = nullptr;
  if (FAILED(filter->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&filterSink)))) {
    filter->Release();
    return false;
  }
  auto* sink = new LayerSink(this);
  // Must be filled before the push, while back() is still the layer the filter will read from. It
  // is a local passed by address through the reserved argument, so it is valid only during the
  // filter's Start.
  PROTOCOLFILTERDATA data{sizeof(PROTOCOLFILTERDATA), layers_.back().sink, layers_.back().protocol, nullptr, 0};
  layers_.push_back({filter, filterSink, sink});
  hr = filter->Start(url_.c_str(), sink, sink, grfPI_ | PI_FILTER_MODE, reinterpret_cast<HANDLE_PTR>(&data));
  if (SUCCEEDED(hr) || hr == E_PENDING) return true;
  layers_.pop_back();
  sink->detach();
  sink->Release();
  filterSink->Release();
  filter->Release();
  return false;
}

STDMETHODIMP Binding::GetBindInfo(DWORD* flags, BINDINFO* info) {
  if (!flags || !info) return E_INVALIDARG;
  if (IInternetBindInfo* client = clientInfo()) {
    HRESULT hr = client->GetBindInfo(flags, info);
    client->Release();
    return hr;
  }
  *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA;
  // Without client bind information, the structure is zeroed but keeps the caller's cbSize. The
  // copy is limited to the smaller of that size and ours, so a shorter structure is not overrun.
  ULONG size = info->cbSize;
  BINDINFO zero{};
  zero.cbSize = size;
  std::memcpy(info, &zero, size < sizeof(BINDINFO) ? size : sizeof(BINDINFO));
  return S_OK;
}

STDMETHODIMP Binding::GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) {
  if (!strings || !fetched) return E_INVALIDARG;
  *fetched = 0;
  // The URL comes from the binding's own copy, without asking the client. It is allocated with
  // CoTaskMemAlloc, so the receiver frees it with CoTaskMemFree; a 10-character URL takes 11 * 2 =
  // 22 bytes with its terminator.
  if (type == BINDSTRING_URL) {
    if (count < 1) return E_INVALIDARG;
    size_t bytes = (url_.size() + 1) * sizeof(char16_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, url_.c_str(), bytes);
    strings[0] = copy;
    *fetched = 1;
    return S_OK;
  }
  if (IInternetBindInfo* client = clientInfo()) {
    HRESULT hr = client->GetBindString(type, strings, count, fetched);
    client->Release();
    return hr;
  }
  return INET_E_USE_DEFAULT_SETTING;
}

STDMETHODIMP Binding::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Services come from the client's sink, if it offers IServiceProvider; after releaseAll there is
  // no client and the answer is E_NOINTERFACE.
  IInternetProtocolSink* client = clientSink();
  if (!client) return E_NOINTERFACE;
  IServiceProvider* provider = nullptr;
  HRESULT hr = client->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider));
  client->Release();
  if (FAILED(hr)) return E_NOINTERFACE;
  hr = provider->QueryService(service, riid, ppv);
  provider->Release();
  return hr;
}

STDMETHODIMP Binding::QueryOption(DWORD option, LPVOID buffer, DWORD* length) {
  // Asks the handler at index 0 rather than the top, since a filter only transforms data and the
  // connection's details belong to the handler. QueryInfo does the same.
  if (layers_.empty()) return E_UNEXPECTED;
  IWinInetInfo* info = nullptr;
  if (FAILED(layers_[0].protocol->QueryInterface(IID_IWinInetInfo, reinterpret_cast<void**>(&info)))) return E_NOTIMPL;
  HRESULT hr = info->QueryOption(option, buffer, length);
  info->Release();
  return hr;
}

STDMETHODIMP Binding::QueryInfo(DWORD option, LPVOID buffer, DWORD* length, DWORD* flags, DWORD* reserved) {
  if (layers_.empty()) return E_UNEXPECTED;
  IWinInetHttpInfo* info = nullptr;
  if (FAILED(layers_[0].protocol->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info))))
    return E_NOTIMPL;
  HRESULT hr = info->QueryInfo(option, buffer, length, flags, reserved);
  info->Release();
  return hr;
}

}  // namespace

IInternetProtocol* NewBinding() { return new Binding; }

IInternetProtocol* NewBinding(IInternetProtocol* handler) {
  // The constructor takes over a reference, so one is added here and the caller keeps its own. A
  // null handler leaves the normal choice by scheme.
  if (handler) handler->AddRef();
  return new Binding(handler);
}

}  // namespace tomelo::net
