// The database manager's interface that the rest of the program sees, and the listener of new engine transactions.
#pragma once
#include "Platform/Mfc/CString.h"

namespace vl_vlt {
class vl_database;
}

class TDBManager;

// Told of every nesting level a manager opens; newEngineTransaction is true when that level
// began a new engine transaction. Runs outside the manager's lock; the result is ignored.
class TDBTransactionListener {
 public:
  virtual ~TDBTransactionListener() = default;
  virtual int onTransactionBegin(TDBManager* manager, bool newEngineTransaction) = 0;
};

// One database file with its named roots, and nested transactions over the engine's single
// process-wide one. Failures arrive as TException pointers with the pairs of TDBErrors.h.
class TDBManager {
 public:
  // Modes of beginTransaction and accesses of open.
  enum { READ_MODE = 0, UPDATE_MODE = 1 };
  enum { READ_ACCESS = 0, UPDATE_ACCESS = 1 };
  // Permission flags of create: read, write and execute of owner, group and others.
  enum : int {
    PERM_OWNER_READ = 0x001,
    PERM_OWNER_WRITE = 0x002,
    PERM_OWNER_EXECUTE = 0x004,
    PERM_GROUP_READ = 0x008,
    PERM_GROUP_WRITE = 0x010,
    PERM_GROUP_EXECUTE = 0x020,
    PERM_OTHERS_READ = 0x040,
    PERM_OTHERS_WRITE = 0x080,
    PERM_OTHERS_EXECUTE = 0x100,
  };

  TDBManager() = default;
  TDBManager(const TDBManager&) = delete;
  TDBManager& operator=(const TDBManager&) = delete;

  virtual void initialize() = 0;
  virtual bool exists(LPCSTR path) = 0;
  virtual void create(LPCSTR path, int permissions, bool overwrite, int initial) = 0;
  virtual void open(LPCSTR path, int access) = 0;
  virtual void close() = 0;
  virtual void copy(LPCSTR path, bool overwrite) = 0;
  virtual void beginTransaction(int mode) = 0;
  virtual void commitTransaction() = 0;
  virtual void abortTransaction() = 0;
  virtual void createRoot(LPCSTR name, void* value) = 0;
  virtual void* findRoot(LPCSTR name) = 0;
  virtual void destroyRoot(LPCSTR name) = 0;
  virtual void touch(const void* object) = 0;
  virtual void dumpContents() {}
  virtual vl_vlt::vl_database* getDatabase() = 0;
  virtual void setName(LPCSTR name) = 0;
  virtual CString getName() = 0;
  // A null listener leaves the stored one.
  virtual void setTransactionListener(TDBTransactionListener* listener);
  virtual void destroyDatabase() = 0;

 protected:
  // Not virtual: the owner deletes a manager through its own class.
  ~TDBManager() = default;

  TDBTransactionListener* m_listener = nullptr;
};
