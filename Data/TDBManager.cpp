// The part of the database manager's interface that every manager shares.
#include "Data/TDBManager.h"

void TDBManager::setTransactionListener(TDBTransactionListener* listener) {
  if (listener) m_listener = listener;
}
