// The script engine's class and interface, as the core utilities call it and the script engine server serves it.
#pragma once
#include "Platform/Com/Ole.h"

TOMELO_GUID(CLSID_TScriptEngine, "C7D05030-7777-11D1-8303-0060979B3BF2");
TOMELO_INTERFACE_IID(IScriptEngine, "774FE283-E258-11D1-8304-0060979B3BF2");

struct IScriptEngine : IUnknown {
  // Opens the script console on this engine, modeless and without parent; its window goes to
  // *window when that is not null.
  STDMETHOD(ShowConsole)(HWND* window) PURE;
  // Serves the text's TLInclude(name) directives from the resource chain, then runs the whole
  // text to its end. One engine object runs one text: a second call answers E_FAIL.
  STDMETHOD(Execute)(BSTR script) PURE;
};
