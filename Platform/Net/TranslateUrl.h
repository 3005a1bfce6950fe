// The shell's translation of typed addresses into URLs ("www.…" into "http://www.…").
#pragma once
#include "Platform/Win32/WinTypes.h"

#define TRANSLATEURL_FL_GUESS_PROTOCOL 0x0001
#define TRANSLATEURL_FL_USE_DEFAULT_PROTOCOL 0x0002
#define TRANSLATEURL_FLAGS_MASK (TRANSLATEURL_FL_GUESS_PROTOCOL | TRANSLATEURL_FL_USE_DEFAULT_PROTOCOL)
#define E_FLAGS MAKE_SCODE(SEVERITY_ERROR, FACILITY_ITF, 0x1000)

// A text with a scheme (two characters or more before ':') or an empty text needs no translation: S_FALSE
// and a null result. Otherwise, blanks around it trimmed: with TRANSLATEURL_FL_GUESS_PROTOCOL "www.…"
// becomes "http://www.…" and "ftp.…" "ftp://ftp.…"; with TRANSLATEURL_FL_USE_DEFAULT_PROTOCOL anything not
// guessed gets "http://". S_OK with the new text in memory of LocalAlloc, which the caller frees with
// LocalFree; S_FALSE when no rule applied; E_FLAGS for other flags, E_POINTER without text or result.
HRESULT TranslateURLA(LPCSTR url, DWORD flags, LPSTR* translated);
inline HRESULT TranslateURL(LPCSTR url, DWORD flags, LPSTR* translated) { return TranslateURLA(url, flags, translated); }
