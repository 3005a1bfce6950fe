// The per-thread last-error value of the Win32 API.
#pragma once
#include "Platform/Win32/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);
