// Initialisation files: the private-profile calls over "[section]" and "key=value" text files.
#pragma once
#include "Platform/Win32/WinTypes.h"

// The value of key in section (both compared without case), blanks around it and one pair of
// enclosing quotes removed; otherwise the default. At most size - 1 characters are copied and
// terminated; the result is the number copied.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR file);
#define GetPrivateProfileStringA GetPrivateProfileString

// Sets key in section, replacing its line or adding it (with the section when missing); the file is
// made when missing and its lines end with CR LF. A null value removes the key. FALSE when the file
// cannot be written, or when the value holds a line break (it would add a line).
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
#define WritePrivateProfileStringA WritePrivateProfileString
