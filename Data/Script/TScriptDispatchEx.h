// IDispatch and IDispatchEx of a scriptable object over its interface's shared holder: names scripts add
// get ids of their own, and a table of hooks may serve a call before the default behaviour.
//
//   class TThing : public CComObjectRoot, public TScriptDispatchEx<TThing, IThing, thingTable> { ... };
//
// Itf derives from IDispatchEx; the object answers IDispatch, IDispatchEx and Itf with this one part. There is
// no type information beyond the dispatch table, as for every object on dispatch tables.
#pragma once

#include "Data/Script/TScriptTypeInfoHolder.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/DispatchImpl.h"

// The hooks of one object, asked before the default of each call; a hook that answers 0 has done the call
// (the method then answers S_OK), any other answer lets the default run. Each is given the table it was found
// in, so that a hook whose table begins a larger record (with state of its own) reaches that record.
struct TScriptDispatchHooks {
  int (*getDispID)(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, BSTR name, DWORD flags,
                   DISPID* id);
  int (*invokeEx)(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, IDispatchEx* object, DISPID id,
                  LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                  IServiceProvider* caller);
  int (*deleteMemberByDispID)(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, DISPID id);
  int (*deleteMemberByName)(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, BSTR name, DWORD flags);
};
extern const TScriptDispatchHooks kDefaultScriptDispatchHooks;

bool scriptMemberMatches(const TScriptMember& m, const OLECHAR* name, size_t length, bool caseSensitive);
// The fdexProp flags of an invoke kind.
DWORD scriptPropertiesOfKind(WORD kind);

template <class T, class Itf, const tomelo::com::DispatchTable<Itf>& (*Table)(), DISPID Ceiling = 0x0FFFFFFF>
class TScriptDispatchEx : public tomelo::com::WithoutTypeInfo<Itf> {
  static_assert(std::is_base_of_v<IDispatchEx, Itf>);

 public:
  static TScriptTypeInfoHolder& holder() { return scriptHolderOf<Itf, Table, Ceiling>(); }

  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return holder().getIDsOfNames(names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override {
    return Table().invoke(static_cast<Itf*>(static_cast<T*>(this)), id, flags, params, result, excepInfo, argErr);
  }

  STDMETHODIMP GetDispID(BSTR name, DWORD flags, DISPID* id) override {
    if (!id) return E_POINTER;
    if (m_hooks->getDispID && !m_hooks->getDispID(*m_hooks, holder(), name, flags, id)) return S_OK;
    LPOLESTR names[1] = {name};
    HRESULT hr = holder().getIDsOfNames(names, 1, id);
    if (FAILED(hr) && (flags & fdexNameEnsure)) return holder().addDynamicName(name, id);
    return hr;
  }
  STDMETHODIMP InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                        IServiceProvider* caller) override {
    if (m_hooks->invokeEx &&
        !m_hooks->invokeEx(*m_hooks, holder(), this, id, lcid, flags, params, result, excepInfo, caller))
      return S_OK;
    UINT argErr = 0;
    return Invoke(id, IID_NULL, lcid, flags ? flags : WORD(DISPATCH_METHOD), params, result, excepInfo, &argErr);
  }
  STDMETHODIMP DeleteMemberByName(BSTR name, DWORD flags) override {
    if (m_hooks->deleteMemberByName && !m_hooks->deleteMemberByName(*m_hooks, holder(), name, flags)) return S_OK;
    if (!name) return DISP_E_MEMBERNOTFOUND;
    const size_t length = tomelo::com::olestrLen(name);
    for (const TScriptMember& m : *holder().members()) {
      const bool match = ((flags & fdexNameCaseSensitive) && scriptMemberMatches(m, name, length, true)) ||
                         ((flags & fdexNameCaseInsensitive) && scriptMemberMatches(m, name, length, false));
      if (match) return m.fromTypeInfo ? S_FALSE : S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP DeleteMemberByDispID(DISPID id) override {
    if (m_hooks->deleteMemberByDispID && !m_hooks->deleteMemberByDispID(*m_hooks, holder(), id)) return S_OK;
    BSTR name = nullptr;
    if (GetMemberName(id, &name) != S_OK) return DISP_E_MEMBERNOTFOUND;
    HRESULT hr = DeleteMemberByName(name, fdexNameCaseSensitive);
    SysFreeString(name);
    return hr;
  }
  STDMETHODIMP GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override {
    if (!properties) return E_POINTER;
    *properties = 0;
    for (const TScriptMember& m : *holder().members()) {
      if (m.id != id) continue;
      *properties = scriptPropertiesOfKind(m.kind) & fetch;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP GetMemberName(DISPID id, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    for (const TScriptMember& m : *holder().members()) {
      if (m.id != id) continue;
      *name = SysAllocStringLen(m.name.data(), UINT(m.name.size()));
      return *name ? S_OK : E_OUTOFMEMORY;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  // Table order, not id order: a member whose id is smaller than an earlier one's is passed over.
  STDMETHODIMP GetNextDispID(DWORD, DISPID id, DISPID* next) override {
    if (!next) return E_POINTER;
    for (const TScriptMember& m : *holder().members()) {
      if (m.id < 999999 && m.id > id) {
        *next = m.id;
        return S_OK;
      }
    }
    *next = 0;
    return S_FALSE;
  }
  STDMETHODIMP GetNameSpaceParent(IUnknown** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return S_FALSE;
  }

 protected:
  const TScriptDispatchHooks* m_hooks = &kDefaultScriptDispatchHooks;
};
