// The preferences collection of scripts: sections by name ("_" for "\"), their preference objects, and any
// registry value read and written by an absolute path.
#pragma once

#include "Data/Script/EnvironmentLib.h"
#include "Data/Script/TScriptArray.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/Registry.h"

const tomelo::com::DispatchTable<IPreferencesArray>& scriptPreferencesArrayTable();
const tomelo::com::DispatchTable<IDispatchEx>& scriptPreferenceTable();

class TScriptPreferencesArray
    : public CComObjectRoot,
      public TScriptArray<TScriptPreferencesArray, IPreferencesArray, scriptPreferencesArrayTable> {
 public:
  BEGIN_COM_MAP(TScriptPreferencesArray)
    COM_INTERFACE_ENTRY2(IDispatch, IPreferencesArray)
    COM_INTERFACE_ENTRY(IPreferencesArray)
  END_COM_MAP()

  // A new collection, one reference for the caller.
  static HRESULT Make(IDispatch** out);

  STDMETHODIMP create(BSTR name, IDispatch** out) override;
  STDMETHODIMP exists(BSTR name, LONG* out) override;
  STDMETHODIMP getkey(BSTR path, VARIANT* out) override;
  STDMETHODIMP setkey(BSTR path, VARIANT value) override;

  // The collection has no elements.
  HRESULT ArrayPut(int, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT ArrayGet(int, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT get_length(long*) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT put_length(long) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT GetNamedDispID(BSTR name, DISPID* id) override;
  bool IsExtendedDispID(DISPID id) override { return id < 0xa || id > 0xd; }
  HRESULT ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                         UINT*) override;
};

// One section; every member name is a value of it.
class TScriptPreference : public CComObjectRoot,
                          public TScriptDispatchEx<TScriptPreference, IDispatchEx, scriptPreferenceTable> {
 public:
  BEGIN_COM_MAP(TScriptPreference)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IDispatchEx)
  END_COM_MAP()

  // A new object for the section (its "\" form), one reference for the caller.
  static HRESULT Make(const CString& section, IDispatch** out);

  STDMETHODIMP GetDispID(BSTR name, DWORD flags, DISPID* id) override;
  STDMETHODIMP InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                        IServiceProvider* caller) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT*) override {
    return InvokeEx(id, lcid, flags, params, result, excepInfo, nullptr);
  }

 private:
  CString m_section;
};

// A section name as scripts write it: every "_" stands for "\".
CString PreferenceSectionOf(BSTR name);

// An absolute registry path: a root name ("HKCU", any case), the key path and the value name; false for
// a path without "\" or an unknown root.
struct TRegistryPath {
  HKEY root = nullptr;
  CString key;
  CString value;
};
bool SplitRegistryPath(const CString& path, TRegistryPath& out);
