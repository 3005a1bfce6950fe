// Time values with system-time and file-time conversions, and Internet dates to and from file times.
#pragma once
#include "Platform/Mfc/CTime.h"

class TTime : public CTime {
 public:
  TTime() = default;
  TTime(long seconds) : CTime(static_cast<int32_t>(seconds)) {}
  TTime(int year, int month, int day, int hour, int minute, int second, int dst = -1)
      : CTime(year, month, day, hour, minute, second, dst) {}
  TTime(WORD dosDate, WORD dosTime, int dst = -1) : CTime(dosDate, dosTime, dst) {}
  TTime(const SYSTEMTIME& time, int dst = -1) : CTime(time, dst) {}
  TTime(const FILETIME& time, int dst = -1) : CTime(time, dst) {}
  TTime(const CTime& time) : CTime(time) {}
  TTime& operator=(const TTime& other) = default;

  // Broken down in local time; milliseconds 0.
  void GetSystemTime(SYSTEMTIME& time) const;
  // The value as a UTC file time, before 1970 included.
  void GetFileTime(FILETIME& time) const;
};

// RFC 1123 dates ("Sun, 06 Nov 1994 08:49:37 GMT"); non-zero on success.
int InternetTimeToFileTime(LPCSTR text, FILETIME* time);
// The buffer must hold 30 bytes.
int InternetTimeFromFileTime(const FILETIME* time, LPSTR buffer);
