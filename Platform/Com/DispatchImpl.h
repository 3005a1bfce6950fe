// DispatchImpl and DispatchExImpl: the dispatch methods of an object answered by its interface's dispatch
// table, and JoinedDispatchImpl for an IDispatch that joins several interfaces of one object.
//
//   class CShelf : public tomelo::com::DispatchImpl<CShelf, IShelf, shelfTable> { ... IShelf's own members ... };
//
// The object supplies IUnknown (QueryInterface, AddRef, Release) as usual; the template supplies
// GetTypeInfoCount, GetTypeInfo, GetIDsOfNames and Invoke, and for DispatchExImpl the IDispatchEx members.
// There is no type information: GetTypeInfoCount answers 0.
#pragma once

#include <type_traits>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/DispatchTable.h"

namespace tomelo::com {

// The type-information members of an IDispatch that has none.
template <class Itf>
class WithoutTypeInfo : public Itf {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
};

template <class T, class Itf, const DispatchTable<Itf>& (*Table)()>
class DispatchImpl : public WithoutTypeInfo<Itf> {
 public:
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return Table().getIDsOfNames(names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return Table().invoke(static_cast<Itf*>(static_cast<T*>(this)), id, flags, params, result, excepInfo, argErr);
  }
};

// For an interface derived from IDispatchEx: the members of the table, with no dynamic ones (fdexNameEnsure
// adds nothing, members cannot be deleted).
template <class T, class Itf, const DispatchTable<Itf>& (*Table)()>
class DispatchExImpl : public DispatchImpl<T, Itf, Table> {
  static_assert(std::is_base_of_v<IDispatchEx, Itf>);

 public:
  STDMETHODIMP GetDispID(BSTR name, DWORD flags, DISPID* id) override {
    if (!id) return E_POINTER;
    return Table().idOfName(name, (flags & fdexNameCaseSensitive) != 0, id);
  }
  STDMETHODIMP InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                        IServiceProvider*) override {
    return this->Invoke(id, IID_NULL, lcid, flags ? flags : DISPATCH_METHOD, params, result, excepInfo, nullptr);
  }
  STDMETHODIMP DeleteMemberByName(BSTR name, DWORD flags) override {
    DISPID id;
    return FAILED(GetDispID(name, flags, &id)) ? DISP_E_MEMBERNOTFOUND : S_FALSE;
  }
  STDMETHODIMP DeleteMemberByDispID(DISPID id) override { return Table().has(id) ? S_FALSE : DISP_E_MEMBERNOTFOUND; }
  STDMETHODIMP GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override {
    return Table().memberProperties(id, fetch, properties);
  }
  STDMETHODIMP GetMemberName(DISPID id, BSTR* name) override {
    if (!name) return E_POINTER;
    const std::u16string* n = Table().nameOf(id);
    *name = n ? SysAllocStringLen(n->data(), UINT(n->size())) : nullptr;
    return n ? (*name ? S_OK : E_OUTOFMEMORY) : DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP GetNextDispID(DWORD, DISPID id, DISPID* next) override { return Table().nextDispID(id, next); }
  STDMETHODIMP GetNameSpaceParent(IUnknown** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return S_FALSE;
  }
};

// An IDispatch whose members are those of several interfaces of the object (each with its own table), in the
// order given: names resolve through the joined names, an Invoke goes to the first interface that has the id.
template <class T, auto... Tables>
class JoinedDispatchImpl : public WithoutTypeInfo<IDispatch> {
 public:
  static const DispatchNames& joinedNames() {
    static const DispatchNames names{static_cast<const DispatchNames*>(&Tables())...};
    return names;
  }

  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return joinedNames().getIDsOfNames(names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    ((hr = hr == DISP_E_MEMBERNOTFOUND ? part<Tables>(id, flags, params, result, excepInfo, argErr) : hr), ...);
    return hr;
  }

 private:
  template <auto Table>
  HRESULT part(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    using Itf = typename std::remove_cvref_t<decltype(Table())>::Interface;
    if (!Table().has(id)) return DISP_E_MEMBERNOTFOUND;
    return Table().invoke(static_cast<Itf*>(static_cast<T*>(this)), id, flags, params, result, excepInfo, argErr);
  }
};

}  // namespace tomelo::com
