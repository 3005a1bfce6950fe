// The one object an engine adds with global members: the environment objects, alert and showDialog.
#pragma once

#include "Data/Script/ScriptLib.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Platform/Com/AtlCom.h"

const tomelo::com::DispatchTable<IScriptGlobals>& scriptGlobalsTable();

class TScriptGlobals : public CComObjectRoot,
                       public TScriptDispatchEx<TScriptGlobals, IScriptGlobals, scriptGlobalsTable> {
 public:
  BEGIN_COM_MAP(TScriptGlobals)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptGlobals)
    COM_INTERFACE_ENTRY2(IDispatchEx, IScriptGlobals)
    COM_INTERFACE_ENTRY(IScriptGlobals)
  END_COM_MAP()

  // A new globals object, one reference for the caller.
  static HRESULT Make(IDispatch** out);

  STDMETHODIMP get_provider(IDispatch** out) override;
  STDMETHODIMP get_context(IDispatch** out) override;
  STDMETHODIMP get_preferences(IDispatch** out) override;
  STDMETHODIMP get_skins(IDispatch** out) override;
  STDMETHODIMP get_languages(IDispatch** out) override;
  STDMETHODIMP get_UITools(IDispatch** out) override;
  STDMETHODIMP get_branding(IDispatch** out) override;
  STDMETHODIMP get_share(IDispatch** out) override;
  STDMETHODIMP alert(BSTR text, BSTR title, BSTR type) override;
  STDMETHODIMP showDialog(BSTR url, VARIANT arguments, BSTR features) override;
};

// The icon of an alert's type word (compared exactly): 0 for any other word.
UINT AlertIconOf(const char* type);
