// The window.external object of hosted pages, its members gated by a mask, and the provider object
// (the application's name and release).
#pragma once

#include "Data/Script/ScriptLib.h"
#include "Data/Script/TScriptContext.h"
#include "Platform/Com/DispatchImpl.h"

const tomelo::com::DispatchTable<IWebBrowserExternal>& webBrowserExternalTable();
const tomelo::com::DispatchTable<IWebBrowserProvider>& webBrowserProviderTable();

class TWebBrowserProvider : public CComObjectRoot,
                            public tomelo::com::DispatchImpl<TWebBrowserProvider, IWebBrowserProvider, webBrowserProviderTable> {
 public:
  BEGIN_COM_MAP(TWebBrowserProvider)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IWebBrowserProvider)
  END_COM_MAP()

  STDMETHODIMP get_name(BSTR* out) override;
  STDMETHODIMP get_release(BSTR* out) override;

  // A new provider, one reference for the caller.
  static HRESULT Make(IDispatch** out);
};

// A new context object (one reference); site, when given, becomes its site.
HRESULT MakeScriptContext(IUnknown* site, IDispatch** out);

class TWebBrowserExternal : public CComObjectRoot,
                            public CComCoClass<TWebBrowserExternal, &CLSID_TWebBrowserExternal>,
                            public TScriptDispatchEx<TWebBrowserExternal, IWebBrowserExternal, webBrowserExternalTable>,
                            public TScriptObjectWithSite,
                            public IWebBrowserExternalFlags {
 public:
  DECLARE_REGISTRY(TWebBrowserExternal, "Tomelo.Script.External.1", "Tomelo.Script.External", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TWebBrowserExternal)
    COM_INTERFACE_ENTRY2(IDispatch, IWebBrowserExternal)
    COM_INTERFACE_ENTRY2(IDispatchEx, IWebBrowserExternal)
    COM_INTERFACE_ENTRY(IWebBrowserExternal)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IWebBrowserExternalFlags)
  END_COM_MAP()

  static constexpr int kProvider = 0x1, kContext = 0x2, kPreferences = 0x4, kSkins = 0x8, kLanguages = 0x10,
                       kUITools = 0x20, kBranding = 0x40, kAll = 0x7F;

  STDMETHODIMP get_provider(IDispatch** out) override;
  STDMETHODIMP get_context(IDispatch** out) override;
  STDMETHODIMP get_preferences(IDispatch** out) override;
  STDMETHODIMP get_skins(IDispatch** out) override;
  STDMETHODIMP get_languages(IDispatch** out) override;
  STDMETHODIMP get_UITools(IDispatch** out) override;
  STDMETHODIMP get_branding(IDispatch** out) override;

  STDMETHODIMP get_Mask(int* mask) override;
  STDMETHODIMP put_Mask(int mask) override;

 private:
  // E_INVALIDARG for a null out, S_FALSE (null) while the member's bit is clear, else S_OK to go on.
  HRESULT gate(IDispatch** out, int bit) const;

  int m_mask = kAll;
};
