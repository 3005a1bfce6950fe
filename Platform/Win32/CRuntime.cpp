// The Windows C run-time behaviours: random generator, 32-bit strtol, C-locale printf/scanf/strftime.
#include "Platform/Win32/CRuntime.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

namespace tomelo {
namespace {

// The locale object is built on the first call and kept for the life of the process, so all
// threads share one and nothing frees it.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

// uselocale switches only the calling thread and hands back the locale it replaces, which the
// destructor puts back. A scope must therefore end on the thread that opened it, and nested scopes
// in reverse order.
CLocaleScope::CLocaleScope() : previous_(uselocale(CLocale())) {}
CLocaleScope::~CLocaleScope() { uselocale(static_cast<locale_t>(previous_)); }

int CFormatV(char* buffer, size_t size, const char* format, va_list args) {
  CLocaleScope c;
  return vsnprintf(buffer, size, format, args);
}

int CFormat(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = CFormatV(buffer, size, format, args);
  va_end(args);
  return n;
}

std::string CFormatStringV(const char* format, va_list args) {
  char small[256];
  va_list again;
  // The first formatting pass uses up args, so a second pass needs its own copy, released on every
  // return path.
  va_copy(again, args);
  const int n = CFormatV(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return {};
  }
  // n leaves out the terminating zero: 255 characters still fit the local buffer, while 256 need
  // the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    return std::string(small, n);
  }
  std::string out(static_cast<size_t>(n), '\0');
  // The size passed counts the terminator, which lands on the zero the string already keeps after
  // its last character. For n = 300 the size is 301.
  CFormatV(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

std::string CFormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = CFormatStringV(format, args);
  va_end(args);
  return out;
}

int CScanV(const char* text, const char* format, va_list args) {
  CLocaleScope c;
  return vsscanf(text, format, args);
}

int CScan(const char* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = CScanV(text, format, args);
  va_end(args);
  return n;
}

// strftime_l takes the locale as an argument, so the thread's own locale need not be switched.
size_t CStrftime(char* buffer, size_t size, const char* format, const struct tm* time) {
  return strftime_l(buffer, size, format, time, CLocale());
}

}  // namespace tomelo

namespace {
thread_local unsigned int tHoldRand = 1;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above every accepted base, so any other character, the terminating zero included, ends
  // the digit loop.
  return 99;
}

// The conversion core of strtol/strtoul: white space, a sign, "0x" for base 16 or 0,
// then digits. Sets `overflow` when the magnitude exceeds `limit`.
unsigned long long ParseMagnitude(const char* text, char** end, int base, unsigned long long limit, bool& negative,
                                  bool& overflow) {
  negative = false;
  overflow = false;
  const char* p = text;
  // A bad base or a text without digits leaves end at the very start, before any white space or
  // sign.
  if (end) *end = const_cast<char*>(text);
  if (base < 0 || base == 1 || base > 36) return 0;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The prefix counts only when a hex digit follows. "0xg" in base 16 reads as 0, with end at the
  // "x".
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  const char* digits = p;
  unsigned long long value = 0;
  for (; DigitValue(*p) < base; ++p) {
    // After an overflow the digits are still consumed but no longer added, so end lands behind the
    // whole number.
    if (!overflow) {
      value = value * base + DigitValue(*p);
      if (value > limit) overflow = true;
    }
  }
  if (p == digits) return 0;
  if (end) *end = const_cast<char*>(p);
  return value;
}
}  // namespace

void WinSrand(unsigned int seed) { tHoldRand = seed; }

int WinRand() {
  // The unsigned product wraps modulo 2^32, and the result is bits 16 to 30 of the new state. Seed
  // 1 gives the state 2745024 and so the result 41.
  tHoldRand = tHoldRand * 214013u + 2531011u;
  return static_cast<int>((tHoldRand >> 16) & RAND_MAX_WIN);
}

LONG WinStrtol(const char* text, char** end, int base) {
  bool negative, overflow;
  // The limit is one above the largest positive value, so that "-2147483648" passes. The test
  // below catches the same magnitude without a sign. errno is left alone on success, so a caller
  // testing for ERANGE must clear it first.
  const unsigned long long limit = 0x80000000ull;
  const unsigned long long v = ParseMagnitude(text, end, base, limit, negative, overflow);
  if (overflow || (!negative && v > 0x7fffffffull)) {
    errno = ERANGE;
    return negative ? INT32_MIN : INT32_MAX;
  }
  return negative ? static_cast<LONG>(-static_cast<long long>(v)) : static_cast<LONG>(v);
}

ULONG WinStrtoul(const char* text, char** end, int base) {
  bool negative, overflow;
  const unsigned long long v = ParseMagnitude(text, end, base, 0xffffffffull, negative, overflow);
  if (overflow) {
    errno = ERANGE;
    return 0xffffffffu;
  }
  const ULONG u = static_cast<ULONG>(v);
  // A minus sign negates modulo 2^32 and is no range error: "-1" gives 0xffffffff.
  return negative ? static_cast<ULONG>(0u - u) : u;
}

LONG WinAtol(const char* text) {
  // atol of the Windows run time wraps instead of saturating; only its range is 32-bit.
  bool negative, overflow;
  const unsigned long long v = ParseMagnitude(text, nullptr, 10, ULLONG_MAX / 10, negative, overflow);
  // Only the low 32 bits are kept: "4294967297" gives 1, and "2147483648" gives -2147483648.
  const uint32_t u = static_cast<uint32_t>(v);
  return static_cast<LONG>(negative ? 0u - u : u);
}

namespace {
char* UnsignedToText(unsigned long long value, bool negative, char* buffer, int radix) {
  if (radix < 2 || radix > 36) {
    buffer[0] = '\0';
    return buffer;
  }
  // Digits come out lowest first and are copied back in reverse. A 64-bit value in base 2 needs 64
  // places, and the do loop gives zero its single "0".
  char digits[72];
  int n = 0;
  do {
    const int d = static_cast<int>(value % radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    value /= radix;
  } while (value);
  char* p = buffer;
  if (negative) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = '\0';
  return buffer;
}

// Case folding of the C locale: only ASCII letters change, whatever the user's locale.
int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
}  // namespace

// Negative values carry a sign only in base 10; other bases show the 32-bit pattern.
char* _itoa(int value, char* buffer, int radix) {
  // Widening before the negation keeps the lowest int in range: -2147483648 becomes 2147483648.
  if (radix == 10 && value < 0) return UnsignedToText(0ull - static_cast<long long>(value), true, buffer, radix);
  return UnsignedToText(static_cast<uint32_t>(value), false, buffer, radix);
}

char* _ltoa(LONG value, char* buffer, int radix) { return _itoa(value, buffer, radix); }

char* _ultoa(ULONG value, char* buffer, int radix) { return UnsignedToText(value, false, buffer, radix); }

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }

int _strnicmp(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int ca = AsciiLower(static_cast<unsigned char>(a[i]));
    const int cb = AsciiLower(static_cast<unsigned char>(b[i]));
    // Equal zeros end the comparison with 0. Bytes compare as unsigned after lowering, so "_" (95)
    // sorts before "A" (taken as 97), and bytes above 127 sort after ASCII.
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

// Works in place and returns the same pointer. Bytes outside ASCII stay as they are, so UTF-8
// sequences survive.
char* _strupr(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return text;
}

char* _strlwr(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  return text;
}
