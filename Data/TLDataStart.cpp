// Start and stop of TLData.
#include "Data/TLDataStart.h"

namespace {
bool gStarted = false;
}

void TLDataStart() {
  if (gStarted) return;
  gStarted = true;
}

void TLDataStop() {
  if (!gStarted) return;
  gStarted = false;
}
