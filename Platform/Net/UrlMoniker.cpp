// The URL moniker and the bind context.
#include "Platform/Net/UrlMoniker.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Net/UrlMon.h"

namespace {

// Provides two COM objects over one base that counts their references: a moniker around a URL text
// that stays fixed, and a bind context that holds references to the objects given to it.
// CreateURLMoniker knows its context only by the display name, and resolves the URL against that
// before the moniker is made. Both objects start with one reference, which the creating function
// hands to its caller. The count is atomic but the context's lists have no lock, so threads
// sharing a context must take turns.
template <class Itf>
class Counted : public Itf {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local, because the member is gone once the object is deleted.
    const ULONG r = ULONG(--refs_);
    if (!r) delete this;
    return r;
  }
  // Release deletes through this base, so the destructor must be virtual for BindCtx to drop its
  // references.
  virtual ~Counted() = default;

 private:
  std::atomic<long> refs_{1};
};

// The memory comes from CoTaskMemAlloc because a display name is freed by its receiver with
// CoTaskMemFree. Null when there is no memory.
LPOLESTR taskCopy(const std::u16string& text) {
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(OLECHAR));
  copy[text.size()] = 0;
  return copy;
}

std::u16string displayName(IMoniker* moniker) {
  LPOLESTR name = nullptr;
  // A null moniker, a failed call and a missing name all give an empty text, which
  // CreateURLMoniker takes as having no base.
  if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name) return {};
  std::u16string text(name);
  CoTaskMemFree(name);
  return text;
}

class UrlMoniker final : public Counted<IMoniker> {
 public:
  explicit UrlMoniker(std::u16string url) : url_(std::move(url)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The first three are bases of IMoniker in a single line of inheritance, so one pointer serves
    // all four.
    if (riid != IID_IUnknown && riid != IID_IPersist && riid != IID_IPersistStream && riid != IID_IMoniker)
      return E_NOINTERFACE;
    *ppv = static_cast<IMoniker*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID, void** ppv) override { return none(ppv); }
  STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppv) override { return none(ppv); }
  // The moniker is its own reduced form; the caller gets a further reference to this object and
  // must release it.
  STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override {
    if (!reduced) return E_POINTER;
    *reduced = (AddRef(), this);
    return MK_S_REDUCED_TO_SELF;
  }
  STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** composite) override { return none(composite); }
  STDMETHODIMP Enum(BOOL, IEnumMoniker** monikers) override { return none(monikers); }
  STDMETHODIMP IsEqual(IMoniker* other) override {
    // Going through the display name lets a moniker of another class compare equal. The texts must
    // match exactly, case included, and null is simply unequal.
    return other && displayName(other) == url_ ? S_OK : S_FALSE;
  }
  STDMETHODIMP Hash(DWORD* hash) override {
    if (!hash) return E_POINTER;
    DWORD h = 0;
    // Equal URLs give equal hashes; "ab" gives 97 * 31 + 98 = 3105. Long texts wrap around, which
    // is harmless for unsigned arithmetic.
    for (char16_t c : url_) h = h * 31 + c;
    *hash = h;
    return S_OK;
  }
  STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  STDMETHODIMP Inverse(IMoniker** inverse) override { return none(inverse); }
  STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** prefix) override { return none(prefix); }
  STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** relative) override { return none(relative); }
  STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (!name) return E_POINTER;
    *name = taskCopy(url_);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** out) override {
    if (eaten) *eaten = 0;
    return none(out);
  }
  STDMETHODIMP IsSystemMoniker(DWORD* kind) override {
    if (!kind) return E_POINTER;
    *kind = MKSYS_URLMONIKER;
    return S_OK;
  }

 private:
  // Refuses a call but still clears its result, so a caller that looks only at the pointer finds
  // null.
  template <class T>
  static HRESULT none(T** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  std::u16string url_;
};

class BindCtx final : public Counted<IBindCtx> {
 public:
  ~BindCtx() override {
    ReleaseBoundObjects();
    for (auto& [key, object] : params_) object->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IBindCtx) return E_NOINTERFACE;
    *ppv = static_cast<IBindCtx*>(this);
    AddRef();
    return S_OK;
  }
  // An object may be registered several times; each registration holds a reference of its own and
  // needs its own revocation.
  STDMETHODIMP RegisterObjectBound(IUnknown* object) override {
    if (!object) return E_INVALIDARG;
    object->AddRef();
    bound_.push_back(object);
    return S_OK;
  }
  STDMETHODIMP RevokeObjectBound(IUnknown* object) override {
    for (auto it = bound_.begin(); it != bound_.end(); ++it) {
      if (*it != object) continue;
      // The entry goes before the release, so a destructor that calls back into this context finds
      // the list already up to date.
      bound_.erase(it);
      object->Release();
      return S_OK;
    }
    return MK_E_NOTBOUND;
  }
  STDMETHODIMP ReleaseBoundObjects() override {
    std::vector<IUnknown*> bound;
    // The list is emptied before the first release. An object that calls back meanwhile changes
    // the new list, not the one being walked.
    bound.swap(bound_);
    for (IUnknown* object : bound) object->Release();
    return S_OK;
  }
  STDMETHODIMP SetBindOptions(BIND_OPTS* options) override {
    if (!options) return E_INVALIDARG;
    options_ = *options;
    // The stored size is that of the structure kept here, whatever the caller filled in.
    options_.cbStruct = sizeof(BIND_OPTS);
    return S_OK;
  }
  STDMETHODIMP GetBindOptions(BIND_OPTS* options) override {
    if (!options) return E_INVALIDARG;
    *options = options_;
    return S_OK;
  }
  STDMETHODIMP GetRunningObjectTable(IRunningObjectTable** table) override {
    if (table) *table = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP RegisterObjectParam(LPOLESTR key, IUnknown* object) override {
    if (!key || !object) return E_INVALIDARG;
    // Taken before the old entry is revoked: if the same object is registered again under its key,
    // that release could otherwise be its last.
    object->AddRef();
    // The result is ignored, since a key without an earlier entry is the usual case.
    RevokeObjectParam(key);
    params_[key] = object;
    return S_OK;
  }
  STDMETHODIMP GetObjectParam(LPOLESTR key, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // A null key counts as not found. Keys are compared exactly, case included.
    auto it = key ? params_.find(key) : params_.end();
    if (it == params_.end()) return E_FAIL;
    *object = it->second;
    (*object)->AddRef();
    return S_OK;
  }
  STDMETHODIMP EnumObjectParam(IEnumString** keys) override {
    if (keys) *keys = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP RevokeObjectParam(LPOLESTR key) override {
    auto it = key ? params_.find(key) : params_.end();
    if (it == params_.end()) return E_FAIL;
    it->second->Release();
    params_.erase(it);
    return S_OK;
  }

 private:
  std::vector<IUnknown*> bound_;
  std::map<std::u16string, IUnknown*> params_;
  // What GetBindOptions reports until SetBindOptions is called: read-write access, with flags and
  // deadline zero.
  BIND_OPTS options_{sizeof(BIND_OPTS), 0, STGM_READWRITE, 0};
};

}  // namespace

HRESULT CreateURLMoniker(IMoniker* context, LPCWSTR url, IMoniker** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!url || !*url) return E_INVALIDARG;
  std::u16string full(url);
  const std::u16string base = displayName(context);
  if (!base.empty()) {
    std::vector<OLECHAR> buffer(base.size() + full.size() + 64);
    DWORD length = 0;
    HRESULT hr = CoInternetCombineUrl(base.c_str(), url, 0, buffer.data(), DWORD(buffer.size()), &length, 0);
    if (hr == S_FALSE) {
      // S_FALSE put the needed size, terminator included, into length; the second call then has
      // room for all of it.
      buffer.resize(length + 1);
      hr = CoInternetCombineUrl(base.c_str(), url, 0, buffer.data(), DWORD(buffer.size()), &length, 0);
    }
    // Only a complete combination replaces the text; after a failure the moniker names url as it
    // was given.
    if (hr == S_OK) full.assign(buffer.data(), length);
  }
  *out = new UrlMoniker(std::move(full));
  return S_OK;
}

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (reserved) return E_INVALIDARG;
  *out = new BindCtx;
  return S_OK;
}
