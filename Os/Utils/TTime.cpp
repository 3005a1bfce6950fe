// TTime conversions and the Internet date helpers over the platform's calls.
#include "Os/Utils/TTime.h"

#include "Platform/Net/WinInet.h"
#include "Platform/Win32/Time.h"

// Converts time values between the C library's broken-down form, SYSTEMTIME and FILETIME. The two
// Internet date helpers go through a SYSTEMTIME and answer 0 as soon as one step fails. A time
// that cannot be broken down leaves the result all zero.
void TTime::GetSystemTime(SYSTEMTIME& time) const {
  struct tm local;
  time = SYSTEMTIME{};
  if (!GetLocalTm(&local)) return;
  time.wYear = static_cast<WORD>(local.tm_year + 1900);
  time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time.wDay = static_cast<WORD>(local.tm_mday);
  time.wHour = static_cast<WORD>(local.tm_hour);
  time.wMinute = static_cast<WORD>(local.tm_min);
  time.wSecond = static_cast<WORD>(local.tm_sec);
}

void TTime::GetFileTime(FILETIME& time) const {
  // File times count 100-nanosecond steps from 1601, so time 0 gives 116444736000000000 and -1
  // gives 116444735990000000.
  const int64_t ticks = static_cast<int64_t>(GetTime()) * 10000000LL + 116444736000000000LL;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

int InternetTimeToFileTime(LPCSTR text, FILETIME* time) {
  SYSTEMTIME system;
  if (!InternetTimeToSystemTime(text, &system, 0)) return 0;
  return SystemTimeToFileTime(&system, time) ? 1 : 0;
}

int InternetTimeFromFileTime(const FILETIME* time, LPSTR buffer) {
  SYSTEMTIME system;
  if (!FileTimeToSystemTime(time, &system)) return 0;
  return InternetTimeFromSystemTime(&system, INTERNET_RFC1123_FORMAT, buffer, 30) ? 1 : 0;
}
