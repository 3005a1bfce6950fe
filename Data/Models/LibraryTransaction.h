// The nesting level that a model operation opens on the library database's manager for its own steps.
#pragma once
#include <optional>

#include "Data/FaultScope.h"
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

// A model's read of its persistent object: body in a read level and a fault-handler scope,
// fallback when the engine fails.
template <class R, class F>
R readGuarded(R fallback, F&& body) {
  ReadTransaction level;
  return guarded(fallback, body);
}

// A model's write: body in an update level (committed when it closes) and a fault-handler scope.
template <class F>
void updateGuarded(F&& body) {
  UpdateTransaction level;
  guarded(body);
}

// The library manager's touch of object for the current transaction.
inline void touchInLibrary(const void* object) {
  if (TDBManager* manager = TGlobalsDB::getLibraryDBManager()) manager->touch(object);
}

// Destroys the library database's root name when it holds object: an object made outside the
// root (a copy) leaves the root alone.
inline void destroyRootHolding(const char* name, const void* object) {
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  if (!manager) return;
  TDBTransaction level(manager, TDBManager::UPDATE_MODE);
  if (manager->findRoot(name) == object) manager->destroyRoot(name);
  level.commit();
}

}  // namespace tldata
