// The library database's transaction listener.
#include "Data/Utils/TLibraryTransactionListener.h"

namespace {
TLibraryTransactionListener::FlushFunction gFlush = nullptr;
}

int TLibraryTransactionListener::onTransactionBegin(TDBManager*, bool newEngineTransaction) {
  if (newEngineTransaction && gFlush) gFlush();
  return 0;
}

void TLibraryTransactionListener::setFlushFunction(FlushFunction flush) { gFlush = flush; }

TLibraryTransactionListener::FlushFunction TLibraryTransactionListener::getFlushFunction() { return gFlush; }
