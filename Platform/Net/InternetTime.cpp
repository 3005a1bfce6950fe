// Internet dates of WinINet: RFC 1123 written, RFC 1123, RFC 850 and asctime read.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Net/UrlText.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Time.h"

namespace {

// Dates pass between SYSTEMTIME and header text by way of FILETIME. Writing makes a round trip
// through it, which refuses impossible fields and yields the weekday. Reading scans the text once
// and sorts words, numbers and clock times into a DateFields by shape rather than position, so one
// scanner serves several layouts; the zone offset is then taken off in ticks.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr ULONGLONG kTicksPerMinute = 600000000ull;

// The record with its day of the week worked out, or false for fields out of range.
bool normalised(const SYSTEMTIME& in, SYSTEMTIME& out) {
  FILETIME ft;
  return SystemTimeToFileTime(&in, &ft) && FileTimeToSystemTime(&ft, &out);
}

int monthOf(const std::string& word) {
  // Three letters decide, so "Sep" and "September" both give 9; 0 is free to mean no month.
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m)
    if (tomelo::net::iequals(word.substr(0, 3), kMonths[m])) return m + 1;
  return 0;
}

// What the reader has gathered; -1 for a field not seen yet.
struct DateFields {
  int day = -1, month = -1, year = -1, hour = 0, minute = 0, second = 0;
  int zoneMinutes = 0;
  // Set once a clock time is read; until then parse takes a dash as a separator, not a zone sign.
  bool time = false;
};

bool readTime(const char*& p, DateFields& f) {
  int h = 0, m = 0, s = 0, used = 0;
  // %n is stored after the minutes and again after the seconds: "08:49" gives n 2 and used 5,
  // "08:49:37" gives 3 and 8.
  int n = std::sscanf(p, "%2d:%2d%n:%2d%n", &h, &m, &used, &s, &used);
  if (n < 2 || h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) return false;
  f.hour = h, f.minute = m, f.second = n == 3 ? s : 0, f.time = true;
  p += used;
  return true;
}

bool readNumber(const char*& p, DateFields& f) {
  const char* start = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  size_t digits = static_cast<size_t>(p - start);
  // Counted before any is added up: a run of ten digits would overflow the value.
  if (digits > 4) return false;
  int value = 0;
  for (const char* d = start; d < p; ++d) value = value * 10 + (*d - '0');
  // The first short number is the day, so in "06-Nov-94" 06 is the day and 94 falls through to the
  // year.
  if (f.day < 0 && digits <= 2) {
    f.day = value;
  } else if (f.year < 0 && digits == 4) {
    f.year = value;
  } else if (f.year < 0 && digits == 2) {
    // Two-digit years pivot at 50: 49 is 2049, 50 is 1950.
    f.year = value < 50 ? 2000 + value : 1900 + value;
  } else {
    return false;
  }
  return true;
}

bool parse(const char* p, DateFields& f) {
  while (*p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalpha(c)) {
      std::string word;
      while (std::isalpha(static_cast<unsigned char>(*p))) word += *p++;
      if (int m = monthOf(word)) f.month = m;
    } else if (std::isdigit(c)) {
      const char* q = p;
      while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
      // The character after the digits tells a clock time from a plain number.
      if (*q == ':' ? !readTime(p, f) : !readNumber(p, f)) return false;
    } else if ((c == '+' || c == '-') && f.time && std::strspn(p + 1, "0123456789") == 4) {
      int hhmm = std::atoi(std::string(p + 1, 4).c_str());
      // "+0130" gives 90 minutes, "-0500" gives -300.
      f.zoneMinutes = (c == '-' ? -1 : 1) * (hhmm / 100 * 60 + hhmm % 100);
      p += 5;
    } else {
      ++p;
    }
  }
  return f.day > 0 && f.month > 0 && f.year > 0;
}

}  // namespace

BOOL InternetTimeFromSystemTimeA(const SYSTEMTIME* time, DWORD format, LPSTR buffer, DWORD size) {
  if (!time || !buffer || format != INTERNET_RFC1123_FORMAT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (size < INTERNET_RFC1123_BUFSIZE) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  SYSTEMTIME t;
  if (!normalised(*time, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::snprintf(buffer, size, "%s, %02u %s %04u %02u:%02u:%02u GMT", kDays[t.wDayOfWeek], unsigned(t.wDay),
                kMonths[t.wMonth - 1], unsigned(t.wYear), unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond));
  return TRUE;
}

BOOL InternetTimeToSystemTimeA(LPCSTR text, SYSTEMTIME* time, DWORD) {
  DateFields f;
  SYSTEMTIME st{};
  FILETIME ft;
  if (!text || !time || !parse(text, f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The weekday stays 0: a day name in the text is never checked against the date.
  st.wYear = WORD(f.year), st.wMonth = WORD(f.month), st.wDay = WORD(f.day);
  st.wHour = WORD(f.hour), st.wMinute = WORD(f.minute), st.wSecond = WORD(f.second);
  if (!SystemTimeToFileTime(&st, &ft)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG ticks = tomelo::win32::FileTimeToTicks(ft);
  // Zones east of Greenwich are ahead, so 12:00 +0200 becomes 10:00. A negative offset wraps when
  // made unsigned, and subtracting it adds the minutes.
  ticks -= static_cast<ULONGLONG>(static_cast<LONGLONG>(f.zoneMinutes) * LONGLONG(kTicksPerMinute));
  ft = tomelo::win32::TicksToFileTime(ticks);
  if (!FileTimeToSystemTime(&ft, time)) return FALSE;
  return TRUE;
}
