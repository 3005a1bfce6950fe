// The locale information kinds of the date and time pictures: the short and long date pictures and the time picture
// of LC_TIME's territory, as GetDateFormat and GetTimeFormat write them without a picture of their own.
#pragma once
#include "Platform/Win32/Locale.h"

#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_SLONGDATE 0x00000020
#define LOCALE_STIMEFORMAT 0x00001003
