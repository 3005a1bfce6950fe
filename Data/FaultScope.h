// The pattern of every access to persistent memory in the data library: a fault-handler scope, engine errors printed.
#pragma once
#include <type_traits>

#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"

namespace tldata {

// Runs body inside a fault-handler scope; an engine error is printed and gives fallback.
// Other exceptions (the TException of creation and destruction) pass on.
template <class R, class F>
R guarded(R fallback, F&& body) {
  vl_vlt::_VKR_fault_handler scope;
  try {
    return body();
  } catch (vl_vlt::vl_err& e) {
    e.print();
    return fallback;
  }
}

template <class F>
void guarded(F&& body) {
  vl_vlt::_VKR_fault_handler scope;
  try {
    body();
  } catch (vl_vlt::vl_err& e) {
    e.print();
  }
}

}  // namespace tldata
