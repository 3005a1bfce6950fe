// Registration and unregistration of one of the program's COM server modules by its file name.
#pragma once
#include "Platform/Mfc/CString.h"

// Loads the module of that name from the program folder and calls its DllRegisterServer: S_OK
// when that succeeded, the entry's failure code when it failed, S_FALSE when the module cannot be
// loaded from there or has no such entry. COM must be started on the calling thread.
HRESULT AutoRegisterDLL(CString name);
// The same with DllUnregisterServer.
HRESULT AutoUnRegisterDLL(CString name);
