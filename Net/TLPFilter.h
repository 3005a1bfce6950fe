// The filter module's globals: its instance, its lock count and the two export engines shared by every filter.
#pragma once
#include "Net/TLPFilterResource.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Win32/WinTypes.h"

class TExportEngine;

TOMELO_GUID(CLSID_TPelinorMimeFilter, "7E00A200-CA0B-11D1-829E-0060979B3BF2");
TOMELO_GUID(CLSID_TPelinorBmpMimeFilter, "7E00A500-CA0B-11D1-829E-0060979B3BF2");
TOMELO_GUID(CLSID_TPelinorErrorMimeFilter, "7E00A600-CA0B-11D1-829E-0060979B3BF2");

// The module's own handle for its resources; null outside module start and end.
HINSTANCE GetFilterModuleInstance();
void LockFilterModule();
void UnlockFilterModule();

// The engines, or null.
TExportEngine* GetHTMLExportEngine();
TExportEngine* GetImageExportEngine();
// Format "HTML" or "GIF" with kit "INSO" (without regard to case) replaces that engine; anything else does nothing.
void ConfigureExportEngine(LPCSTR format, LPCSTR kit);
void DeleteExportEngines();

// The module's entry points (those of every in-process server).
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
