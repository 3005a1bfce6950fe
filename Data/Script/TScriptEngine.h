// The script engine object: one run of a text (its include libraries first) on a JScript engine whose
// global names are those of the globals object, and the console on the same engine.
#pragma once

#include "Data/Script/TScriptSite.h"
#include "Os/Utils/IScriptEngine.h"
#include "Platform/Com/AtlCom.h"

class TScriptEngine : public CComObjectRoot,
                      public CComCoClass<TScriptEngine, &CLSID_TScriptEngine>,
                      public IScriptEngine {
 public:
  DECLARE_REGISTRY(TScriptEngine, "Tomelo.Script.Engine.1", "Tomelo.Script.Engine", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TScriptEngine)
    COM_INTERFACE_ENTRY(IScriptEngine)
  END_COM_MAP()

  // A site with its JScript engine and the globals; a failure shows in every run, not here.
  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHODIMP ShowConsole(HWND* window) override;
  STDMETHODIMP Execute(BSTR text) override;

  // Runs each library the text names with TLInclude(name), by itself and in order, on this engine.
  HRESULT ExpandIncludes(BSTR text);

  TScriptSite* site() const { return m_site; }

 private:
  TScriptSite* m_site = nullptr;
};
