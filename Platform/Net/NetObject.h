// The reference counting and interface lookup shared by the URL-moniker layer's own objects.
#pragma once

#include <atomic>

#include "Platform/Com/Unknown.h"

namespace tomelo::net {

// An object implementing the interfaces Itfs (each derived from IUnknown); QueryInterface answers IUnknown
// and each listed interface, plus those a derived class adds in queryMore.
template <class... Itfs>
class NetObject : public Itfs... {
 public:
  NetObject() = default;
  NetObject(const NetObject&) = delete;
  NetObject& operator=(const NetObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) *ppv = static_cast<IUnknown*>(static_cast<FirstOf<Itfs...>*>(this));
    ((*ppv == nullptr && riid == __uuidof(Itfs) ? (*ppv = static_cast<Itfs*>(this)) : nullptr), ...);
    if (!*ppv) *ppv = queryMore(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~NetObject() = default;
  // A further interface (base interfaces such as IInternetProtocolRoot); no reference taken.
  virtual void* queryMore(REFIID) { return nullptr; }

 private:
  template <class F, class...>
  struct First {
    using type = F;
  };
  template <class... T>
  using FirstOf = typename First<T...>::type;
  std::atomic<ULONG> refs_{1};  // the creator's reference
};

}  // namespace tomelo::net
