// The active-scripting interfaces between a host and a script engine: the engine (IActiveScript,
// IActiveScriptParse), the host's site (IActiveScriptSite) and the error it is told of (IActiveScriptError).
#pragma once

#include "Platform/Com/DispatchEx.h"

enum SCRIPTSTATE {
  SCRIPTSTATE_UNINITIALIZED = 0,
  SCRIPTSTATE_STARTED = 1,    // code runs; events are not connected
  SCRIPTSTATE_CONNECTED = 2,  // code runs and events are connected
  SCRIPTSTATE_DISCONNECTED = 3,
  SCRIPTSTATE_CLOSED = 4,
  SCRIPTSTATE_INITIALIZED = 5,  // code is parsed and queued, not run
};

enum SCRIPTTHREADSTATE {
  SCRIPTTHREADSTATE_NOTINSCRIPT = 0,
  SCRIPTTHREADSTATE_RUNNING = 1,
};

typedef DWORD SCRIPTTHREADID;
#define SCRIPTTHREADID_CURRENT ((SCRIPTTHREADID)-1)
#define SCRIPTTHREADID_BASE ((SCRIPTTHREADID)-2)
#define SCRIPTTHREADID_ALL ((SCRIPTTHREADID)-3)

// Flags of AddNamedItem.
#define SCRIPTITEM_ISVISIBLE 0x00000002      // the item's name is a global name of the script
#define SCRIPTITEM_ISSOURCE 0x00000004       // the item sources events
#define SCRIPTITEM_GLOBALMEMBERS 0x00000008  // the item's members are global names of the script
#define SCRIPTITEM_ISPERSISTENT 0x00000040
#define SCRIPTITEM_CODEONLY 0x00000200
#define SCRIPTITEM_NOCODE 0x00000400

// What GetItemInfo is asked for.
#define SCRIPTINFO_IUNKNOWN 0x00000001
#define SCRIPTINFO_ITYPEINFO 0x00000002

// Flags of ParseScriptText.
#define SCRIPTTEXT_DELAYEXECUTION 0x00000001
#define SCRIPTTEXT_ISVISIBLE 0x00000002
#define SCRIPTTEXT_ISEXPRESSION 0x00000020  // the text is an expression whose value is the result
#define SCRIPTTEXT_ISPERSISTENT 0x00000040
#define SCRIPTTEXT_HOSTMANAGESSOURCE 0x00000080

#define SCRIPTINTERRUPT_DEBUG 0x00000001
#define SCRIPTINTERRUPT_RAISEEXCEPTION 0x00000002

struct IActiveScript;

// What the engine reports of an error: where it happened and what it was.
TOMELO_INTERFACE_IID(IActiveScriptError, "EAE1BA61-A4ED-11CF-8F20-00805F2CD064");
struct IActiveScriptError : IUnknown {
  // A copy the caller frees (its three BSTRs).
  STDMETHOD(GetExceptionInfo)(EXCEPINFO* excepInfo) PURE;
  // The source context cookie given with the text, the line (from 0, counting from the text's starting line)
  // and the character position in that line (from 0).
  STDMETHOD(GetSourcePosition)(DWORD* sourceContext, ULONG* lineNumber, LONG* charPosition) PURE;
  STDMETHOD(GetSourceLineText)(BSTR* sourceLine) PURE;
};

// The host's side: it hands out the named items and hears of state changes and errors.
TOMELO_INTERFACE_IID(IActiveScriptSite, "DB01A1E3-A42B-11CF-8F20-00805F2CD064");
struct IActiveScriptSite : IUnknown {
  STDMETHOD(GetLCID)(LCID* lcid) PURE;
  // mask holds SCRIPTINFO_IUNKNOWN and/or SCRIPTINFO_ITYPEINFO; TYPE_E_ELEMENTNOTFOUND for an unknown name.
  STDMETHOD(GetItemInfo)(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) PURE;
  STDMETHOD(GetDocVersionString)(BSTR* version) PURE;
  STDMETHOD(OnScriptTerminate)(const VARIANT* result, const EXCEPINFO* excepInfo) PURE;
  STDMETHOD(OnStateChange)(SCRIPTSTATE state) PURE;
  // S_OK: the error is handled (the engine then answers SCRIPT_E_REPORTED).
  STDMETHOD(OnScriptError)(IActiveScriptError* error) PURE;
  STDMETHOD(OnEnterScript)() PURE;
  STDMETHOD(OnLeaveScript)() PURE;
};

TOMELO_INTERFACE_IID(IActiveScript, "BB1A2AE1-A4F9-11CF-8F20-00805F2CD064");
struct IActiveScript : IUnknown {
  STDMETHOD(SetScriptSite)(IActiveScriptSite* site) PURE;
  STDMETHOD(GetScriptSite)(REFIID riid, void** ppv) PURE;
  // INITIALIZED -> STARTED or CONNECTED runs the queued texts in the order they were parsed.
  STDMETHOD(SetScriptState)(SCRIPTSTATE state) PURE;
  STDMETHOD(GetScriptState)(SCRIPTSTATE* state) PURE;
  STDMETHOD(Close)() PURE;
  STDMETHOD(AddNamedItem)(LPCOLESTR name, DWORD flags) PURE;
  STDMETHOD(AddTypeLib)(REFGUID libid, DWORD major, DWORD minor, DWORD flags) PURE;
  // The script's global namespace as an IDispatch (item null); its functions and variables are members.
  STDMETHOD(GetScriptDispatch)(LPCOLESTR itemName, IDispatch** dispatch) PURE;
  STDMETHOD(GetCurrentScriptThreadID)(SCRIPTTHREADID* id) PURE;
  STDMETHOD(GetScriptThreadID)(DWORD win32ThreadId, SCRIPTTHREADID* id) PURE;
  STDMETHOD(GetScriptThreadState)(SCRIPTTHREADID id, SCRIPTTHREADSTATE* state) PURE;
  STDMETHOD(InterruptScriptThread)(SCRIPTTHREADID id, const EXCEPINFO* excepInfo, DWORD flags) PURE;
  STDMETHOD(Clone)(IActiveScript** clone) PURE;
};

TOMELO_INTERFACE_IID(IActiveScriptParse, "BB1A2AE2-A4F9-11CF-8F20-00805F2CD064");
struct IActiveScriptParse : IUnknown {
  STDMETHOD(InitNew)() PURE;
  STDMETHOD(AddScriptlet)(LPCOLESTR defaultName, LPCOLESTR code, LPCOLESTR itemName, LPCOLESTR subItemName,
                          LPCOLESTR eventName, LPCOLESTR delimiter, DWORD_PTR sourceContextCookie,
                          ULONG startingLineNumber, DWORD flags, BSTR* name, EXCEPINFO* excepInfo) PURE;
  // Compiles the text at once (a syntax error goes to the site); runs it now when the engine is started or
  // connected, else queues it for SetScriptState.
  STDMETHOD(ParseScriptText)(LPCOLESTR code, LPCOLESTR itemName, IUnknown* context, LPCOLESTR delimiter,
                             DWORD_PTR sourceContextCookie, ULONG startingLineNumber, DWORD flags, VARIANT* result,
                             EXCEPINFO* excepInfo) PURE;
};
