// The library database's transaction listener.
#include "Data/Utils/TLibraryTransactionListener.h"

#include "Data/Models/TMetaManager.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TException.h"

// Flushes cached model data when a new engine transaction starts; nested levels return at once,
// and a failed flush is logged without disturbing the transaction.
int TLibraryTransactionListener::onTransactionBegin(TDBManager*, bool newEngineTransaction) {
  if (!newEngineTransaction) return 0;
  try {
    TMetaManager::flushCachedData();
  } catch (TException* e) {
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Cached model data could not be written: %s", (LPCSTR)e->getText());
    delete e;
  }
  return 0;
}
