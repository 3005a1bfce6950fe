// The programming interface of an open database, of its roots and of the object cursor.
#pragma once

struct IStorage;

namespace vl_vlt {

class _DB_object_cursor;
class vl_database_root;
class vl_typespec;

// An open database. Objects are made only by create and open and are gone after close
// or destroy; the pointer is invalid from then on. Every operation takes the engine lock.
class vl_database {
 public:
  // A new database open for update; overwrite replaces an existing file; size_mb is its
  // address sub-range in MiB (0: 8). Refused inside a transaction.
  static vl_database* create(const char* pathname, int file_mode, int overwrite, unsigned size_mb);
  // An existing database (read_only: shared with other readers); a missing one is created
  // when creation_mode is non-zero. factor sizes the sub-range (0: from the file's size).
  static vl_database* open(const char* pathname, int read_only, int creation_mode, unsigned factor);
  // The same in a stream of a compound storage (never null), created or opened for update
  // with storage_mode (the storage's STGM_ flags); the name is narrow or UTF-16. An
  // existing stream on create is refused by the storage (vl_err_database_exists); the
  // same storage and stream already open is vl_err_database_in_use. The log is a
  // temporary file of the engine's temporary folder.
  static vl_database* create(IStorage* storage, const char* stream_name, unsigned storage_mode, unsigned size_mb);
  static vl_database* create(IStorage* storage, const char16_t* stream_name, unsigned storage_mode, unsigned size_mb);
  static vl_database* open(IStorage* storage, const char* stream_name, unsigned storage_mode, unsigned factor);
  static vl_database* open(IStorage* storage, const char16_t* stream_name, unsigned storage_mode, unsigned factor);
  // The database whose sub-range holds address, else the transient database.
  static vl_database* of(const void* address);
  static vl_database* get_transient_database();
  static int is_open(const vl_database* db);

  // Both refused inside a transaction; destroy also deletes the file.
  void close();
  void destroy();
  // Without transactions writes the changes; with them does nothing (commit writes).
  void save();

  int is_open_readonly() const;
  int is_writable() const;
  unsigned size() const;
  // Pages without a lock, read-locked and write-locked.
  void get_page_stats(unsigned& unlocked, unsigned& read_locked, unsigned& write_locked) const;
  // Writable with at least one write-locked page.
  int is_modified() const;
  char* as_start() const;
  unsigned as_size() const;
  // A copy the caller frees with vaultine::free_memory.
  char* get_pathname() const;

  static int needs_recovery(const char* pathname);
  int needs_recovery() const;
  static void recover(const char* pathname);
  // A database in a stream recovers from the temporary log its interrupted commit left.
  static int needs_recovery(IStorage* storage, const char* stream_name);
  static int needs_recovery(IStorage* storage, const char16_t* stream_name);
  static void recover(IStorage* storage, const char* stream_name);
  static void recover(IStorage* storage, const char16_t* stream_name);

  // A copy in another file holding the changes not yet saved; refused inside a transaction.
  void copy(const char* pathname, int file_mode, int overwrite) const;
  // The same copy, after which the database continues in it; its own file (or null) means save.
  void save_as(const char* pathname, int file_mode, int overwrite);
  // Both into a new stream of a compound storage, created with storage_mode. A null name
  // with the database's own storage, or its own stream, means save.
  void copy(IStorage* storage, const char* stream_name, unsigned storage_mode) const;
  void copy(IStorage* storage, const char16_t* stream_name, unsigned storage_mode) const;
  void save_as(IStorage* storage, const char* stream_name, unsigned storage_mode);
  void save_as(IStorage* storage, const char16_t* stream_name, unsigned storage_mode);

  // Undo and redo between two saves; a marker starts a step. Markers are refused for a
  // read-only database.
  void set_undo_marker();
  void undo(unsigned count);
  void redo(unsigned count);
  int is_undoable() const;
  int is_redoable() const;

  // Pages without changes given back; their number.
  unsigned return_all_pages();
  // Engine assertions on a damaged structure.
  void self_check() const;
  // Header, allocator and pages on standard output.
  void dump_contents() const;
  // Schema evolution: objects moved are recorded, then every pointer follows them
  // (saving every page_interval pages, 0: never); a stored type renamed.
  void fix_pointers(unsigned page_interval);
  void record_new_object_location(const void* old_address, const void* new_address);
  void rename_type(const char* old_name, const char* new_name);

  // A name already used raises vl_err_root_exists; find_root answers null when absent.
  vl_database_root* create_root(const char* name);
  vl_database_root* find_root(const char* name) const;
  void get_all_roots(unsigned max, vl_database_root** roots, unsigned* count) const;
  unsigned get_n_roots() const;

 protected:
  // A database object is never copied; these exist for the engine's own class only.
  vl_database() {}
  vl_database(const vl_database&) {}
  vl_database& operator=(const vl_database&) { return *this; }
  ~vl_database() {}
};

// A named entry point of a database: one object pointer and the type it was stored with.
// The object is the root record itself, inside the database.
class vl_database_root {
 public:
  // The same lookup as find_root, without the database's checks; null when absent.
  static vl_database_root* find(const char* name, vl_database* db);
  // Removes the root from its database and frees its name and record; null does nothing.
  // The object the root designated stays.
  static void destroy(vl_database_root* root);

  const char* get_name() const;
  // The typespec recorded with the value, null when none.
  vl_typespec* get_typespec() const;
  // A typespec must name a type the database already holds an instance of
  // (vl_err_unmarked_type); null records no type.
  void set_value(void* value, vl_typespec* ts);
  // With a typespec, the recorded one must match (vl_err_root_type_mismatch); null skips
  // the check.
  void* get_value(vl_typespec* ts) const;

 protected:
  vl_database_root() {}
  ~vl_database_root() {}
};

// An iteration over the user objects of one database, page by page, newest first within
// a page. Owned by its caller; not copied (two copies would free one engine cursor).
class vl_object_cursor {
 public:
  vl_object_cursor();
  explicit vl_object_cursor(vl_database* db);
  ~vl_object_cursor();
  vl_object_cursor(const vl_object_cursor&) = delete;
  vl_object_cursor& operator=(const vl_object_cursor&) = delete;

  void first();
  void next();
  int more() const;
  // 0 when the cursor is not at an object (outputs cleared).
  int current(void*& object, vl_typespec*& ts, unsigned& count) const;
  // On the object whose extent holds address.
  void set(const void* address);

 private:
  _DB_object_cursor* cursor_;
};

}  // namespace vl_vlt
