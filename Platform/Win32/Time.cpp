// Clocks and calendar conversions: FILETIME counts 100 ns from 1601 in UTC.
#include "Platform/Win32/Time.h"

#include "Platform/Win32/LastError.h"

namespace tomelo::win32 {

// Converts between FILETIME, POSIX timespec and calendar fields, and reads the system clock in
// these forms. Conversions pass through a single 64-bit tick count, split into the two halves of a
// FILETIME only at the edges. Calendar dates go through a day number counted from 1970, which
// daysFromCivil and civilFromDays map in opposite directions. The public calls that can fail check
// their input first and report through fail.
ULONGLONG FileTimeToTicks(const FILETIME& ft) {
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME TicksToFileTime(ULONGLONG ticks) {
  return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

FILETIME FileTimeFromTimespec(const timespec& ts) {
  LONGLONG ticks = LONGLONG(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + LONGLONG(kUnixEpochAsFileTime);
  // Times before 1601 have no FILETIME and become 0.
  return TicksToFileTime(ticks < 0 ? 0 : ULONGLONG(ticks));
}

timespec TimespecFromFileTime(const FILETIME& ft) {
  LONGLONG rel = LONGLONG(FileTimeToTicks(ft)) - LONGLONG(kUnixEpochAsFileTime);
  LONGLONG sec = rel / 10000000;
  LONGLONG rest = rel % 10000000;
  // Division truncates toward zero, but tv_nsec must not be negative. One tick before 1970 gives
  // sec 0 and rest -1, corrected to sec -1 and rest 9999999, that is 999999900 ns.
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

namespace {

constexpr LONGLONG kTicksPerDay = 864000000000LL;

// Days from 1970-01-01 to the given civil date, and back (proleptic Gregorian).
LONGLONG daysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = unsigned(y - era * 400);
  // Months count from March as 0, and (153 * month + 2) / 5 gives the days before each: 31 for
  // April, 306 for January.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
  return era * 146097 + LONGLONG(doe) - 719468;
}

void civilFromDays(LONGLONG z, LONGLONG* y, unsigned* m, unsigned* d) {
  z += 719468;
  LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = unsigned(z - era * 146097);
  // The corrections take out leap days before dividing by 365, so the era's last day, 146096,
  // gives year 399 and not 400.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = LONGLONG(yoe) + era * 400 + (*m <= 2);
}

bool isLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The local zone's current offset from UTC, in FILETIME units.
LONGLONG localOffsetTicks() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC: two hours ahead is 7200, or 72000000000 ticks.
  return LONGLONG(local.tm_gmtoff) * 10000000;
}

BOOL fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

using namespace tomelo::win32;

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *ft = FileTimeFromTimespec(ts);
}

void GetSystemTime(LPSYSTEMTIME st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(LPSYSTEMTIME st) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  localtime_r(&ts.tv_sec, &local);
  st->wYear = WORD(local.tm_year + 1900);
  st->wMonth = WORD(local.tm_mon + 1);
  st->wDayOfWeek = WORD(local.tm_wday);
  st->wDay = WORD(local.tm_mday);
  st->wHour = WORD(local.tm_hour);
  st->wMinute = WORD(local.tm_min);
  // tm_sec can be 60 in a leap second, which SystemTimeToFileTime would refuse.
  st->wSecond = WORD(local.tm_sec > 59 ? 59 : local.tm_sec);
  st->wMilliseconds = WORD(ts.tv_nsec / 1000000);
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (ft == nullptr || st == nullptr) return fail();
  ULONGLONG ticks = FileTimeToTicks(*ft);
  if (ticks >= 0x8000000000000000ull) return fail();
  LONGLONG days = LONGLONG(ticks / kTicksPerDay);
  ULONGLONG rest = ticks % kTicksPerDay;
  LONGLONG year;
  unsigned month, day;
  // Turns days since 1601 into days since 1970; the added term is -134774.
  civilFromDays(days + daysFromCivil(1601, 1, 1), &year, &month, &day);
  st->wYear = WORD(year);
  st->wMonth = WORD(month);
  st->wDay = WORD(day);
  st->wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = WORD(rest / 36000000000ull);
  st->wMinute = WORD(rest / 600000000 % 60);
  st->wSecond = WORD(rest / 10000000 % 60);
  st->wMilliseconds = WORD(rest / 10000 % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (st == nullptr || ft == nullptr) return fail();
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1) return fail();
  // The century rule matters here: February has 28 days in 1900 and 29 in 2000.
  unsigned monthDays = kDays[st->wMonth - 1] + (st->wMonth == 2 && isLeap(st->wYear) ? 1 : 0);
  if (st->wDay > monthDays || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
    return fail();
  // 1970-01-01 gives 134774 days, which times kTicksPerDay is exactly kUnixEpochAsFileTime.
  LONGLONG days = daysFromCivil(st->wYear, st->wMonth, st->wDay) - daysFromCivil(1601, 1, 1);
  LONGLONG ticks = days * kTicksPerDay + LONGLONG(st->wHour) * 36000000000LL + LONGLONG(st->wMinute) * 600000000LL +
                   LONGLONG(st->wSecond) * 10000000LL + LONGLONG(st->wMilliseconds) * 10000LL;
  *ft = TicksToFileTime(ULONGLONG(ticks));
  return TRUE;
}

// West of UTC the offset is negative; cast to unsigned it wraps, and the addition then subtracts
// modulo 2^64.
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (ft == nullptr || local == nullptr) return fail();
  *local = TicksToFileTime(FileTimeToTicks(*ft) + ULONGLONG(localOffsetTicks()));
  return TRUE;
}

// Undoes FileTimeToLocalFileTime exactly only while the zone's offset is the same at both calls.
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (ft == nullptr || local == nullptr) return fail();
  *ft = TicksToFileTime(FileTimeToTicks(*local) - ULONGLONG(localOffsetTicks()));
  return TRUE;
}
