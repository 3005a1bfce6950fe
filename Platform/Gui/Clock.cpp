// The user interface's clock: the monotonic system clock, or a clock that tests step by hand.
#include "Platform/Gui/Clock.h"

#include <atomic>
#include <ctime>

#include "Platform/Gui/GuiCore.h"

namespace tomelo::gui {
namespace {

std::atomic<bool> gManual{false};
std::atomic<DWORD> gManualNow{0};

void wakeEveryQueue() {
  auto lock = lockCore();
  for (auto& [id, q] : core().queues) wakeQueue(q);
}

}  // namespace

DWORD tickCount() {
  if (gManual.load()) return gManualNow.load();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void useManualClock(DWORD start) {
  gManualNow = start;
  gManual = true;
  wakeEveryQueue();
}

void advanceClock(DWORD milliseconds) {
  gManualNow += milliseconds;
  wakeEveryQueue();
}

void useRealClock() {
  gManual = false;
  wakeEveryQueue();
}

bool clockIsManual() { return gManual.load(); }

}  // namespace tomelo::gui
