// The report of the engine exception a piece of code throws, for comparing texts in tests.
#pragma once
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
