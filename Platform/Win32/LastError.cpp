// Per-thread storage of the last Win32 error.
#include "Platform/Win32/LastError.h"

namespace {
thread_local DWORD tLastError = 0;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }
