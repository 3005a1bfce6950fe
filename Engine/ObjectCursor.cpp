// Walking the objects of a database: the cursor's steps, its checks and its refusals.
#include "Engine/ObjectCursor.h"

#include <algorithm>

#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/PageHeader.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

namespace {

unsigned long as_number(const void* address) { return reinterpret_cast<unsigned long>(address); }

const char* path_of(const VLDB* db) { return db && db->pathname ? db->pathname : "(none)"; }

} // namespace

_DB_object_cursor::_DB_object_cursor(VLDB* db) : db_(db)
{
    if (db_) {
        engine_lock_guard hold;
        db_->check_valid(false);
    }
}

_DB_object_cursor::~_DB_object_cursor() = default;

void _DB_object_cursor::clear()
{
    db_ = nullptr;
    page_ = nullptr;
    walker_.reset();
    take(nullptr);
}

void _DB_object_cursor::check_database() const
{
    // A database found valid stays so while no database opened or went (the generation of
    // the live set is the same), it is in use and no failed commit left it dirty: the last
    // two are read again, the rest is not asked at every step of a walk.
    if (checked_generation_ == VLDB::live_generation() && db_->in_use && !db_->header()->super().dirty())
        return;
    db_->check_valid(false);
    checked_generation_ = VLDB::live_generation();
}

void _DB_object_cursor::check_current() const
{
    // With the engine lock held, after the database was found open: registered databases
    // never overlap, so its own range answers as the search of the registry would.
    if (static_cast<const char*>(object_) < db_->as_start || static_cast<const char*>(object_) >= db_->as_end())
        throw vl_err_cursor_not_at_object("The database %s no longer contains the current object at 0x%lx.",
                                          path_of(db_), as_number(object_));
}

void _DB_object_cursor::take(void* object)
{
    object_ = object;
    if (!object) {
        ts_ = nullptr;
        count_ = 0;
        return;
    }
    count_ = walker_->count();
}

void _DB_object_cursor::position_on(_DB_page_header* page)
{
    page_ = page;
    walker_ = std::make_unique<_DB_page_object_iterator>(db_->db_alloc, page);
    take(walker_->first(&ts_));
}

void _DB_object_cursor::skip_empty_pages()
{
    while (!object_ && page_) {
        _DB_page_header* following = page_->next_in_group();
        // No page is in the list twice: a walk longer than the database has a loop.
        if (following && ++pages_walked_ > db_->db_alloc->n_pages())
            throw vl_err_heap_corruption("The page list of %s has a loop.", path_of(db_));
        if (!following) {
            page_ = nullptr;
            walker_.reset();
            return;
        }
        position_on(following);
    }
}

void _DB_object_cursor::first()
{
    engine_lock_guard hold;
    if (!db_) {
        clear();
        return;
    }
    check_database();
    walker_.reset();
    page_ = nullptr;
    pages_walked_ = 0;
    take(nullptr);
    if (_DB_page_header* start = db_->db_alloc->first_user_page())
        position_on(start);
    skip_empty_pages();
}

void _DB_object_cursor::next()
{
    engine_lock_guard hold;
    if (!db_ || !object_)
        throw vl_err_cursor_at_end("There are no more objects.");
    check_database();
    check_current();
    take(walker_->next(&ts_));
    skip_empty_pages();
    if (!object_)
        clear();
}

int _DB_object_cursor::current(void** object, vl_typespec** ts, vl4u* count) const
{
    engine_lock_guard hold;
    *object = nullptr;
    *ts = nullptr;
    *count = 0;
    if (!db_ || !object_)
        return 0;
    check_database();
    check_current();
    *object = object_;
    *ts = ts_;
    *count = count_;
    return 1;
}

int _DB_object_cursor::more() const
{
    engine_lock_guard hold;
    if (!db_ || !object_)
        return 0;
    check_database();
    check_current();
    return 1;
}

bool _DB_object_cursor::holds(const void* address) const
{
    const char* start = static_cast<const char*>(object_);
    const char* a = static_cast<const char*>(address);
    size_t extent = size_t(ts_->get_size()) * std::max<vl4u>(count_, 1);
    return a >= start && a < start + extent;
}

void _DB_object_cursor::set(const void* address)
{
    engine_lock_guard hold;
    if (!vl_in_persistent_range(address))
        throw vl_err_cursor_not_at_object("An object cursor can not be set to a transient address 0x%lx.",
                                          as_number(address));
    VLDB* target = VLDB::of(address);
    if (target->is_transient())
        throw vl_err_cursor_not_at_object("The address 0x%lx is not mapped by any database.", as_number(address));
    target->check_valid(false);
    if (!target->in_database(address))
        throw vl_err_cursor_not_at_object("The address 0x%lx is not mapped by any database.", as_number(address));
    if (target != db_)
        throw vl_err_cursor_not_at_object("The address 0x%lx is not mapped by the cursors current database %s.",
                                          as_number(address), path_of(db_));

    _DB_alloc* dba = db_->db_alloc;
    void* large = dba->large_object_of(address);
    _DB_page_header* page = dba->page_header_of(large ? large : address);
    // Only user pages are walked: the system records are no objects of the caller's.
    if (page->get_page_group() == _DB_alloc::user_page_group) {
        _DB_page_header* kept_page = page_;
        std::unique_ptr<_DB_page_object_iterator> kept_walker = std::move(walker_);
        void* kept_object = object_;
        vl_typespec* kept_ts = ts_;
        vl4u kept_count = count_;
        // Objects never straddle into a following page except as large objects, whose
        // start page is the one walked: the search ends with that page.
        pages_walked_ = 0;
        for (position_on(page); object_; take(walker_->next(&ts_)))
            if (holds(address))
                return;
        page_ = kept_page;
        walker_ = std::move(kept_walker);
        object_ = kept_object;
        ts_ = kept_ts;
        count_ = kept_count;
    }
    throw vl_err_cursor_not_at_object("There is no object at address 0x%lx.", as_number(address));
}

} // namespace vl_vlt
