// The interface's database, root and cursor: thin entries over the engine's own objects, each under the engine lock.
#include "Engine/vl_database.h"

#include <algorithm>
#include <vector>

#include "Engine/DbAlloc.h"
#include "Engine/DbPage.h"
#include "Engine/DbRoot.h"
#include "Engine/ObjectCursor.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/vl_err.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

namespace {

// An unchecked downcast: it holds only because a root of the interface is the engine's _DB_root
// record itself. The second form keeps const, so const methods cannot change the record by
// accident.
_DB_root* record(vl_database_root* root) { return static_cast<_DB_root*>(root); }
const _DB_root* record(const vl_database_root* root) { return static_cast<const _DB_root*>(root); }

// The database holding a root record; the record lies in its sub-range for as long as
// the database is open.
VLDB* database_of(const vl_database_root* root)
{
    // The lookup uses the address alone and reads nothing from the record, so a root outside the
    // open databases is reported before it is dereferenced.
    VLDB* db = VLDB_of_address(root);
    if (!db)
        throw vl_err_database_not_open("The root at 0x%lx belongs to no open database.",
                                       reinterpret_cast<unsigned long>(root));
    return db;
}

} // namespace

// ---- vl_database ----

vl_database* vl_database::create(const char* pathname, int file_mode, int overwrite, unsigned size_mb)
{
    // The VLDB comes back as its interface type; the methods below turn it into the engine's
    // object again with vl_impl.
    return VLDB::create(pathname, file_mode, overwrite, size_mb);
}

vl_database* vl_database::open(const char* pathname, int read_only, int creation_mode, unsigned factor)
{
    return VLDB::open(pathname, read_only, creation_mode, factor);
}

vl_database* vl_database::create(IStorage* storage, const char* stream_name, unsigned storage_mode, unsigned size_mb)
{
    // The engine's stream functions take the name in two parameters, UTF-16 first and narrow
    // second. Each overload fills its own and passes null for the other; swapping them would not
    // compile, as the character types differ.
    return VLDB::create(storage, nullptr, stream_name, storage_mode, size_mb);
}

vl_database* vl_database::create(IStorage* storage, const char16_t* stream_name, unsigned storage_mode,
                                 unsigned size_mb)
{
    return VLDB::create(storage, stream_name, nullptr, storage_mode, size_mb);
}

vl_database* vl_database::open(IStorage* storage, const char* stream_name, unsigned storage_mode, unsigned factor)
{
    // The same order of names as in create: the UTF-16 place stays null for a narrow name.
    return VLDB::open(storage, nullptr, stream_name, storage_mode, factor);
}

vl_database* vl_database::open(IStorage* storage, const char16_t* stream_name, unsigned storage_mode,
                               unsigned factor)
{
    return VLDB::open(storage, stream_name, nullptr, storage_mode, factor);
}

// An address in no open database still gets an answer here, the transient database, whereas
// database_of above throws for it.
vl_database* vl_database::of(const void* address) { return VLDB::of(address); }

vl_database* vl_database::get_transient_database() { return VLDB::transient(); }

// Static, so the question can be put about a pointer without calling a method on an object that
// may already be gone.
int vl_database::is_open(const vl_database* db) { return VLDB::is_open(vl_impl(db)); }

// The object is gone once the engine's close returns, so nothing may be added after this call that
// touches this. The same holds for destroy.
void vl_database::close() { vl_impl(this)->close(); }

void vl_database::destroy() { vl_impl(this)->destroy(); }

void vl_database::save() { vl_impl(this)->save(); }

int vl_database::is_open_readonly() const { return vl_impl(this)->is_open_readonly(); }

int vl_database::is_writable() const { return vl_impl(this)->is_writable(); }

unsigned vl_database::size() const { return vl_impl(this)->size(); }

// Walks the database's whole page list, so the cost grows with the number of pages. Each page adds
// to exactly one counter, and the three together give the length of the list.
void vl_database::get_page_stats(unsigned& unlocked, unsigned& read_locked, unsigned& write_locked) const
{
    // Held for the whole walk, so that the list and the locks do not change under other threads
    // that take the engine lock.
    engine_lock_guard hold;
    const VLDB* db = vl_impl(this);
    db->check_valid(false);
    // Cleared after the validity check: if that throws, the caller's variables keep their old
    // values.
    unlocked = read_locked = write_locked = 0;
    for (vl_page* p = db->root_page; p; p = p->next_page()) {
        // Whatever is neither LW nor LR counts as unlocked. Pages with LW, LR, LW and no lock give
        // 2 write-locked, 1 read-locked and 1 unlocked.
        int lock = p->get_lock();
        (lock == LW ? write_locked : lock == LR ? read_locked : unlocked)++;
    }
}

int vl_database::is_modified() const
{
    unsigned unlocked = 0, read_locked = 0, write_locked = 0;
    // get_page_stats takes the engine lock again on the same thread, so the lock has to be
    // re-entrant. Holding it here too keeps the counts and the read_only test below in one step.
    engine_lock_guard hold;
    get_page_stats(unlocked, read_locked, write_locked);
    // A read-only database answers 0 whatever its pages' locks are.
    return !vl_impl(this)->read_only && write_locked > 0;
}

char* vl_database::as_start() const { return vl_impl(this)->as_start; }

unsigned vl_database::as_size() const { return vl_impl(this)->as_size; }

char* vl_database::get_pathname() const { return vl_impl(this)->get_pathname(); }

int vl_database::needs_recovery(const char* pathname) { return VLDB::needs_recovery(pathname); }

int vl_database::needs_recovery() const { return vl_impl(this)->needs_recovery(); }

void vl_database::recover(const char* pathname) { VLDB::recover(pathname); }

int vl_database::needs_recovery(IStorage* storage, const char* stream_name)
{
    // A narrow name goes in the last place, with null in the UTF-16 place before it, as in create
    // and open.
    return VLDB::needs_recovery(storage, nullptr, stream_name);
}

int vl_database::needs_recovery(IStorage* storage, const char16_t* stream_name)
{
    return VLDB::needs_recovery(storage, stream_name, nullptr);
}

void vl_database::recover(IStorage* storage, const char* stream_name)
{
    VLDB::recover(storage, nullptr, stream_name);
}

void vl_database::recover(IStorage* storage, const char16_t* stream_name)
{
    VLDB::recover(storage, stream_name, nullptr);
}

void vl_database::copy(IStorage* storage, const char* stream_name, unsigned storage_mode) const
{
    // For copy and save_as a null name from the caller leaves both name places null, which is how
    // the engine sees that no name was given.
    vl_impl(this)->copy(storage, nullptr, stream_name, storage_mode);
}

void vl_database::copy(IStorage* storage, const char16_t* stream_name, unsigned storage_mode) const
{
    vl_impl(this)->copy(storage, stream_name, nullptr, storage_mode);
}

void vl_database::save_as(IStorage* storage, const char* stream_name, unsigned storage_mode)
{
    vl_impl(this)->save_as(storage, nullptr, stream_name, storage_mode);
}

void vl_database::save_as(IStorage* storage, const char16_t* stream_name, unsigned storage_mode)
{
    vl_impl(this)->save_as(storage, stream_name, nullptr, storage_mode);
}

void vl_database::copy(const char* pathname, int file_mode, int overwrite) const
{
    vl_impl(this)->copy(pathname, file_mode, overwrite);
}

void vl_database::save_as(const char* pathname, int file_mode, int overwrite)
{
    vl_impl(this)->save_as(pathname, file_mode, overwrite);
}

void vl_database::set_undo_marker() { vl_impl(this)->set_undo_marker(); }

void vl_database::undo(unsigned count) { vl_impl(this)->undo(count); }

void vl_database::redo(unsigned count) { vl_impl(this)->redo(count); }

int vl_database::is_undoable() const { return vl_impl(this)->is_undoable(); }

int vl_database::is_redoable() const { return vl_impl(this)->is_redoable(); }

unsigned vl_database::return_all_pages() { return vl_impl(this)->return_all_pages(); }

void vl_database::self_check() const { vl_impl(this)->self_check(); }

void vl_database::dump_contents() const { vl_impl(this)->dump_contents(); }

void vl_database::fix_pointers(unsigned page_interval) { vl_impl(this)->fix_pointers(page_interval); }

void vl_database::record_new_object_location(const void* old_address, const void* new_address)
{
    vl_impl(this)->record_new_object_location(old_address, new_address);
}

void vl_database::rename_type(const char* old_name, const char* new_name)
{
    vl_impl(this)->rename_type(old_name, new_name);
}

vl_database_root* vl_database::create_root(const char* name) { return vl_impl(this)->create_root(name); }

vl_database_root* vl_database::find_root(const char* name) const
{
    // The engine's find_root is not a const method, hence the cast; the caller still sees a const
    // operation.
    return const_cast<VLDB*>(vl_impl(this))->find_root(name);
}

// Stores at most max roots and sets count to the number stored, not to the number the database
// has. With 5 roots and max 2, two entries are written and count is 2; with 3 roots and max 10,
// three. count must not be null.
void vl_database::get_all_roots(unsigned max, vl_database_root** roots, unsigned* count) const
{
    // Covers both get_n_roots and get_all_roots, so the number used to size the vector still fits
    // when the records are fetched.
    engine_lock_guard hold;
    VLDB* db = const_cast<VLDB*>(vl_impl(this));
    // The records go into the caller's array one by one: the arrays' element types differ.
    std::vector<_DB_root*> records(std::min(max, db->get_n_roots()));
    unsigned taken = 0;
    // The caller's array is written only after this succeeds; an exception leaves roots and count
    // untouched.
    db->get_all_roots(unsigned(records.size()), records.data(), &taken);
    for (unsigned i = 0; i < taken; ++i)
        roots[i] = records[i];
    *count = taken;
}

unsigned vl_database::get_n_roots() const { return const_cast<VLDB*>(vl_impl(this))->get_n_roots(); }

// ---- vl_database_root ----

vl_database_root* vl_database_root::find(const char* name, vl_database* db)
{
    // Taken before the allocator pointer is read. A null db is allowed and finds nothing; any
    // other must be open, since no validity check is made here.
    engine_lock_guard hold;
    // The transient database has no allocator, hence no roots.
    _DB_alloc* dba = db ? vl_impl(db)->db_alloc : nullptr;
    return dba ? dba->find_root(name) : nullptr;
}

void vl_database_root::destroy(vl_database_root* root)
{
    // Tested before the lookup, because database_of would throw for a null root.
    if (!root)
        return;
    engine_lock_guard hold;
    // Fetched first, since both steps below need the allocator and the root's address leads to it.
    // A root of no open database throws here, before anything is changed.
    _DB_alloc* dba = database_of(root)->db_alloc;
    // The record must release what it holds while it is still allocated; only then does free give
    // back the record itself. In the other order destroy would work on freed memory.
    record(root)->destroy(dba);
    dba->free(root);
}

// The record answers this alone, without an allocator, so no database is looked up; the root's
// database must be open.
const char* vl_database_root::get_name() const { return record(this)->get_name(); }

vl_typespec* vl_database_root::get_typespec() const
{
    // Taken before the lookup, so that the allocator found by database_of stays valid until the
    // record has used it.
    engine_lock_guard hold;
    return record(this)->recorded_typespec(database_of(this)->db_alloc);
}

void vl_database_root::set_value(void* value, vl_typespec* ts)
{
    engine_lock_guard hold;
    // database_of runs before the record is changed, so a root without an open database throws
    // with its value as it was.
    record(this)->set_value(database_of(this)->db_alloc, value, ts);
}

void* vl_database_root::get_value(vl_typespec* ts) const
{
    engine_lock_guard hold;
    return record(this)->get_value(database_of(this)->db_alloc, ts);
}

// ---- vl_object_cursor ----

vl_object_cursor::vl_object_cursor() : cursor_(new _DB_object_cursor) {}

vl_object_cursor::vl_object_cursor(vl_database* db)
{
    engine_lock_guard hold;
    // If the engine cursor's constructor throws, the language frees its memory and does not run
    // our destructor, so an unset cursor_ is never deleted.
    cursor_ = new _DB_object_cursor(vl_impl(db));
}

vl_object_cursor::~vl_object_cursor()
{
    // The engine cursor is destroyed under the lock, as it is made under it when given a database.
    engine_lock_guard hold;
    delete cursor_;
}

void vl_object_cursor::first()
{
    // Unlike the steps of the walk below, the positioning calls first and set take the lock here.
    engine_lock_guard hold;
    cursor_->first();
}

// The steps of a walk take the engine lock inside the cursor, once each.
void vl_object_cursor::next()
{
    cursor_->next();
}

int vl_object_cursor::more() const
{
    return cursor_->more();
}

int vl_object_cursor::current(void*& object, vl_typespec*& ts, unsigned& count) const
{
    // A local of the engine's own type, copied to count afterwards. It starts at 0, so count is
    // defined even if the cursor writes nothing to it.
    vl4u n = 0;
    int at = cursor_->current(&object, &ts, &n);
    count = n;
    return at;
}

void vl_object_cursor::set(const void* address)
{
    engine_lock_guard hold;
    cursor_->set(address);
}

} // namespace vl_vlt
