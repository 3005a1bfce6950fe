// One open database: its address sub-range, its file, its pages and its place in the engine's registry.
#pragma once
#include <vector>

#include "Engine/DbRelativeOffset.h"
#include "Engine/storage.h"
#include "Engine/vl_database.h"

namespace vl_vlt {

class _DB_alloc;
class _DB_header;
class _DB_root;
class vl_typespec;
class vl_page;
class vl_log;
class vl_undo;
template <class Kind, class Elem>
class _Chash_transient;
struct vl_int_key;
using _VKR_relocation_map = _Chash_transient<vl_int_key, char>;

// The two forms of the name of a database kept in a stream.
struct vl_stream_name {
  char narrow[1024];
  WCHAR wide[4096];
};

// Changed, like the set of live databases, only under the engine lock.
extern unsigned long gLiveGeneration;

// Members in the order the database object keeps them. A database's sub-range
// [as_start, as_start + as_size) starts on a page boundary, has a size that is a
// multiple of the page size, lies inside the persistent range and overlaps no other
// registered database.
class VLDB : public vl_database {
 public:
  _DB_alloc* db_alloc = nullptr;
  unsigned as_size = 0;
  char* as_start = nullptr;
  char* pathname = nullptr;
  storage_file fd;
  int read_only = 0;
  int in_use = 0;
  vl_page* root_page = nullptr;
  VLDB* next = nullptr;  // the next database of the registry, in address order
  vl_log* log = nullptr;
  vl_undo* undo_manager = nullptr;  // made by the first undo marker
  int kill_flags = 0;
  _VKR_relocation_map* relocation_map = nullptr;  // made by the first record_new_object_location
  int starting = 0;  // create and open are laying out the allocator: growth needs no transaction
  // The pages of the list by page number, so that the lookups of every fault and access
  // walk nothing. It spans the whole sub-range and grows with it, never while a fault
  // is handled (faults do not grow the database): a fault does not allocate for it.
  std::vector<vl_page*> page_index;
  // The used part, as the checks of the file's links see it (set while registered).
  _VKR_db_bounds bounds{};
  // Reading ahead: the pages a walk in order would fault on next, upwards and downwards
  // (0: none), the pages the last fault read along, and while non-zero (the allocator's
  // bounded search) no reading ahead.
  vl4u ahead_next = 0;
  vl4u ahead_prev = 0;
  vl4u ahead_pages = 0;
  int ahead_paused = 0;
  // Growing: the pages past the end that the last new page was mapped and filled with, [grown_next,
  // grown_end), zero and not yet the database's, and how long the next such run is. A transaction that adds
  // many pages so takes a protection change and a page fault per run rather than per page; the runs double
  // from one page, so that one adding a page or two maps no more than it uses, and whatever is left goes back
  // when the transaction ends, so that between transactions nothing past the end is mapped.
  char* grown_next = nullptr;
  char* grown_end = nullptr;
  vl4u grow_run = 1;

  char* as_end() const { return as_start + as_size; }

  // Built and deleted only by create and open (and the tests' stand-ins, which own
  // nothing): the object's resources are given back by close and destroy.
  VLDB() = default;
  VLDB(const VLDB&) = delete;
  VLDB& operator=(const VLDB&) = delete;

  // A new database, open for update: overwrite replaces an existing file; size_mb is
  // the sub-range in MiB (0: 8).
  static VLDB* create(const char* pathname, int file_mode, int overwrite, unsigned size_mb);
  // An existing database; a missing one is created when creation_mode is non-zero.
  // factor sizes the sub-range from the database size (0: the default rule).
  static VLDB* open(const char* pathname, int read_only, int creation_mode, unsigned factor);
  // The same in the stream of a compound storage named by one of the two names, created
  // or opened (always for update) with the storage's mode flags.
  static VLDB* create(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode,
                      unsigned size_mb);
  static VLDB* open(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode,
                    unsigned factor);
  // The registered database holding address, else the transient database.
  static VLDB* of(const void* address);
  static VLDB* transient();
  static bool is_open(const VLDB* db);
  // Whether db is a database object that has not been deleted.
  static bool is_live(const VLDB* db);
  // The same for a caller that holds the engine lock.
  static bool is_live_locked(const VLDB* db);
  // Changes whenever a database object is made or deleted (read under the engine lock): a
  // thread's last answer stays good while the set has not changed since.
  static unsigned long live_generation() { return gLiveGeneration; }

  // Release without destroying the file, then delete the object.
  void close();
  // Release deleting the file, then delete the object.
  void destroy();
  // The refusals every operation applies first; recovery_ok lets a dirty database pass.
  void check_valid(bool recovery_ok) const;
  bool is_transient() const;
  int is_open_readonly() const;
  int is_writable() const;
  unsigned size() const;
  // A copy the caller frees with free(); null without a path name.
  char* get_pathname() const;
  _DB_header* header() const { return reinterpret_cast<_DB_header*>(as_start); }

  // Roots, after the fault-handling scope check and the validity check.
  _DB_root* create_root(const char* name);
  _DB_root* find_root(const char* name);
  void get_all_roots(unsigned max, _DB_root** roots, unsigned* count);
  unsigned get_n_roots();
  // The database's tag for ts, 0 when it has stored no object of that type.
  unsigned tag_of(const vl_typespec* ts) const;

  // Without transactions, the commit's writing of this database; with them, nothing
  // (commit writes). Refused inside a transaction.
  void save();
  // The commit's part for this database: its log completed, the header marked dirty, the
  // written pages, the header clean, the log reset, each step synced; every page is LR
  // afterwards. Nothing is written or synced when no page was written.
  void commit_save();
  // The abort's part: pages written in the transaction read again from the file, new ones
  // dropped. A read-only database and one marked dirty are left alone.
  void roll_back();
  // Whether the database's file is marked dirty by an interrupted commit.
  static int needs_recovery(const char* pathname);
  int needs_recovery() const;
  // Puts back the before-images of the interrupted commit and marks the file clean.
  static void recover(const char* pathname);
  // The same for a database in a stream, whose log is the temporary file that names it
  // and holds the stamp of its interrupted commit.
  static int needs_recovery(IStorage* storage, const WCHAR* wide_name, const char* narrow_name);
  static void recover(IStorage* storage, const WCHAR* wide_name, const char* narrow_name);

  // Undo and redo between two saves (commit, abort, save, save as and close forget the
  // steps). A marker starts a step; undo and redo move up to count steps.
  void set_undo_marker();
  void undo(unsigned count);
  void redo(unsigned count);
  int is_undoable() const;
  int is_redoable() const;

  // A copy in another file, with the changes not yet saved; this database and its file
  // stay as they are. Refused inside a transaction.
  void copy(const char* pathname, int file_mode, int overwrite) const;
  // The same copy, after which this database continues in the new file; its old file
  // keeps the last save. A null pathname or its own file means save.
  void save_as(const char* pathname, int file_mode, int overwrite);
  // Both into a new stream of a compound storage, created with the storage's mode flags;
  // an existing stream is refused by the storage. No name with the own storage, or the
  // own stream, means save.
  void copy(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode) const;
  void save_as(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode);
  // Pages of [address, address + length) that hold no changes given back: their next
  // access reads the file again. The number of pages released.
  unsigned return_memory(const void* address, unsigned length, int flag);
  unsigned return_all_pages();
  // The header, the allocator's pages and the page list on standard output.
  void dump_contents() const;
  // The range against the next database, the page list both ways, then the allocator;
  // a failure is an engine assertion. Nothing for the transient database.
  void self_check() const;
  // Schema evolution: a stored type renamed; objects moved, then every pointer to an old
  // address made to point at the new one, saving every pages_per_save pages (0: never).
  void rename_type(const char* old_name, const char* new_name);
  void record_new_object_location(const void* old_address, const void* new_address);
  void fix_pointers(unsigned pages_per_save);

  // Page operations.
  vl_page* find_page(const char* page_address) const;
  // The page of the list nearest below page_address, null when there is none.
  vl_page* page_below(const char* page_address) const;
  // Kept by the pages as they enter and leave the list.
  void index_page(vl_page* page);
  void unindex_page(const vl_page* page);
  // Whether a page object exists for the page of address, and its lock.
  bool page_lock(const void* address, int* lock) const;
  bool in_database(const void* address) const;
  // Fetches or upgrades the page for reading (kind 0) or writing (1); the page, or null
  // when nothing had to change.
  vl_page* page_access(const char* address, char* page_address, int kind);
  // A system page made readable for the allocator, read but not relocated.
  void fetch_for_allocator(char* page_address);
  // One more page at the end, mapped read/write and zeroed; its address.
  char* new_page_at_end();
  // The pages mapped past the end by growing, taken from the run (into pages when given, for the caller to
  // give back with its own; else given back here); the next run starts from one page again.
  void end_growing(std::vector<char*>* pages = nullptr);
  // How many pages a fetch of page number should read along (0: none), and in which
  // direction.
  vl4u pages_to_read_ahead(vl4u number, const char* page_address, bool* backwards) const;

 private:
  // Maps a new page at the end read/write, with the run it begins when it is not the next of the last one.
  void map_grown(vl_page* p);
  // Gives back the pages, leaves the registry, closes (or deletes) the file.
  void release(bool destroy_file, bool report_failures);
  // Frees what the object owns and deletes it.
  void dispose();
  void map_root_page(bool fill_from_file);
  // The index made to span as_size.
  void size_page_index();
  void write_pages(bool only_modified);
  void save_pages();
  // Sets the dirty flag and stamp of the header page without changing its lock.
  void mark_header(unsigned dirty, unsigned stamp);
  void drop_page(vl_page* page);
  // The pages into an open target file: a dirty header first, the pages from memory or
  // from this file, a sync, then the clean header from memory and a sync.
  void copy_pages_to(storage_file& target) const;
  // Creates the file full (truncated with overwrite) and copies the pages into it; the
  // file is left open in target, or deleted when anything failed.
  void write_copy(const char* full, int file_mode, int overwrite, storage_file& target) const;
  void write_copy(IStorage* storage, const vl_stream_name& name, unsigned mode, storage_file& target) const;
  // save_as's last step: the database continues in target under new_pathname.
  void switch_to(storage_file& target, const char* new_pathname, bool in_storage);
  // The rest of create once open_file has opened the file or stream: the layout of a new
  // database; of open: the header checked and the pages mapped.
  template <class OpenFile>
  static VLDB* lay_out(VLDB* db, unsigned size_mb, OpenFile open_file);
  template <class OpenFile>
  static VLDB* map_existing(VLDB* db, unsigned factor, OpenFile open_file);
  void forget_history();
};

// Over every open database that needs no recovery: the pages given back, their number;
// the structure check, after the check of every registered typespec's name.
unsigned vl_return_all_pages();
unsigned vl_return_memory(const void* address, unsigned length, int flag);
void vl_self_check();

// Test hook: sets db's kill flags (bit 0 fails a save before the clean header, bit 1 a
// copy before its last header); db is returned, null passed through.
VLDB* _VKR_let_it_die(VLDB* db, int flags);

// Turns a failed open of a database file (the file layer's kind and text) into the
// database's exception.
// The engine's object behind the interface's database pointer.
inline VLDB* vl_impl(vl_database* db) { return static_cast<VLDB*>(db); }
inline const VLDB* vl_impl(const vl_database* db) { return static_cast<const VLDB*>(db); }

[[noreturn]] void vl_database_open_failed(int kind, const char* pathname, const char* text);

}  // namespace vl_vlt
