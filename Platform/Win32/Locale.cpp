// Language identifiers and locale texts of the languages the program knows.
#include "Platform/Win32/Locale.h"

#include "Platform/Win32/LastError.h"

LANGID GetUserDefaultLangID() { return 0x0409; }
LANGID GetSystemDefaultLangID() { return 0x0409; }
LCID GetUserDefaultLCID() { return 0x0409; }
LCID GetSystemDefaultLCID() { return 0x0409; }
int GetLocaleInfo(LCID, LCTYPE, LPSTR, int) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return 0;
}
