// The database manager over the engine: file operations, roots and nested transactions.
#include "Data/TVltProDBManager.h"

#include <iterator>
#include <vector>

#include "Data/TBook.h"

#include "Data/FaultScope.h"
#include "Data/TDBErrors.h"
#include "Engine/vaultine.h"
#include "Engine/vl_database.h"
#include "Engine/vl_err.h"
#include "Engine/vltxn.h"

using vl_vlt::vl_database;
using vl_vlt::vl_database_root;
using vl_vlt::vl_err;
using vl_vlt::vl_transaction;
using tldata::guarded;

namespace {

// Runs one engine call, turning its failure into the data layer's exception with that pair.
template <class Call>
auto engineCall(const TErrorCode& pair, Call call) {
  // Catches engine errors only; anything else passes through unchanged. The deduced return type
  // lets one wrapper serve calls that answer a pointer and calls that answer nothing.
  try {
    return call();
  } catch (const vl_err& e) {
    throw makeDBException(e, pair);
  }
}

const char kBadModeText[] = "TVltProDBManager::beginTransaction - Bad Argument Type";

// The levels the calling thread holds open, innermost last. A read level inside an update one
// touches for reading, so that a walk that only reads takes no write locks and leaves no
// before-images; a write through the object still upgrades its page through the fault handler.
struct OpenLevel {
  const TVltProDBManager* manager;
  bool update;
};
// Each thread has its own list, while m_depth counts the levels of all threads of one manager.
// Levels of several managers share the list, so every search compares the manager.
thread_local std::vector<OpenLevel> t_openLevels;

void forgetInnermostLevel(const TVltProDBManager* manager) {
  for (auto level = t_openLevels.rbegin(); level != t_openLevels.rend(); ++level) {
    if (level->manager != manager) continue;
    // The base of a reverse iterator lies one element further on, so the next one's base is the
    // element itself: with levels A, B, A and B sought, it points at index 1.
    t_openLevels.erase(std::next(level).base());
    return;
  }
}

// A thread that holds no level of its own works in another thread's: it touches as the engine's transaction allows.
bool innermostLevelUpdates(const TVltProDBManager* manager) {
  for (auto level = t_openLevels.rbegin(); level != t_openLevels.rend(); ++level)
    if (level->manager == manager) return level->update;
  return true;
}

}  // namespace

TVltProDBManager::TVltProDBManager(LPCSTR name) : m_name(name) {}

// Translates the PERM flags one by one into Unix mode bits: owner read, owner write and group read
// give 0400 + 0200 + 0040 = 0640. Flags outside the table are ignored.
int TVltProDBManager::fileModeOf(int permissions) {
  static const int kBits[][2] = {
      {PERM_OWNER_READ, 0400},  {PERM_OWNER_WRITE, 0200},  {PERM_OWNER_EXECUTE, 0100},
      {PERM_GROUP_READ, 0040},  {PERM_GROUP_WRITE, 0020},  {PERM_GROUP_EXECUTE, 0010},
      {PERM_OTHERS_READ, 0004}, {PERM_OTHERS_WRITE, 0002}, {PERM_OTHERS_EXECUTE, 0001},
  };
  int mode = 0;
  for (const auto& bit : kBits)
    if (permissions & bit[0]) mode |= bit[1];
  return mode;
}

int TVltProDBManager::getDepth() {
  TLockerGuard hold(&m_lock);
  return m_depth;
}

int TVltProDBManager::getEngineType() {
  TLockerGuard hold(&m_lock);
  return m_engineType;
}

void TVltProDBManager::initialize() {
  guarded([&] {
    engineCall(DB_ERR_INITIALIZE, [] {
      vl_vlt::vaultine::initialize();
      vl_transaction::initialize();
    });
  });
}

bool TVltProDBManager::exists(LPCSTR path) {
  return guarded(false, [&] {
    try {
      // Existence is tested by opening the database and closing it at once. Only "not found" means
      // false; a locked or otherwise failing database raises an exception, so it is not mistaken
      // for a free path.
      vl_database* probe = vl_database::open(path, 0, 0, 0);
      probe->close();
      return true;
    } catch (const vl_vlt::vl_err_database_not_found&) {
      return false;
    } catch (const vl_vlt::vl_err_database_is_locked& e) {
      throw makeDBException(e, DB_ERR_LOCKED);
    } catch (const vl_err& e) {
      throw makeDBException(e, DB_ERR_GENERIC);
    }
  });
}

void TVltProDBManager::create(LPCSTR path, int permissions, bool overwrite, int initial) {
  guarded([&] {
    try {
      m_database = vl_database::create(path, fileModeOf(permissions), overwrite ? 1 : 0, unsigned(initial));
    } catch (const vl_vlt::vl_err_database_exists& e) {
      throw makeDBException(e, DB_ERR_EXISTS);
    } catch (const vl_err& e) {
      throw makeDBException(e, DB_ERR_GENERIC);
    }
  });
}

void TVltProDBManager::open(LPCSTR path, int access) {
  // Checked before anything is opened, so a wrong access value leaves m_database as it was.
  if (access != READ_ACCESS && access != UPDATE_ACCESS) throw new TException(ARG_ERR_BAD_ACCESS);
  guarded([&] {
    m_database = engineCall(DB_ERR_OPEN, [&] { return vl_database::open(path, access == UPDATE_ACCESS ? 0 : 1, 0, 0); });
  });
}

void TVltProDBManager::close() {
  guarded([&] {
    if (!m_database) return;
    engineCall(DB_ERR_CLOSE, [&] {
      if (vl_database::is_open(m_database)) m_database->close();
    });
    // Reached only when closing succeeded; after a failure the pointer stays. A database the
    // engine no longer counts as open is just let go.
    m_database = nullptr;
    TBook::forgetFlatListChecks();
  });
}

void TVltProDBManager::copy(LPCSTR path, bool overwrite) {
  guarded([&] {
    if (!m_database) return;
    try {
      m_database->copy(path, COPY_FILE_MODE, overwrite ? 1 : 0);
    } catch (const vl_vlt::vl_err_database_exists& e) {
      throw makeDBException(e, DB_ERR_EXISTS);
    } catch (const vl_err& e) {
      throw makeDBException(e, DB_ERR_COPY);
    }
  });
}

// Only the outermost level starts an engine transaction; inner levels mostly just raise m_depth.
// UPDATE then READ gives depth 2 in one update transaction, and the listener hears true, then
// false. READ then UPDATE swaps the transaction, so the listener hears true both times.
void TVltProDBManager::beginTransaction(int mode) {
  bool begun = guarded(false, [&] {
    TLockerGuard hold(&m_lock);
    int type = 0;
    if (mode == UPDATE_MODE)
      type = vl_transaction::update;
    else if (mode == READ_MODE)
      type = vl_transaction::read_only;
    else
      throw new TException(DB_ERR_GENERIC, kBadModeText);
    bool newTransaction = false;
    if (m_depth == 0) {
      m_transaction = engineCall(DB_ERR_BEGIN, [&] { return vl_transaction::begin(vl_transaction::transaction_type_enum(type)); });
      m_engineType = type;
      newTransaction = true;
    } else if (m_engineType != type && type == vl_transaction::update) {
      // An update inside a read-only transaction: what was read stays valid, so the
      // read-only transaction ends and an update one takes its place.
      engineCall(DB_ERR_COMMIT, [] { vl_transaction::commit(); });
      m_transaction = engineCall(DB_ERR_BEGIN, [] { return vl_transaction::begin(vl_transaction::update); });
      // The type stays update until the outermost level ends, even after the inner update level is
      // closed, so a later nested update finds it matching and begins nothing.
      m_engineType = type;
      newTransaction = true;
    }
    // Counted only after the engine calls succeeded, so a failed begin leaves depth and level list
    // unchanged.
    ++m_depth;
    t_openLevels.push_back({this, mode == UPDATE_MODE});
    return newTransaction;
  });
  // Called after the scope has ended and the lock is released, so the listener does not run under
  // m_lock.
  if (m_listener) m_listener->onTransactionBegin(this, begun);
}

// Only the last open level reaches the engine. Aborting an inner level undoes nothing by itself:
// at depth 2 it just lowers the depth to 1, and a commit of the outer level then keeps the changes
// of both.
void TVltProDBManager::endLevel(bool commit) {
  guarded([&] {
    TLockerGuard hold(&m_lock);
    if (!m_transaction) {
      // The engine's transaction went before this level (the database was destroyed under it).
      forgetInnermostLevel(this);
      return;
    }
    if (m_depth == 1) {
      if (commit)
        engineCall(DB_ERR_COMMIT, [] { vl_transaction::commit(); });
      else
        engineCall(DB_ERR_ABORT, [] { vl_transaction::abort(); });
      // Cleared only after the engine accepted the commit or abort; if that throws, transaction,
      // depth and level list all stay.
      m_transaction = nullptr;
    }
    --m_depth;
    forgetInnermostLevel(this);
  });
}

void TVltProDBManager::commitTransaction() { endLevel(true); }

void TVltProDBManager::abortTransaction() { endLevel(false); }

void TVltProDBManager::createRoot(LPCSTR name, void* value) {
  guarded([&] {
    if (!m_database) return;
    engineCall(DB_ERR_CREATE_ROOT, [&] {
      vl_database_root* root = m_database->create_root(name);
      // With a null value the root is created but no value is set.
      if (value) root->set_value(value, nullptr);
    });
  });
}

void* TVltProDBManager::findRoot(LPCSTR name) {
  return guarded(static_cast<void*>(nullptr), [&]() -> void* {
    if (!m_database) return nullptr;
    return engineCall(DB_ERR_FIND_ROOT, [&]() -> void* {
      vl_database_root* root = m_database->find_root(name);
      // Null can mean that no database is open, that there is no such root, or that the root holds
      // no value.
      return root ? root->get_value(nullptr) : nullptr;
    });
  });
}

void TVltProDBManager::destroyRoot(LPCSTR name) {
  guarded([&] {
    if (!m_database) return;
    engineCall(DB_ERR_DESTROY_ROOT, [&] {
      vl_database_root* root = m_database->find_root(name);
      // A root that does not exist is not an error.
      if (root) vl_database_root::destroy(root);
    });
  });
}

void TVltProDBManager::touch(const void* object) {
  guarded([&] {
    TLockerGuard hold(&m_lock);
    if (!object || !m_database || !m_transaction) return;
    // Touches for writing only when the engine's transaction and the thread's innermost level both
    // update: a READ level inside UPDATE gives 0, a lone UPDATE level gives 1.
    const int forWrite = m_engineType == vl_transaction::update && innermostLevelUpdates(this) ? 1 : 0;
    engineCall(DB_ERR_GENERIC, [&] { vl_vlt::vaultine::touch(object, forWrite); });
  });
}

void TVltProDBManager::dumpContents() {
  // An engine failure is only printed.
  guarded([&] {
    if (m_database) m_database->dump_contents();
  });
}

void TVltProDBManager::destroyDatabase() {
  guarded([&] {
    if (!m_database) return;
    // Open levels are aborted before the database goes. The test of m_transaction is needed
    // because endLevel returns without lowering the depth once the transaction is gone, and the
    // loop would not end.
    while (getDepth() > 0 && m_transaction) {
      try {
        abortTransaction();
      } catch (TException* e) {
        // Exceptions are thrown as pointers, so the one caught here is deleted here. A failed
        // abort leaves the depth as it was, and trying again could repeat without end.
        delete e;
        break;
      }
    }
    engineCall(DB_ERR_DESTROY, [&] { m_database->destroy(); });
    m_database = nullptr;
  });
}
