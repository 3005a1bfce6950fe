// The scripting interfaces of the script library: its type library's identity, classes and the interfaces of
// the engine's globals, the context, the external object of hosted pages and the provider.
#pragma once

#include "Platform/Com/DispatchEx.h"

TOMELO_GUID(LIBID_ScriptLib, "3B02F5A4-EFAC-11D1-82FD-0060979B3BF2");
inline constexpr char kScriptLibName[] = "Script 1.0 Type Library";

TOMELO_GUID(CLSID_TScriptContext, "C61A8CB0-7777-11D1-8303-0060979B3BF2");
TOMELO_GUID(CLSID_TWebBrowserExternal, "C61A8CB1-7777-11D1-8303-0060979B3BF2");

// Asked of a value given as the context's book.
TOMELO_GUID(IID_IScriptBook, "3B02F5B1-EFAC-11D1-82FD-0060979B3BF2");

TOMELO_INTERFACE_IID(IScriptGlobals, "DD81A3E8-F556-11D1-8304-0060979B3BF2");
struct IScriptGlobals : IDispatchEx {
  STDMETHOD(get_provider)(IDispatch** out) PURE;
  STDMETHOD(get_context)(IDispatch** out) PURE;
  STDMETHOD(get_preferences)(IDispatch** out) PURE;
  STDMETHOD(get_skins)(IDispatch** out) PURE;
  STDMETHOD(get_languages)(IDispatch** out) PURE;
  STDMETHOD(get_UITools)(IDispatch** out) PURE;
  STDMETHOD(get_branding)(IDispatch** out) PURE;
  STDMETHOD(get_share)(IDispatch** out) PURE;
  STDMETHOD(alert)(BSTR text, BSTR title, BSTR type) PURE;
  STDMETHOD(showDialog)(BSTR url, VARIANT arguments, BSTR features) PURE;
};

TOMELO_INTERFACE_IID(IScriptContext, "C61A77BD-F488-11D1-8303-0060979B3BF2");
struct IScriptContext : IDispatchEx {
  STDMETHOD(get_page)(IDispatch** out) PURE;
  STDMETHOD(get_book)(IDispatch** out) PURE;
  STDMETHOD(put_book)(IDispatch* book) PURE;
  STDMETHOD(get_Library)(IDispatch** out) PURE;
  STDMETHOD(get_mode)(BSTR* out) PURE;
  STDMETHOD(get_online)(LONG* out) PURE;
  STDMETHOD(put_online)(LONG online) PURE;
  STDMETHOD(get_wizard)(LONG* out) PURE;
};

TOMELO_INTERFACE_IID(IWebBrowserExternal, "DD81A3E4-F556-11D1-8304-0060979B3BF2");
struct IWebBrowserExternal : IDispatchEx {
  STDMETHOD(get_provider)(IDispatch** out) PURE;
  STDMETHOD(get_context)(IDispatch** out) PURE;
  STDMETHOD(get_preferences)(IDispatch** out) PURE;
  STDMETHOD(get_skins)(IDispatch** out) PURE;
  STDMETHOD(get_languages)(IDispatch** out) PURE;
  STDMETHOD(get_UITools)(IDispatch** out) PURE;
  STDMETHOD(get_branding)(IDispatch** out) PURE;
};

// The members the external object serves, one bit each, in the order of its getters.
TOMELO_INTERFACE_IID(IWebBrowserExternalFlags, "782B373E-F3A9-11D1-8302-0060979B3BF2");
struct IWebBrowserExternalFlags : IUnknown {
  STDMETHOD(get_Mask)(int* mask) PURE;
  STDMETHOD(put_Mask)(int mask) PURE;
};

TOMELO_INTERFACE_IID(IWebBrowserProvider, "DD81A3E5-F556-11D1-8304-0060979B3BF2");
struct IWebBrowserProvider : IDispatch {
  STDMETHOD(get_name)(BSTR* out) PURE;
  STDMETHOD(get_release)(BSTR* out) PURE;
};
