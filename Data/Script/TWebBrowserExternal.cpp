// The external object of hosted pages and the provider object.
#include "Data/Script/TWebBrowserExternal.h"

#include <cstdio>
#include <string>

#include "Data/Script/TScriptPacks.h"
#include "Data/Script/TScriptPreferences.h"
#include "Data/Script/TScriptUITools.h"
#include "Os/Utils/TResInfo.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Module.h"

// Serves as the external object through which a hosted page reaches the provider, context,
// preferences, skins, languages, tools and branding. Each getter first asks gate whether its bit
// is set in the mask, and only then makes a new object for the caller. A member that is switched
// off answers S_FALSE with a null object, so the page gets nothing rather than an error. The
// provider object reports the program's title and version.
const tomelo::com::DispatchTable<IWebBrowserExternal>& webBrowserExternalTable() {
  using namespace tomelo::com;
  static const DispatchTable<IWebBrowserExternal> table{
      getter(u"provider", 0x65, &IWebBrowserExternal::get_provider),
      getter(u"context", 0x66, &IWebBrowserExternal::get_context),
      getter(u"preferences", 0x67, &IWebBrowserExternal::get_preferences),
      getter(u"skins", 0x68, &IWebBrowserExternal::get_skins),
      getter(u"languages", 0x6a, &IWebBrowserExternal::get_languages),
      getter(u"UITools", 0x6c, &IWebBrowserExternal::get_UITools),
      getter(u"branding", 0x6d, &IWebBrowserExternal::get_branding),
  };
  return table;
}

const tomelo::com::DispatchTable<IWebBrowserProvider>& webBrowserProviderTable() {
  using namespace tomelo::com;
  static const DispatchTable<IWebBrowserProvider> table{
      getter(u"name", 0xc9, &IWebBrowserProvider::get_name),
      getter(u"release", 0xca, &IWebBrowserProvider::get_release),
  };
  return table;
}

namespace {

constexpr UINT kApplicationTitle = 57344;

// Null when the allocation fails, which the callers turn into E_OUTOFMEMORY.
BSTR bstrOf(const std::string& utf8) {
  std::u16string wide = tomelo::com::toUtf16(utf8);
  return SysAllocStringLen(wide.data(), UINT(wide.size()));
}

}  // namespace

STDMETHODIMP TWebBrowserProvider::get_name(BSTR* out) {
  if (!out) return E_INVALIDARG;
  char title[256];
  AfxLoadString(kApplicationTitle, title, sizeof title);
  *out = bstrOf(title);
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TWebBrowserProvider::get_release(BSTR* out) {
  if (!out) return E_INVALIDARG;
  char path[4096];
  // A null module means the executable of the process, so the release is that of the host program
  // and not of the library holding this code. A result of 0 is a failure, and path is then not
  // used.
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  TResInfo program(n ? path : nullptr);
  char text[32];
  // Versions 3 and 10 give "3.10". Two ints of up to 11 characters, the point and the final zero
  // need 24 bytes, so 32 suffice.
  snprintf(text, sizeof text, "%d.%d", program.GetMajorVersion(), program.GetMinorVersion());
  *out = bstrOf(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT TWebBrowserProvider::Make(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<TWebBrowserProvider>* made = nullptr;
  if (FAILED(CComObject<TWebBrowserProvider>::CreateInstance(&made)) || !made) return S_FALSE;
  // CreateInstance hands out an object with a count of zero; this reference is the one the caller
  // must release.
  made->AddRef();
  *out = static_cast<IWebBrowserProvider*>(made);
  return S_OK;
}

HRESULT MakeScriptContext(IUnknown* site, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<TScriptContext>* made = nullptr;
  if (FAILED(CComObject<TScriptContext>::CreateInstance(&made)) || !made) return S_FALSE;
  // Taken before SetSite, so that a passing AddRef and Release during that call cannot bring the
  // count back to zero and destroy the object.
  made->AddRef();
  if (site) made->SetSite(site);
  *out = static_cast<IScriptContext*>(made);
  return S_OK;
}

// Clears the result before testing the bit, so a refused getter never leaves a stale pointer
// behind.
HRESULT TWebBrowserExternal::gate(IDispatch** out, int bit) const {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return (m_mask & bit) ? S_OK : S_FALSE;
}

STDMETHODIMP TWebBrowserExternal::get_provider(IDispatch** out) {
  HRESULT hr = gate(out, kProvider);
  // Compared with S_OK and not tested with SUCCEEDED, because the S_FALSE of a closed gate also
  // counts as success and would let the object be made.
  return hr == S_OK ? TWebBrowserProvider::Make(out) : hr;
}

STDMETHODIMP TWebBrowserExternal::get_context(IDispatch** out) {
  HRESULT hr = gate(out, kContext);
  // The new context receives the same site that this object was given, or none if it has none.
  return hr == S_OK ? MakeScriptContext(m_site, out) : hr;
}

STDMETHODIMP TWebBrowserExternal::get_preferences(IDispatch** out) {
  HRESULT hr = gate(out, kPreferences);
  return hr == S_OK ? TScriptPreferencesArray::Make(out) : hr;
}
STDMETHODIMP TWebBrowserExternal::get_skins(IDispatch** out) {
  HRESULT hr = gate(out, kSkins);
  return hr == S_OK ? Skins::Make(out) : hr;
}
STDMETHODIMP TWebBrowserExternal::get_languages(IDispatch** out) {
  HRESULT hr = gate(out, kLanguages);
  return hr == S_OK ? TScriptLanguagesArray::Make(out) : hr;
}
STDMETHODIMP TWebBrowserExternal::get_UITools(IDispatch** out) {
  HRESULT hr = gate(out, kUITools);
  return hr == S_OK ? TScriptUITools::Make(out) : hr;
}
STDMETHODIMP TWebBrowserExternal::get_branding(IDispatch** out) {
  HRESULT hr = gate(out, kBranding);
  return hr == S_OK ? TScriptBranding::Make(out) : hr;
}

// The mask is absent from webBrowserExternalTable, so it is not among the members listed there for
// pages.
STDMETHODIMP TWebBrowserExternal::get_Mask(int* mask) {
  if (!mask) return E_INVALIDARG;
  *mask = m_mask;
  return S_OK;
}

STDMETHODIMP TWebBrowserExternal::put_Mask(int mask) {
  // Replaces the whole set of bits, so a caller that wants to add one must read the mask first. It
  // affects later getter calls; objects already handed out stay usable.
  m_mask = mask;
  return S_OK;
}
