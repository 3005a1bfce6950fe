// BSTR: UTF-16 text preceded by its length in bytes (4 bytes) and followed by a zero character.
#pragma once

#include "Platform/Win32/WinTypes.h"

// A null BSTR and an empty one are different values, though both have length 0.
extern "C" {
BSTR SysAllocString(const OLECHAR* text);                 // null for a null text
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // text may be null: zero-filled characters
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);     // length in bytes; bytes may be null
INT SysReAllocString(BSTR* bstr, const OLECHAR* text);     // TRUE on success; *bstr keeps its value on failure
INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
UINT SysStringLen(BSTR bstr);      // characters, without the terminator
UINT SysStringByteLen(BSTR bstr);  // bytes, without the terminator
void SysFreeString(BSTR bstr);
}
