// Points of the private X server's screen that must show, or must not show, a colour; include after Xlib.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScreenPixel.h"

namespace modes::test {

struct Probe {
  std::string what;
  CPoint at;  // screen
  unsigned long expected;
  bool equal;
};

// Paints until every probe answers as expected or the time is up, then checks them.
inline void expectOnScreen(Display* display, const std::vector<Probe>& probes) {
  std::vector<unsigned long> seen(probes.size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    bool all = true;
    for (size_t i = 0; i < probes.size(); ++i) {
      seen[i] = tomelo::test::screenPixel(display, probes[i].at.x, probes[i].at.y);
      all = all && (seen[i] == probes[i].expected) == probes[i].equal;
    }
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (size_t i = 0; i < probes.size(); ++i)
    EXPECT_EQ(seen[i] == probes[i].expected, probes[i].equal) << probes[i].what << std::hex << " 0x" << seen[i];
}

}  // namespace modes::test
