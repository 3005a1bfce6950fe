// The collection part of a scriptable object: a length and numbered elements through IDispatch alone, beside
// the members of the interface's own table.
//
//   class TThings : public CComObjectRoot, public TScriptArray<TThings, IThings, thingsTable> {
//     HRESULT ArrayGet(int index, VARIANT* result) override; ... get_length, put_length, ArrayPut ...
//   };
#pragma once

#include <climits>

#include "Data/Script/TScriptTypeInfoHolder.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Com/Variant.h"

// Gives a scriptable object a length and numbered elements by reserving a range of dispatch ids
// above its own table. GetIDsOfNames turns a name into an id and Invoke turns the id back into a
// call on the virtual hooks, with no lookup kept in between: "5" becomes 10006, which Invoke reads
// as index 5. The default Ceiling of 9998 is the last id before the reserved ones.
inline constexpr DISPID kScriptArrayEmptyName = 9999;
inline constexpr DISPID kScriptArrayLength = 10000;
inline constexpr DISPID kScriptArrayFirstElement = 10001;

template <class T, class Itf, const tomelo::com::DispatchTable<Itf>& (*Table)(), DISPID Ceiling = kScriptArrayEmptyName - 1>
class TScriptArray : public tomelo::com::WithoutTypeInfo<Itf> {
 public:
  static TScriptTypeInfoHolder& holder() { return scriptHolderOf<Itf, Table, Ceiling>(); }

  virtual HRESULT ArrayPut(int index, VARIANT value) = 0;
  virtual HRESULT ArrayGet(int index, VARIANT* result) = 0;
  virtual HRESULT get_length(long* length) = 0;
  virtual HRESULT put_length(long length) = 0;
  // Names that are neither members nor numbers.
  virtual HRESULT GetNamedDispID(BSTR, DISPID*) { return DISP_E_MEMBERNOTFOUND; }
  virtual bool IsExtendedDispID(DISPID) { return false; }
  virtual HRESULT ExtendedInvoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_FAIL; }

  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    // The interface's own members come first, so a table member with the same name hides an
    // element or "length".
    if (SUCCEEDED(holder().getIDsOfNames(names, count, ids))) return S_OK;
    if (count > 1) return DISP_E_NONAMEDARGS;
    const char16_t* name = names[0];
    if (!name) return DISP_E_UNKNOWNNAME;
    if (std::u16string_view(name) == u"length") {
      *ids = kScriptArrayLength;
      return S_OK;
    }
    // Leading zeros do not matter: "007" and "7" give the same id. The limit is tested after each
    // digit, so value cannot overflow; the largest index is 2147473646, whose id is INT_MAX. A
    // name such as "12a" goes to GetNamedDispID.
    long long value = 0;
    for (const char16_t* c = name; *c; ++c) {
      if (*c < u'0' || *c > u'9') return GetNamedDispID(names[0], ids);
      value = value * 10 + (*c - u'0');
      // An index no element id can carry is no element.
      if (value > INT_MAX - kScriptArrayFirstElement) return DISP_E_UNKNOWNNAME;
    }
    *ids = *name ? DISPID(kScriptArrayFirstElement + value) : kScriptArrayEmptyName;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override {
    const UINT count = params ? params->cArgs : 0;
    if (id == kScriptArrayLength) {
      if (flags & DISPATCH_PROPERTYPUT) {
        if (!count) return DISP_E_BADPARAMCOUNT;
        VARIANT number;
        VariantInit(&number);
        // Converts whatever the script assigned, so the string "3" sets a length of 3. A VT_I4
        // owns nothing and needs no clearing.
        HRESULT hr = VariantChangeType(&number, &params->rgvarg[0], 0, VT_I4);
        if (FAILED(hr)) return hr;
        return put_length(number.lVal);
      }
      if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
      long length = 0;
      HRESULT hr = get_length(&length);
      if (result) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = LONG(length);
      }
      return hr;
    }
    if (id > kScriptArrayLength) {
      const int index = int(id - kScriptArrayFirstElement);
      if (flags & DISPATCH_PROPERTYPUT) {
        if (!count) return DISP_E_BADPARAMCOUNT;
        return ArrayPut(index, params->rgvarg[0]);
      }
      if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
      if (count) return DISP_E_BADPARAMCOUNT;
      // The result is handed over as the caller left it, so ArrayGet has to initialize it.
      if (result) return ArrayGet(index, result);
      // The element is still fetched when the caller wants no value, so errors are reported;
      // VariantClear releases what came back.
      VARIANT ignored;
      VariantInit(&ignored);
      HRESULT hr = ArrayGet(index, &ignored);
      VariantClear(&ignored);
      return hr;
    }
    // The empty name reads as an empty value, and a put to it succeeds without storing anything.
    if (id == kScriptArrayEmptyName) {
      if (result) VariantInit(result);
      return S_OK;
    }
    // Extended ids are asked about before the table, so one equal to a member's id would hide that
    // member.
    if (IsExtendedDispID(id)) return ExtendedInvoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    return Table().invoke(static_cast<Itf*>(static_cast<T*>(this)), id, flags, params, result, excepInfo, argErr);
  }
};
