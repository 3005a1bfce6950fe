// The user's language and the locale information calls of the Win32 API, from the POSIX locale variables.
#pragma once
#include "Platform/Win32/WinTypes.h"

typedef DWORD LCTYPE;

#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SORT_DEFAULT 0x0
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000

#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SENGCOUNTRY 0x00001002

// The language of LC_ALL, else LC_MESSAGES, else LANG; C, POSIX and unknown languages are English (0x0409).
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

// Writes the text of LCType for Locale into lpLCData and answers its length in characters with the
// terminating zero; with cchData 0 answers the length needed and writes nothing. 0 on failure, with
// ERROR_INSUFFICIENT_BUFFER or ERROR_INVALID_PARAMETER as the last error.
int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);

// The measuring system of LC_MEASUREMENT: "0" metric, "1" U.S.
#define LOCALE_IMEASURE 0x0000000D

#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

// A date or a time written by a picture ("d dd ddd dddd M MM MMM MMMM y yy yyyy", "h hh H HH m mm s ss t tt",
// text in single quotes as it stands), or without one by the short or long picture of LC_TIME's territory;
// a null time is now. English names. The lengths and failures are those of GetLocaleInfo.
int GetDateFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr, int cchDate);
int GetTimeFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr, int cchTime);
