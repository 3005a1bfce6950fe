// CTime and CTimeSpan: a signed 32-bit count of seconds since 1970 UTC, broken down in local time.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

#include <ctime>

class CTimeSpan {
 public:
  CTimeSpan() : m_timeSpan(0) {}
  CTimeSpan(LONGLONG seconds) : m_timeSpan(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_timeSpan(seconds + 60LL * (minutes + 60LL * (hours + 24LL * days))) {}

  LONGLONG GetDays() const { return m_timeSpan / (24 * 3600); }
  LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
  int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
  int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const { return m_timeSpan; }
  int GetSeconds() const { return static_cast<int>(GetTotalSeconds() - GetTotalMinutes() * 60); }
  // "%D" days, "%H" hours, "%M" minutes, "%S" seconds (two digits), "%%".
  CString Format(LPCSTR format) const;

  CTimeSpan operator-(CTimeSpan other) const { return m_timeSpan - other.m_timeSpan; }
  CTimeSpan operator+(CTimeSpan other) const { return m_timeSpan + other.m_timeSpan; }
  const CTimeSpan& operator+=(CTimeSpan other) { return m_timeSpan += other.m_timeSpan, *this; }
  const CTimeSpan& operator-=(CTimeSpan other) { return m_timeSpan -= other.m_timeSpan, *this; }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  LONGLONG m_timeSpan;
};

class CTime {
 public:
  static CTime GetCurrentTime();

  CTime() : m_time(0) {}
  CTime(int32_t seconds) : m_time(seconds) {}
  CTime(time_t seconds) : m_time(static_cast<int32_t>(seconds)) {}
  // Local-time fields; dst 1 in effect, 0 not, -1 let the system decide. -1 when invalid.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
  CTime(WORD dosDate, WORD dosTime, int dst = -1);
  CTime(const SYSTEMTIME& time, int dst = -1);
  CTime(const FILETIME& time, int dst = -1);

  time_t GetTime() const { return m_time; }
  // Null when the value cannot be broken down.
  struct tm* GetGmtTm(struct tm* out) const;
  struct tm* GetLocalTm(struct tm* out) const;
  BOOL GetAsSystemTime(SYSTEMTIME& time) const;

  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday

  // strftime of the local (or UTC) time in the current locale.
  CString Format(LPCSTR format) const;
  CString FormatGmt(LPCSTR format) const;

  CTimeSpan operator-(CTime other) const { return static_cast<LONGLONG>(m_time) - other.m_time; }
  CTime operator-(CTimeSpan span) const { return static_cast<int32_t>(m_time - span.GetTotalSeconds()); }
  CTime operator+(CTimeSpan span) const { return static_cast<int32_t>(m_time + span.GetTotalSeconds()); }
  const CTime& operator+=(CTimeSpan span) { return *this = *this + span; }
  const CTime& operator-=(CTimeSpan span) { return *this = *this - span; }
  auto operator<=>(const CTime&) const = default;

 private:
  int32_t m_time;
  struct tm Local() const;
};
