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

void GetSystemTime(LPSYSTEMTIME st);
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
// Fails for a time at or past 2^63 units (ERROR_INVALID_PARAMETER).
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
// Fails for a field out of range (years 1601 to 30827); the day of the week is not read.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
// Both shift by the zone's offset from UTC now, daylight saving included, as Windows does.
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
