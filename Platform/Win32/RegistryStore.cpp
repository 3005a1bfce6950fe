// The registry database: one SQLite file per user holding the key tree and the values of every key.
//
// Invariants of registry.db:
//  1. Table keys holds every key once; a root has parent 0 (1 = HKEY_LOCAL_MACHINE,
//     2 = HKEY_CURRENT_USER, 3 = HKEY_USERS, and a row named HKEY_CURRENT_CONFIG of any id, added to older
//     files at their first opening); HKEY_CLASSES_ROOT is the key LOCAL_MACHINE\SOFTWARE\Classes.
//  2. Within one parent no two keys share a folded name; within one key no two values do. The
//     folded name is the name with ASCII letters in upper case (so "_" sorts after letters); the
//     name keeps the case it was created with. Subkeys enumerate in folded order.
//  3. Key ids are never reused (AUTOINCREMENT), so a handle to a deleted key cannot reach a newer one.
//     Value rows grow with creation, so ordering by row gives creation order; rewriting a value keeps its row.
//  4. A key is deleted only when it has no subkeys; its values go in the same transaction.
//  5. Every change is one IMMEDIATE transaction in WAL mode with full synchronisation: a process that dies
//     mid-write leaves every earlier commit intact and the interrupted one absent. Writers of other
//     processes wait for each other (busy timeout) rather than fail.
//  6. The meta table holds the format (1). A new database is created and seeded in one transaction.
//
// States: closed (before the first call, and across a fork) → open → failed. Failure is sticky: after
// the file cannot be opened, is found corrupt or of a newer format, or an I/O error strikes, every call
// answers the same error and nothing more is written. A busy timeout or a full disk fails one call only.
#include "Platform/Win32/RegistryStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/RegistrySeed.h"

namespace tomelo::win32 {

namespace {

constexpr int kFormat = 1;
constexpr int kBusyTimeoutMs = 30000;
constexpr KeyId kLocalMachine = 1;
constexpr KeyId kCurrentUser = 2;
constexpr KeyId kUsers = 3;
constexpr char kConfigRoot[] = "HKEY_CURRENT_CONFIG";
constexpr size_t kMaxKeyNameLen = 255;
constexpr size_t kMaxValueNameLen = 16383;

int64_t fileTimeNow() {
  using namespace std::chrono;
  const int64_t unix100ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return unix100ns + 116444736000000000LL;
}

// Creates the missing folders of path with mode 0700; existing folders are left as they are.
bool makeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string foldName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool splitKeyPath(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  if (!path.empty() && path.front() == '\\') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

std::string RegistryStore::databasePath() {
  const char* home = std::getenv("TOMELO_HOME");
  if (home && *home) return std::string(home) + "/registry.db";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config) {
    base = config;
  } else {
    const char* h = std::getenv("HOME");
    base = std::string(h && *h ? h : "/tmp") + "/.config";
  }
  return base + "/Tomelo/registry.db";
}

// The connection, its prepared statements and the sticky failure.
class RegistryStore::Db {
 public:
  sqlite3* conn = nullptr;
  LONG failure = ERROR_SUCCESS;
  uint64_t localWrites = 0;
  KeyId classes = 0;
  KeyId config = 0;
  std::mutex lock;

  ~Db() { close(); }

  void close() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
    if (conn) sqlite3_close_v2(conn);
    conn = nullptr;
  }

  // A statement of the cache, reset and unbound when the holder goes.
  class Stmt {
   public:
    Stmt(Db& db, const char* sql) : db_(db), s_(db.prepare(sql)) {}
    ~Stmt() {
      if (s_) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
      }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return s_ != nullptr; }
    Stmt& bind(int i, int64_t v) {
      if (s_) sqlite3_bind_int64(s_, i, v);
      return *this;
    }
    Stmt& bind(int i, std::string_view v) {
      if (s_) sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      return *this;
    }
    Stmt& blob(int i, std::string_view v) {
      if (s_) sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return s_ ? sqlite3_step(s_) : db_.lastPrepareError; }
    int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
    std::string text(int col) const {
      const void* p = sqlite3_column_blob(s_, col);
      int n = sqlite3_column_bytes(s_, col);
      return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

   private:
    Db& db_;
    sqlite3_stmt* s_;
  };

  int lastPrepareError = SQLITE_ERROR;

  sqlite3_stmt* prepare(const char* sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) return it->second;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(conn, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
      lastPrepareError = rc;
      return nullptr;
    }
    statements.emplace(sql, s);
    return s;
  }

  int exec(const char* sql) { return sqlite3_exec(conn, sql, nullptr, nullptr, nullptr); }
  // One statement of the cache run to its end: the transaction brackets around every call, parsed once.
  int run(const char* sql) {
    Stmt s(*this, sql);
    int rc = s.step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }

  // Maps an SQLite result to a Win32 error and makes corruption and I/O errors sticky.
  LONG fail(int rc, bool writing) {
    switch (rc & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        return ERROR_BUSY;
      case SQLITE_FULL:
        return ERROR_DISK_FULL;
      case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
        return failure = ERROR_BADDB;
      case SQLITE_IOERR:
        return failure = ERROR_REGISTRY_IO_FAILED;
      default:
        return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
  }

  uint64_t generation() {
    Stmt s(*this, "PRAGMA data_version");
    int64_t v = s.step() == SQLITE_ROW ? s.integer(0) : 0;
    return (localWrites << 32) ^ static_cast<uint64_t>(v);
  }

  // Looks a child up by folded name: SQLITE_ROW with its id, SQLITE_DONE when absent, or an error.
  int child(KeyId parent, std::string_view name, KeyId& out) {
    Stmt s(*this, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    int rc = s.bind(1, parent).bind(2, foldName(name)).step();
    if (rc == SQLITE_ROW) out = s.integer(0);
    return rc;
  }

  int keyExists(KeyId key) {
    Stmt s(*this, "SELECT 1 FROM keys WHERE id = ?1");
    return s.bind(1, key).step();
  }

  // ERROR_SUCCESS when the key exists, ERROR_KEY_DELETED when it has gone.
  LONG requireKey(KeyId key) {
    int rc = keyExists(key);
    return rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? ERROR_KEY_DELETED : fail(rc, false);
  }

  // The answer for a row not found in a key: whenPresent, unless the key itself has gone.
  LONG missingIn(KeyId key, int rc, LONG whenPresent) {
    if (rc != SQLITE_DONE) return fail(rc, false);
    LONG e = requireKey(key);
    return e ? e : whenPresent;
  }

  // Follows existing keys down the parts: ERROR_FILE_NOT_FOUND at the first one missing.
  LONG walkParts(KeyId base, const std::vector<std::string_view>& parts, KeyId& out) {
    KeyId at = base;
    for (std::string_view part : parts) {
      int rc = child(at, part, at);
      if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
      if (rc != SQLITE_ROW) return fail(rc, false);
    }
    out = at;
    return ERROR_SUCCESS;
  }

  int insertKey(KeyId parent, std::string_view name, KeyId& out) {
    Stmt s(*this, "INSERT INTO keys(parent, name, folded, written) VALUES (?1, ?2, ?3, ?4)");
    int rc = s.bind(1, parent).bind(2, name).bind(3, foldName(name)).bind(4, fileTimeNow()).step();
    if (rc == SQLITE_DONE) out = sqlite3_last_insert_rowid(conn);
    return rc;
  }

  bool seeding = false;  // a new file's keys are all written at its creation: no times to update

  int touch(KeyId key) {
    if (seeding) return SQLITE_DONE;
    Stmt s(*this, "UPDATE keys SET written = ?2 WHERE id = ?1");
    return s.bind(1, key).bind(2, fileTimeNow()).step();
  }

  // Walks or creates the parts below base; firstNewParent is the key that gained a child, or 0.
  int createParts(KeyId base, const std::vector<std::string_view>& parts, KeyId& out, KeyId& firstNewParent) {
    KeyId at = base;
    firstNewParent = 0;
    for (std::string_view part : parts) {
      KeyId next = 0;
      int rc = child(at, part, next);
      if (rc == SQLITE_DONE) {
        rc = insertKey(at, part, next);
        if (rc != SQLITE_DONE) return rc;
        if (!firstNewParent) {
          firstNewParent = at;
          if ((rc = touch(at)) != SQLITE_DONE) return rc;
        }
      } else if (rc != SQLITE_ROW) {
        return rc;
      }
      at = next;
    }
    out = at;
    return SQLITE_DONE;
  }

  int findValue(KeyId key, std::string_view name, StoredValue* out) {
    Stmt s(*this, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    int rc = s.bind(1, key).bind(2, foldName(name)).step();
    if (rc == SQLITE_ROW && out) {
      out->name = s.text(0);
      out->type = static_cast<DWORD>(s.integer(1));
      out->data = s.text(2);
    }
    return rc;
  }

  int writeValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
    Stmt s(*this,
           "INSERT INTO vals(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
           "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    int rc = s.bind(1, key).bind(2, name).bind(3, foldName(name)).bind(4, type).blob(5, data).step();
    return rc == SQLITE_DONE ? touch(key) : rc;
  }

  int chainOf(KeyId key, std::vector<KeyId>& chain) {
    chain.clear();
    while (key != 0) {
      chain.push_back(key);
      Stmt s(*this, "SELECT parent FROM keys WHERE id = ?1");
      int rc = s.bind(1, key).step();
      if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_DONE : rc;
      key = s.integer(0);
    }
    return SQLITE_DONE;
  }

 private:
  std::map<const char*, sqlite3_stmt*> statements;
};

namespace {

// BEGIN IMMEDIATE … COMMIT, rolled back unless committed.
class WriteTxn {
 public:
  explicit WriteTxn(RegistryStore::Db& db) : db_(db) { rc_ = db.run("BEGIN IMMEDIATE"); }
  ~WriteTxn() {
    if (open()) db_.run("ROLLBACK");
  }
  WriteTxn(const WriteTxn&) = delete;
  WriteTxn& operator=(const WriteTxn&) = delete;
  int begun() const { return rc_; }
  int commit() {
    int rc = db_.run("COMMIT");
    if (rc == SQLITE_OK) {
      committed_ = true;
      ++db_.localWrites;
    }
    return rc;
  }

 private:
  bool open() const { return rc_ == SQLITE_OK && !committed_ && !sqlite3_get_autocommit(db_.conn); }
  RegistryStore::Db& db_;
  int rc_;
  bool committed_ = false;
};

// A read of several statements sees one state of the file.
class ReadTxn {
 public:
  explicit ReadTxn(RegistryStore::Db& db) : db_(db) { ok_ = db.run("BEGIN DEFERRED") == SQLITE_OK; }
  ~ReadTxn() {
    if (ok_) db_.run("COMMIT");
  }
  ReadTxn(const ReadTxn&) = delete;
  ReadTxn& operator=(const ReadTxn&) = delete;

 private:
  RegistryStore::Db& db_;
  bool ok_;
};

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, folded);"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, folded);";

// Writes the seed straight into the creating transaction.
class StoreSeedSink : public SeedSink {
 public:
  StoreSeedSink(RegistryStore::Db& db, KeyId classes) : db_(db), classes_(classes) {}
  int rc = SQLITE_DONE;

  void ensureKey(RegistryStore::Root root, std::string_view path) override {
    KeyId key;
    resolve(root, path, key);
  }
  void textIfAbsent(RegistryStore::Root root, std::string_view path, std::string_view name,
                    std::string_view text) override {
    KeyId key;
    if (!resolve(root, path, key)) return;
    int found = db_.findValue(key, name, nullptr);
    if (found == SQLITE_DONE) {
      std::string data(text);
      data.push_back('\0');
      found = db_.writeValue(key, name, REG_SZ, data);
      if (found != SQLITE_DONE) rc = found;
    } else if (found != SQLITE_ROW) {
      rc = found;
    }
  }

 private:
  bool resolve(RegistryStore::Root root, std::string_view path, KeyId& key) {
    if (rc != SQLITE_DONE) return false;
    if (root == RegistryStore::Root::CurrentConfig) return false;  // nothing is seeded there
    KeyId base = root == RegistryStore::Root::ClassesRoot ? classes_
                 : root == RegistryStore::Root::CurrentUser ? kCurrentUser
                 : root == RegistryStore::Root::Users       ? kUsers
                                                            : kLocalMachine;
    std::vector<std::string_view> parts;
    if (!splitKeyPath(path, parts)) return false;
    // Thousands of entries share a few parents: remember each key made on the way.
    std::string prefix = std::to_string(base);
    key = base;
    for (std::string_view part : parts) {
      prefix.append("\\").append(foldName(part));
      auto it = made_.find(prefix);
      if (it != made_.end()) {
        key = it->second;
        continue;
      }
      KeyId ignored;
      if ((rc = db_.createParts(key, {part}, key, ignored)) != SQLITE_DONE) return false;
      made_.emplace(prefix, key);
    }
    return true;
  }
  RegistryStore::Db& db_;
  KeyId classes_;
  std::unordered_map<std::string, KeyId> made_;
};

// Opens the file with the modes of a private user file and brings its tables up to date.
LONG openDatabase(RegistryStore::Db& db) {
  const std::string path = RegistryStore::databasePath();
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!makeFolders(folder)) return ERROR_CANTOPEN;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_CANTOPEN;
  fchmod(fd, 0600);
  ::close(fd);
  int rc = sqlite3_open_v2(path.c_str(), &db.conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) return ERROR_CANTOPEN;
  sqlite3_busy_timeout(db.conn, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.conn, 1);
  // Switching to WAL answers "busy" at once, without the busy handler, while another process
  // creates the file: wait for it here.
  for (int waited = 0; (rc = db.exec("PRAGMA journal_mode = WAL")) == SQLITE_BUSY && waited < kBusyTimeoutMs;
       waited += 10)
    usleep(10000);
  if (rc != SQLITE_OK || db.exec("PRAGMA synchronous = FULL") != SQLITE_OK) return ERROR_CANTOPEN;

  // An existing file of this format opens without taking the write lock.
  {
    RegistryStore::Db::Stmt s(db, "SELECT value FROM meta WHERE name = 'format'");
    if (s.step() == SQLITE_ROW && s.integer(0) == kFormat) {
      LONG e = db.walkParts(kLocalMachine, {"SOFTWARE", "Classes"}, db.classes);
      if (e == ERROR_SUCCESS) e = db.walkParts(0, {kConfigRoot}, db.config);
      if (e != ERROR_FILE_NOT_FOUND) return e;
    }
  }
  WriteTxn txn(db);
  if (txn.begun() != SQLITE_OK) return db.fail(txn.begun(), true);
  if ((rc = db.exec(kSchema)) != SQLITE_OK) return db.fail(rc, true);
  int64_t format = 0;
  {
    RegistryStore::Db::Stmt s(db, "SELECT value FROM meta WHERE name = 'format'");
    rc = s.step();
    if (rc == SQLITE_ROW) format = s.integer(0);
    else if (rc != SQLITE_DONE) return db.fail(rc, false);
  }
  if (format > kFormat) return db.failure = ERROR_BADDB;
  const bool fresh = format == 0;
  if (fresh) {
    rc = db.exec(
        "INSERT INTO keys(id, parent, name, folded, written) VALUES"
        " (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0),"
        " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0),"
        " (3, 0, 'HKEY_USERS', 'HKEY_USERS', 0);"
        "INSERT INTO meta(name, value) VALUES ('format', 1);");
    if (rc != SQLITE_OK) return db.fail(rc, true);
  }
  KeyId ignored;
  rc = db.createParts(kLocalMachine, {"SOFTWARE", "Classes"}, db.classes, ignored);
  if (rc == SQLITE_DONE) rc = db.createParts(0, {kConfigRoot}, db.config, ignored);
  if (rc != SQLITE_DONE) return db.fail(rc, true);
  if (fresh) {
    StoreSeedSink sink(db, db.classes);
    db.seeding = true;
    seedRegistry(sink, "/etc/mime.types");
    db.seeding = false;
    if (sink.rc != SQLITE_DONE) return db.fail(sink.rc, true);
  }
  if ((rc = txn.commit()) != SQLITE_OK) return db.fail(rc, true);
  return ERROR_SUCCESS;
}

}  // namespace

namespace {
std::mutex gInstanceGuard;
RegistryStore* gInstance = nullptr;
}  // namespace

RegistryStore& RegistryStore::instance() {
  std::lock_guard<std::mutex> hold(gInstanceGuard);
  if (!gInstance) {
    gInstance = new RegistryStore();  // lives as long as the process
    pthread_atfork(forkPrepare, forkDone, forkDone);
  }
  return *gInstance;
}

// SQLite connections must not cross a fork: the connection closes before it, with no call in
// progress, and parent and child each open their own at their next call.
void RegistryStore::forkPrepare() {
  gInstanceGuard.lock();
  gInstance->db_->lock.lock();
  gInstance->db_->close();
}

void RegistryStore::forkDone() {
  gInstance->db_->lock.unlock();
  gInstanceGuard.unlock();
}

RegistryStore::RegistryStore() : db_(std::make_unique<Db>()) {}

void RegistryStore::closeFile() {
  std::lock_guard<std::mutex> hold(db_->lock);
  db_->close();
  db_->failure = ERROR_SUCCESS;
}

RegistryStore::~RegistryStore() = default;

namespace {
std::atomic<RegistryStore::ChangeListener> gListener{nullptr};
}

void RegistryStore::setChangeListener(ChangeListener listener) { gListener = listener; }

void RegistryStore::notify(KeyId key, DWORD filter, bool keyDeleted) {
  ChangeListener listener = gListener;
  if (!listener) return;
  RegistryChange change;
  change.filter = filter;
  change.keyDeleted = keyDeleted;
  change.chain = {key};
  if (!keyDeleted) db_->chainOf(key, change.chain);
  listener(change);
}

LONG RegistryStore::ready() {
  if (!db_->failure && !db_->conn) {
    db_->failure = openDatabase(*db_);
    if (db_->failure) db_->close();
  }
  return db_->failure;
}

LONG RegistryStore::root(Root which, KeyId& out) {
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  switch (which) {
    case Root::LocalMachine: out = kLocalMachine; break;
    case Root::CurrentUser: out = kCurrentUser; break;
    case Root::Users: out = kUsers; break;
    case Root::ClassesRoot: out = db_->classes; break;
    case Root::CurrentConfig: out = db_->config; break;
  }
  return ERROR_SUCCESS;
}

LONG RegistryStore::exists(KeyId key) {
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  return db_->requireKey(key);
}

LONG RegistryStore::open(KeyId base, std::string_view path, KeyId& out) {
  std::vector<std::string_view> parts;
  if (!splitKeyPath(path, parts)) return ERROR_BAD_PATHNAME;
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  return walk(base, parts, out);
}

LONG RegistryStore::walk(KeyId base, const std::vector<std::string_view>& parts, KeyId& out) {
  ReadTxn txn(*db_);
  if (LONG e = db_->requireKey(base)) return e;
  return db_->walkParts(base, parts, out);
}

LONG RegistryStore::create(KeyId base, std::string_view path, KeyId& out, bool& created) {
  std::vector<std::string_view> parts;
  if (!splitKeyPath(path, parts)) return ERROR_BAD_PATHNAME;
  for (std::string_view part : parts)
    if (part.size() > kMaxKeyNameLen) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  created = false;
  // Opening an existing key takes no write lock: most creations find their key already there.
  if (LONG e = walk(base, parts, out); e != ERROR_FILE_NOT_FOUND) return e;
  WriteTxn txn(*db_);
  if (txn.begun() != SQLITE_OK) return db_->fail(txn.begun(), true);
  if (LONG e = db_->requireKey(base)) return e;
  int rc;
  KeyId newParent = 0;
  if ((rc = db_->createParts(base, parts, out, newParent)) != SQLITE_DONE) return db_->fail(rc, true);
  created = newParent != 0;
  if (!created) return ERROR_SUCCESS;  // another process made it meanwhile; nothing to commit
  if ((rc = txn.commit()) != SQLITE_OK) return db_->fail(rc, true);
  notify(newParent, REG_NOTIFY_CHANGE_NAME, false);
  return ERROR_SUCCESS;
}

LONG RegistryStore::deleteLeaf(KeyId base, std::string_view path) {
  std::vector<std::string_view> parts;
  if (!splitKeyPath(path, parts)) return ERROR_BAD_PATHNAME;
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  WriteTxn txn(*db_);
  if (txn.begun() != SQLITE_OK) return db_->fail(txn.begun(), true);
  if (LONG e = db_->requireKey(base)) return e;
  KeyId key = base;
  if (LONG e = db_->walkParts(base, parts, key)) return e;
  int rc;
  if (key <= kUsers || key == db_->classes || key == db_->config) return ERROR_ACCESS_DENIED;
  {
    Db::Stmt s(*db_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    rc = s.bind(1, key).step();
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
    if (rc != SQLITE_DONE) return db_->fail(rc, false);
  }
  std::vector<KeyId> chain;
  if ((rc = db_->chainOf(key, chain)) != SQLITE_DONE) return db_->fail(rc, false);
  {
    Db::Stmt s(*db_, "DELETE FROM vals WHERE key = ?1");
    if ((rc = s.bind(1, key).step()) != SQLITE_DONE) return db_->fail(rc, true);
  }
  {
    Db::Stmt s(*db_, "DELETE FROM keys WHERE id = ?1");
    if ((rc = s.bind(1, key).step()) != SQLITE_DONE) return db_->fail(rc, true);
  }
  if (chain.size() > 1 && (rc = db_->touch(chain[1])) != SQLITE_DONE) return db_->fail(rc, true);
  if ((rc = txn.commit()) != SQLITE_OK) return db_->fail(rc, true);
  if (ChangeListener listener = gListener) listener(RegistryChange{chain, REG_NOTIFY_CHANGE_NAME, true});
  return ERROR_SUCCESS;
}

LONG RegistryStore::getValue(KeyId key, std::string_view name, StoredValue& out) {
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  ReadTxn txn(*db_);
  int rc = db_->findValue(key, name, &out);
  return rc == SQLITE_ROW ? ERROR_SUCCESS : db_->missingIn(key, rc, ERROR_FILE_NOT_FOUND);
}

LONG RegistryStore::setValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
  if (name.size() > kMaxValueNameLen) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  WriteTxn txn(*db_);
  if (txn.begun() != SQLITE_OK) return db_->fail(txn.begun(), true);
  if (LONG e = db_->requireKey(key)) return e;
  int rc;
  if ((rc = db_->writeValue(key, name, type, data)) != SQLITE_DONE) return db_->fail(rc, true);
  if ((rc = txn.commit()) != SQLITE_OK) return db_->fail(rc, true);
  notify(key, REG_NOTIFY_CHANGE_LAST_SET, false);
  return ERROR_SUCCESS;
}

LONG RegistryStore::deleteValue(KeyId key, std::string_view name) {
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  WriteTxn txn(*db_);
  if (txn.begun() != SQLITE_OK) return db_->fail(txn.begun(), true);
  if (LONG e = db_->requireKey(key)) return e;
  int rc;
  {
    Db::Stmt s(*db_, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    if ((rc = s.bind(1, key).bind(2, foldName(name)).step()) != SQLITE_DONE) return db_->fail(rc, true);
  }
  if (sqlite3_changes(db_->conn) == 0) return ERROR_FILE_NOT_FOUND;
  if ((rc = db_->touch(key)) != SQLITE_DONE) return db_->fail(rc, true);
  if ((rc = txn.commit()) != SQLITE_OK) return db_->fail(rc, true);
  notify(key, REG_NOTIFY_CHANGE_LAST_SET, false);
  return ERROR_SUCCESS;
}

LONG RegistryStore::subkeyAt(KeyId key, DWORD index, EnumCursor& cursor, std::string& name, int64_t& written) {
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  ReadTxn txn(*db_);
  const uint64_t generation = db_->generation();
  const bool follows = cursor.follows(key, index, generation);
  Db::Stmt s(*db_, follows ? "SELECT name, folded, written FROM keys WHERE parent = ?1 AND folded > ?2 "
                             "ORDER BY folded LIMIT 1"
                           : "SELECT name, folded, written FROM keys WHERE parent = ?1 "
                             "ORDER BY folded LIMIT 1 OFFSET ?2");
  if (follows) s.bind(2, cursor.folded);
  else s.bind(2, static_cast<int64_t>(index));
  int rc = s.bind(1, key).step();
  if (rc == SQLITE_ROW) {
    name = s.text(0);
    written = s.integer(2);
    cursor = EnumCursor{key, index, generation, s.text(1), 0};
    return ERROR_SUCCESS;
  }
  return db_->missingIn(key, rc, ERROR_NO_MORE_ITEMS);
}

LONG RegistryStore::valueAt(KeyId key, DWORD index, EnumCursor& cursor, StoredValue& out) {
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  ReadTxn txn(*db_);
  const uint64_t generation = db_->generation();
  const bool follows = cursor.follows(key, index, generation);
  Db::Stmt s(*db_, follows ? "SELECT name, type, data, id FROM vals WHERE key = ?1 AND id > ?2 "
                             "ORDER BY id LIMIT 1"
                           : "SELECT name, type, data, id FROM vals WHERE key = ?1 "
                             "ORDER BY id LIMIT 1 OFFSET ?2");
  s.bind(2, follows ? cursor.rowid : static_cast<int64_t>(index));
  int rc = s.bind(1, key).step();
  if (rc == SQLITE_ROW) {
    out.name = s.text(0);
    out.type = static_cast<DWORD>(s.integer(1));
    out.data = s.text(2);
    cursor = EnumCursor{key, index, generation, std::string(), s.integer(3)};
    return ERROR_SUCCESS;
  }
  return db_->missingIn(key, rc, ERROR_NO_MORE_ITEMS);
}

LONG RegistryStore::info(KeyId key, KeyInfo& out) {
  std::lock_guard<std::mutex> hold(db_->lock);
  if (LONG e = ready()) return e;
  ReadTxn txn(*db_);
  int rc;
  {
    Db::Stmt s(*db_, "SELECT written FROM keys WHERE id = ?1");
    rc = s.bind(1, key).step();
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return db_->fail(rc, false);
    out.written = s.integer(0);
  }
  {
    Db::Stmt s(*db_, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1");
    if ((rc = s.bind(1, key).step()) != SQLITE_ROW) return db_->fail(rc, false);
    out.subkeys = static_cast<DWORD>(s.integer(0));
    out.maxSubkeyLen = static_cast<DWORD>(s.integer(1));
  }
  {
    Db::Stmt s(*db_,
               "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
               "FROM vals WHERE key = ?1");
    if ((rc = s.bind(1, key).step()) != SQLITE_ROW) return db_->fail(rc, false);
    out.values = static_cast<DWORD>(s.integer(0));
    out.maxValueNameLen = static_cast<DWORD>(s.integer(1));
    out.maxValueLen = static_cast<DWORD>(s.integer(2));
  }
  return ERROR_SUCCESS;
}

}  // namespace tomelo::win32
