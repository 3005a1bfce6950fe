// The script view of the application's context: current book, view mode, online and wizard flags, and the
// page shown by the pagelet that hosts the calling page.
#pragma once

#include "Data/Models/TContextModel.h"
#include "Data/Script/ScriptLib.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ObjectWithSite.h"

const tomelo::com::DispatchTable<IScriptContext>& scriptContextTable();

// Holds the site it is given (IObjectWithSite).
class TScriptObjectWithSite : public IObjectWithSite {
 public:
  ~TScriptObjectWithSite() { SetSite(nullptr); }
  STDMETHODIMP SetSite(IUnknown* site) override;
  STDMETHODIMP GetSite(REFIID riid, void** out) override;

 protected:
  IUnknown* m_site = nullptr;
};

class TScriptContext : public CComObjectRoot,
                       public CComCoClass<TScriptContext, &CLSID_TScriptContext>,
                       public TScriptDispatchEx<TScriptContext, IScriptContext, scriptContextTable>,
                       public TScriptModelAccess,
                       public TScriptObjectWithSite {
 public:
  DECLARE_REGISTRY(TScriptContext, "Tomelo.Script.Context.1", "Tomelo.Script.Context", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TScriptContext)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptContext)
    COM_INTERFACE_ENTRY2(IDispatchEx, IScriptContext)
    COM_INTERFACE_ENTRY(IScriptContext)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
    COM_INTERFACE_ENTRY(IObjectWithSite)
  END_COM_MAP()

  // The context model of the library; without a library none, and every member answers nothing.
  HRESULT FinalConstruct();

  STDMETHODIMP get_page(IDispatch** out) override;
  STDMETHODIMP get_book(IDispatch** out) override;
  STDMETHODIMP put_book(IDispatch* book) override;
  STDMETHODIMP get_Library(IDispatch** out) override;
  STDMETHODIMP get_mode(BSTR* out) override;
  STDMETHODIMP get_online(LONG* out) override;
  STDMETHODIMP put_online(LONG online) override;
  STDMETHODIMP get_wizard(LONG* out) override;

 private:
  TContextModel* context() const;
};
