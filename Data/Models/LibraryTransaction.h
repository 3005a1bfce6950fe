// The nesting level that a model operation opens on the library database's manager for its own steps.
#pragma once
#include <optional>

#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"

namespace tldata {

// Read (TDBManager::READ_MODE) or update (UPDATE_MODE) for the length of a scope; closed on
// every path. Without a library database there is no level to open and the steps run in
// whatever transaction the caller holds.
class LibraryTransaction {
 public:
  explicit LibraryTransaction(int mode) {
    if (TDBManager* manager = TGlobalsDB::getLibraryDBManager()) m_level.emplace(manager, mode);
  }
  LibraryTransaction(const LibraryTransaction&) = delete;
  LibraryTransaction& operator=(const LibraryTransaction&) = delete;

  // Commits now; a failed commit is thrown to the caller.
  void commit() {
    if (m_level) m_level->commit();
  }

 private:
  std::optional<TDBTransaction> m_level;
};

struct ReadTransaction : LibraryTransaction {
  ReadTransaction() : LibraryTransaction(TDBManager::READ_MODE) {}
};

struct UpdateTransaction : LibraryTransaction {
  UpdateTransaction() : LibraryTransaction(TDBManager::UPDATE_MODE) {}
};

// The library manager's touch of object for the current transaction.
inline void touchInLibrary(const void* object) {
  if (TDBManager* manager = TGlobalsDB::getLibraryDBManager()) manager->touch(object);
}

}  // namespace tldata
