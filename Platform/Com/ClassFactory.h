// IClassFactory: the class object a server hands out for each of its classes.
#pragma once

#include "Platform/Com/Unknown.h"

TOMELO_INTERFACE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046");
struct IClassFactory : IUnknown {
  // outer is the controlling unknown when the new object is aggregated; it may then only ask for IUnknown.
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) PURE;
  STDMETHOD(LockServer)(BOOL lock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

namespace tomelo::com {

// The class object of a class built into a library: a static that lives in the process's class table
// (never destroyed, so it counts nothing), making each object with `create` (which asks it for riid).
// A server whose class objects lock it overrides LockServer.
class BuiltinClassFactory : public IClassFactory {
 public:
  explicit BuiltinClassFactory(HRESULT (*create)(REFIID riid, void** ppv)) : create_(create) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  HRESULT (*create_)(REFIID riid, void** ppv);
};

}  // namespace tomelo::com
