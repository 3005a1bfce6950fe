// Texts the engine tests compare: the report of an engine exception, an address as the engine prints it.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "Engine/vl_err.h"

inline std::string report_of(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (const vl_vlt::vl_err& e) {
    return e.get_report() ? e.get_report() : "<null>";
  }
  return "<nothing thrown>";
}

// An address the way engine messages print it: "0x" and the whole value in hexadecimal.
inline std::string hex(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", reinterpret_cast<unsigned long>(address));
  return text;
}
