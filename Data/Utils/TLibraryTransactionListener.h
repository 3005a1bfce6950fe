// The library database's transaction listener: cached model data reaches the database at each new engine transaction.
#pragma once
#include "Data/TDBManager.h"

class TLibraryTransactionListener : public TDBTransactionListener {
 public:
  // Writes the cached data of every model (the meta manager's flush) when a new engine
  // transaction began; answers 0. A failed write is logged: the level stays begun.
  int onTransactionBegin(TDBManager* manager, bool newEngineTransaction) override;
};
