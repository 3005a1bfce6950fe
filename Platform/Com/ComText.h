// UTF-8 and UTF-16 conversions of the COM layer (BSTR and OLECHAR texts are UTF-16, the program's texts UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace tomelo::com {

// Ill-formed sequences become U+FFFD; nothing is dropped silently.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// Length of a zero-terminated UTF-16 text; 0 for null.
size_t olestrLen(const char16_t* s);
inline std::string toUtf8(const char16_t* s) { return s ? toUtf8(std::u16string_view(s, olestrLen(s))) : std::string(); }

}  // namespace tomelo::com
