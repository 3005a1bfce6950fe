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
