// File elements and pages: transfers, the page list, lock states as protections, fetch with relocation.
/*
** PAGES
**
** A page object exists for every page of a database that has been touched since the
** database was opened. Its memory is the page's own place in the sub-range; a second,
** always-writable view of the same memory (the alias) is where the page is read into,
** written from and relocated, so that the page's own view can stay without access
** until the page is complete.
**
** STATES
**
**   not mapped (no object) --fetch--> LR --first write--> LW --save--> LR
**                                     LNONE: mapped, no access (not yet prepared, or
**                                            after an abort)
**
** INVARIANTS
**
**   1. The protection of a mapped page is that of its lock: LNONE none, LR read only,
**      LW read and write.
**   2. The list starts with the root page (offset 0, never LNONE) and its offsets
**      strictly increase; buffer = as_start + offset.
**   3. A page is read from the file at most once per mapping.
**   4. Every fetch relocates the page's objects to the current start and rewrites
**      their virtual tables, also when the start did not move; a run whose type needs
**      relocation is fetched and relocated whole, through its first page.
**   5. A later page of a run is never handed to the allocator's bookkeeping: it has
**      no page header.
*/
#include "Engine/DbPage.h"

#include <cstdio>
#include <cstring>

#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/DbLog.h"
#include "Engine/DbUndo.h"
#include "Engine/ObjectHeader.h"
#include "Engine/PageHeader.h"
#include "Engine/TypeManager.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

unsigned long gPagesRead = 0;

// The view a run is being relocated through, and where that memory really lives.
struct relocation_window {
    const char* view = nullptr;
    const char* real = nullptr;
    size_t length = 0;
};
relocation_window gWindow;

struct window_guard {
    window_guard(const char* view, const char* real, size_t length) { gWindow = {view, real, length}; }
    ~window_guard() { gWindow = {}; }
};

unsigned long as_number(const void* p) { return reinterpret_cast<unsigned long>(p); }

const char* name_of(const VLDB* db) { return db->pathname ? db->pathname : ""; }

const char* lock_name(int lock) { return lock == LNONE ? "LNONE" : lock == LR ? "LR" : lock == LW ? "LW" : "_LBAD"; }

int protection_of_lock(int lock) { return lock == LW ? vl_read_write : lock == LR ? vl_read_only : vl_no_access; }

} // namespace

unsigned long vl_pages_read() { return gPagesRead; }

const void* vl_persistent_of_view(const void* address)
{
    const char* p = static_cast<const char*>(address);
    if (gWindow.view && p >= gWindow.view && p < gWindow.view + gWindow.length)
        return gWindow.real + (p - gWindow.view);
    return address;
}

// ---- file elements ----

_File_element::_File_element(storage_file* fd, vl4u offset, vl4u size, char* buffer, int flags)
    : flags_(flags), fd_(fd), offset_(offset), size_(size), buffer_(buffer)
{
    if (!(flags & (insert_in_offset_order | insert_append)))
        throw vl_err_internal("_File_element ctor requires insert_mode.");
    if ((flags & insert_append) && offset != 0)
        throw vl_err_internal("_File_element can not have offset with insert_append.");
}

_File_element::~_File_element()
{
    // Destructors cannot report: an element still linked is taken out.
    if (next_ || prev_) {
        if (prev_)
            prev_->next_ = next_;
        if (next_)
            next_->prev_ = prev_;
    }
}

void _File_element::read_from_file()
{
    if (!buffer_valid_)
        throw vl_err_internal("read_from_file() into invalid buffer");
    if (!(flags_ & allow_reads))
        throw vl_err_internal("Attempt to read from file, but read is not allowed.");
    if (!fd_ || !fd_->is_open())
        throw vl_err_internal("read_from_file() from invalid fd.");
    if (flags_ & insert_in_offset_order)
        fd_->seek(LONG(offset_), 0);
    if (fd_->read(transfer_buffer(), size_) != size_)
        throw vl_err_cant_read_from_file("Failed to read %d bytes from file.", int(size_));
    flags_ |= on_disk;
}

void _File_element::write_to_file()
{
    if (!buffer_valid_)
        throw vl_err_internal("write_to_file() from invalid buffer");
    if (!(flags_ & allow_writes))
        throw vl_err_internal("Attempt to write to file, but write is not allowed.");
    if (!fd_ || !fd_->is_open())
        throw vl_err_internal("write_to_file() into invalid fd.");
    if (flags_ & insert_in_offset_order)
        fd_->seek(LONG(offset_), 0);
    if (fd_->write(transfer_buffer(), size_) != size_)
        throw vl_err_cant_write_to_file("Failed to write %d bytes to file.", int(size_));
    flags_ |= on_disk;
}

void _File_element::insert(_File_element* any)
{
    VL_ASSERT(any != this);
    VL_ASSERT(!next_ && !prev_);
    _File_element* e = any;
    if (flags_ & insert_append) {
        while (e->next_)
            e = e->next_;
        e->next_ = this;
        prev_ = e;
        return;
    }
    _File_element* before = e;
    _File_element* after = nullptr;
    while (before && before->offset_ > offset_) {
        after = before;
        before = before->prev_;
    }
    if (before) {
        after = before->next_;
        while (after && after->offset_ < offset_) {
            before = after;
            after = after->next_;
        }
    }
    VL_ASSERT(!before || before->offset_ < offset_);
    VL_ASSERT(!after || after->offset_ > offset_);
    prev_ = before;
    next_ = after;
    if (before)
        before->next_ = this;
    if (after)
        after->prev_ = this;
}

void _File_element::remove()
{
    if (flags_ & insert_append)
        throw vl_err_internal("felem::remove() w/ insert_append not implemended.");
    if (prev_)
        prev_->next_ = next_;
    if (next_)
        next_->prev_ = prev_;
    next_ = prev_ = nullptr;
}

void _File_element::rewind()
{
    VL_ASSERT(flags_ & insert_append);
    fd_->seek(0, 0);
}

// ---- pages ----

vl_page::vl_page(VLDB* db, vl4u offset, char* address, bool keep_out_of_list, bool mapped)
    : _File_element(&db->fd, offset, DB_PAGE_SIZE, address,
                    insert_in_offset_order | allow_reads | (db->read_only ? 0 : allow_writes)),
      db_(db)
{
    if (mapped) {
        set_buffer_valid(true);
        page_flags_ |= mapped_flag;
    }
    if (keep_out_of_list)
        return;
    if (db->root_page) {
        insert(db->root_page);
        return;
    }
    db->root_page = this;
    db->index_page(this);
}

vl_page::~vl_page()
{
    if (db_->root_page == this)
        db_->root_page = next_page();
    db_->unindex_page(this);
}

void vl_page::insert(_File_element* any)
{
    vl_page* below = db_->page_below(get_buffer());
    _File_element::insert(below ? below : any);
    db_->index_page(this);
}

void vl_page::remove()
{
    _File_element::remove();
    db_->unindex_page(this);
}

char* vl_page::transfer_buffer() { return vl_alias_memory(get_buffer()); }

void vl_page::map(int protection)
{
    VL_ASSERT(!is_mapped());
    vl_map_memory(get_buffer(), DB_PAGE_SIZE, protection);
    set_buffer_valid(true);
    page_flags_ |= mapped_flag;
}

void vl_page::mark_mapped()
{
    VL_ASSERT(!is_mapped());
    set_buffer_valid(true);
    page_flags_ |= mapped_flag;
}

void vl_page::unmap(bool tell_allocator)
{
    VL_ASSERT(is_mapped());
    page_flags_ = 0;
    lock_ = LNONE;
    if (tell_allocator && db_->db_alloc)
        db_->db_alloc->page_forgotten(get_buffer());
    vl_unmap_memory(get_buffer(), DB_PAGE_SIZE);
    set_buffer_valid(false);
}

void vl_page::forget_mapping()
{
    VL_ASSERT(is_mapped());
    page_flags_ = 0;
    lock_ = LNONE;
    set_buffer_valid(false);
}

void vl_page::protect(int protection)
{
    if (is_mapped())
        vl_protect_memory(get_buffer(), DB_PAGE_SIZE, protection);
}

void vl_page::set_lock(int lock)
{
    if (!(lock == LW || lock == LR))
        _VKR_assertion_violation("(_ps==LW) || (_ps==LR)", __FILE__, __LINE__);
    if (lock_ == LW && lock == LW && !is_rearmed())
        return;
    int before = lock_;
    lock_ = lock;
    protect(protection_of_lock(lock));
    // The page as it was before the transaction's first write to it: the faulting
    // write runs only after this returns. The undo history records the page here too.
    if (lock != LW)
        return;
    if (!is_rearmed() && db_->log) {
        try {
            db_->log->log_page(this, false);
        } catch (...) {
            // A page written without its before-image in the log could not be put back.
            lock_ = before;
            protect(protection_of_lock(before));
            throw;
        }
    }
    if (db_->undo_manager)
        db_->undo_manager->record(this, before);
}

void vl_page::restore_state(int lock, int flags)
{
    lock_ = lock;
    page_flags_ = (page_flags_ & mapped_flag) | (flags & rearmed_flag);
    protect(protection_of_lock(lock));
}

void vl_page::rearm()
{
    if (lock_ != LW)
        return;
    page_flags_ |= rearmed_flag;
    protect(vl_read_only);
}

void vl_page::set_lnone()
{
    lock_ = LNONE;
    protect(vl_no_access);
}

void vl_page::set_lw_new()
{
    lock_ = LW;
}

void vl_page::zero()
{
    if (is_mapped())
        std::memset(transfer_buffer(), 0, DB_PAGE_SIZE);
}

void vl_page::read_page()
{
    read_from_file();
    ++gPagesRead;
}

void vl_page::write_page() { write_to_file(); }

namespace {

// Whether the second view of n pages from address is one contiguous range (it is not
// across two reservations).
char* contiguous_view(char* address, vl4u n)
{
    char* view = vl_alias_memory(address);
    if (n > 1 && vl_alias_memory(address + size_t(n - 1) * DB_PAGE_SIZE) != view + size_t(n - 1) * DB_PAGE_SIZE)
        return nullptr;
    return view;
}

} // namespace

vl4u vl_page::run_length(int lock, vl4u max, bool changed_only) const
{
    vl4u n = 0;
    for (const vl_page* p = this; p && n < max && p->lock_ == lock && !(changed_only && p->is_unchanged());
         p = p->next_page()) {
        if (n && p->get_offset() != get_offset() + n * DB_PAGE_SIZE)
            break;
        ++n;
    }
    return n;
}

void vl_page::write_run(vl4u n)
{
    char* view = n > 1 ? contiguous_view(get_buffer(), n) : nullptr;
    if (!view) {
        vl_page* p = this;
        for (vl4u k = 0; k < n; ++k, p = p->next_page())
            p->write_page();
        return;
    }
    if (!is_buffer_valid())
        throw vl_err_internal("write_to_file() from invalid buffer");
    if (!(get_flags() & allow_writes))
        throw vl_err_internal("Attempt to write to file, but write is not allowed.");
    if (!file() || !file()->is_open())
        throw vl_err_internal("write_to_file() into invalid fd.");
    const DWORD length = DWORD(n) * DB_PAGE_SIZE;
    file()->seek(LONG(get_offset()), 0);
    if (file()->write(view, length) != length)
        throw vl_err_cant_write_to_file("Failed to write %d bytes to file.", int(length));
    vl_page* p = this;
    for (vl4u k = 0; k < n; ++k, p = p->next_page())
        p->set_on_disk();
}

void vl_page::lower_run_to_lr(vl4u n)
{
    vl_page* p = this;
    for (vl4u k = 0; k < n; ++k, p = p->next_page()) {
        VL_ASSERT(p->lock_ == LW);
        p->lock_ = LR;
        p->clear_rearmed();
        p->set_unchanged(false);
    }
    vl_protect_pages(get_buffer(), n, vl_read_only);
}

void vl_page::check_fetch(int lock) const
{
    if (lock == LNONE)
        throw vl_err_internal("Page can not be fetched with LNONE.");
    if (lock == LW && db_->read_only)
        throw vl_err_write_permission_denied("Attempt to write-fault into a readonly database (%s).", name_of(db_));
}

void vl_page::prepare(int lock, bool without_large_objects)
{
    _DB_alloc* dba = db_->db_alloc;
    auto* view = reinterpret_cast<_DB_page_header*>(transfer_buffer());
    vl4u page = dba->which_page(get_buffer());
    if (without_large_objects) {
        dba->page_mapped(page, view->get_page_group());
    } else if (void* object = dba->large_object_of(get_buffer())) {
        prepare_large_object(object, lock);
    } else {
        // A run's first page is always in the large-object map: one that is not is damaged,
        // and its object would be relocated past the page.
        if (view->get_page_group() > 1 || view->is_run())
            throw vl_err_heap_corruption("The page at %#lx of %s is damaged: its header does not describe a page.",
                                         as_number(get_buffer()), name_of(db_));
        dba->page_mapped(page, view->get_page_group());
        window_guard window(reinterpret_cast<char*>(view), get_buffer(), DB_PAGE_SIZE);
        view->relocate(dba);
    }
}

void vl_page::fetch(int lock, bool without_large_objects)
{
    check_fetch(lock);
    // Filled through the second view: the page's own view stays without access, and
    // other threads that touch it wait for the engine lock.
    map(vl_no_access);
    try {
        read_page();
        prepare(lock, without_large_objects);
    } catch (...) {
        unmap(false);
        throw;
    }
    set_lock(lock);
}

void vl_page::drop_unprepared()
{
    if (is_mapped())
        unmap(false);
    remove();
    delete this;
}

vl4u vl_page::fetch_ahead(int lock, vl4u n_ahead, bool backwards)
{
    check_fetch(lock);
    _DB_alloc* dba = db_->db_alloc;
    if (n_ahead > k_max_read_ahead)
        n_ahead = k_max_read_ahead;
    const vl4u number = get_offset() / DB_PAGE_SIZE;
    if (backwards && n_ahead >= number)
        n_ahead = number - 1;  // never the root page
    // The pages along, nearest first: up to the first one already there or of a large
    // object, which a fetch of its own prepares.
    vl_page* along[k_max_read_ahead];
    vl4u n = 0;
    while (n < n_ahead) {
        const vl4u offset = backwards ? get_offset() - (n + 1) * DB_PAGE_SIZE : get_offset() + (n + 1) * DB_PAGE_SIZE;
        char* address = db_->as_start + offset;
        if (db_->find_page(address) || dba->large_object_of(address))
            break;
        along[n] = new vl_page(db_, offset, address, false, false);
        ++n;
    }
    vl_page* lowest = backwards && n ? along[n - 1] : this;
    char* view = contiguous_view(lowest->get_buffer(), n + 1);
    if (!view) {
        for (vl4u k = 0; k < n; ++k)
            along[k]->drop_unprepared();
        fetch(lock, false);
        return 0;
    }
    // Every page of the run is filled through the second view with one read while its own
    // view stays without access, as a page fetched alone.
    try {
        vl_map_pages(lowest->get_buffer(), n + 1, vl_no_access);
    } catch (...) {
        for (vl4u k = 0; k < n; ++k) {
            along[k]->remove();
            delete along[k];
        }
        throw;
    }
    mark_mapped();
    for (vl4u k = 0; k < n; ++k)
        along[k]->mark_mapped();
    // How many pages of the run, from its lowest on, the file gave.
    vl4u got = 0;
    try {
        if (!file() || !file()->is_open())
            throw vl_err_internal("read_from_file() from invalid fd.");
        file()->seek(LONG(lowest->get_offset()), 0);
        // The run's memory is filled before the read copies into it, in one call instead of a fault a page.
        vl_prefetch_pages(view, n + 1);
        got = file()->read(view, DWORD(n + 1) * DB_PAGE_SIZE) / DB_PAGE_SIZE;
        if (got < (backwards ? n + 1 : 1))
            throw vl_err_cant_read_from_file("Failed to read %d bytes from file.", int(DB_PAGE_SIZE));
        gPagesRead += got;
        set_on_disk();
        prepare(lock, false);
    } catch (...) {
        for (vl4u k = 0; k < n; ++k)
            along[k]->drop_unprepared();
        unmap(false);
        throw;
    }
    // A page along that cannot be prepared is left for a fetch of its own, which reports
    // what is wrong with it when the page is used; so are the pages beyond it.
    vl4u ready = 0;
    for (vl4u k = 0; k < n; ++k) {
        bool ok = ready == k && (backwards || k + 1 < got);
        if (ok) {
            try {
                along[k]->set_on_disk();
                along[k]->prepare(LR, false);
            } catch (const vl_err&) {
                ok = false;
            }
        }
        if (!ok) {
            along[k]->drop_unprepared();
            continue;
        }
        along[k]->lock_ = LR;
        ++ready;
    }
    if (lock == LR) {
        lock_ = LR;
        vl_protect_pages(backwards && ready ? along[ready - 1]->get_buffer() : get_buffer(), ready + 1, vl_read_only);
    } else {
        set_lock(lock);
        if (ready)
            vl_protect_pages(backwards ? along[ready - 1]->get_buffer() : along[0]->get_buffer(), ready, vl_read_only);
    }
    return ready;
}

void vl_page::prepare_large_object(void* object, int lock)
{
    _DB_alloc* dba = db_->db_alloc;
    char* first_address = reinterpret_cast<char*>(dba->page_header_of(object));
    vl_page* first = first_address == get_buffer() ? this : db_->find_page(first_address);
    vl_page* made[2] = {nullptr, nullptr};
    vl_page** made_more = nullptr;
    vl4u n_made = 0;
    try {
        if (!first) {
            first = new vl_page(db_, vl4u(first_address - db_->as_start), first_address, false, false);
            made[0] = first;
            first->map(vl_no_access);
            first->read_page();
        }
        auto* view = reinterpret_cast<_DB_page_header*>(vl_alias_memory(first_address));
        if (view->get_page_group() > 1)
            throw vl_err_heap_corruption("The page at %#lx of %s is damaged: its header does not describe a page.",
                                         as_number(first_address), name_of(db_));
        // Only the run's first page has a header to keep books of.
        dba->page_mapped(dba->which_page(first_address), view->get_page_group());
        auto* oh = reinterpret_cast<_DB_object_header*>(vl_alias_memory(static_cast<char*>(object)) -
                                                        OBJECT_HEADER_SIZE);
        vl_typespec* ts = oh->is_free_block() ? nullptr : dba->typespec_of(oh->tag());
        if (!ts || !ts->needs_relocation()) {
            if (first != this)
                first->get_lock() == LNONE ? first->set_lock(LR) : first->protect(protection_of_lock(first->get_lock()));
            return;
        }
        vl4u n_pages = _DB_object_header::pages_spanned(oh, oh->get_block_size(dba)) +
                       view->free_bytes() / DB_PAGE_SIZE;
        if (!oh->is_large() || uint64_t(first_address - db_->as_start) + uint64_t(n_pages) * DB_PAGE_SIZE >
                                   db_->header()->size())
            throw vl_err_heap_corruption("The run of pages at %#lx of %s is damaged: it does not fit the database.",
                                         as_number(first_address), name_of(db_));
        made_more = new vl_page*[n_pages]();
        for (vl4u k = 0; k < n_pages; ++k) {
            char* address = first_address + k * DB_PAGE_SIZE;
            if (db_->find_page(address))
                continue;
            vl_page* p = new vl_page(db_, vl4u(address - db_->as_start), address, false, false);
            made_more[n_made++] = p;
            p->map(vl_no_access);
            p->read_page();
        }
        relocate_run(first, n_pages);
        for (vl4u k = 0; k < n_pages; ++k) {
            vl_page* p = db_->find_page(first_address + k * DB_PAGE_SIZE);
            if (p != this && (p->get_lock() == LNONE || p->get_lock() == LR))
                p->set_lock(lock == LW ? LW : LR);
        }
    } catch (...) {
        // Pages read for this fetch but not prepared must not stay: a later access
        // would find them and take their objects as relocated.
        for (vl4u k = 0; k < n_made; ++k) {
            made_more[k]->unmap(false);
            made_more[k]->remove();
            delete made_more[k];
        }
        delete[] made_more;
        if (made[0]) {
            made[0]->unmap(false);
            made[0]->remove();
            delete made[0];
        }
        throw;
    }
    delete[] made_more;
}

void vl_page::relocate_run(vl_page* first, vl4u n_pages)
{
    _DB_alloc* dba = db_->db_alloc;
    char* real = first->get_buffer();
    size_t length = size_t(n_pages) * DB_PAGE_SIZE;
    char* view = vl_alias_memory(real);
    if (vl_alias_memory(real + length - DB_PAGE_SIZE) == view + length - DB_PAGE_SIZE) {
        window_guard window(view, real, length);
        reinterpret_cast<_DB_page_header*>(view)->relocate(dba);
        return;
    }
    // A run across two reservations has no contiguous second view: it is relocated in
    // place, its pages writable for the time it takes.
    for (vl4u k = 0; k < n_pages; ++k)
        vl_protect_memory(real + k * DB_PAGE_SIZE, DB_PAGE_SIZE, vl_read_write);
    reinterpret_cast<_DB_page_header*>(real)->relocate(dba);
    for (vl4u k = 0; k < n_pages; ++k) {
        vl_page* p = db_->find_page(real + k * DB_PAGE_SIZE);
        p->protect(protection_of_lock(p->get_lock()));
    }
}

void vl_page::upgrade(int lock)
{
    if (!is_mapped())
        throw vl_err_internal("Can not upgrade an unmapped page.");
    if (lock == LNONE)
        throw vl_err_internal("Page can not be upgraded to LNONE.");
    if (lock == LW && db_->read_only)
        throw vl_err_write_permission_denied("Attempt to write-fault into a readonly database (%s).", name_of(db_));
    bool was_rearmed = is_rearmed();
    set_lock(lock);
    if (lock != LW || was_rearmed || get_offset() == 0)
        return;
    _DB_alloc* dba = db_->db_alloc;
    void* object = dba ? dba->large_object_of(get_buffer()) : nullptr;
    if (!object)
        return;
    auto* oh = _DB_object_header::of(object);
    char* first_address = reinterpret_cast<char*>(dba->page_header_of(object));
    vl_page* first = db_->find_page(first_address);
    if (!first || first->get_lock() == LNONE || oh->is_free_block())
        return;
    vl_typespec* ts = dba->typespec_of(oh->tag());
    if (!ts->needs_relocation())
        return;
    auto* ph = reinterpret_cast<_DB_page_header*>(first_address);
    vl4u n_pages = _DB_object_header::pages_spanned(oh, oh->get_block_size(dba)) + ph->free_bytes() / DB_PAGE_SIZE;
    for (vl4u k = 0; k < n_pages; ++k) {
        vl_page* p = db_->find_page(first_address + k * DB_PAGE_SIZE);
        if (p && p != this && (p->get_lock() == LNONE || p->get_lock() == LR))
            p->set_lock(LW);
    }
}

void vl_page::self_check() const
{
    VL_ASSERT(is_buffer_valid());
    VL_ASSERT(is_mapped());
    VL_ASSERT(get_buffer() == db_->as_start + get_offset());
    VL_ASSERT(get_size() == DB_PAGE_SIZE);
    VL_ASSERT(get_flags() & insert_in_offset_order);
    if (!prev_page()) {
        VL_ASSERT(get_buffer() == db_->as_start);
        VL_ASSERT(lock_ != LNONE);
    } else {
        VL_ASSERT(prev_page()->get_offset() < get_offset());
        VL_ASSERT(prev_page()->get_buffer() < get_buffer());
    }
    if (db_->read_only)
        VL_ASSERT(!(get_flags() & allow_writes));
    else
        VL_ASSERT((get_flags() & (allow_reads | allow_writes)) == (allow_reads | allow_writes));
}

void vl_page::dump() const
{
    self_check();
    std::printf("   Page %4d 0x%lx, buffer 0x%lx, offset %6u, lock=%s%s\n", int(get_offset() / DB_PAGE_SIZE),
                as_number(this), as_number(get_buffer()), get_offset(), lock_name(lock_),
                get_offset() == 0 ? " (root)" : "");
}

} // namespace vl_vlt
