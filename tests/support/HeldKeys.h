// Modifier keys held down for the calling thread while the object lives, as the user's keyboard would.
#pragma once

#include <initializer_list>
#include <vector>

#include "Platform/Gui/Input.h"
#include "tests/support/MessageLog.h"

namespace tomelo::test {

class HeldKeys {
 public:
  explicit HeldKeys(std::vector<UINT> keys) : keys_(std::move(keys)) { press(true); }
  explicit HeldKeys(std::initializer_list<UINT> keys) : keys_(keys) { press(true); }
  ~HeldKeys() { press(false); }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  void press(bool down) {
    for (UINT k : keys_) tomelo::gui::injectKey(k, down);
    pumpMessages();
  }
  std::vector<UINT> keys_;
};

}  // namespace tomelo::test
