// The one clock of the user interface: message times, timers and double clicks read it, and tests drive it.
#pragma once
#include "Platform/Win32/WinTypes.h"

namespace tomelo::gui {

// GetTickCount, unless a test holds the clock.
DWORD tickCount();

// Tests: time stands still at `start` until advanced; waiting message loops wake on every step.
void useManualClock(DWORD start);
void advanceClock(DWORD milliseconds);
void useRealClock();
bool clockIsManual();

}  // namespace tomelo::gui
