// The library database's transaction listener: cached model data reaches the database at each new engine transaction.
#pragma once
#include "Data/TDBManager.h"

class TLibraryTransactionListener : public TDBTransactionListener {
 public:
  // The meta manager's flush of every model's cached data.
  using FlushFunction = void (*)();

  // Flushes when a new engine transaction began; answers 0.
  int onTransactionBegin(TDBManager* manager, bool newEngineTransaction) override;

  // Installed by the meta manager when it starts; null (the start) flushes nothing.
  static void setFlushFunction(FlushFunction flush);
  static FlushFunction getFlushFunction();
};
