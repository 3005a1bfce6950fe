// COM start and stop per thread, task memory, and the activation calls (class objects, instances, ProgIDs, servers).
#pragma once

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

// The CLSID a ProgID names, following its CurVer to the current version; REGDB_E_CLASSNOTREG when unknown,
// CO_E_CLASSSTRING for a text that cannot be a ProgID.
STDAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);

namespace tomelo::com {

// True when this thread may use COM: it called CoInitialize(Ex), or another thread of the process holds
// the multi-threaded model, which every thread then shares.
bool comUsableOnThisThread();

}  // namespace tomelo::com
