// Start and stop of TLData.
#include "Data/TLDataStart.h"

#include "Data/Models/TMetaManager.h"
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
  // The managers go before the database; models still held keep working on their own.
  TMetaManager::cleanAll();
  TGlobalsDB::deinitDB();
  tldata::removeSchema();
}
