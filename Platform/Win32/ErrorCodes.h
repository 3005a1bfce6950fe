// Translation of the C library's errno values into the Win32 error codes callers test for.
#pragma once
#include "Platform/Win32/WinTypes.h"

namespace tomelo::win32 {

// The Win32 code that stands for errno value err (ERROR_GEN_FAILURE for one without a match).
DWORD Win32ErrorFromErrno(int err);

// As above, but tells a missing file (2) from a missing folder on the way to it (3) the
// way the Windows file functions do; path is the path the failed call was given.
DWORD Win32ErrorForPath(int err, const char* path);

// Sets the thread's last error from err (or from path and err) and returns the code set.
// errno is left at err, so a caller may still describe the failure in POSIX terms.
DWORD SetLastErrorFromErrno(int err);
DWORD SetLastErrorForPath(int err, const char* path);

}  // namespace tomelo::win32
