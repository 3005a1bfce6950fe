// Random names: rounds of the text hash, its four bytes Base64-encoded.
#include "Os/Utils/TRandomString.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string>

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

// Each round hashes the last round's four bytes as a C text (up to a zero byte), adds the addend, and appends
// the first six Base64 digits of the hash's bytes, low byte first, with '_' for both '+' and '/'.
void TRandomString::appendRounds(int length, CString working, uint32_t addend) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789__";
  std::string drawn;
  uint32_t h = textHash(working) + addend;
  for (int have = GetLength(); have < length;) {
    const unsigned char b[4] = {BYTE(h), BYTE(h >> 8), BYTE(h >> 16), BYTE(h >> 24)};
    const char six[6] = {kDigits[b[0] >> 2],
                         kDigits[((b[0] & 3) << 4) | (b[1] >> 4)],
                         kDigits[((b[1] & 15) << 2) | (b[2] >> 6)],
                         kDigits[b[2] & 63],
                         kDigits[b[3] >> 2],
                         kDigits[(b[3] & 3) << 4]};
    int take = std::min(6, length - have);
    drawn.append(six, size_t(take));
    have += take;
    const char text[5] = {char(b[0]), char(b[1]), char(b[2]), char(b[3]), 0};
    h = textHash(text) + addend;
  }
  *this += CString(drawn.data(), int(drawn.size()));
}

unsigned int StringReplace(char* text, char find, char replacement) {
  if (!text || find == '\0') return 0;
  unsigned int count = 0;
  for (char* p = text; *p; ++p)
    if (*p == find) *p = replacement, ++count;
  return count;
}
