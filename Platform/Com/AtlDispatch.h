// IDispatchImpl over a dispatch table of the class, in place of a type library: member names, DISPIDs,
// invoke kinds, parameter types and defaults, and the member function each entry calls.
//
//   class CThing : public CComObjectRoot, public IDispatchImpl<CThing, IThing> {
//    public:
//     BEGIN_DISPATCH_MAP(CThing)
//       DISPATCH_ENTRY("Add", 1, DISPATCH_METHOD, &CThing::invokeAdd, {VT_I4}, {VT_I4, "1"})
//       DISPATCH_ENTRY("Name", 2, DISPATCH_PROPERTYGET, &CThing::getName)
//       DISPATCH_ENTRY("Name", 2, DISPATCH_PROPERTYPUT, &CThing::putName, {VT_BSTR})
//     END_DISPATCH_MAP()
//     HRESULT invokeAdd(tomelo::com::DispatchArgs& args, VARIANT* result);  // args[0].lVal, args[1].lVal
//   };
//
// Arguments reach the member function in call order, each converted to its parameter's type (VT_VARIANT:
// as given, references followed); an optional parameter left out gets its default, converted from the
// default's text, or a VT_ERROR variant holding DISP_E_PARAMNOTFOUND when it has none.
#pragma once

#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/Dispatch.h"

namespace tomelo::com {

struct DispatchParam {
  VARTYPE vt = VT_EMPTY;        // VT_EMPTY ends the list
  const char* defaultValue = nullptr;
  bool optional = false;        // set by a default, or explicitly for an optional VARIANT without one
};

// A parameter with a default value (a text converted to the parameter's type), or an optional one.
constexpr DispatchParam optionalParam(VARTYPE vt, const char* defaultValue = nullptr) {
  return {vt, defaultValue, true};
}

class DispatchArgs {
 public:
  VARIANT& operator[](size_t i) { return args_[i]; }
  size_t size() const { return args_.size(); }
  // The invoke kind the call came with, and the caller's exception block (may be null).
  WORD kind = 0;
  EXCEPINFO* excepInfo = nullptr;

 private:
  friend HRESULT prepareDispatchArgs(const DispatchParam* params, WORD kind, DISPPARAMS* dp, DispatchArgs& out,
                                     UINT* argErr);
  std::vector<CComVariant> args_;
};

// Checks the named arguments and the count, converts the arguments; the failing argument's position in
// rgvarg goes to argErr.
HRESULT prepareDispatchArgs(const DispatchParam* params, WORD kind, DISPPARAMS* dp, DispatchArgs& out, UINT* argErr);
// True when a member name matches the name asked for (not case-sensitive).
bool dispatchNameMatches(const char* member, LPOLESTR name);

template <class T>
struct DispatchEntry {
  const char* name;  // null ends the table
  DISPID id;
  WORD kinds;  // the invoke kinds this entry serves
  HRESULT (T::*method)(DispatchArgs& args, VARIANT* result);
  DispatchParam params[8];
};

template <class T>
HRESULT dispatchIdsOfNames(const DispatchEntry<T>* entries, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  for (const DispatchEntry<T>* e = entries; e->name; ++e)
    if (dispatchNameMatches(e->name, names[0])) {
      ids[0] = e->id;
      break;
    }
  // Parameters have no names in the table.
  return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

template <class T>
HRESULT dispatchInvoke(T* self, const DispatchEntry<T>* entries, DISPID id, REFIID riid, WORD kind,
                       DISPPARAMS* dp, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!dp) return E_INVALIDARG;
  const DispatchEntry<T>* entry = nullptr;
  for (const DispatchEntry<T>* e = entries; e->name && !entry; ++e)
    if (e->id == id && (e->kinds & kind)) entry = e;
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  DispatchArgs args;
  args.kind = WORD(kind & entry->kinds);
  args.excepInfo = excepInfo;
  HRESULT hr = prepareDispatchArgs(entry->params, args.kind, dp, args, argErr);
  if (FAILED(hr)) return hr;
  CComVariant scratch;
  if (result) VariantInit(result);
  return (self->*entry->method)(args, result ? result : &scratch);
}

}  // namespace tomelo::com

template <class T, class Itf, const IID* piid = &__uuidof(Itf)>
class IDispatchImpl : public Itf {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;  // no type information: the dispatch table stands in for it
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return tomelo::com::dispatchIdsOfNames(T::_GetDispatchEntries(), names, count, ids);
  }
  STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID, WORD kind, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excepInfo, UINT* argErr) override {
    return tomelo::com::dispatchInvoke(static_cast<T*>(this), T::_GetDispatchEntries(), id, riid, kind, params,
                                       result, excepInfo, argErr);
  }
};

#define BEGIN_DISPATCH_MAP(Class)                                                   \
  typedef Class _DispatchMapClass;                                                  \
  static const ::tomelo::com::DispatchEntry<Class>* _GetDispatchEntries() {         \
    static const ::tomelo::com::DispatchEntry<Class> entries[] = {
#define DISPATCH_ENTRY(name, id, kinds, method, ...) {name, id, kinds, method, {__VA_ARGS__}},
#define END_DISPATCH_MAP()                                                          \
  {nullptr, 0, 0, nullptr, {}}};                                                    \
    return entries;                                                                 \
  }
