// The script engine object: construction of its site, Execute with its include libraries, the console.
#include "Data/Script/TScriptEngine.h"

#include <string_view>

#include "Data/Script/TScriptConsole.h"
#include "Data/Script/TScriptGlobals.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Mfc/ModuleState.h"

// Runs script texts on one site that is made here and released in FinalRelease. The globals are
// added only once the site has its engine, and the reference from Make is dropped after the site
// has been given them. Execute runs the included libraries first, then the text, and closes the
// engine at the end.
HRESULT TScriptEngine::FinalConstruct() {
  m_site = new TScriptSite();
  if (FAILED(m_site->CreateScriptEngine(0))) return S_OK;
  IDispatch* globals = nullptr;
  if (SUCCEEDED(TScriptGlobals::Make(&globals)) && globals) {
    m_site->AddGlobals(globals);
    globals->Release();
  }
  return S_OK;
}

void TScriptEngine::FinalRelease() {
  if (m_site) m_site->Release();
  m_site = nullptr;
}

STDMETHODIMP TScriptEngine::ShowConsole(HWND* window) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  HWND made = TScriptConsole::Open(m_site);
  if (!made) return E_FAIL;
  if (window) *window = made;
  return S_OK;
}

STDMETHODIMP TScriptEngine::Execute(BSTR text) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  m_site->SetQuiet(1);
  // The libraries run before the text so that what they define is there for it; a failure here
  // keeps the text from running.
  HRESULT hr = ExpandIncludes(text);
  if (FAILED(hr)) return hr;
  hr = m_site->ParseAndRun(text);
  m_site->CloseScriptEngine();
  return hr;
}

HRESULT TScriptEngine::ExpandIncludes(BSTR text) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  static constexpr std::u16string_view kDirective = u"TLInclude(";
  const std::u16string_view all = text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
  HRESULT result = S_OK;
  // A plain text search, so a directive inside a comment or string counts too. In "TLInclude(a)"
  // the name starts at 10 and ends at 11, giving "a"; quotes or blanks between the parentheses
  // would be part of the name.
  for (size_t at = all.find(kDirective); at != std::u16string_view::npos; at = all.find(kDirective, at)) {
    const size_t start = at + kDirective.size();
    const size_t end = all.find(u')', start);
    // A directive the text does not close names nothing: the scan ends there.
    if (end == std::u16string_view::npos) break;
    BSTR name = SysAllocStringLen(all.data() + start, UINT(end - start));
    BSTR library = nullptr;
    HRESULT hr = LoadScriptResource(name, &library);
    SysFreeString(name);
    // A library that cannot be loaded stops the scan, and those after it are not run.
    if (FAILED(hr)) return hr;
    result = m_site->ParseAndRun(library);
    SysFreeString(library);
    at = end;
  }
  return result;
}
