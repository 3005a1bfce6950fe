// COM start and stop per thread, task memory, and the activation calls (class objects, instances, ProgIDs, servers).
#pragma once

#include <string>

#include "Platform/Com/Unknown.h"

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Counted per thread: the first call answers S_OK, nested calls S_FALSE, a call asking for the other
// concurrency model RPC_E_CHANGED_MODE (not counted). Each successful call needs one CoUninitialize.
STDAPI CoInitialize(LPVOID reserved);
STDAPI CoInitializeEx(LPVOID reserved, DWORD coInit);
STDAPI_(void) CoUninitialize();

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T size);
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID p, SIZE_T size);
STDAPI_(void) CoTaskMemFree(LPVOID p);

// Activation, in process only. A class is found through HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose
// default value is the server module's path. Only an absolute path inside the program folder is loaded
// (see tomelo::com::programFolder); a path elsewhere answers E_ACCESSDENIED, a missing or unloadable file
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), a module without DllGetClassObject CO_E_ERRORINDLL, a class
// without the registry keys REGDB_E_CLASSNOTREG, and a thread that has not started COM CO_E_NOTINITIALIZED.
// Each module is loaded once and stays loaded until CoFreeUnusedLibraries finds DllCanUnloadNow answering S_OK.
STDAPI CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID serverInfo, REFIID riid, LPVOID* ppv);
// Class objects registered for the process (CoRegisterClassObject) are found first, before the registry.
// With an outer unknown the new object is aggregated; the class factory decides whether it can be.
STDAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid, LPVOID* ppv);

// The CLSID a ProgID names: HKCR\<ProgID>\CurVer is followed to the current version first, then
// HKCR\<ProgID>\CLSID is read. CO_E_CLASSSTRING for a ProgID that is not registered.
enum REGCLS : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
};
// A class object for the whole process, kept with a reference until revoked by its cookie; a later
// registration of the same class hides an earlier one until it is revoked. Only the in-process contexts
// are served. Registering needs no COM start; activating still does.
STDAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject, DWORD clsContext, DWORD flags, LPDWORD cookie);
STDAPI CoRevokeClassObject(DWORD cookie);

STDAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// HKCR\CLSID\{clsid}\ProgID, in memory of CoTaskMemAlloc; REGDB_E_CLASSNOTREG when absent.
STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// Loads a module as LoadLibrary does (a module of the program by its name, or a path); null on failure.
// With autoFree, CoFreeUnusedLibraries frees it once its DllCanUnloadNow answers S_OK.
STDAPI_(HINSTANCE) CoLoadLibrary(LPOLESTR name, BOOL autoFree);
STDAPI_(void) CoFreeLibrary(HINSTANCE module);
// Frees every server module loaded for activation (and every auto-free one) whose DllCanUnloadNow answers S_OK.
STDAPI_(void) CoFreeUnusedLibraries();
STDAPI_(void) CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD reserved);

// The entry points every server module exports.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)();
typedef HRESULT(STDAPICALLTYPE* LPFNREGISTERSERVER)();

namespace tomelo::com {

// True when this thread may use COM: it called CoInitialize(Ex), or another thread of the process holds
// the multi-threaded model, which every thread then shares.
bool comUsableOnThisThread();

// The folder server modules must lie in: the folder of the running executable (/proc/self/exe), or the
// absolute folder named by the environment variable TOMELO_PROGRAM_DIR when that is set (tests point it at
// the build's bin folder, where the program and its modules are built). Without a trailing slash.
std::string programFolder();

// Loads the module at path and calls its DllRegisterServer (or DllUnregisterServer); answers the entry's
// result, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the module cannot be loaded and
// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when it has no such entry.
HRESULT registerServerModule(const std::string& path, bool doRegister);

}  // namespace tomelo::com
