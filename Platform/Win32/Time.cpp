// Clocks and calendar conversions: FILETIME counts 100 ns from 1601 in UTC.
#include "Platform/Win32/Time.h"

namespace tomelo::win32 {

ULONGLONG FileTimeToTicks(const FILETIME& ft) {
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME TicksToFileTime(ULONGLONG ticks) {
  return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

FILETIME FileTimeFromTimespec(const timespec& ts) {
  LONGLONG ticks = LONGLONG(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + LONGLONG(kUnixEpochAsFileTime);
  return TicksToFileTime(ticks < 0 ? 0 : ULONGLONG(ticks));
}

timespec TimespecFromFileTime(const FILETIME& ft) {
  LONGLONG rel = LONGLONG(FileTimeToTicks(ft)) - LONGLONG(kUnixEpochAsFileTime);
  LONGLONG sec = rel / 10000000;
  LONGLONG rest = rel % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --sec;
  }
  timespec ts{};
  ts.tv_sec = time_t(sec);
  ts.tv_nsec = long(rest * 100);
  return ts;
}

}  // namespace tomelo::win32
