// Reading the engine's environment switches.
#include "Engine/env_util.h"

#include <cstdint>
#include <cstdlib>

#include "Engine/vl_err.h"

// Turns environment variables into unsigned switch values. get_env_integer fetches the text
// through _VKR_getenv, parses it strictly into 32 bits and masks off the low bits, so an absent
// switch gives 0 while malformed text throws.
extern "C" const char* _VKR_getenv(const char* name) {
  const char* value = name ? std::getenv(name) : nullptr;
  return value && *value ? value : nullptr;
}

extern "C" int _VKR_power_of_two_p(unsigned long value) { return value != 0 && (value & (value - 1)) == 0; }

namespace vl_vlt {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Both bases in use are at most 16, so this always fails the caller's digit test.
  return 99;
}

// Parses the whole text in the "C" locale; false on trailing characters or overflow.
bool parse_unsigned(const char* text, uint32_t* out) {
  unsigned base = 10;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
    if (!*p) return false;
  } else if (p[0] == '0') {
    // A lone "0" comes here too and gives 0; "08" fails, as 8 is no octal digit.
    base = 8;
  }
  uint64_t value = 0;
  for (; *p; ++p) {
    int d = digit_value(*p);
    if (d >= static_cast<int>(base)) return false;
    value = value * base + static_cast<unsigned>(d);
    // Testing after each digit keeps the next multiplication far from 64-bit overflow.
    if (value > UINT32_MAX) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

unsigned get_env_integer(const char* name, bool* present, unsigned truncate) {
  VL_ASSERT(_VKR_power_of_two_p(truncate));
  const char* text = _VKR_getenv(name);
  if (present) *present = text != nullptr;
  if (!text) return 0;
  uint32_t value = 0;
  if (!parse_unsigned(text, &value)) throw vl_err_misc("The value of %s, \"%s\", is not a valid integer.", name, text);
  // With truncate 4096, 5000 becomes 4096.
  return value & ~(truncate - 1);
}

}  // namespace vl_vlt
