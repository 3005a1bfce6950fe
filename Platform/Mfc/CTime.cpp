// CTime conversions from calendar fields, DOS dates, SYSTEMTIME and FILETIME, and their formatting.
#include "Platform/Mfc/CTime.h"

#include <string>

namespace {

constexpr long long kFileTimeEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

// Gives -1 for any failure. The same value is also the second before 1970 began in UTC, so callers
// cannot tell the two apart.
int32_t FromLocalFields(int year, int month, int day, int hour, int minute, int second, int dst) {
  // The day is checked only against 31, not against its month; mktime carries the excess over, so
  // 31 April becomes 1 May. Seconds 60 and 61 carry into the next minute likewise.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 61)
    return -1;
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = dst;
  const time_t v = mktime(&t);
  // A time that does not fit 32 bits, such as one after January 2038, gives -1 instead of wrapping
  // round.
  if (v == static_cast<time_t>(-1) || v < INT32_MIN || v > INT32_MAX) return -1;
  return static_cast<int32_t>(v);
}

CString FormatTm(const char* format, const struct tm& t) {
  // An empty format would make strftime return 0 at every size, so it is answered before the loop.
  if (!format || !*format) return CString();
  // strftime gives 0 both for an empty result and for a short buffer: grow until it fits.
  for (size_t size = 256; size <= 65536; size *= 4) {
    std::string buffer(size, '\0');
    const size_t n = strftime(buffer.data(), size, format, &t);
    if (n > 0) return CString(buffer.data(), static_cast<int>(n));
  }
  return CString();
}

}  // namespace

CTime CTime::GetCurrentTime() { return CTime(time(nullptr)); }

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
    : m_time(FromLocalFields(year, month, day, hour, minute, second, dst)) {}

// The date packs years since 1980, month and day in 7, 4 and 5 bits; the time packs hour, minute
// and two-second units in 5, 6 and 5. 0x5821 with 0x6C8F is 1 January 2024, 13:36:30. A zero date
// has month 0 and gives -1.
CTime::CTime(WORD dosDate, WORD dosTime, int dst)
    : m_time(FromLocalFields((dosDate >> 9) + 1980, (dosDate >> 5) & 0xF, dosDate & 0x1F, dosTime >> 11,
                             (dosTime >> 5) & 0x3F, (dosTime & 0x1F) * 2, dst)) {}

// The weekday and the milliseconds of the SYSTEMTIME are ignored.
CTime::CTime(const SYSTEMTIME& time, int dst)
    : m_time(FromLocalFields(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, dst)) {}

// The file time is UTC: broken down in local time, then taken as local fields like the others.
CTime::CTime(const FILETIME& time, int dst) : m_time(-1) {
  // The high half is widened before the shift; in 32 bits it could not be moved up by 32.
  const long long ticks = static_cast<long long>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                                                 time.dwLowDateTime);
  // Whole seconds only: 15,000,000 ticks past the epoch give 1.
  const long long seconds = (ticks - kFileTimeEpoch) / 10000000LL;
  const time_t utc = static_cast<time_t>(seconds);
  struct tm t;
  // On failure m_time keeps the -1 set by the initializer.
  if (!localtime_r(&utc, &t)) return;
  m_time = FromLocalFields(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, dst);
}

struct tm* CTime::GetGmtTm(struct tm* out) const {
  // localtime_r and gmtime_r need the address of a time_t, and m_time is only 32 bits wide, hence
  // the copy.
  const time_t v = m_time;
  return gmtime_r(&v, out);
}

struct tm* CTime::GetLocalTm(struct tm* out) const {
  const time_t v = m_time;
  return localtime_r(&v, out);
}

// Starts from zeroed fields, so if the breakdown fails the getters below see year 1900, month 1,
// day 0. Each getter breaks the time down afresh.
struct tm CTime::Local() const {
  struct tm t {};
  GetLocalTm(&t);
  return t;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& time) const {
  struct tm t;
  if (!GetLocalTm(&t)) return FALSE;
  // SYSTEMTIME has the weekday before the day of the month; both structures count it from 0 for
  // Sunday.
  time = SYSTEMTIME{static_cast<WORD>(t.tm_year + 1900), static_cast<WORD>(t.tm_mon + 1),
                    static_cast<WORD>(t.tm_wday), static_cast<WORD>(t.tm_mday), static_cast<WORD>(t.tm_hour),
                    static_cast<WORD>(t.tm_min), static_cast<WORD>(t.tm_sec), 0};
  return TRUE;
}

int CTime::GetYear() const { return Local().tm_year + 1900; }
int CTime::GetMonth() const { return Local().tm_mon + 1; }
int CTime::GetDay() const { return Local().tm_mday; }
int CTime::GetHour() const { return Local().tm_hour; }
int CTime::GetMinute() const { return Local().tm_min; }
int CTime::GetSecond() const { return Local().tm_sec; }
int CTime::GetDayOfWeek() const { return Local().tm_wday + 1; }

CString CTime::Format(LPCSTR format) const {
  struct tm t;
  return GetLocalTm(&t) ? FormatTm(format, t) : CString();
}

CString CTime::FormatGmt(LPCSTR format) const {
  struct tm t;
  return GetGmtTm(&t) ? FormatTm(format, t) : CString();
}

CString CTimeSpan::Format(LPCSTR format) const {
  CString out;
  char number[32];
  for (const char* p = format; p && *p; ++p) {
    // A lone "%" at the end of the format is copied as it stands.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'D':
        // Days are the whole count, while the other fields are remainders: 90061 seconds through
        // "%D %H:%M:%S" give "1 01:01:01".
        snprintf(number, sizeof number, "%lld", static_cast<long long>(GetDays()));
        break;
      case 'H':
        snprintf(number, sizeof number, "%02d", GetHours());
        break;
      case 'M':
        snprintf(number, sizeof number, "%02d", GetMinutes());
        break;
      case 'S':
        snprintf(number, sizeof number, "%02d", GetSeconds());
        break;
      default:
        // Other letters lose their "%": "%%" gives "%" and "%x" gives "x".
        number[0] = *p, number[1] = '\0';
        break;
    }
    out += number;
  }
  return out;
}
