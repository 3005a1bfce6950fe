// The host side of one script engine: it creates the engine for a language, hands out the globals object,
// runs texts inside a read-only transaction of the library and reports script errors.
#pragma once

#include <atomic>

#include "Platform/Script/ScriptSite.h"

TOMELO_GUID(CLSID_VBScript, "B54F3741-5B07-11CF-A4B0-00AA004A55E8");

// The name under which the globals object is added: its members are global names of the scripts.
inline constexpr char16_t kScriptGlobalsItem[] = u"JScriptGlobals";

class TScriptSite final : public IActiveScriptSite {
 public:
  TScriptSite() = default;
  ~TScriptSite();
  TScriptSite(const TScriptSite&) = delete;
  TScriptSite& operator=(const TScriptSite&) = delete;

  // Mode 0 JScript, 1 VBScript; any other E_FAIL. Every failure is answered as it came.
  HRESULT CreateScriptEngine(int mode);
  // Keeps the object (with a reference) and adds it as the global-members item.
  HRESULT AddGlobals(IDispatch* globals);
  // Parses the text and runs it in one read-only transaction of the library; E_FAIL once the engine is closed.
  HRESULT ParseAndRun(BSTR text);
  void SetQuiet(int quiet) { m_quiet = quiet; }
  // The result of the engine's Close, or 1 when no engine was held.
  HRESULT CloseScriptEngine();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override;

  // IActiveScriptSite
  STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) override;
  STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
  STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }

 private:
  std::atomic<ULONG> m_refs{1};
  IActiveScriptParse* m_parse = nullptr;
  IActiveScript* m_script = nullptr;
  IDispatch* m_globals = nullptr;
  int m_quiet = 0;
};

// The text of an HTML resource of that name along the resource chain, its bytes converted to a BSTR:
// E_INVALIDARG for a null out, E_FAIL when no module has it.
HRESULT LoadScriptResource(BSTR name, BSTR* text);
