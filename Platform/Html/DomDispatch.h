// Late-bound access to the DOM objects: their interface members by name, the members a page's script layer
// adds, and the IDispatchEx face through which scripts create expandos.
//
// Every object of this component answers GetIDsOfNames/Invoke in this order: the script layer's members
// (window.event, timers, attachEvent …), then the members of the interfaces it answers (first
// interface that has the name wins; case-sensitive first, then case-insensitive), then a collection's
// items by name or index, then its expandos. DISPID_VALUE called with arguments is the object's item().
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Platform/Com/DispatchEx.h"

namespace tomelo::html {

class Document;

// DISPIDs of the ranges: interface members, collection items by name, the script layer's members.
constexpr DISPID kFirstDomMember = 0x100;
constexpr DISPID kFirstItemName = 0x8000;
constexpr DISPID kFirstScriptMember = 0x4000;
constexpr DISPID kLastScriptMember = 0x7FFF;

// What a document's script layer adds to its objects (window, document and elements).
class ScriptMembers {
 public:
  virtual ~ScriptMembers() = default;
  // A DISPID in [kFirstScriptMember, kLastScriptMember] for name on object, or DISPID_UNKNOWN.
  virtual DISPID find(IUnknown* object, std::u16string_view name) = 0;
  virtual HRESULT invoke(IUnknown* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep) = 0;
};

// Installs (or, null, removes) the script layer of a document.
void setScriptMembers(Document& document, ScriptMembers* members);

// The DISPID of name on object, or DISPID_UNKNOWN (then the object's expandos are asked).
DISPID domMemberId(IUnknown* object, const char16_t* name);
// True for the DISPIDs domMemberId hands out.
bool isDomMember(DISPID id);
HRESULT domInvoke(IUnknown* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep);

// The IDispatchEx face of an object whose names its IDispatch answers: GetDispID with fdexNameEnsure makes
// an expando through ensure. Lives inside the object and shares its count.
class DispatchExFront final : public IDispatchEx {
 public:
  DispatchExFront(IDispatch* outer, std::function<DISPID(const std::u16string&)> ensure)
      : outer_(outer), ensure_(std::move(ensure)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return outer_->GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT i, LCID lcid, ITypeInfo** info) override { return outer_->GetTypeInfo(i, lcid, info); }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return outer_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
    return outer_->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }
  STDMETHODIMP GetDispID(BSTR name, DWORD flags, DISPID* id) override;
  STDMETHODIMP InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                        IServiceProvider*) override {
    UINT argErr = 0;
    return outer_->Invoke(id, IID_NULL, lcid, flags, params, result, excep, &argErr);
  }
  STDMETHODIMP DeleteMemberByName(BSTR, DWORD) override { return S_FALSE; }
  STDMETHODIMP DeleteMemberByDispID(DISPID) override { return S_FALSE; }
  STDMETHODIMP GetMemberProperties(DISPID, DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  // Members are not walked: for...in over a DOM object sees nothing.
  STDMETHODIMP GetNextDispID(DWORD, DISPID, DISPID* next) override {
    if (next) *next = DISPID_UNKNOWN;
    return S_FALSE;
  }
  STDMETHODIMP GetNameSpaceParent(IUnknown** parent) override {
    if (parent) *parent = nullptr;
    return E_NOTIMPL;
  }

 private:
  IDispatch* outer_;
  std::function<DISPID(const std::u16string&)> ensure_;
};

}  // namespace tomelo::html
