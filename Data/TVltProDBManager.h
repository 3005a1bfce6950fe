// The database manager over the engine: one database file and nesting levels over the engine's one transaction.
#pragma once
#include "Data/TDBManager.h"
#include "Os/Utils/TLocker.h"

namespace vl_vlt {
class vl_transaction;
}

// Any thread may call it; the nesting depth is shared by every caller, as the engine's
// transaction is shared by the whole process. The destructor neither closes nor destroys
// the database.
class TVltProDBManager final : public TDBManager {
 public:
  explicit TVltProDBManager(LPCSTR name);
  ~TVltProDBManager() = default;

  void initialize() override;
  bool exists(LPCSTR path) override;
  void create(LPCSTR path, int permissions, bool overwrite, int initial) override;
  void open(LPCSTR path, int access) override;
  void close() override;
  void copy(LPCSTR path, bool overwrite) override;
  void beginTransaction(int mode) override;
  void commitTransaction() override;
  void abortTransaction() override;
  void createRoot(LPCSTR name, void* value) override;
  void* findRoot(LPCSTR name) override;
  void destroyRoot(LPCSTR name) override;
  // For writing only when the calling thread's innermost level of this manager updates.
  void touch(const void* object) override;
  void dumpContents() override;
  vl_vlt::vl_database* getDatabase() override { return m_database; }
  void setName(LPCSTR name) override { m_name = name; }
  CString getName() override { return m_name; }
  void destroyDatabase() override;

  // The engine's octal file mode for the manager's nine permission flags.
  static int fileModeOf(int permissions);
  // Open nesting levels and the engine type of the current transaction (1 update, 2 read-only).
  int getDepth();
  int getEngineType();

  // The file mode of copies: private to the user, as the library itself.
  static constexpr int COPY_FILE_MODE = 0600;

 private:
  // Closes one nesting level; at the outermost, commits or aborts the engine transaction.
  void endLevel(bool commit);

  CString m_name;
  vl_vlt::vl_database* m_database = nullptr;
  vl_vlt::vl_transaction* m_transaction = nullptr;
  int m_depth = 0;
  int m_engineType = 0;
  TLocker m_lock;
};
