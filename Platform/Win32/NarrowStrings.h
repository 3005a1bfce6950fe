// The kernel's narrow string functions and the multi-byte comparisons of the C run time.
#pragma once
#include "Platform/Win32/WinTypes.h"

// A null text counts as empty; comparisons answer -1, 0 or 1. Case is ignored for the
// ASCII letters only, as everywhere else in this layer (names are UTF-8).
int lstrlenA(LPCSTR text);
LPSTR lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int size);  // at most size - 1 characters, always ended
LPSTR lstrcatA(LPSTR destination, LPCSTR source);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
int _mbscmp(const unsigned char* a, const unsigned char* b);
int _mbsicmp(const unsigned char* a, const unsigned char* b);

inline int lstrlen(LPCSTR text) { return lstrlenA(text); }
inline LPSTR lstrcpy(LPSTR destination, LPCSTR source) { return lstrcpyA(destination, source); }
inline LPSTR lstrcpyn(LPSTR destination, LPCSTR source, int size) { return lstrcpynA(destination, source, size); }
inline LPSTR lstrcat(LPSTR destination, LPCSTR source) { return lstrcatA(destination, source); }
inline int lstrcmp(LPCSTR a, LPCSTR b) { return lstrcmpA(a, b); }
inline int lstrcmpi(LPCSTR a, LPCSTR b) { return lstrcmpiA(a, b); }
