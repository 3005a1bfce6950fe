// The script site: engine creation, the globals item, parse-and-run in a library transaction, the error box.
#include "Data/Script/TScriptSite.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Data/TDBManager.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Script/ScriptEngine.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Resources.h"

// Hosts one Active Scripting engine and lets it run texts against a globals object. The calls go
// in order: CreateScriptEngine, AddGlobals, ParseAndRun as often as needed, then
// CloseScriptEngine. While a text runs, the engine calls back into the site, through GetItemInfo
// to resolve the globals item and through OnScriptError to report a failure. The site owns one
// reference each on the parser, the engine and the globals; closing drops the first two, the
// destructor the last. LoadScriptResource stands apart and fetches script text from module
// resources.
TScriptSite::~TScriptSite() {
  if (m_parse || m_script) CloseScriptEngine();
  if (m_globals) m_globals->Release();
}

STDMETHODIMP TScriptSite::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IActiveScriptSite) {
    *ppv = static_cast<IActiveScriptSite*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 1 for the creator and the last Release deletes the object, so a site must
// live on the heap. The decremented value is kept in a local because m_refs is gone after the
// delete.
STDMETHODIMP_(ULONG) TScriptSite::Release() {
  ULONG left = --m_refs;
  if (!left) delete this;
  return left;
}

HRESULT TScriptSite::CreateScriptEngine(int mode) {
  if (mode != 0 && mode != 1) return E_FAIL;
  const CLSID& language = mode == 0 ? CLSID_JScript : CLSID_VBScript;
  IActiveScript* script = nullptr;
  HRESULT hr = tomelo::script::createScriptEngine(language, IID_IActiveScript, reinterpret_cast<void**>(&script));
  if (FAILED(hr)) return hr;
  hr = script->SetScriptSite(this);
  IActiveScriptParse* parse = nullptr;
  if (SUCCEEDED(hr)) hr = script->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&parse));
  if (SUCCEEDED(hr)) hr = parse->InitNew();
  // Both pointers are stored even when a step above failed, so that CloseScriptEngine or the
  // destructor can still close the engine. The parser is null if the site or the query was
  // refused.
  m_script = script;
  m_parse = parse;
  return hr;
}

HRESULT TScriptSite::AddGlobals(IDispatch* globals) {
  // The new object gains its reference before the old one loses its own, so passing the object
  // already held cannot destroy it. It is kept even when there is no engine and the answer is
  // E_FAIL.
  if (globals) globals->AddRef();
  if (m_globals) m_globals->Release();
  m_globals = globals;
  if (!m_script) return E_FAIL;
  return m_script->AddNamedItem(kScriptGlobalsItem, SCRIPTITEM_GLOBALMEMBERS);
}

HRESULT TScriptSite::ParseAndRun(BSTR text) {
  if (!m_parse) return E_FAIL;
  // Nested updates that the objects open turn this level into an update; no library, no transaction.
  TDBManager* library = TGlobalsDB::getLibraryDBManager();
  std::unique_ptr<TDBTransaction> transaction;
  // Lives until the function returns, so it covers both the parsing and the state change below,
  // either of which can execute script code.
  if (library) transaction = std::make_unique<TDBTransaction>(library, TDBManager::READ_MODE);
  EXCEPINFO excep;
  memset(&excep, 0, sizeof excep);
  HRESULT hr = m_parse->ParseScriptText(text ? text : u"", nullptr, nullptr, nullptr, 0, 0, 0, nullptr, &excep);
  // The engine allocates these strings for the caller to free; the memset above makes the unused
  // ones null, which SysFreeString accepts.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  if (FAILED(hr)) return hr;
  // A freshly initialised engine queues the parsed code and runs it on this change of state.
  // m_script needs no test of its own, since a held parser implies a held engine.
  return m_script->SetScriptState(SCRIPTSTATE_CONNECTED);
}

HRESULT TScriptSite::CloseScriptEngine() {
  if (m_parse) {
    m_parse->Release();
    m_parse = nullptr;
  }
  if (!m_script) return 1;
  IActiveScript* script = m_script;
  // Cleared before Close, so a call that comes back in during the close finds no engine and
  // returns 1.
  m_script = nullptr;
  HRESULT hr = script->Close();
  script->Release();
  return hr;
}

STDMETHODIMP TScriptSite::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) {
  if (mask & SCRIPTINFO_IUNKNOWN) {
    if (!item) return E_INVALIDARG;
    *item = nullptr;
  }
  // A request for type information fails as a whole, even when the object is asked for as well;
  // the item has then already been set to null.
  if (mask & SCRIPTINFO_ITYPEINFO) {
    if (typeInfo) *typeInfo = nullptr;
    return E_NOTIMPL;
  }
  if (!name || std::u16string_view(name) != kScriptGlobalsItem || !m_globals) return TYPE_E_ELEMENTNOTFOUND;
  if (mask & SCRIPTINFO_IUNKNOWN) {
    m_globals->AddRef();
    *item = m_globals;
  }
  return S_OK;
}

STDMETHODIMP TScriptSite::OnScriptError(IActiveScriptError* error) {
  if (!error) return S_OK;
  EXCEPINFO info;
  memset(&info, 0, sizeof info);
  if (FAILED(error->GetExceptionInfo(&info))) return S_OK;
  // An engine may postpone filling in the texts; this has it do so before they are read.
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  BSTR line = nullptr;
  error->GetSourceLineText(&line);
  DWORD cookie = 0;
  ULONG lineNumber = 0;
  LONG position = 0;
  error->GetSourcePosition(&cookie, &lineNumber, &position);
  auto narrow = [](BSTR s, const char* none) {
    return s ? tomelo::com::toUtf8(std::u16string_view(s, SysStringLen(s))) : std::string(none);
  };
  // An engine fills in either wCode or scode, so a zero wCode means that the error is in scode.
  const unsigned code = info.wCode ? unsigned(info.wCode) : unsigned(info.scode);
  char message[1024];
  // snprintf cuts a long message to the buffer. Context shows 0 for texts from ParseAndRun, which
  // passes 0 as the source cookie.
  snprintf(message, sizeof message, "JScript error\n#%x: %s\n Source: %s\n Text: %s\n Context: %d\n Line: %d\n char: %d\n",
           code, narrow(info.bstrDescription, "no description").c_str(), narrow(info.bstrSource, "no source").c_str(),
           narrow(line, "no line").c_str(), int(cookie), int(lineNumber), int(position));
  if (!m_quiet) MessageBoxA(nullptr, message, "JScript Engine Error", MB_ICONWARNING);
  SysFreeString(line);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  return S_OK;
}

HRESULT LoadScriptResource(BSTR name, BSTR* text) {
  if (!text) return E_INVALIDARG;
  *text = nullptr;
  CString resource(name ? tomelo::com::toUtf8(std::u16string_view(name, SysStringLen(name))).c_str() : "");
  // This module first, then the libraries of the chain from the most recent.
  HINSTANCE module = AfxFindResourceHandle(resource, RT_HTML);
  HRSRC found = module ? FindResource(module, resource, RT_HTML) : nullptr;
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return E_FAIL;
  // Resource data carries no terminating zero, so the length has to come from the resource itself.
  const DWORD size = SizeofResource(module, found);
  std::u16string wide = tomelo::com::toUtf16(std::string_view(bytes, size));
  *text = SysAllocStringLen(wide.data(), UINT(wide.size()));
  return *text ? S_OK : E_OUTOFMEMORY;
}
