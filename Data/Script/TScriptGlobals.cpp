// The globals object: a new object per getter, the alert box and the HTML dialog.
#include "Data/Script/TScriptGlobals.h"

#include <cstring>

#include "Data/Script/TScriptHtmlDialog.h"
#include "Data/Script/TScriptPacks.h"
#include "Data/Script/TScriptPreferences.h"
#include "Data/Script/TScriptShare.h"
#include "Data/Script/TScriptUITools.h"
#include "Data/Script/TWebBrowserExternal.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/MfcWin/ModalState.h"
#include "Platform/Win32/HeadlessUi.h"

// Gives scripts their global names: the getters pass on to the factory of the object they stand
// for, while alert and showDialog open windows themselves. The dispatch table is built on the
// first call and shared by all globals objects. Both window methods switch to this module's state
// first, since MFC looks up resources and windows through it, and both turn their strings into
// UTF-8 before reading them.
const tomelo::com::DispatchTable<IScriptGlobals>& scriptGlobalsTable() {
  using namespace tomelo::com;
  static const DispatchTable<IScriptGlobals> table{
      getter(u"provider", 0x65, &IScriptGlobals::get_provider),
      getter(u"context", 0x66, &IScriptGlobals::get_context),
      getter(u"preferences", 0x67, &IScriptGlobals::get_preferences),
      getter(u"skins", 0x68, &IScriptGlobals::get_skins),
      getter(u"languages", 0x6a, &IScriptGlobals::get_languages),
      getter(u"UITools", 0x6c, &IScriptGlobals::get_UITools),
      getter(u"branding", 0x6d, &IScriptGlobals::get_branding),
      getter(u"share", 0x6e, &IScriptGlobals::get_share),
      method(u"alert", 0xc9, &IScriptGlobals::alert, optional(u"text"), optional(u"title"), optional(u"type")),
      method(u"showDialog", 0xca, &IScriptGlobals::showDialog, optional(u"url"), optional(u"arguments"),
             optional(u"features")),
  };
  return table;
}

HRESULT TScriptGlobals::Make(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<TScriptGlobals>* made = nullptr;
  // CreateInstance hands out an object with a reference count of zero; the AddRef below makes the
  // one reference the caller must release.
  HRESULT hr = CComObject<TScriptGlobals>::CreateInstance(&made);
  if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  made->AddRef();
  *out = static_cast<IScriptGlobals*>(made);
  return S_OK;
}

STDMETHODIMP TScriptGlobals::get_provider(IDispatch** out) { return TWebBrowserProvider::Make(out); }

STDMETHODIMP TScriptGlobals::get_context(IDispatch** out) { return MakeScriptContext(nullptr, out); }

namespace {

// The length comes from the BSTR itself, so the text is not cut at an embedded null, and a null
// BSTR becomes an empty string.
std::string narrow(BSTR s) { return s ? tomelo::com::toUtf8(std::u16string_view(s, SysStringLen(s))) : std::string(); }

}  // namespace

STDMETHODIMP TScriptGlobals::get_preferences(IDispatch** out) { return TScriptPreferencesArray::Make(out); }
STDMETHODIMP TScriptGlobals::get_skins(IDispatch** out) { return Skins::Make(out); }
STDMETHODIMP TScriptGlobals::get_languages(IDispatch** out) { return TScriptLanguagesArray::Make(out); }
STDMETHODIMP TScriptGlobals::get_UITools(IDispatch** out) { return TScriptUITools::Make(out); }
STDMETHODIMP TScriptGlobals::get_branding(IDispatch** out) { return TScriptBranding::Make(out); }
STDMETHODIMP TScriptGlobals::get_share(IDispatch** out) { return TScriptShare::Make(out); }

// The result is or-ed into the message box style, so 0 simply means a box without an icon. Case
// matters: "warning" gives the warning icon, "Warning" gives none.
UINT AlertIconOf(const char* type) {
  if (!type) return 0;
  if (!strcmp(type, "warning")) return MB_ICONWARNING;
  if (!strcmp(type, "info")) return MB_ICONINFORMATION;
  if (!strcmp(type, "question")) return MB_ICONQUESTION;
  if (!strcmp(type, "stop")) return MB_ICONHAND;
  return 0;
}

STDMETHODIMP TScriptGlobals::alert(BSTR text, BSTR title, BSTR type) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  std::string caption = narrow(title);
  if (caption.empty()) caption = "alert";
  // The scope object has to live until the message box has closed, so it is declared ahead of the
  // call and ends with the method.
  tomelo::mfc::ModalStateScope modal;
  MessageBoxA(nullptr, narrow(text).c_str(), caption.c_str(), MB_OK | AlertIconOf(narrow(type).c_str()));
  return S_OK;
}

STDMETHODIMP TScriptGlobals::showDialog(BSTR url, VARIANT arguments, BSTR features) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TScriptDialogFeatures f = ParseDialogFeatures(narrow(features).c_str());
  // -1 stands for a position the features did not give. With "center:no;dialogTop:20;" the top
  // stays 20, and a left still at -1 becomes 100. A centred dialog needs neither, as its place is
  // worked out when it opens.
  if (!f.center) {
    if (f.top == -1) f.top = 50;
    if (f.left == -1) f.left = 100;
  }
  auto* dialog = new TScriptHtmlDialog();
  dialog->SetUrl(url);
  dialog->SetArguments(arguments);
  dialog->SetFeatures(f);
  // DoModal returns only after the dialog has ended, and a modal dialog does not delete itself in
  // PostNcDestroy, so it is deleted here. A modeless one lives on after this method returns, which
  // is why it is made on the heap and keeps its own copies of the URL and arguments.
  if (f.modal) {
    dialog->DoModal();
    delete dialog;
    return S_OK;
  }
  // The dialog goes with its window; one that could not be made goes now.
  if (!dialog->CreateModeless()) delete dialog;
  return S_OK;
}
