// Random names: rounds of the text hash, its four bytes Base64-encoded.
#include "Os/Utils/TRandomString.h"

#include <charconv>
#include <ctime>

#include "Os/Utils/CBase64Coding.h"
#include "Platform/Win32/CRuntime.h"

namespace {

// The class library's text hash: h * 33 + each signed byte, up to the first zero.
uint32_t textHash(const char* text) {
  uint32_t h = 0;
  for (const signed char* p = reinterpret_cast<const signed char*>(text); *p; ++p)
    h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(*p));
  return h;
}

int32_t clockSeed() {
  return static_cast<int32_t>(static_cast<uint32_t>(time(nullptr)) * static_cast<uint32_t>(WinRand()));
}

}  // namespace

TRandomString::TRandomString(int length, long seed) {
  int32_t s = seed ? static_cast<int32_t>(seed) : clockSeed();
  // The seed's decimal text, as TInteger writes it; names are drawn many to the second.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, s).ptr;
  appendRounds(length, CString(digits, int(end - digits)), 0);
}

void TRandomString::next(long seed) {
  int32_t s = seed ? static_cast<int32_t>(seed) : clockSeed() / 5;
  int length = GetLength();
  CString working = *this;
  Empty();
  appendRounds(length, working, static_cast<uint32_t>(s));
}

void TRandomString::appendRounds(int length, CString working, uint32_t addend) {
  CBase64Coding coder;
  while (GetLength() < length) {
    uint32_t h = textHash(working) + addend;
    CByteArray bytes;
    bytes.SetSize(4);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(h >> (8 * i));
    working = CString(reinterpret_cast<const char*>(bytes.GetData()), 4);
    CString encoded;
    coder.Encode(bytes, encoded);
    int take = std::min(6, length - GetLength());
    *this += encoded.Left(take);
  }
  char* buffer = GetBuffer(GetLength());
  StringReplace(buffer, '+', '_');
  StringReplace(buffer, '/', '_');
  ReleaseBuffer(GetLength());
}

unsigned int StringReplace(char* text, char find, char replacement) {
  if (!text || find == '\0') return 0;
  unsigned int count = 0;
  for (char* p = text; *p; ++p)
    if (*p == find) *p = replacement, ++count;
  return count;
}
