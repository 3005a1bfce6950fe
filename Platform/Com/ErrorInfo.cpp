// The per-thread error object and the standard error-information object.
#include "Platform/Com/ErrorInfo.h"

#include <atomic>
#include <utility>

#include "Platform/Com/AtlBase.h"

namespace {

// The thread's error object, released when the thread ends.
struct ErrorSlot {
  // The slot owns one reference to info; null means this thread has no error pending.
  IErrorInfo* info = nullptr;
  ~ErrorSlot() {
    if (info) info->Release();
  }
};
thread_local ErrorSlot tError;

// One reference count serves both interfaces: a creator fills the object through ICreateErrorInfo,
// a reader takes the same data through IErrorInfo.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Each base carries its own IUnknown, so IUnknown is answered through the IErrorInfo base
    // whichever interface was asked. COM identity tests compare these pointers and need one fixed
    // choice.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo)
      *ppv = static_cast<IErrorInfo*>(this);
    else if (riid == IID_ICreateErrorInfo)
      *ppv = static_cast<ICreateErrorInfo*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because refs_ no longer exists after delete this.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  STDMETHODIMP GetGUID(GUID* guid) override { return guid ? (*guid = guid_, S_OK) : E_INVALIDARG; }
  STDMETHODIMP GetSource(BSTR* s) override { return source_.CopyTo(s); }
  STDMETHODIMP GetDescription(BSTR* s) override { return description_.CopyTo(s); }
  STDMETHODIMP GetHelpFile(BSTR* s) override { return helpFile_.CopyTo(s); }
  STDMETHODIMP GetHelpContext(DWORD* c) override { return c ? (*c = helpContext_, S_OK) : E_INVALIDARG; }

  STDMETHODIMP SetGUID(REFGUID guid) override { return guid_ = guid, S_OK; }
  STDMETHODIMP SetSource(LPOLESTR s) override { return source_ = s, S_OK; }
  STDMETHODIMP SetDescription(LPOLESTR s) override { return description_ = s, S_OK; }
  STDMETHODIMP SetHelpFile(LPOLESTR s) override { return helpFile_ = s, S_OK; }
  STDMETHODIMP SetHelpContext(DWORD c) override { return helpContext_ = c, S_OK; }

 private:
  // Private, so that code outside the class can end the object only through Release.
  ~ErrorObject() = default;
  // Starts at 1: this is the reference that CreateErrorInfo hands to its caller.
  std::atomic<ULONG> refs_{1};
  GUID guid_ = GUID_NULL;
  CComBSTR source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

}  // namespace

STDAPI SetErrorInfo(DWORD, IErrorInfo* info) {
  // The new object is referenced before the old one is released, so setting the object already
  // held cannot destroy it. The slot also holds its new value by the time the old object's
  // destructor may run.
  if (info) info->AddRef();
  IErrorInfo* old = std::exchange(tError.info, info);
  if (old) old->Release();
  return S_OK;
}

STDAPI GetErrorInfo(DWORD, IErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = std::exchange(tError.info, nullptr);
  // No AddRef is needed: the slot's reference has become the caller's, and a second call in a row
  // answers S_FALSE.
  return *info ? S_OK : S_FALSE;
}

STDAPI CreateErrorInfo(ICreateErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = new ErrorObject;
  return S_OK;
}
