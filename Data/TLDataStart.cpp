// Start and stop of TLData.
#include "Data/TLDataStart.h"

#include "Data/TLDataSchema.h"
#include "Data/Utils/TGlobalsDB.h"

namespace {
bool gStarted = false;
}

void TLDataStart() {
  if (gStarted) return;
  gStarted = true;
  tldata::registerSchema();
}

void TLDataStop() {
  if (!gStarted) return;
  gStarted = false;
  TGlobalsDB::deinitDB();
  tldata::removeSchema();
}
