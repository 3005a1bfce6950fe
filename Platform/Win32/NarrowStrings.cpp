// lstr* functions and _mbs* comparisons on UTF-8 bytes.
#include "Platform/Win32/NarrowStrings.h"

#include <cstring>

namespace {

// The comparison calls all end in one byte-wise loop that differs only in whether ASCII capitals
// are folded first; the length, copy and append calls sit on the C string functions, but take a
// null source as an empty text.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Bytes are compared as unsigned, so UTF-8 bytes from 0x80 up sort after ASCII. The shorter text
// reaches its zero first: "ab" against "abc" ends at 0 - 'c', which sign turns into -1.
int compare(const char* a, const char* b, bool ignoreCase) {
  const auto* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    unsigned char x = ignoreCase ? fold(*p) : *p;
    unsigned char y = ignoreCase ? fold(*q) : *q;
    if (x != y || x == 0) return sign(int(x) - int(y));
  }
}

}  // namespace

int lstrlenA(LPCSTR text) { return text ? int(strlen(text)) : 0; }

LPSTR lstrcpyA(LPSTR destination, LPCSTR source) {
  if (destination == nullptr) return nullptr;
  return strcpy(destination, source ? source : "");
}

LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int size) {
  if (destination == nullptr || size <= 0) return destination;
  // n never exceeds size - 1, which leaves room for the zero: with size 4, "abcdef" copies three
  // bytes and ends at index 3.
  size_t n = source ? strnlen(source, size_t(size - 1)) : 0;
  if (n) memcpy(destination, source, n);
  destination[n] = '\0';
  return destination;
}

LPSTR lstrcatA(LPSTR destination, LPCSTR source) {
  if (destination == nullptr) return nullptr;
  return strcat(destination, source ? source : "");
}

int lstrcmpA(LPCSTR a, LPCSTR b) { return compare(a, b, false); }
int lstrcmpiA(LPCSTR a, LPCSTR b) { return compare(a, b, true); }

int _mbscmp(const unsigned char* a, const unsigned char* b) {
  return compare(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), false);
}

int _mbsicmp(const unsigned char* a, const unsigned char* b) {
  return compare(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), true);
}
