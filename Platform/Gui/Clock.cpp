// The user interface's clock: the monotonic system clock, or a clock that tests step by hand.
#include "Platform/Gui/Clock.h"

#include <atomic>

#include "Platform/Gui/GuiCore.h"
#include "Platform/Win32/Threads.h"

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
  return gManual.load() ? gManualNow.load() : GetTickCount();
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
