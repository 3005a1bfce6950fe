// System time, local time and file time of the Win32 API, and their link to POSIX time.
#pragma once
#include <ctime>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::win32 {

// 100-nanosecond intervals between 1601-01-01 and the Unix epoch.
inline constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ull;

ULONGLONG FileTimeToTicks(const FILETIME& ft);
FILETIME TicksToFileTime(ULONGLONG ticks);
FILETIME FileTimeFromTimespec(const timespec& ts);
timespec TimespecFromFileTime(const FILETIME& ft);

}  // namespace tomelo::win32
