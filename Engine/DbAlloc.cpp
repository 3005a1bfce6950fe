// The database allocator: page addressing, growth, allocation by group, the diagnostics switches, check and dump.
#include "Engine/DbAlloc.h"

#include <cstdio>
#include <cstring>

#include "Engine/DbHeader.h"
#include "Engine/DbRoot.h"
#include "Engine/InternalTypes.h"
#include "Engine/LargeObjectMap.h"
#include "Engine/PageGroup.h"
#include "Engine/PageHeader.h"
#include "Engine/TypeManager.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/env_util.h"
#include "Engine/process_support.h"
#include "Engine/vl_err.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

namespace {

// Ties a database's mapped header, its two page groups and its type manager into one allocator. A
// request takes the engine lock, makes sure its type has a tag, then goes to the companion of the
// system or user group; a free works back from the address to a page header and from there to the
// group. Growth appends pages at the end of the file, raises the size in the header and hands the
// pages to a companion to lay out. The constructor builds or adopts the records, and start() then
// completes the set-up. The iterator at the end walks the object list of one page. The two
// diagnostics switches are one static shared by the whole process.
struct switches {
    bool read = false;
    bool trace = false;
    bool verify = false;
};

switches& alloc_switches()
{
    static switches s;
    return s;
}

void read_switches()
{
    switches& s = alloc_switches();
    if (s.read)
        return;
    // Only null or non-null counts here; the text of the variable is not looked at.
    s.trace = _VKR_getenv("VL_VLT_TRACE_ALLOC") != nullptr;
    s.verify = _VKR_getenv("VL_VLT_VERIFY_ALLOC") != nullptr;
    s.read = true;
}

} // namespace

bool _DB_alloc::trace_alloc() { return alloc_switches().trace; }
bool _DB_alloc::verify_alloc() { return alloc_switches().verify; }
// The old trace and verify values stay in force until the next constructor calls read_switches().
void _DB_alloc::forget_switches() { alloc_switches().read = false; }

_DB_alloc::_DB_alloc(VLDB* db, _DB_header* header, bool new_db) : db_(db), header_(header)
{
    read_switches();
    // Page numbers and header addresses below are computed with DB_PAGE_SIZE, while mapping goes
    // by system pages, so the two sizes must agree.
    if (vl_system_page_size() != DB_PAGE_SIZE)
        _VKR_assertion_violation("LARGEST_SMALL_ARRAY_COUNT == _VL_int::get_page_size() - PAGE_HEADER_SIZE - "
                                 "OBJECT_HEADER_SIZE",
                                 __FILE__, __LINE__);
    // Blocks freed while the records are built find their allocator through the database.
    db_->db_alloc = this;
    types_ = new _DB_type_mgr(header);
    try {
        if (new_db) {
            // The header goes first: its construct() zeroes the page-group area in which the two
            // records are then built.
            header->construct();
            group_record(system_page_group)->construct(system_page_group, this);
            group_record(user_page_group)->construct(user_page_group, this);
        }
        // Made after the records they wrap. Until then companions_ holds nulls and allocate_in()
        // goes straight to the group record.
        for (vl4u g = 0; g < 2; ++g)
            companions_[g] = new _DB_page_group_cache(group_record(g), this, n_pages());
        // Page 0 holds the header and is already in use, so it counts as mapped from the start.
        companions_[system_page_group]->mark_mapped(0);
    } catch (...) {
        // The destructor does not run when a constructor throws, so everything made so far is
        // given back here. A companion not yet made is still null, and deleting null does nothing.
        db_->db_alloc = nullptr;
        delete companions_[0];
        delete companions_[1];
        delete types_;
        throw;
    }
}

_DB_alloc::~_DB_alloc()
{
    delete companions_[0];
    delete companions_[1];
    delete types_;
}

// Runs once the constructor is done. The map comes first, since large_object_of() answers null for
// every address until the header links one.
void _DB_alloc::start()
{
    if (header_->large_object_map().is_null()) {
        auto* map = static_cast<_DB_large_object_map*>(
            alloc(sizeof(_DB_large_object_map), _VKR_internal_types::large_object_map(), 0, false));
        map->init();
        // Linked only after init(), so no lookup through the header meets a half-built map.
        header_->large_object_map().set(map);
    }
    group_record(system_page_group)->fetch_system_pages(this, false);
    types_->initialize();
    group_record(system_page_group)->fetch_system_pages(this, true);
}

void _DB_alloc::reset_after_abort()
{
    types_->refill();
    companions_[0]->clear_current();
    companions_[1]->clear_current();
    make_system_pages_resident();
}

void _DB_alloc::make_system_pages_resident()
{
    group_record(system_page_group)->fetch_system_pages(this, false);
    group_record(system_page_group)->fetch_system_pages(this, true);
}

// Drops the same cached state as reset_after_abort() but does not fetch the system pages again.
void _DB_alloc::reset_after_undo()
{
    companions_[0]->clear_current();
    companions_[1]->clear_current();
    types_->refill();
}

vl4u _DB_alloc::db_size() const { return header_->size(); }
vl4u _DB_alloc::n_pages() const { return header_->size() / DB_PAGE_SIZE; }

// The address must lie in the database, as nothing is checked here. With the start at 0x50000000,
// address 0x50002010 gives 0x2010 / 4096 = page 2.
vl4u _DB_alloc::which_page(const void* addr) const
{
    return vl4u((reinterpret_cast<uintptr_t>(addr) - as_start()) / DB_PAGE_SIZE);
}

// Rounds down to the page start, where the header lies, except in page 0, whose header follows the
// 2048-byte database header: 0x50003A18 gives 0x50003000, but 0x50000900 gives 0x50000800. For an
// address in a later page of a run, callers must first go through large_object_of(), as free()
// does.
_DB_page_header* _DB_alloc::page_header_of(const void* addr) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    if (a < as_start() + DB_PAGE_SIZE)
        return reinterpret_cast<_DB_page_header*>(as_start() + DB_HEADER_SIZE);
    return reinterpret_cast<_DB_page_header*>(a & ~uintptr_t(DB_PAGE_SIZE - 1));
}

_DB_page_header* _DB_alloc::page_header_of_page(vl4u n) const
{
    if (n == 0)
        return reinterpret_cast<_DB_page_header*>(as_start() + DB_HEADER_SIZE);
    // Widened before multiplying, so that the product is not cut to 32 bits.
    return reinterpret_cast<_DB_page_header*>(as_start() + uintptr_t(n) * DB_PAGE_SIZE);
}

_DB_page_header* _DB_alloc::first_user_page() const { return group_record(user_page_group)->first_page(); }

_DB_page_group* _DB_alloc::group_record(vl4u group) const
{
    return static_cast<_DB_page_group*>(header_->page_group_record(int(group)));
}

// Null until start() has linked a map.
_DB_large_object_map* _DB_alloc::large_object_map() const
{
    return static_cast<_DB_large_object_map*>(header_->large_object_map().get());
}

// Registering allocates through this same allocator and so comes back here. That ends because the
// name is a char array, and char is a built-in type with a tag of its own.
void _DB_alloc::ensure_tag(vl_typespec* ts)
{
    // A type's first tag allocates its name in the system group: that must happen before
    // a page is chosen, never while findchunk has a page half rebuilt.
    if (types_->initialized() && types_->tag_of(ts->get_name()) == 0)
        types_->register_type(this, ts);
}

void* _DB_alloc::allocate_in(_DB_page_group_cache* cache, vl4u group, size_t length, vl_typespec* ts, vl4u count,
                             _DB_page_header* hint)
{
    ensure_tag(ts);
    if (cache)
        return cache->allocate(length, ts, count, hint);
    // While the records are being built the companions do not exist yet.
    return group_record(group)->allocate(length, ts, count, this, nullptr, hint);
}

void* _DB_alloc::allocate(size_t bytes, vl_typespec* ts, unsigned count, bool system_group)
{
    // The flag changes sense: allocate() takes "system group", alloc() takes "user".
    return alloc(bytes, ts, count, !system_group);
}

void* _DB_alloc::alloc(size_t length, vl_typespec* ts, vl4u count, bool user)
{
    // The lock has to allow nesting on one thread, since registering a new type allocates its name
    // through alloc() while this guard is held.
    engine_lock_guard hold;
    if (!ts)
        throw vl_err_operator_new_args("A non-null vl_typespec* argument must be supplied for persistent allocation");
    vl4u g = user ? user_page_group : system_page_group;
    return allocate_in(companions_[g], g, length, ts, count, nullptr);
}

void* _DB_alloc::alloc_near(size_t length, vl_typespec* ts, vl4u count, const void* near, bool user)
{
    engine_lock_guard hold;
    if (!ts)
        throw vl_err("A non-null vl_typespec* argument must be supplied for persistent allocation");
    const void* at = near;
    // A later page of a run has no header, so the hint is taken from the page where the large
    // object starts.
    if (void* large = large_object_of(near))
        at = large;
    // The group follows from user alone; the group of the page holding near is not consulted.
    vl4u g = user ? user_page_group : system_page_group;
    return allocate_in(companions_[g], g, length, ts, count, page_header_of(at));
}

void _DB_alloc::free(void* addr)
{
    engine_lock_guard hold;
    // The later pages of a run have no header: the map knows the run's first page.
    void* large = large_object_of(addr);
    _DB_page_header* ph = page_header_of(large ? large : addr);
    vl4u g = ph->get_page_group();
    // The group number is read from the page itself. Anything above 1 would index past the two
    // companions.
    if (g > user_page_group)
        throw vl_err_heap_corruption("Heap corruption detected during alloc or free. (%s,%d)", "db_alloc", 1);
    // The companion gets the caller's address, not the start of the large object found above.
    companions_[g]->free(addr);
}

_DB_page_header* _DB_alloc::append_page(bool user)
{
    vl4u old_size = header_->size();
    char* page = db_->new_page_at_end();
    // Raised before add_page(), so the page already counts in n_pages() when the companion lays it
    // out. A size of 0x3000 becomes 0x4000, and the new page is number 3 at start + 0x3000.
    header_->super().set_size(old_size + DB_PAGE_SIZE);
    if (page != reinterpret_cast<char*>(as_start()) + old_size)
        _VKR_assertion_violation("page == as_start + size", __FILE__, __LINE__);
    return companions_[user ? user_page_group : system_page_group]->add_page(page);
}

// n_pages must be at least 1: with 0 the run address would be the first byte past the end of the
// file. Inside this method the parameter hides the member function of that name.
_DB_page_header* _DB_alloc::append_run(bool user, vl4u n_pages)
{
    vl4u old_size = header_->size();
    for (vl4u i = 0; i < n_pages; ++i) {
        db_->new_page_at_end();
        header_->super().set_size(header_->size() + DB_PAGE_SIZE);
    }
    char* run = reinterpret_cast<char*>(as_start()) + old_size;
    return companions_[user ? user_page_group : system_page_group]->add_run(run, n_pages);
}

void* _DB_alloc::large_object_of(const void* addr) const
{
    _DB_large_object_map* map = large_object_map();
    return map ? map->lookup(addr) : nullptr;
}

void _DB_alloc::page_mapped(vl4u page, vl4u group)
{
    // A group number out of range is ignored here, whereas free() throws on one.
    if (group <= user_page_group)
        companions_[group]->mark_mapped(page);
}

void _DB_alloc::page_forgotten(_DB_page_header* ph)
{
    if (ph->get_page_type() == _DB_page_header::system_page)
        _VKR_assertion_violation("pghd->get_page_type() != _DB_page_header::system_page", __FILE__, __LINE__);
    companions_[user_page_group]->forget(which_page(ph));
}

// Goes by the address alone and does not read the page header, so the group is unknown and both
// companions are told.
void _DB_alloc::page_forgotten(const void* addr)
{
    vl4u p = which_page(addr);
    companions_[0]->forget(p);
    companions_[1]->forget(p);
}

void _DB_alloc::make_system_page_resident(_DB_page_header* ph, bool with_runs)
{
    // Must come before first_object(), which reads the page.
    db_->fetch_for_allocator(reinterpret_cast<char*>(ph));
    _DB_object_header* first = ph->first_object();
    if (!with_runs || !first || !first->is_large())
        return;
    // The run is the object's own pages plus the whole free pages counted in the header: an object
    // over 3 pages with 8192 free bytes gives 3 + 2 = 5.
    vl4u n = _DB_object_header::pages_spanned(first, first->get_block_size(this)) + ph->free_bytes() / DB_PAGE_SIZE;
    // Summed in 64 bits, because a damaged n could wrap a 32-bit sum: page 10 plus 0xFFFFFFFA
    // would come out as 4 and pass.
    if (uint64_t(which_page(ph)) + n > n_pages())
        throw vl_err_heap_corruption("The run of pages at %#lx of the database is damaged: it does not fit the database.",
                                     reinterpret_cast<unsigned long>(ph));
    // Starts at 1, as the first page was fetched above.
    for (vl4u i = 1; i < n; ++i)
        db_->fetch_for_allocator(reinterpret_cast<char*>(ph) + i * DB_PAGE_SIZE);
}

_DB_root* _DB_alloc::create_root(const char* name)
{
    if (header_->find_root(name))
        throw vl_err_root_exists("A root named %s already exists", name);
    return header_->create_root(this, name);
}

_DB_root* _DB_alloc::find_root(const char* name) const { return header_->find_root(name); }
vl4u _DB_alloc::get_n_roots() const { return header_->get_n_roots(); }
// Writes at most max entries and sets count to the number written, 0 when no root was ever
// created. get_n_roots() tells how large the array must be.
void _DB_alloc::get_all_roots(vl4u max, _DB_root** roots, vl4u* count) const
{
    header_->get_all_roots(max, roots, count);
}

vl4u _DB_alloc::tag_of(const char* name) const { return types_->tag_of(name); }
vl4u _DB_alloc::tag_of(const vl_typespec* ts) const { return types_->tag_of(ts->get_name()); }
vl_typespec* _DB_alloc::typespec_of(const char* name) { return types_->typespec_of(name); }
vl_typespec* _DB_alloc::typespec_of(vl4u tag) { return types_->typespec_of(tag); }
// Takes the allocator along because the new name is stored as a fresh character array in the
// database.
void _DB_alloc::rename_type(const char* old_name, const char* new_name) { types_->rename(this, old_name, new_name); }

void _DB_alloc::self_check()
{
    group_record(system_page_group)->self_check(this);
    group_record(user_page_group)->self_check(this);
}

void _DB_alloc::dump()
{
    std::printf("Dumping contents of system pages\n================================\n");
    group_record(system_page_group)->dump(this);
    std::printf("Dumping contents of user pages\n==============================\n");
    group_record(user_page_group)->dump(this);
    std::fflush(stdout);
}

// ---- the objects of a page ----

void* _DB_page_object_iterator::at(vl_typespec** ts)
{
    if (!current_) {
        *ts = nullptr;
        return nullptr;
    }
    vl4u tag = current_->tag();
    // The null test covers the first call, when tag_ is still 0 and no typespec has been looked
    // up.
    if (tag != tag_ || !ts_) {
        ts_ = dba_->typespec_of(tag);
        element_size_ = dba_->type_mgr()->size_of(tag);
        tag_ = tag;
    }
    *ts = ts_;
    if (!*ts)
        _VKR_assertion_violation("ts", __FILE__, __LINE__);
    // The caller reads the body as its count of elements.
    _DB_check_object(current_, element_size_, *ts);
    char* body = static_cast<char*>(current_->body());
    // Steps over the cookie only for a non-zero count with a vector header; otherwise the first
    // element is at the body itself.
    return current_->count() && current_->has_vector_header() ? body + VL_ARRAY_COOKIE_SIZE : body;
}

void* _DB_page_object_iterator::first(vl_typespec** ts)
{
    current_ = ph_->first_object();
    // The step count restarts with each walk, so one iterator can be used again; the cached type
    // is kept.
    steps_ = 0;
    return at(ts);
}

void* _DB_page_object_iterator::next(vl_typespec** ts)
{
    // After the end current_ stays null, so further calls keep returning null.
    current_ = current_ ? current_->get_next() : nullptr;
    // A page holds no more objects than this: a list going on longer has a loop in it.
    if (current_ && ++steps_ > DB_PAGE_SIZE / SMALLEST_FREE_BLOCK)
        throw vl_err_heap_corruption("The object list of the page at %#lx of the database has a loop.",
                                     reinterpret_cast<unsigned long>(ph_));
    return at(ts);
}

vl4u _DB_page_object_iterator::count() const { return current_ ? current_->count() : 0; }

// Describes the object last returned, like count(); both give 0 before first() and after the end.
vl4u _DB_page_object_iterator::pages_spanned() const
{
    return current_ ? _DB_object_header::pages_spanned(current_, current_->get_block_size(dba_)) : 0;
}

} // namespace vl_vlt
