// The database object: create, open, close, destroy, the validity rules, the transient database and the page operations.
/*
** AN OPEN DATABASE
**
** STATES
**
**   constructed --create/open--> open (in use, registered, root page LR)
**        open --close/destroy--> released (not in use, unregistered, no pages) --> deleted
**
** A failure while creating or opening releases the object (create also deletes its
** file) and deletes it before the exception reaches the caller.
**
** INVARIANTS
**
**   1. An update open holds its file exclusively, also against other processes; a
**      read-only open lets other readers in.
**   2. No two registered databases use the same file.
**   3. The root page (the file header) is mapped for as long as the database is open;
**      other pages are mapped when first touched.
**   4. The file changes only in a commit (save without transactions, also run by close
**      then): (1) the log's end record and "-OK", sync the log; (2) the header marked
**      dirty with the commit's stamp, sync; (3) the written pages, sync; (4) the header
**      clean, sync; (5) the log "BAD" again, sync. A crash before (4) is synced leaves
**      a dirty header over a complete log with the same stamp, which recovery undoes;
**      a commit that wrote no page syncs nothing. A written page is one whose bytes
**      differ from its before-image in the log: a page made writable and left as it was
**      stays out of the file (its image stays in the log, where recovery would put back
**      the same bytes).
**   5. An update open of a dirty database leaves its log alone: the log is what
**      recovery needs.
**   6. A database kept in a stream of a compound storage has the same states and the
**      same commit; its syncs are commits of the stream, its log is a temporary file of
**      the engine's temporary folder (its path in the log header), and recovery finds
**      that log by the database name and the stamp of the interrupted commit.
**   7. Pages past the end are mapped only while a transaction (or create and open laying
**      out the allocator) grows the database: the run the last new page began, read/write
**      and zero; they go back when it commits or aborts, when the layout ends and when the
**      database closes.
*/
#include "Engine/VLDB.h"

#include <algorithm>

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/DbLog.h"
#include "Engine/DbPage.h"
#include "Engine/DbUndo.h"
#include "Engine/ObjectStore.h"
#include "Engine/process_support.h"
#include "Engine/uc_path.h"
#include "Engine/vaultine.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"
#include "Engine/vl_int.h"
#include "Engine/vltxn.h"
#include "Platform/Com/Storage.h"

namespace vl_vlt {

unsigned long gLiveGeneration = 0;

namespace {

constexpr const char* k_transient_name = "THE_TRANSIENT_DATABASE";
constexpr unsigned k_default_size = 0x800000;
constexpr unsigned MiB = 1u << 20;
// Adjacent written pages go to the file in transfers of at most this many pages.
constexpr vl4u k_pages_per_transfer = 256;

std::set<const VLDB*>& live_objects()
{
    static auto* live = new std::set<const VLDB*>;
    return *live;
}

void note_live(const VLDB* db)
{
    live_objects().insert(db);
    ++gLiveGeneration;
}

void forget_live(const VLDB* db)
{
    live_objects().erase(db);
    ++gLiveGeneration;
}

VLDB& transient_database()
{
    static VLDB* db = [] {
        auto* d = new VLDB;
        d->pathname = const_cast<char*>(k_transient_name);
        note_live(d);
        return d;
    }();
    return *db;
}

const char* name_of(const VLDB* db) { return db->pathname ? db->pathname : ""; }

char* copy_text(const char* text)
{
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(checked_malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

bool file_exists(const char* path)
{
    struct stat st{};
    return ::stat(path, &st) == 0;
}

_DB_object_store* store_of_address(const void* address)
{
    VLDB* db = VLDB_of_address(address);
    return db ? db->db_alloc : nullptr;
}

// The rules every path name passes before a file is touched; the absolute form in full.
// A database opened for update must also leave room for its log's names. check_pathname
// also refuses a file an open database uses.
void full_pathname(const char* pathname, char* full, bool with_log)
{
    if (!pathname)
        throw vl_err_invalid_pathname("The pathname is empty.");
    if (std::strlen(pathname) >= vl_full_path_size)
        throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", pathname);
    std::strcpy(full, pathname);
    try {
        _VKR_get_full_path(full);
    } catch (const vl_err_invalid_pathname&) {
        throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", pathname);
    }
    if (with_log) {
        char log_path[vl_full_path_size];
        char db_name[LOG_NAME_FIELD];
        char log_name[LOG_NAME_FIELD];
        try {
            vl_log_names(full, log_path, db_name, log_name);
        } catch (const vl_err_invalid_pathname&) {
            throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", pathname);
        }
    }
}

[[noreturn]] void refuse_in_use(const char* full)
{
    throw vl_err_database_in_use("The database %s exists, and is already in use.", full);
}

void check_pathname(const char* pathname, char* full, bool with_log)
{
    full_pathname(pathname, full, with_log);
    if (VLDB_of_file(full, nullptr))
        refuse_in_use(full);
}

// A database in a compound storage has a log only with transactions: without them the
// storage's own commit is all there is.
bool wants_log(bool in_storage = false)
{
    return _vl_int.transactions_enabled || (!in_storage && !_vl_int.logging_disabled);
}

// The rules every stream name passes: a narrow name is widened (at most 4095
// characters), a wide one narrowed (at most 1023 bytes).
void check_stream_name(IStorage* storage, const char* narrow, const WCHAR* wide, vl_stream_name& name)
{
    if (!narrow && !wide)
        throw vl_err_invalid_pathname("The pathname is empty.");
    if (!storage)
        throw vl_err_invalid_pathname("The IStorage pointer to all vl_database methods must be non-NULL.");
    if (narrow) {
        if (std::strlen(narrow) >= vl_full_path_size)
            throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", narrow);
        std::strcpy(name.narrow, narrow);
        vl_widen(narrow, name.wide, 4096);
    } else {
        size_t n = 0;
        while (wide[n] && n < 4096)
            ++n;
        if (n >= 4096)
            throw vl_err_file("Converting wide-char to multi-byte failed: %s", "the name has 4096 characters or more");
        std::memcpy(name.wide, wide, (n + 1) * sizeof(WCHAR));
        vl_narrow(wide, -1, name.narrow, sizeof name.narrow);
        if (std::strlen(name.narrow) >= vl_full_path_size)
            throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", name.narrow);
    }
}

void check_stream_not_in_use(const vl_stream_name& name, IStorage* storage)
{
    if (VLDB_of_file(name.narrow, storage))
        throw vl_err_database_in_use("The database %s exists, and is already in use.", name.narrow);
}

void open_stream_of(storage_file& file, IStorage* storage, const vl_stream_name& name, unsigned mode, int create)
{
    int kind = 0;
    char text[1200];
    if (!file.open_stream(storage, name.wide, name.narrow, mode, create, &kind, text, sizeof text))
        vl_database_open_failed(kind, name.narrow, text);
}

// Nonzero, from the time; nothing depends on two stamps differing.
vl4u commit_stamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return vl4u(now.tv_sec / 1000) * vl4u(now.tv_nsec / 1000000) + 1;
}

// Closes a file that the code reading it leaves by an exception: storage_file itself never closes.
struct closing_file {
    storage_file& file;
    ~closing_file()
    {
        if (file.is_open())
            file.close();
    }
};

// The database file opened for update without mapping it, its first 48 bytes checked.
_DB_header_super open_unmapped(const char* full, storage_file& file)
{
    if (!file_exists(full))
        throw vl_err_database_not_found("Database %s could not be found.", full);
    int kind = 0;
    char text[512];
    if (!file.open_file(full, storage_read_write, 0, &kind, text, sizeof text))
        vl_database_open_failed(kind, full, text);
    unsigned char first[DB_HEADER_SUPER_SIZE];
    file.seek(0, 0);
    DWORD n = file.read(first, sizeof first);
    _DB_header_super::check_file_start(first, n, full);
    _DB_header_super super;
    std::memcpy(&super, first, sizeof super);
    return super;
}

void read_exactly(storage_file& file, void* buffer, size_t n)
{
    if (file.read(buffer, DWORD(n)) != n)
        throw vl_err_cant_read_from_file("Failed to read %d bytes from file.", int(n));
}

void replay_records(storage_file& log, const vl_log_header& lh, storage_file& file);

// Writes the interrupted commit's before-images back into the database file and marks it
// clean; the images are synced before the clean header, the log deleted after it.
void replay_log(const char* full, storage_file& file)
{
    char log_path[vl_full_path_size];
    char db_name[LOG_NAME_FIELD];
    char log_name[LOG_NAME_FIELD];
    vl_log_names(full, log_path, db_name, log_name);
    storage_file log;
    int kind = 0;
    char text[512];
    if (!log.open_file(log_path, storage_read_write, 0, &kind, text, sizeof text))
        throw vl_err_database_log("Database Log \"%s\" open/create error: \"%s\"", log_path, text);
    closing_file close_log{log};
    vl_log_header lh{};
    log.seek(0, 0);
    if (log.read(lh.bytes, sizeof lh.bytes) != sizeof lh.bytes || !lh.is_valid())
        throw vl_err_database_recovery("The file \"%s\" is not a valid database Log.", log_name);
    if (lh.in_progress())
        throw vl_err_database_recovery("The file \"%s\" is a database Log, but it is as begin in progress.", log_name);
    if (std::strcmp(lh.db_name(), db_name) != 0)
        throw vl_err_database_recovery(
            "The logfile \"%s\" can not be used to recover the database \"%s\": database \"%s\" is expected.",
            log_name, db_name, lh.db_name());
    replay_records(log, lh, file);
}

void replay_records(storage_file& log, const vl_log_header& lh, storage_file& file)
{
    static unsigned char h[DB_PAGE_SIZE];
    static unsigned char image[DB_PAGE_SIZE];
    file.seek(0, 0);
    read_exactly(file, h, sizeof h);
    auto* super = reinterpret_cast<_DB_header_super*>(h);
    if (super->validate_header() != DB_HEADER_VALID)
        _VKR_assertion_violation("db_hdr->validate_header() == _DB_header_super::valid", __FILE__, __LINE__);
    if (super->timestamp() != lh.stamp())
        throw vl_err_database_recovery("The logfile \"%s\" can not be used to recover the database \"%s\": database "
                                       "timestamp %d expected, found %d",
                                       lh.log_name(), lh.db_name(), int(super->timestamp()), int(lh.stamp()));
    bool size_restored = false;
    log.seek(LONG(LOG_HEADER_SIZE), 0);
    for (;;) {
        vl_log_record record{};
        if (log.read(record.bytes, sizeof record.bytes) != sizeof record.bytes || !record.is_valid())
            throw vl_err_database_recovery("The Log file is corrupted. Tag is invalid.");
        if (record.kind() == log_end)
            break;
        if (record.kind() == log_new) {
            if (!size_restored)
                super->set_size(record.old_size());
            size_restored = true;
            continue;
        }
        read_exactly(log, image, sizeof image);
        if (record.offset() == 0) {
            std::memcpy(h, image, sizeof h);
            continue;
        }
        file.seek(LONG(record.offset()), 0);
        if (file.write(image, sizeof image) != sizeof image)
            throw vl_err_cant_write_to_file("Failed to write %d bytes to file.", int(sizeof image));
    }
    file.flush();
    super->set_dirty(0, 0);
    file.seek(0, 0);
    if (file.write(h, sizeof h) != sizeof h)
        throw vl_err_cant_write_to_file("Failed to write %d bytes to file.", int(sizeof h));
    file.flush();
    log.remove();
}

// A new database file, or an existing one truncated with overwrite (else opened as it is).
void create_file(storage_file& file, const char* full, int file_mode, int overwrite)
{
    int kind = 0;
    char text[512];
    int flags = storage_read_write | storage_create | (overwrite ? storage_truncate : 0);
    if (!file.open_file(full, flags, file_mode, &kind, text, sizeof text))
        vl_database_open_failed(kind, full, text);
}

void prepare_engine()
{
    vaultine::initialize();
    check_fault_handler();
    _VKR_set_store_resolver(store_of_address);
}

// The sub-range an opened database asks for, from its size S.
uint64_t sub_range_for(vl4u size, unsigned factor)
{
    if (factor)
        return uint64_t(factor) * size;
    if (size < 0x400000)
        return k_default_size;
    if (size < 0x4000000)
        return 2 * uint64_t(size & ~vl4u(0x3FFFFF)) + k_default_size;
    return uint64_t(size) + k_default_size;
}

} // namespace

void vl_database_open_failed(int kind, const char* pathname, const char* text)
{
    switch (kind) {
    case storage_denied:
        throw vl_err_database_is_locked("%s-access to the database \"%s\" is denied (%s).", "Read/write", pathname, text);
    case storage_exists:
        throw vl_err_database_exists("The database \"%s\" already exists.", pathname);
    case storage_invalid_name:
    case storage_invalid_folder:
        throw vl_err_invalid_pathname("The pathname \"%s\" is invalid (%s).", pathname, text);
    case storage_not_found:
        throw vl_err_database_not_found("The database \"%s\" could not be found.", pathname);
    case storage_write_protected:
        throw vl_err_write_permission_denied(
            "Read/write-access to the database \"%s\" is denied.  The file-system is read-only.", pathname);
    default:
        throw vl_err_file("Database open/create error: \"%s\"", text);
    }
}

// ---- static operations ----

VLDB* VLDB::transient() { return &transient_database(); }

VLDB* VLDB::of(const void* address)
{
    engine_lock_guard hold;
    VLDB* db = VLDB_of_address(address);
    return db ? db : transient();
}

bool VLDB::is_open(const VLDB* db)
{
    engine_lock_guard hold;
    if (db == transient())
        throw vl_err_database_transient("Illegal operation on transient database");
    return _lookup_VLDB_by_ptr(db);
}

bool VLDB::is_live(const VLDB* db)
{
    engine_lock_guard hold;
    return is_live_locked(db);
}

bool VLDB::is_live_locked(const VLDB* db)
{
    // Every step of a walk asks again for the same database. The last answer is shared by
    // the threads: it is read and written only under the engine lock.
    static const VLDB* last = nullptr;
    static unsigned long last_generation = 0;
    if (db && db == last && last_generation == gLiveGeneration)
        return true;
    if (live_objects().count(db) == 0)
        return false;
    last = db;
    last_generation = gLiveGeneration;
    return true;
}

VLDB* VLDB::create(const char* pathname, int file_mode, int overwrite, unsigned size_mb)
{
    engine_lock_guard hold;
    prepare_engine();
    char full[vl_full_path_size];
    check_pathname(pathname, full, true);
    if (vl_in_transaction())
        throw vl_err_trans("A database can not be created inside a transaction (%s)", full);
    if (!overwrite && file_exists(full))
        throw vl_err_database_exists("The database %s exists, and overwrite option is not specified.", full);
    auto* db = new VLDB;
    db->pathname = copy_text(full);
    note_live(db);
    return lay_out(db, size_mb, [&] { create_file(db->fd, full, file_mode, overwrite); });
}

VLDB* VLDB::create(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode, unsigned size_mb)
{
    engine_lock_guard hold;
    prepare_engine();
    vl_stream_name name;
    check_stream_name(storage, narrow_name, wide_name, name);
    check_stream_not_in_use(name, storage);
    if (vl_in_transaction())
        throw vl_err_trans("A database can not be created inside a transaction (%s)", name.narrow);
    auto* db = new VLDB;
    db->pathname = copy_text(name.narrow);
    note_live(db);
    return lay_out(db, size_mb, [&] { open_stream_of(db->fd, storage, name, mode, 1); });
}

template <class OpenFile>
VLDB* VLDB::lay_out(VLDB* db, unsigned size_mb, OpenFile open_file)
{
    try {
        open_file();
        db->fd.seek(0, 0);
        if (db->fd.write(DB_IN_CREATION, DB_IN_CREATION_LENGTH) != DB_IN_CREATION_LENGTH)
            throw vl_err_cant_write_to_file("Failed to write %d bytes to file.", int(DB_IN_CREATION_LENGTH));
        db->fd.flush();
        db->as_size = size_mb ? unsigned(uint64_t(size_mb) << 20) : k_default_size;
        VL_ASSERT(db->as_size >= MiB);
        db->as_start = reserve_db_space_anywhere(db->as_size);
        db->size_page_index();
        db->map_root_page(false);
        db->header()->super().set_as_start(reinterpret_cast<uintptr_t>(db->as_start));
        db->in_use = 1;
        if (std::strcmp(db->pathname, k_transient_name) != 0)
            register_VLDB(db);
        db->starting = 1;
        new _DB_alloc(db, db->header(), true);
        db->db_alloc->start();
        db->write_pages(false);
        db->root_page->set_lock(LR);
        db->end_growing();
        db->starting = 0;
        // Made once the file is complete: the pages laid out above need no before-images.
        if (wants_log(db->fd.storage()))
            db->log = vl_log::create(db, db->fd.storage());
    } catch (...) {
        try {
            db->release(true, false);
        } catch (const vl_err&) {
            // The first failure is the one to report.
        }
        db->dispose();
        throw;
    }
    return db;
}

VLDB* VLDB::open(const char* pathname, int read_only, int creation_mode, unsigned factor)
{
    engine_lock_guard hold;
    prepare_engine();
    char full[vl_full_path_size];
    check_pathname(pathname, full, !read_only);
    if (!file_exists(full)) {
        if (!creation_mode)
            throw vl_err_database_not_found("Database %s could not be found.", full);
        if (read_only)
            throw vl_err_write_permission_denied("A database can not be created read-only (%s)", full);
        return create(full, creation_mode, 0, 8);
    }
    vl_keep_fault_handler_in_front();
    auto* db = new VLDB;
    db->pathname = copy_text(full);
    db->read_only = read_only ? 1 : 0;
    note_live(db);
    return map_existing(db, factor, [&] {
        int kind = 0;
        char text[512];
        if (!db->fd.open_file(full, read_only ? storage_read : storage_read_write, 0, &kind, text, sizeof text))
            vl_database_open_failed(kind, full, text);
    });
}

VLDB* VLDB::open(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode, unsigned factor)
{
    engine_lock_guard hold;
    prepare_engine();
    vl_stream_name name;
    check_stream_name(storage, narrow_name, wide_name, name);
    check_stream_not_in_use(name, storage);
    auto* db = new VLDB;
    db->pathname = copy_text(name.narrow);
    note_live(db);
    return map_existing(db, factor, [&] { open_stream_of(db->fd, storage, name, mode, 0); });
}

template <class OpenFile>
VLDB* VLDB::map_existing(VLDB* db, unsigned factor, OpenFile open_file)
{
    const char* full = db->pathname;
    const int read_only = db->read_only;
    try {
        open_file();
        unsigned char first[DB_HEADER_SUPER_SIZE];
        db->fd.seek(0, 0);
        DWORD n = db->fd.read(first, sizeof first);
        _DB_header_super::check_file_start(first, n, full);
        _DB_header_super super;
        std::memcpy(&super, first, sizeof super);
        // A size that is no whole number of pages would place pages outside the file.
        if (super.size() == 0 || super.size() % DB_PAGE_SIZE)
            throw vl_err_not_a_database("%s is not a valid database.", full);
        uint64_t want = sub_range_for(super.size(), read_only ? 1 : factor);
        if (want > 0xFFFFF000u || want < super.size())
            throw vl_err_address_space_exhausted("Out of address space left for database %s.", full);
        char* recorded = reinterpret_cast<char*>(super.as_start());
        db->as_start = recorded;
        db->as_size = unsigned(want);
        if (db_space_retainable(recorded, db->as_size))
            db->as_start = reserve_db_space_for(db);
        else
            db->as_start = reserve_db_space_anywhere(db->as_size);
        db->size_page_index();
        db->map_root_page(true);
        if (db->as_start != recorded) {
            if (db->header()->validate_header() != DB_HEADER_VALID)
                throw vl_err_internal("Error during database relocation of %s: the header is not valid.", full);
            db->header()->super().set_as_start(reinterpret_cast<uintptr_t>(db->as_start));
        }
        db->root_page->set_lock(LR);
        // A dirty database keeps the log beside it untouched: its before-images are what
        // recovery puts back.
        if (!read_only && wants_log(db->fd.storage()) && !super.dirty())
            db->log = vl_log::create(db, db->fd.storage());
        db->in_use = 1;
        if (std::strcmp(full, k_transient_name) != 0)
            register_VLDB(db);
        db->starting = 1;
        new _DB_alloc(db, db->header(), false);
        db->db_alloc->start();
        db->end_growing();
        db->starting = 0;
    } catch (...) {
        try {
            db->release(false, false);
        } catch (const vl_err&) {
            // The first failure is the one to report.
        }
        db->dispose();
        throw;
    }
    return db;
}

// ---- member operations ----

bool VLDB::is_transient() const { return this == &transient_database(); }

void VLDB::check_valid(bool recovery_ok) const
{
    engine_lock_guard hold;
    if (is_transient())
        throw vl_err_database_transient("Illegal operation on transient database");
    if (!is_live_locked(this))
        throw vl_err_database_is_deleted(
            "Trying to access a database which is not no longer valid. It might have been closed (0x%lx).",
            reinterpret_cast<unsigned long>(this));
    if (!in_use)
        throw vl_err_database_not_open("Trying to access a database which is not in use (%s).", name_of(this));
    if (!recovery_ok && header()->super().dirty())
        throw vl_err_database_needs_recovery("Trying to access a database which needs recovery (%s).", name_of(this));
}

int VLDB::is_open_readonly() const
{
    engine_lock_guard hold;
    check_valid(false);
    return in_use && read_only;
}

int VLDB::is_writable() const
{
    engine_lock_guard hold;
    check_valid(false);
    return in_use && !read_only;
}

unsigned VLDB::size() const
{
    engine_lock_guard hold;
    check_valid(false);
    return db_alloc->db_size();
}

char* VLDB::get_pathname() const
{
    if (!pathname)
        return nullptr;
    size_t n = std::strlen(pathname) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, pathname, n);
    return copy;
}

void VLDB::close()
{
    engine_lock_guard hold;
    check_valid(true);
    if (vl_in_transaction())
        throw vl_err_trans("Attempt to close a database within a transaction (%s)", name_of(this));
    // Without transactions closing saves; with them, what was not committed is not kept.
    if (!read_only && !header()->super().dirty() && !_vl_int.transactions_enabled)
        save_pages();
    release(false, true);
    dispose();
}

void VLDB::destroy()
{
    engine_lock_guard hold;
    check_valid(true);
    if (read_only)
        throw vl_err_write_permission_denied("Attempt to destroy a read-only database (%s)", name_of(this));
    if (vl_in_transaction())
        throw vl_err_trans("Attempt to destroy a database within a transaction (%s)", name_of(this));
    try {
        release(true, true);
    } catch (...) {
        dispose();
        throw;
    }
    dispose();
}

_DB_root* VLDB::create_root(const char* name)
{
    engine_lock_guard hold;
    check_fault_handler();
    check_valid(false);
    return db_alloc->create_root(name);
}

_DB_root* VLDB::find_root(const char* name)
{
    engine_lock_guard hold;
    check_fault_handler();
    check_valid(false);
    return db_alloc->find_root(name);
}

void VLDB::get_all_roots(unsigned max, _DB_root** roots, unsigned* count)
{
    engine_lock_guard hold;
    check_fault_handler();
    check_valid(false);
    db_alloc->get_all_roots(max, roots, count);
}

unsigned VLDB::get_n_roots()
{
    engine_lock_guard hold;
    check_fault_handler();
    check_valid(false);
    return db_alloc->get_n_roots();
}

unsigned VLDB::tag_of(const vl_typespec* ts) const
{
    engine_lock_guard hold;
    check_valid(false);
    return db_alloc->tag_of(ts);
}

void VLDB::save()
{
    engine_lock_guard hold;
    if (is_transient())
        throw vl_err_database_transient("Illegal operation on transient database");
    if (vl_in_transaction())
        throw vl_err_trans("A database (%s) can not be saved inside a transaction.", name_of(this));
    check_valid(false);
    if (_vl_int.transactions_enabled)
        return;
    commit_save();
}

void VLDB::commit_save()
{
    engine_lock_guard hold;
    check_valid(false);
    if (read_only)
        throw vl_err_write_permission_denied("Attempt to save a readonly database (%s).\n", name_of(this));
    save_pages();
    end_growing();
}

void VLDB::mark_header(unsigned dirty, unsigned stamp)
{
    reinterpret_cast<_DB_header*>(vl_alias_memory(as_start))->super().set_dirty(dirty, stamp);
}

void VLDB::save_pages()
{
    vl_page* first = root_page;
    while (first && first->get_lock() != LW)
        first = first->next_page();
    // A page written to that holds its before-image again needs no writing: a transaction
    // that only touched objects for writing commits without a write or a sync, and one that
    // changed a few of many such pages writes those few.
    std::vector<vl_page*> written;
    for (vl_page* p = first; p; p = p->next_page()) {
        if (p->get_lock() != LW)
            continue;
        p->set_unchanged(false);
        if (p->is_on_disk())
            written.push_back(p);
    }
    if (log)
        log->mark_unchanged(written);
    bool changed = false;
    for (vl_page* p = first; p && !changed; p = p->next_page())
        changed = p->get_lock() == LW && !p->is_unchanged();
    if (first && !changed && log)
        log->reset();
    if (first && changed) {
        vl4u stamp = commit_stamp();
        if (log)
            log->complete(stamp);
        // From here the file may hold part of this commit: the header says so first.
        mark_header(1, stamp);
        root_page->write_page();
        fd.flush();
        bool wrote = false;
        for (vl_page* p = root_page->next_page(); p;) {
            vl4u n = p->run_length(LW, k_pages_per_transfer, true);
            if (!n) {
                p = p->next_page();
                continue;
            }
            p->write_run(n);
            wrote = true;
            while (n--)
                p = p->next_page();
        }
        if (wrote)
            fd.flush();
        if (kill_flags & 1)
            _VKR_assertion_violation("!(_kill_flags & _VLDB_DIE_IN_SAVE)", __FILE__, __LINE__);
        mark_header(0, 0);
        try {
            root_page->write_page();
            fd.flush();
        } catch (...) {
            // The file may still say dirty: so must the memory, or closing would delete
            // the log that recovery needs.
            mark_header(1, stamp);
            throw;
        }
        if (log)
            log->reset();
    }
    // Protections change in runs: one call for every run of adjacent written pages.
    for (vl_page* p = root_page; p;) {
        vl4u n = p->run_length(LW, ~vl4u(0));
        if (!n) {
            p->clear_rearmed();
            p = p->next_page();
            continue;
        }
        p->lower_run_to_lr(n);
        while (n--)
            p = p->next_page();
    }
    forget_history();
}

void VLDB::forget_history()
{
    if (undo_manager)
        undo_manager->discard();
}

void VLDB::drop_page(vl_page* page)
{
    if (page->is_mapped())
        page->unmap(true);
    page->remove();
    delete page;
}

void VLDB::roll_back()
{
    engine_lock_guard hold;
    check_valid(true);
    if (read_only || header()->super().dirty()) {
        end_growing();
        return;
    }
    if (log)
        log->reset();
    // Before any page goes: the steps refer to the pages.
    forget_history();
    // Pages written in the transaction are dropped and fetched again on their next use:
    // a fetch also relocates their objects and sets their virtual tables, which reading
    // the file back into the page would leave undone.
    std::vector<char*> dropped;
    for (vl_page* p = root_page->next_page(); p;) {
        vl_page* next = p->next_page();
        if (!p->is_on_disk() || p->get_lock() == LW) {
            if (p->is_mapped()) {
                db_alloc->page_forgotten(p->get_buffer());
                dropped.push_back(p->get_buffer());
                p->forget_mapping();
            }
            p->remove();
            delete p;
        }
        p = next;
    }
    // Their memory goes back in runs, one call each, the pages mapped past the end with them.
    end_growing(&dropped);
    vl_unmap_pages(std::move(dropped));
    if (root_page->get_lock() == LW) {
        root_page->read_page();
        reinterpret_cast<_DB_header*>(vl_alias_memory(as_start))
            ->super()
            .set_as_start(reinterpret_cast<uintptr_t>(as_start));
        root_page->set_lock(LR);
    }
    for (vl_page* p = root_page; p; p = p->next_page())
        p->clear_rearmed();
    db_alloc->reset_after_abort();
}

int VLDB::needs_recovery(const char* pathname)
{
    engine_lock_guard hold;
    vaultine::initialize();
    char full[vl_full_path_size];
    check_pathname(pathname, full, false);
    storage_file file;
    closing_file close_file{file};
    return open_unmapped(full, file).dirty() ? 1 : 0;
}

int VLDB::needs_recovery() const
{
    engine_lock_guard hold;
    check_valid(true);
    return header()->super().dirty() ? 1 : 0;
}

void VLDB::recover(const char* pathname)
{
    engine_lock_guard hold;
    if (!needs_recovery(pathname))
        throw vl_err_database_recovery("Error on database recovery: the database (%s) does not need recovery.",
                                       pathname);
    if (vl_in_transaction())
        throw vl_err_trans("A database can not be recoverd inside a transaction (%s)", pathname);
    char full[vl_full_path_size];
    check_pathname(pathname, full, true);
    storage_file file;
    closing_file close_file{file};
    try {
        open_unmapped(full, file);
        replay_log(full, file);
    } catch (const vl_err& e) {
        throw vl_err_database_recovery("Error during recovery of database %s: %s.", pathname, e.get_report());
    }
}

namespace {

// The stream of a database opened without mapping it, after the rules of its name, its
// first 48 bytes checked.
_DB_header_super open_stream_unmapped(IStorage* storage, const WCHAR* wide_name, const char* narrow_name,
                                      vl_stream_name& name, storage_file& file)
{
    vaultine::initialize();
    check_stream_name(storage, narrow_name, wide_name, name);
    check_stream_not_in_use(name, storage);
    open_stream_of(file, storage, name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0);
    unsigned char first[DB_HEADER_SUPER_SIZE];
    file.seek(0, 0);
    DWORD n = file.read(first, sizeof first);
    _DB_header_super::check_file_start(first, n, name.narrow);
    _DB_header_super super;
    std::memcpy(&super, first, sizeof super);
    return super;
}

} // namespace

int VLDB::needs_recovery(IStorage* storage, const WCHAR* wide_name, const char* narrow_name)
{
    engine_lock_guard hold;
    vl_stream_name name;
    storage_file file;
    closing_file close_file{file};
    return open_stream_unmapped(storage, wide_name, narrow_name, name, file).dirty() ? 1 : 0;
}

void VLDB::recover(IStorage* storage, const WCHAR* wide_name, const char* narrow_name)
{
    engine_lock_guard hold;
    vl_stream_name name;
    storage_file file;
    closing_file close_file{file};
    _DB_header_super super = open_stream_unmapped(storage, wide_name, narrow_name, name, file);
    if (!super.dirty())
        throw vl_err_database_recovery("Error on database recovery: the database (%s) does not need recovery.",
                                       name.narrow);
    if (vl_in_transaction())
        throw vl_err_trans("A database can not be recoverd inside a transaction (%s)", name.narrow);
    try {
        storage_file log;
        closing_file close_log{log};
        vl_log_header lh{};
        char db_name[LOG_NAME_FIELD];
        last_component(db_name, sizeof db_name, name.narrow);
        if (!vl_log::find_temporary(db_name, super.timestamp(), log, lh))
            throw vl_err_database_recovery("No complete log with timestamp %d of the database \"%s\" is in %s",
                                           int(super.timestamp()), db_name, _VKR_get_tmp_dir());
        replay_records(log, lh, file);
    } catch (const vl_err& e) {
        throw vl_err_database_recovery("Error during recovery of database %s: %s.", name.narrow, e.get_report());
    }
}

void VLDB::write_pages(bool only_modified)
{
    bool wrote = false;
    for (vl_page* p = root_page->next_page(); p; p = p->next_page()) {
        if (p->get_lock() != LW && (only_modified || !p->is_mapped()))
            continue;
        p->write_page();
        wrote = true;
    }
    if (wrote)
        fd.flush();
    if (root_page->get_lock() == LW || !only_modified) {
        root_page->write_page();
        fd.flush();
    }
    for (vl_page* p = root_page; p; p = p->next_page())
        if (p->get_lock() == LW)
            p->set_lock(LR);
}

void VLDB::map_root_page(bool fill_from_file)
{
    auto* page = new vl_page(this, 0, as_start, false, false);
    page->map(vl_read_write);
    if (fill_from_file)
        page->read_page();
    else
        page->zero();
    page->set_lw_new();
}

void VLDB::release(bool destroy_file, bool report_failures)
{
    in_use = 0;
    // The steps refer to the pages, and dropped ones own theirs.
    delete undo_manager;
    undo_manager = nullptr;
    bool clean = false;
    if (root_page && !destroy_file && root_page->is_mapped())
        clean = !header()->super().dirty();
    // The pages' memory is given back in runs: one call per run, not two per page.
    std::vector<char*> mapped;
    while (vl_page* p = root_page) {
        root_page = p->next_page();
        if (p->is_mapped()) {
            mapped.push_back(p->get_buffer());
            p->forget_mapping();
        }
        p->remove();
        delete p;
    }
    end_growing(&mapped);
    vl_unmap_pages(std::move(mapped));
    deregister_VLDB(this);
    if (destroy_file) {
        // A stream that was never opened is someone else's element: it stays.
        bool removed = fd.is_open() || !fd.storage() ? fd.remove() : true;
        if (!removed && report_failures)
            throw vl_err_file("Unable to destroy database file %s.", name_of(this));
    } else if (fd.is_open()) {
        fd.close();
    }
    if (log) {
        // Only the complete log of a dirty database outlives it.
        log->close(destroy_file || clean);
        delete log;
        log = nullptr;
    }
}

void VLDB::dispose()
{
    VL_ASSERT(!_lookup_VLDB_by_ptr(this));
    VL_ASSERT(!in_use);
    VL_ASSERT(!root_page);
    delete undo_manager;
    undo_manager = nullptr;
    delete relocation_map;
    relocation_map = nullptr;
    delete db_alloc;
    db_alloc = nullptr;
    std::free(pathname);
    pathname = nullptr;
    forget_live(this);
    delete this;
}

// ---- page operations ----

namespace {

// The index slot of a page's address; false for an address below as_start or inside a page.
bool page_number(const char* as_start, const char* page_address, size_t* number)
{
    auto a = reinterpret_cast<uintptr_t>(page_address);
    auto start = reinterpret_cast<uintptr_t>(as_start);
    if (a < start || (a - start) % DB_PAGE_SIZE)
        return false;
    *number = (a - start) / DB_PAGE_SIZE;
    return true;
}

} // namespace

vl_page* VLDB::find_page(const char* page_address) const
{
    size_t n = 0;
    if (!page_number(as_start, page_address, &n) || n >= page_index.size())
        return nullptr;
    return page_index[n];
}

vl_page* VLDB::page_below(const char* page_address) const
{
    size_t n = 0;
    if (!page_number(as_start, page_address, &n))
        return nullptr;
    for (n = n < page_index.size() ? n : page_index.size(); n > 0; --n)
        if (vl_page* p = page_index[n - 1])
            return p;
    return nullptr;
}

void VLDB::index_page(vl_page* page)
{
    size_t n = page->get_offset() / DB_PAGE_SIZE;
    // Only a page outside the sub-range the index was sized for, which no fault brings.
    if (n >= page_index.size())
        page_index.resize(n + 1);
    page_index[n] = page;
}

void VLDB::unindex_page(const vl_page* page)
{
    size_t n = page->get_offset() / DB_PAGE_SIZE;
    if (n < page_index.size() && page_index[n] == page)
        page_index[n] = nullptr;
}

void VLDB::size_page_index()
{
    size_t n = as_size / DB_PAGE_SIZE;
    if (page_index.size() < n)
        page_index.resize(n);
}

bool VLDB::page_lock(const void* address, int* lock) const
{
    auto* page = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(DB_PAGE_SIZE - 1));
    vl_page* p = find_page(page);
    if (!p)
        return false;
    *lock = p->get_lock();
    return true;
}

bool VLDB::in_database(const void* address) const
{
    const char* a = static_cast<const char*>(address);
    return a >= as_start && a < as_start + header()->size();
}

vl_page* VLDB::page_access(const char* address, char* page_address, int kind)
{
    if (kind == 2)
        _VKR_assertion_violation("sig_type!=vl_mem_signal_unknown", __FILE__, __LINE__);
    check_valid(false);
    if (kind == 1 && read_only)
        throw vl_err_write_permission_denied("Attempt to write to a readonly database (%s).", name_of(this));
    int want = kind == 1 ? LW : LR;
    if (vl_page* p = find_page(page_address)) {
        // A re-armed page is written but read-only: its write is recorded for undo.
        if (p->get_lock() >= want && !(kind == 1 && p->is_rearmed()))
            return nullptr;
        p->upgrade(want);
        return p;
    }
    auto* p = new vl_page(this, vl4u(page_address - as_start), page_address, false, false);
    const vl4u number = vl4u(page_address - as_start) / DB_PAGE_SIZE;
    bool backwards = false;
    const vl4u ahead = pages_to_read_ahead(number, page_address, &backwards);
    try {
        vl4u along = ahead ? p->fetch_ahead(want, ahead, backwards) : 0;
        if (!ahead)
            p->fetch(want, false);
        ahead_pages = along;
        ahead_next = backwards ? number + 1 : number + 1 + along;
        ahead_prev = backwards ? number - 1 - along : number - 1;
    } catch (...) {
        p->remove();
        delete p;
        throw;
    }
    return p;
}

vl4u VLDB::pages_to_read_ahead(vl4u number, const char* page_address, bool* backwards) const
{
    // Only a fault right after (or right before) the pages the last one brought is a walk
    // in order; its window doubles with every such fault.
    *backwards = number == ahead_prev;
    if (ahead_paused || number == 0 || (number != ahead_next && number != ahead_prev) ||
        db_alloc->large_object_of(page_address))
        return 0;
    vl4u want = ahead_pages < 4 ? 8 : 2 * (ahead_pages + 1) - 1;
    if (want > k_max_read_ahead)
        want = k_max_read_ahead;
    const vl4u pages = header()->size() / DB_PAGE_SIZE;
    if (number >= pages)
        return 0;
    const vl4u left = *backwards ? number - 1 : pages - number - 1;
    return want < left ? want : left;
}

void VLDB::fetch_for_allocator(char* page_address)
{
    if ((reinterpret_cast<uintptr_t>(page_address) & (DB_PAGE_SIZE - 1)) != 0)
        _VKR_assertion_violation("(((vl4u)addr) & _VL_int::get_page_offset_mask()) == 0", __FILE__, __LINE__);
    // A database that needs recovery still opens: its system pages are read all the same.
    check_valid(true);
    // The address comes from the page lists of the file.
    if (!in_database(page_address))
        throw vl_err_illegal_pointer("The database %s is damaged: a system page at %#lx lies beyond its end.",
                                     name_of(this), reinterpret_cast<unsigned long>(page_address));
    if (vl_page* p = find_page(page_address)) {
        // A page already written keeps its lock: lowering it would log it a second time.
        if (p->get_lock() == LNONE)
            p->set_lock(LR);
        return;
    }
    auto* p = new vl_page(this, vl4u(page_address - as_start), page_address, false, false);
    try {
        p->fetch(LR, true);
    } catch (...) {
        p->remove();
        delete p;
        throw;
    }
}

namespace {

constexpr vl4u k_grow_run_most = 32;

} // namespace

// Memory never committed since it was last given back reads zero: a new page needs no clearing, and the
// pages mapped along with it stay zero until they are the database's.
void VLDB::map_grown(vl_page* p)
{
    char* address = p->get_buffer();
    if (address == grown_next && grown_next < grown_end) {
        grown_next += DB_PAGE_SIZE;
        p->mark_mapped();
        return;
    }
    // A run follows the last one where that one was used up: it is twice as long.
    if (address != grown_next)
        end_growing();
    uint64_t room = (uint64_t(as_size) - (address - as_start)) / DB_PAGE_SIZE;
    vl4u n = vl4u(std::min<uint64_t>(grow_run, room));
    vl_map_pages(address, n, vl_read_write);
    vl_prefetch_pages(address, n);
    p->mark_mapped();
    grown_next = address + DB_PAGE_SIZE;
    grown_end = address + size_t(n) * DB_PAGE_SIZE;
    grow_run = std::min(grow_run * 2, k_grow_run_most);
}

void VLDB::end_growing(std::vector<char*>* pages)
{
    std::vector<char*> left;
    for (char* at = grown_next; at && at < grown_end; at += DB_PAGE_SIZE)
        (pages ? *pages : left).push_back(at);
    grown_next = grown_end = nullptr;
    grow_run = 1;
    if (!left.empty())
        vl_unmap_pages(std::move(left));
}

char* VLDB::new_page_at_end()
{
    if (is_transient())
        throw vl_err_database_transient("Illegal operation on transient database");
    check_valid(false);
    if (_vl_int.transactions_enabled && !starting) {
        vl_transaction* t = vl_transaction::get_current();
        if (!t || t->get_type() != vl_transaction::update)
            throw vl_err_trans("Attempt allocate memory in database (%s) with no update transaction in progress.",
                               name_of(this));
    }
    if (read_only)
        throw vl_err_write_permission_denied("Can not grow a read_only database (%s).", name_of(this));
    unsigned size = header()->size();
    if (as_size < uint64_t(size) + DB_PAGE_SIZE) {
        unsigned avail = 0;
        if (!can_grow_db_space(this, 0x200000, &avail))
            throw vl_err_address_space_exhausted("Cannot grow address space for database %s. Allocating new page failed.",
                                                 name_of(this));
        as_size += avail < 0x200000 ? avail : 0x200000;
        size_page_index();
    }
    char* address = as_start + size;
    auto* p = new vl_page(this, size, address, false, false);
    try {
        map_grown(p);
        p->set_lw_new();
        if (log)
            log->log_page(p, true);
        if (undo_manager)
            undo_manager->record(p, LW);
    } catch (...) {
        if (p->is_mapped())
            p->unmap(false);
        p->remove();
        delete p;
        throw;
    }
    return address;
}

// ---- undo and redo ----

void VLDB::set_undo_marker()
{
    engine_lock_guard hold;
    check_valid(false);
    if (read_only)
        throw vl_err_write_permission_denied("Attempt to set an undo_marker for a readonly database (%s).\n",
                                             name_of(this));
    vl_rearm_pages(this);
    if (!undo_manager)
        undo_manager = new vl_undo(this);
    undo_manager->push_step();
}

void VLDB::undo(unsigned count)
{
    engine_lock_guard hold;
    check_valid(false);
    if (undo_manager)
        undo_manager->undo(count);
}

void VLDB::redo(unsigned count)
{
    engine_lock_guard hold;
    check_valid(false);
    if (undo_manager)
        undo_manager->redo(count);
}

int VLDB::is_undoable() const
{
    engine_lock_guard hold;
    return undo_manager && undo_manager->is_undoable();
}

int VLDB::is_redoable() const
{
    engine_lock_guard hold;
    return undo_manager && undo_manager->is_redoable();
}

// ---- copy and save as ----

void VLDB::copy_pages_to(storage_file& target) const
{
    static unsigned char buffer[DB_PAGE_SIZE];
    auto& source = const_cast<storage_file&>(fd);
    // The header as the file holds it, marked dirty: until the last step the copy is a
    // database that needs recovery and has no log, never taken for a good one.
    source.seek(0, 0);
    read_exactly(source, buffer, sizeof buffer);
    auto* super = reinterpret_cast<_DB_header_super*>(buffer);
    if (super->validate_header() != DB_HEADER_VALID)
        _VKR_assertion_violation("header->validate_header() == _DB_header_super::valid", __FILE__, __LINE__);
    super->set_dirty(1, 0);
    auto write_at = [&target](vl4u offset, const void* bytes) {
        target.seek(LONG(offset), 0);
        if (target.write(bytes, DB_PAGE_SIZE) != DB_PAGE_SIZE)
            throw vl_err_cant_write_to_file("Failed to write %d bytes to file.", int(DB_PAGE_SIZE));
    };
    write_at(0, buffer);
    target.flush();
    // Pages in memory go through their second view: one left without access by an abort
    // is never handed to write() through its protected own view.
    vl4u size = db_alloc->db_size();
    vl_page* p = root_page->next_page();
    for (vl4u offset = DB_PAGE_SIZE; offset < size; offset += DB_PAGE_SIZE) {
        while (p && p->get_offset() < offset)
            p = p->next_page();
        if (p && p->get_offset() == offset && p->is_mapped()) {
            write_at(offset, vl_alias_memory(p->get_buffer()));
            continue;
        }
        source.seek(LONG(offset), 0);
        read_exactly(source, buffer, sizeof buffer);
        write_at(offset, buffer);
    }
    if (kill_flags & 2)
        _VKR_assertion_violation("!(_kill_flags & _VLDB_DIE_IN_COPY)", __FILE__, __LINE__);
    // The pages reach the disk before the header that says they are complete.
    target.flush();
    write_at(0, vl_alias_memory(as_start));
    target.flush();
}

void VLDB::write_copy(const char* full, int file_mode, int overwrite, storage_file& target) const
{
    create_file(target, full, file_mode, overwrite);
    try {
        copy_pages_to(target);
        // A new file's name must be as durable as its contents.
        storage_sync_folder(full);
    } catch (...) {
        target.remove();
        throw;
    }
}

void VLDB::write_copy(IStorage* storage, const vl_stream_name& name, unsigned mode, storage_file& target) const
{
    open_stream_of(target, storage, name, mode, 1);
    try {
        copy_pages_to(target);
    } catch (...) {
        target.remove();
        throw;
    }
}

void VLDB::copy(const char* target_path, int file_mode, int overwrite) const
{
    engine_lock_guard hold;
    check_valid(false);
    char full[vl_full_path_size];
    check_pathname(target_path, full, false);
    if (vl_in_transaction())
        throw vl_err_trans("A database can not be copied inside a transaction (%s)", full);
    if (!overwrite && file_exists(full))
        throw vl_err_database_exists("The target database %s exists, and overwrite option is not specified.", full);
    storage_file target;
    write_copy(full, file_mode, overwrite, target);
    target.close();
}

void VLDB::save_as(const char* target_path, int file_mode, int overwrite)
{
    engine_lock_guard hold;
    if (is_transient())
        throw vl_err_database_transient("Illegal operation on transient database");
    if (vl_in_transaction())
        throw vl_err_trans("A database (%s) can not be saved_as inside a transaction.", name_of(this));
    check_valid(false);
    if (!target_path) {
        save();
        return;
    }
    char full[vl_full_path_size];
    full_pathname(target_path, full, wants_log());
    if (VLDB* user = VLDB_of_file(full, nullptr)) {
        if (user != this)
            refuse_in_use(full);
        save();
        return;
    }
    if (read_only)
        throw vl_err_write_permission_denied("Attempt to save_as(%s) a readonly database (%s).", full, name_of(this));
    if (!overwrite && file_exists(full))
        throw vl_err_database_exists("The database %s exists, and overwrite option is not specified.", full);
    storage_file target;
    write_copy(full, file_mode, overwrite, target);
    switch_to(target, full, false);
}

void VLDB::switch_to(storage_file& target, const char* new_pathname, bool in_storage)
{
    // The new log first: until it exists nothing has switched.
    char* old_pathname = this->pathname;
    this->pathname = copy_text(new_pathname);
    vl_log* new_log = nullptr;
    try {
        if (wants_log(in_storage))
            new_log = vl_log::create(this, in_storage);
    } catch (...) {
        std::free(this->pathname);
        this->pathname = old_pathname;
        target.remove();
        throw;
    }
    std::free(old_pathname);
    // The old file keeps the last save; the pages in memory are now those of the new one.
    fd.close();
    fd.copy(target, false);
    target.reset();
    if (log) {
        log->close(true);
        delete log;
    }
    log = new_log;
    for (vl_page* p = root_page; p; p = p->next_page()) {
        if (p->get_lock() == LW)
            p->restore_state(LR, 0);
        p->clear_rearmed();
    }
    forget_history();
}

void VLDB::copy(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode) const
{
    engine_lock_guard hold;
    check_valid(false);
    vl_stream_name name;
    check_stream_name(storage, narrow_name, wide_name, name);
    check_stream_not_in_use(name, storage);
    if (vl_in_transaction())
        throw vl_err_trans("A database can not be copied inside a transaction (%s)", name.narrow);
    storage_file target;
    write_copy(storage, name, mode, target);
    target.close();
}

void VLDB::save_as(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, unsigned mode)
{
    engine_lock_guard hold;
    if (is_transient())
        throw vl_err_database_transient("Illegal operation on transient database");
    if (vl_in_transaction())
        throw vl_err_trans("A database (%s) can not be saved_as inside a transaction.", name_of(this));
    check_valid(false);
    if (!wide_name && !narrow_name && storage && fd.storage() && fd.same_file(fd.name(), storage)) {
        save();
        return;
    }
    vl_stream_name name;
    check_stream_name(storage, narrow_name, wide_name, name);
    if (VLDB* user = VLDB_of_file(name.narrow, storage)) {
        if (user != this)
            check_stream_not_in_use(name, storage);
        save();
        return;
    }
    if (read_only)
        throw vl_err_write_permission_denied("Attempt to save_as(%s) a readonly database (%s).", name.narrow,
                                             name_of(this));
    storage_file target;
    write_copy(storage, name, mode, target);
    switch_to(target, name.narrow, true);
}

VLDB* _VKR_let_it_die(VLDB* db, int flags)
{
    engine_lock_guard hold;
    if (db)
        db->kill_flags = flags;
    return db;
}

} // namespace vl_vlt
