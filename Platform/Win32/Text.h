// Text conversion between the narrow code page (UTF-8) and UTF-16, and the message formatter.
#pragma once
#include "Platform/Win32/WinTypes.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// Code pages: every narrow code page of the process is UTF-8.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

// Local memory: the buffers FormatMessage allocates are given back with LocalFree.
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

namespace tomelo {

// UTF-8 to UTF-16 and back. Invalid sequences become U+FFFD, as the system conversions do.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
inline size_t WideLength(const char16_t* text) { return text ? std::char_traits<char16_t>::length(text) : 0; }
// Whether every byte, or unit, of a text is ASCII: a text both conversions copy as it stands.
inline bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
inline bool IsAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// URL escapes "%XX" replaced by their bytes; a '%' without two hexadecimal digits stays as it is.
std::string PercentDecoded(std::string_view text);

// One argument of the message formatter. Arguments are typed: an insert's printf type is
// checked against the value it meets instead of reinterpreting raw machine words.
class MessageArg {
 public:
  enum class Kind { Signed, Unsigned, Double, Text, WideText, Pointer };

  MessageArg() = default;
  template <class T>
  MessageArg(const T& value) {  // NOLINT: implicit on purpose, arguments are packed from anything printable
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
      Set(Kind::Signed, value ? 1 : 0);
    } else if constexpr (std::is_same_v<U, char16_t*> || std::is_same_v<U, const char16_t*> ||
                         std::is_convertible_v<const T&, const char16_t*>) {
      kind_ = Kind::WideText;
      wide_ = static_cast<const char16_t*>(value);
    } else if constexpr (std::is_same_v<U, std::u16string>) {
      kind_ = Kind::WideText;
      wide_ = value.c_str();
    } else if constexpr (std::is_same_v<U, std::string>) {
      kind_ = Kind::Text;
      text_ = value.c_str();
    } else if constexpr (std::is_convertible_v<const T&, const char*>) {
      kind_ = Kind::Text;
      text_ = static_cast<const char*>(value);
    } else if constexpr (std::is_enum_v<U>) {
      Set(Kind::Signed, static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
      Set(Kind::Signed, static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<U>) {
      kind_ = Kind::Unsigned;
      unsigned_ = static_cast<unsigned long long>(value);
    } else if constexpr (std::is_floating_point_v<U>) {
      kind_ = Kind::Double;
      double_ = static_cast<double>(value);
    } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
      kind_ = Kind::Pointer;
      pointer_ = reinterpret_cast<const void*>(value);
    } else {
      static_assert(std::is_pointer_v<U>, "this type cannot be a message insert");
    }
  }

  Kind kind() const { return kind_; }
  long long AsSigned() const { return kind_ == Kind::Unsigned ? static_cast<long long>(unsigned_) : signed_; }
  unsigned long long AsUnsigned() const {
    return kind_ == Kind::Signed ? static_cast<unsigned long long>(signed_) : unsigned_;
  }
  double AsDouble() const { return double_; }
  const char* AsText() const { return text_; }
  const char16_t* AsWideText() const { return wide_; }
  const void* AsPointer() const { return pointer_; }

 private:
  void Set(Kind k, long long v) {
    kind_ = k;
    signed_ = v;
  }
  Kind kind_ = Kind::Pointer;
  union {
    long long signed_;
    unsigned long long unsigned_ = 0;
    double double_;
    const char* text_;
    const char16_t* wide_;
    const void* pointer_;
  };
};

// The argument list of one formatting call; callers pass it on unchanged to format
// several texts from the start of the same arguments.
using MessageArgs = std::span<const MessageArg>;

template <class... A>
std::array<MessageArg, sizeof...(A)> MakeMessageArgs(const A&... args) {
  return {MessageArg(args)...};
}

// Formats a message text with "%1".."%99" inserts into `out`. False, with the reason in
// the last error, when an insert has no argument or a bad type.
bool FormatMessageText(std::string_view format, MessageArgs args, bool ignoreInserts, std::string& out);

// The system's description of a Win32 error code, without a line break; empty when unknown.
std::string SystemErrorText(DWORD code);

}  // namespace tomelo

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is the address of an LPSTR that receives a
// buffer from LocalAlloc, as on Windows. Returns the characters stored without the
// terminator, or 0 with the last error set.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     tomelo::MessageArgs args);

// The form without arguments: a trailing NULL stands where Windows takes its argument list.
inline DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, std::nullptr_t = nullptr) {
  return FormatMessageA(flags, source, messageId, languageId, buffer, size, tomelo::MessageArgs{});
}

template <class A0, class... A>
  requires(sizeof...(A) > 0 || !(std::is_null_pointer_v<A0> || std::is_convertible_v<const A0&, tomelo::MessageArgs>))
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     const A0& first, const A&... rest) {
  const auto args = tomelo::MakeMessageArgs(first, rest...);
  return FormatMessageA(flags, source, messageId, languageId, buffer, size, tomelo::MessageArgs(args));
}

#define FormatMessage FormatMessageA
