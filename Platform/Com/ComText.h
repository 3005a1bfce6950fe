// UTF-8 and UTF-16 conversions of the COM layer (BSTR and OLECHAR texts are UTF-16, the program's texts UTF-8).
#pragma once

#include <string>
#include <string_view>

#include "Platform/Win32/Text.h"

namespace tomelo::com {

// Ill-formed sequences become U+FFFD; nothing is dropped silently.
inline std::u16string toUtf16(std::string_view utf8) { return tomelo::Utf8ToUtf16(utf8); }
inline std::string toUtf8(std::u16string_view utf16) { return tomelo::Utf16ToUtf8(utf16); }
// Length of a zero-terminated UTF-16 text; 0 for null.
inline size_t olestrLen(const char16_t* s) { return tomelo::WideLength(s); }
inline std::string toUtf8(const char16_t* s) { return s ? toUtf8(std::u16string_view(s, olestrLen(s))) : std::string(); }

}  // namespace tomelo::com
