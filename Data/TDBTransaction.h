// The scope object that brackets data work in one nesting level of a database manager.
#pragma once
#include "Data/TDBManager.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TException.h"

// Begins a level on construction and commits it when the scope ends, also when an exception
// ends it; it never aborts work that went well. A constructor that throws leaves nothing to
// commit.
class TDBTransaction {
 public:
  TDBTransaction(TDBManager* manager, int mode) : m_manager(manager) { m_manager->beginTransaction(mode); }
  ~TDBTransaction() {
    if (m_manager) endInDestructor();
  }
  TDBTransaction(const TDBTransaction&) = delete;
  TDBTransaction& operator=(const TDBTransaction&) = delete;

  // Commits now; a failure is thrown to the caller, and the level stays to the destructor.
  void commit() {
    m_manager->commitTransaction();
    m_manager = nullptr;
  }

 private:
  // A destructor cannot pass a failed commit on: the level is closed by an abort instead, so
  // that the engine's transaction does not stay open under a failed commit, and the failure
  // goes to the log.
  void endInDestructor() noexcept {
    TDBManager* manager = m_manager;
    m_manager = nullptr;
    try {
      manager->commitTransaction();
      return;
    } catch (TException* e) {
      TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Commit at the end of a transaction scope failed: %s",
               (LPCSTR)e->getText());
      delete e;
    }
    try {
      manager->abortTransaction();
    } catch (TException* e) {
      TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Abort after a failed commit failed: %s", (LPCSTR)e->getText());
      delete e;
    }
  }

  TDBManager* m_manager;
};
