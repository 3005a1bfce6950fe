// System strings (BSTR) for the class library's conversions: a 32-bit byte length, UTF-16 text, a zero terminator.
#pragma once
#include "Platform/Win32/WinTypes.h"

namespace tomelo {
// A system string of `length` UTF-16 units copied from `text` (or left zeroed when null).
BSTR AllocBstr(const char16_t* text, UINT length);
void FreeBstr(BSTR text);
UINT BstrLength(BSTR text);
}  // namespace tomelo
