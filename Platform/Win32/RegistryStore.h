// The per-user registry database: keys, values and their SQLite file, below the Win32 registry calls.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Win32/WinTypes.h"

struct sqlite3;

namespace tomelo::win32 {

using KeyId = int64_t;

// Position of the last enumeration step, so that walking index by index does not rescan from the
// start; it is only trusted while the database has not changed since.
struct EnumCursor {
  KeyId key = 0;
  DWORD index = 0;
  uint64_t generation = 0;
  std::string folded;  // subkeys: folded name of the entry at index
  int64_t rowid = 0;   // values: row of the entry at index

  bool follows(KeyId k, DWORD i, uint64_t g) const { return key == k && generation == g && i == index + 1; }
};

struct KeyInfo {
  DWORD subkeys = 0;
  DWORD maxSubkeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
  int64_t written = 0;  // FILETIME ticks
};

struct StoredValue {
  std::string name;
  DWORD type = 0;
  std::string data;
};

// A change made through this process: the chain runs from the changed key to its root.
struct RegistryChange {
  std::vector<KeyId> chain;
  DWORD filter = 0;  // REG_NOTIFY_CHANGE_NAME or REG_NOTIFY_CHANGE_LAST_SET
  bool keyDeleted = false;
};

class RegistryStore {
 public:
  enum class Root { LocalMachine, CurrentUser, Users, ClassesRoot, CurrentConfig };

  // The store of this process; its file opens at the first call, and again after a fork.
  static RegistryStore& instance();
  // The path of registry.db for the current environment.
  static std::string databasePath();
  // Closes the file and forgets its failure: the next call opens the one the environment names
  // then (a profile moved to another home). Keys opened before name nothing in the new file.
  void closeFile();

  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;
  ~RegistryStore();

  // Every call answers a Win32 error code.
  LONG root(Root which, KeyId& out);
  LONG exists(KeyId key);
  LONG open(KeyId base, std::string_view path, KeyId& out);
  LONG create(KeyId base, std::string_view path, KeyId& out, bool& created);
  LONG deleteLeaf(KeyId base, std::string_view path);
  LONG getValue(KeyId key, std::string_view name, StoredValue& out);
  LONG setValue(KeyId key, std::string_view name, DWORD type, std::string_view data);
  LONG deleteValue(KeyId key, std::string_view name);
  LONG subkeyAt(KeyId key, DWORD index, EnumCursor& cursor, std::string& name, int64_t& written);
  LONG valueAt(KeyId key, DWORD index, EnumCursor& cursor, StoredValue& out);
  LONG info(KeyId key, KeyInfo& out);

  // Called after each change this process commits, in any store of the process; used by change notification.
  using ChangeListener = void (*)(const RegistryChange&);
  static void setChangeListener(ChangeListener listener);

  class Db;  // the connection; opaque outside the store's file

 private:
  RegistryStore();
  static void forkPrepare();
  static void forkDone();
  // Opens the file at the first call (and after a fork); then the sticky failure, if any.
  LONG ready();
  LONG walk(KeyId base, const std::vector<std::string_view>& parts, KeyId& out);
  void notify(KeyId key, DWORD filter, bool keyDeleted);

  std::unique_ptr<Db> db_;
};

// Splits a key path at backslashes; false for a path that starts with one. Empty parts are skipped.
bool splitKeyPath(std::string_view path, std::vector<std::string_view>& parts);
// ASCII case folding (to upper case), the comparison and sorting rule of key and value names.
std::string foldName(std::string_view name);

}  // namespace tomelo::win32
