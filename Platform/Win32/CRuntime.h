// The behaviour of the Windows C run time where the program relies on it: its random
// generator, 32-bit long conversions, and printf, scanf and strftime in the C locale.
#pragma once
#include "Platform/Win32/WinTypes.h"

#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <string>

namespace tomelo {

// printf and scanf in the C locale, whatever locale the user's environment selected.
int CFormatV(char* buffer, size_t size, const char* format, va_list args);
int CFormat(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
std::string CFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string CFormatStringV(const char* format, va_list args);
int CScanV(const char* text, const char* format, va_list args);
int CScan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
size_t CStrftime(char* buffer, size_t size, const char* format, const struct tm* time);

// Runs `f` with the C locale as the calling thread's locale.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  void* previous_;
};

}  // namespace tomelo

// The Windows generator: per thread, seed 1 until srand, results 0..32767.
#define RAND_MAX_WIN 0x7fff
void WinSrand(unsigned int seed);
int WinRand();

// strtol with the 32-bit long of Windows: saturates at LONG_MIN/LONG_MAX of 32 bits.
LONG WinStrtol(const char* text, char** end, int base);
ULONG WinStrtoul(const char* text, char** end, int base);
LONG WinAtol(const char* text);

char* _itoa(int value, char* buffer, int radix);
char* _ltoa(LONG value, char* buffer, int radix);
char* _ultoa(ULONG value, char* buffer, int radix);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
char* _strupr(char* text);
char* _strlwr(char* text);
