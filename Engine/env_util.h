// The engine's environment switches: an empty value counts as absent.
#pragma once

// The value of an environment variable, or null when it is absent or empty.
extern "C" const char* _VKR_getenv(const char* name);

// True when value is a power of two (0 is not).
extern "C" int _VKR_power_of_two_p(unsigned long value);

namespace vl_vlt {

// An unsigned switch: 0x… hexadecimal, 0… octal, else decimal, rounded down to a
// multiple of truncate (a power of two). present tells whether the switch is set;
// an absent switch gives 0. Trailing characters or a value beyond 32 bits raise
// vl_err_misc "The value of %s, \"%s\", is not a valid integer.".
unsigned get_env_integer(const char* name, bool* present, unsigned truncate);

}  // namespace vl_vlt
