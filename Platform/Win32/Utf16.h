// Conversions between the narrow UTF-8 text of the program and the UTF-16 text of resources.
#pragma once
#include <string>
#include <string_view>

namespace tomelo::win32 {

// Unpaired surrogates and malformed bytes become U+FFFD; nothing is dropped silently.
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);

}  // namespace tomelo::win32
