// Page groups: size classes, free runs, the choice of a page for each allocation, growth by pages and runs.
/*
** PAGE GROUPS
**
** A database's pages belong to the system group (the engine's own records) or to the
** user group (the application's objects). A group's record lists its page headers and
** keeps, in bit vectors of the system group indexed by page number:
**
**   fpbv[i]    single pages of the group whose largest free body falls in class i
**              (the first class whose bound 16, 32, 64, 128, 256, 1024, 2048, 4064 is
**              at least that body; a full page is in class 0);
**   free runs  first pages of runs whose large object has been freed.
**
** INVARIANTS
**
**   1. A single page of the group has its bit set in exactly one class vector, the one
**      of its largest free body; runs and pages of other groups in none.
**   2. Every class vector of a group has the same number of bits, more than the
**      highest page number of the group.
**   3. A run whose bit is set in the free-run vector holds one free block and keeps its
**      entries in the large-object map until it is split into single pages.
**   4. The page list holds count page headers.
**
** Choosing a page prefers pages mapped since the database was opened, so that no page
** is read from the file only to be rejected; the search among unmapped pages looks at
** no more than an eighth of the group's pages.
*/
#include "Engine/PageGroup.h"

#include <cstdio>

#include "Engine/BitVector.h"
#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/LargeObjectMap.h"
#include "Engine/PageHeader.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

struct read_ahead_pause {
    VLDB* db;
    explicit read_ahead_pause(VLDB* d) : db(d) { ++db->ahead_paused; }
    ~read_ahead_pause() { --db->ahead_paused; }
};

} // namespace

namespace {

[[noreturn]] void corrupt(int check)
{
    throw vl_err_heap_corruption("Heap corruption detected during alloc or free. (%s,%d)", "pers_alloc", check);
}

[[noreturn]] void check_failed(const char* expr, int line) { _VKR_assertion_violation(expr, __FILE__, line); }

constexpr vl2u k_bounds[_DB_page_group::n_classes] = {16, 32, 64, 128, 256, 1024, 2048, 4064};
constexpr vl4u k_initial_bits = 128;
constexpr vl4u k_phase4_smallest_bound = 124;

// A vector of the group record: its words, as many as its size in the file says, must
// all be the database's, and the size must be whole words.
// The class vectors always exist; only the free-run vector is made when first needed.
_DB_bit_vector* vector_of(const _DB_relative_offset<_DB_bit_vector>& link, bool may_be_null = false)
{
    _DB_bit_vector* v = link.get();
    if (!v && !may_be_null)
        throw vl_err_heap_corruption("A page group of the database is damaged: a class vector is missing.");
    if (v && (v->n_bits() % 32 || !_VKR_target_in_database(&link, v, (size_t(v->n_words()) + 2) * 4)))
        _VKR_damaged_link(&link, v);
    return v;
}

bool within_one_page(void* rv, vl4u size)
{
    return _DB_same_page(static_cast<char*>(rv) + size - 1, rv);
}

// Sets the busy flag for the life of the guard.
struct busy_guard {
    vl4u& flags;
    explicit busy_guard(vl4u& f) : flags(f) { flags |= 1; }
    ~busy_guard() { flags &= ~vl4u(1); }
};

// Pages of the freed run starting at page p, counted in the large-object map alone, so
// that a run too small for a request is rejected without reading it.
vl4u run_pages_from_map(_DB_alloc* dba, vl4u p)
{
    _DB_large_object_map* map = dba->large_object_map();
    char* page = reinterpret_cast<char*>(dba->page_header_of_page(p));
    void* block = map->lookup(page);
    if (!block)
        return 0;
    vl4u n = 1;
    while (p + n < dba->n_pages() && map->lookup(page + n * DB_PAGE_SIZE) == block)
        ++n;
    return n;
}

} // namespace

int _DB_page_group::class_of(vl4u largest) const
{
    for (int i = 0; i < n_classes; ++i)
        if (bounds_[i] >= largest)
            return i;
    return n_classes - 1;
}

void _DB_page_group::construct(vl4u group, _DB_alloc* dba)
{
    first_.set(nullptr);
    for (auto& v : fpbv_)
        v.set(nullptr);
    for (auto& b : bounds_)
        b = 0;
    free_runs_.set(nullptr);
    zero_ = 0;
    flags_ = 0;
    group_ = group;
    count_ = 0;
    _DB_page_header* page0 = nullptr;
    if (group == _DB_alloc::system_page_group) {
        page0 = _DB_page_header::lay_out(reinterpret_cast<char*>(dba->get_db_header()) + DB_HEADER_SIZE, group,
                                          dba->as_start(), DB_PAGE_SIZE - DB_HEADER_SIZE);
        first_.set(page0);
        count_ = 1;
    }
    for (auto& v : fpbv_)
        v.set(_DB_bit_vector::create(dba, k_initial_bits));
    for (int i = 0; i < n_classes; ++i)
        bounds_[i] = k_bounds[i];
    if (page0)
        vector_of(fpbv_[class_of(page0->largest_free())])->set(0);
}

void* _DB_page_group::allocate(size_t length, vl_typespec* ts, vl4u count, _DB_alloc* dba,
                               _DB_page_group_cache* cache, _DB_page_header* hint)
{
    bool vh = false;
    if (count != 0) {
        size_t elements = size_t(count) * ts->get_size();
        if (length == elements + VL_ARRAY_COOKIE_SIZE)
            vh = true;
        else if (length != elements)
            throw vl_err_operator_new_args("Error detected in array size.  The compiler is trying to allocate %d bytes, "
                                           "but the count/typespec given to persistent new requires %d bytes.",
                                           int(length), int(elements));
    } else if (length != ts->get_size()) {
        throw vl_err_operator_new_args("Error detected in object size.  The compiler is trying to allocate %d bytes, "
                                       "but the typespec given to persistent new requires %d bytes.",
                                       int(length), int(ts->get_size()));
    }
    if (length > 0xFFFFFFFFu - DB_PAGE_SIZE)
        throw vl_err_alloc("A persistent block of %lu bytes cannot be allocated.", static_cast<unsigned long>(length));
    vl4u body = _DB_object_header::round_body(length);
    if (bounds_[0] == 0) {
        // Only while the system group's own class vectors are being made, all in page 0.
        if (group_ != _DB_alloc::system_page_group)
            check_failed("page_group == _DB_allocator::system_page_group", __LINE__);
        _DB_page_header* pg = first_.get();
        if (pg->get_page_group() != group_)
            check_failed("pg->get_page_group() == page_group", __LINE__);
        if (dba->which_page(pg) != 0)
            check_failed("dba->which_page(pg->get_this_vladdr()) == 0", __LINE__);
        void* retval = pg->findchunk(body, count, vh, ts, group_, dba);
        if (!retval)
            check_failed("retval", __LINE__);
        return retval;
    }
    if (body > LARGEST_SMALL_BODY)
        return allocate_large(body, count, vh, ts, dba, cache, hint);
    return allocate_small(body, count, vh, ts, dba, cache, hint);
}

void* _DB_page_group::allocate_large(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                                     _DB_page_group_cache* cache, _DB_page_header* hint)
{
    _DB_large_object_map* map = dba->large_object_map();
    if (!map)
        check_failed("dba->get_db_header()->get_large_object_map() != 0", __LINE__);
    vl4u num_pages = (body + PAGE_HEADER_SIZE + OBJECT_HEADER_SIZE + DB_PAGE_SIZE - 1) / DB_PAGE_SIZE;
    if (!(num_pages > 1))
        check_failed("num_pages > 1", __LINE__);
    _DB_bit_vector* runs = vector_of(free_runs_, true);
    void* retval = nullptr;
    if (hint && runs && dba->which_page(hint) < runs->n_bits() && runs->test(dba->which_page(hint))) {
        if ((retval = hint->findchunk(body, count, vh, ts, group_, dba))) {
            runs->clear(dba->which_page(hint));
            return retval;
        }
    }
    if (runs && runs->n_set() && cache) {
        _DB_bit_iterator it(runs);
        for (vl4u p = it.first(); it.valid(); p = it.next()) {
            if (!cache->is_mapped(p))
                continue;
            _DB_page_header* ph = dba->page_header_of_page(p);
            if (!ph->first_free() || ph->free_bytes() < body)
                continue;
            void* rv = ph->findchunk(body, count, vh, ts, group_, dba);
            if (!rv)
                check_failed("rv", __LINE__);
            runs->clear(p);
            return rv;
        }
    }
    if (runs && runs->n_set()) {
        _DB_bit_iterator it(runs);
        for (vl4u p = it.first(); it.valid(); p = it.next()) {
            vl4u n = run_pages_from_map(dba, p);
            if (n * DB_PAGE_SIZE - PAGE_HEADER_SIZE - OBJECT_HEADER_SIZE < body)
                continue;
            _DB_page_header* ph = dba->page_header_of_page(p);
            if ((retval = ph->findchunk(body, count, vh, ts, group_, dba))) {
                if (within_one_page(retval, body))
                    check_failed("!SAME_PAGE((((vladdr)retval)+req_sz-1), retval)", __LINE__);
                runs->clear(p);
                return retval;
            }
        }
    }
    vl4u pages = dba->n_pages();
    dba->group_record(_DB_alloc::system_page_group)
        ->ensure_capacity(dba, pages, num_pages + 8 * ((num_pages + pages) / 32));
    while (!retval) {
        _DB_page_header* ph = dba->append_run(group_ == _DB_alloc::user_page_group, num_pages);
        retval = ph->findchunk(body, count, vh, ts, group_, dba);
    }
    map->insert(retval, num_pages);
    if (!retval)
        check_failed("retval", __LINE__);
    if (within_one_page(retval, body))
        check_failed("!SAME_PAGE((((vladdr)retval)+req_sz-1), retval)", __LINE__);
    return retval;
}

void* _DB_page_group::serve(_DB_page_header* ph, vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba)
{
    vl4u old = ph->largest_free();
    void* rv = ph->findchunk(body, count, vh, ts, group_, dba);
    if (rv)
        update_class(dba, ph, old);
    return rv;
}

void* _DB_page_group::from_current_page(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                                        _DB_page_group_cache* cache)
{
    _DB_page_header* ph = cache ? cache->current() : nullptr;
    if (!ph || ph->largest_free() < body)
        return nullptr;
    void* rv = serve(ph, body, count, vh, ts, dba);
    if (!rv)
        check_failed("rv", __LINE__);
    return rv;
}

void* _DB_page_group::from_mapped_pages(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                                        _DB_page_group_cache* cache)
{
    if (!cache)
        return nullptr;
    for (int i = n_classes - 1; i >= 0 && bounds_[i] >= body; --i) {
        _DB_bit_vector* v = vector_of(fpbv_[i]);
        if (!v->n_set())
            continue;
        _DB_bit_iterator it(v);
        for (vl4u p = it.first(); it.valid(); p = it.next()) {
            if (!cache->is_mapped(p))
                continue;
            _DB_page_header* ph = dba->page_header_of_page(p);
            if (ph->largest_free() < body)
                continue;
            void* rv = serve(ph, body, count, vh, ts, dba);
            if (!rv)
                check_failed("rv", __LINE__);
            if (!within_one_page(rv, body))
                check_failed("SAME_PAGE((((vladdr)rv)+req_sz-1), rv)", __LINE__);
            cache->set_current(ph);
            return rv;
        }
    }
    return nullptr;
}

void* _DB_page_group::allocate_small(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                                     _DB_page_group_cache* cache, _DB_page_header* hint)
{
    // A hint in another group's page would put the object among that group's records.
    if (hint && hint->get_page_group() == group_ && hint->largest_free() >= body && !hint->is_run()) {
        void* rv = serve(hint, body, count, vh, ts, dba);
        if (!rv)
            check_failed("rv", __LINE__);
        return rv;
    }
    if (void* rv = from_current_page(body, count, vh, ts, dba, cache))
        return rv;
    if (void* rv = from_mapped_pages(body, count, vh, ts, dba, cache))
        return rv;
    vl4u limit = count_ <= 8 ? count_ : count_ / 8;
    vl4u examined = 0;
    // The pages looked at are read one by one: reading ahead would pass the limit.
    read_ahead_pause pause(dba->get_db());
    for (int i = n_classes - 1; i >= 0 && bounds_[i] >= body && bounds_[i] >= k_phase4_smallest_bound; --i) {
        _DB_bit_vector* v = vector_of(fpbv_[i]);
        if (!v->n_set())
            continue;
        _DB_bit_iterator it(v);
        for (vl4u p = it.first(); it.valid(); p = it.next()) {
            if (++examined > limit)
                goto reuse;
            _DB_page_header* ph = dba->page_header_of_page(p);
            if (ph->largest_free() < body)
                continue;
            void* retval = serve(ph, body, count, vh, ts, dba);
            if (!retval || !within_one_page(retval, body))
                check_failed("SAME_PAGE((((vladdr)retval)+req_sz-1), retval)", __LINE__);
            if (cache)
                cache->set_current(ph);
            return retval;
        }
    }
reuse:
    if (reuse_free_run(dba, cache)) {
        if (void* rv = from_current_page(body, count, vh, ts, dba, cache))
            return rv;
        if (void* rv = from_mapped_pages(body, count, vh, ts, dba, cache))
            return rv;
    }
    vl4u pages = dba->n_pages();
    dba->group_record(_DB_alloc::system_page_group)->ensure_capacity(dba, pages, 8 * ((pages + 1) / 32) + 1);
    void* retval = nullptr;
    _DB_page_header* ph = nullptr;
    while (!retval) {
        ph = dba->append_page(group_ == _DB_alloc::user_page_group);
        if (ph->largest_free() >= body)
            retval = serve(ph, body, count, vh, ts, dba);
    }
    if (cache)
        cache->set_current(ph);
    if (!retval || !within_one_page(retval, body))
        check_failed("SAME_PAGE((((vladdr)retval)+req_sz-1), retval)", __LINE__);
    return retval;
}

bool _DB_page_group::reuse_free_run(_DB_alloc* dba, _DB_page_group_cache* cache)
{
    _DB_bit_vector* runs = vector_of(free_runs_, true);
    if (!runs || !runs->n_set())
        return false;
    _DB_bit_iterator it(runs);
    vl4u p = it.first();
    runs->clear(p);
    _DB_page_header* first = dba->page_header_of_page(p);
    vl4u n = first->pages_of_run();
    void* block = first->first_free()->body();
    _DB_page_header* kept = first->next_in_group();
    // The later pages are laid out while the map still names the run, so that their
    // fetch never takes their old contents for a page header.
    add_page(first, kept, dba, true);
    if (cache)
        cache->mark_mapped(p);
    for (vl4u k = 1; k < n; ++k) {
        char* page = reinterpret_cast<char*>(first) + k * DB_PAGE_SIZE;
        if (cache)
            cache->add_page(page);
        else
            add_page(page, nullptr, dba, false);
    }
    dba->large_object_map()->remove(block, n);
    if (cache)
        cache->set_current(first);
    return true;
}

void _DB_page_group::update_class(_DB_alloc* dba, _DB_page_header* ph, vl4u old_largest)
{
    int old_bvnum = class_of(old_largest);
    int new_bvnum = class_of(ph->largest_free());
    if (old_bvnum == new_bvnum)
        return;
    vl4u pgnum = dba->which_page(ph);
    if (!vector_of(fpbv_[old_bvnum])->test(pgnum))
        check_failed("fpbv[old_bvnum].resolve()->is_set(pgnum)", __LINE__);
    if (vector_of(fpbv_[new_bvnum])->test(pgnum))
        check_failed("!fpbv[new_bvnum].resolve()->is_set(pgnum)", __LINE__);
    vector_of(fpbv_[old_bvnum])->clear(pgnum);
    vector_of(fpbv_[new_bvnum])->set(pgnum);
}

_DB_page_header* _DB_page_group::add_page(void* addr, _DB_page_header* kept_link, _DB_alloc* dba, bool keep)
{
    _DB_page_header* ph = _DB_page_header::lay_out(addr, group_, dba->as_start(), DB_PAGE_SIZE);
    if (!keep)
        count_ += 1;
    vl4u p = dba->which_page(ph);
    // Pages of the other group may have moved the page numbers past this group's vectors.
    if (p >= vector_of(fpbv_[n_classes - 1])->n_bits())
        ensure_capacity(dba, p, 1);
    vector_of(fpbv_[n_classes - 1])->set(p);
    if (group_ == _DB_alloc::user_page_group)
        ensure_capacity(dba, p, 1);
    if (keep) {
        ph->next_link().set(kept_link);
    } else {
        ph->link_into_group(first_.get());
        first_.set(ph);
    }
    if (group_ == _DB_alloc::system_page_group)
        ensure_capacity(dba, p, 1);
    return ph;
}

_DB_page_header* _DB_page_group::add_run(void* addr, vl4u n_pages, _DB_alloc* dba)
{
    _DB_page_header* ph = _DB_page_header::lay_out(addr, group_, dba->as_start(), n_pages * DB_PAGE_SIZE);
    count_ += 1;
    ph->link_into_group(first_.get());
    first_.set(ph);
    ensure_capacity(dba, dba->which_page(ph), n_pages);
    return ph;
}

void _DB_page_group::ensure_capacity(_DB_alloc* dba, vl4u page, vl4u n)
{
    auto roomy = [&](const _DB_bit_vector* v) { return uint64_t(v->n_bits()) * 3 / 4 > uint64_t(page) + n; };
    // Nothing is written when the vectors are large enough: a read-only database gets
    // this far before it is refused the new page.
    bool all_roomy = true;
    for (auto& link : fpbv_)
        all_roomy = all_roomy && roomy(vector_of(link));
    if ((flags_ & 1) || all_roomy)
        return;
    busy_guard busy(flags_);
    for (auto& link : fpbv_) {
        _DB_bit_vector* v = vector_of(link);
        if (roomy(v))
            continue;
        vl4u bits = vl4u((uint64_t(page + n) * 3 / 2) & ~uint64_t(31)) + 32;
        _DB_bit_vector* grown = _DB_bit_vector::copy(v, dba, bits);
        link.set(grown);
        _DB_bit_vector::destroy(v);
    }
}

void _DB_page_group::mark_free_run(_DB_alloc* dba, vl4u page)
{
    _DB_bit_vector* v = vector_of(free_runs_, true);
    if (!v) {
        v = _DB_bit_vector::create(dba, k_initial_bits);
        free_runs_.set(v);
    }
    if (page >= v->n_bits()) {
        vl4u cap = v->n_bits();
        vl4u bits = uint64_t(cap) * 2 > page ? cap * 2 : page * 2;
        _DB_bit_vector* grown = _DB_bit_vector::copy(v, dba, bits);
        free_runs_.set(grown);
        _DB_bit_vector::destroy(v);
        v = grown;
    }
    // A second free of the run is reported by the page; the count of set bits stays true.
    if (!v->test(page))
        v->set(page);
}

void _DB_page_group::free(void* addr, _DB_alloc* dba, _DB_page_group_cache*)
{
    _DB_large_object_map* map = dba->large_object_map();
    void* object = map ? map->lookup(addr) : nullptr;
    bool large = object != nullptr;
    if (large) {
        if (object != addr)
            throw vl_err("Attempt to pass an invalid address to free");
        mark_free_run(dba, dba->which_page(addr));
    }
    _DB_page_header* ph = dba->page_header_of(addr);
    vl4u old = ph->largest_free();
    ph->freechunk(addr, large, group_, dba);
    if (!large)
        update_class(dba, ph, old);
}

void _DB_page_group::fetch_system_pages(_DB_alloc* dba, bool with_runs)
{
    if (group_ != _DB_alloc::system_page_group)
        check_failed("page_group == _DB_allocator::system_page_group", __LINE__);
    vl4u seen = 0;
    for (_DB_page_header* ph = first_.get(); ph; ph = ph->next_in_group()) {
        // No page can be in the list twice: a longer list has a loop. Every header sits at
        // the start of its page (page 0's behind the database header).
        if (++seen > dba->n_pages() || ph != dba->page_header_of_page(dba->which_page(ph)))
            corrupt(1010);
        if (dba->which_page(ph) != 0)
            dba->make_system_page_resident(ph, with_runs);
        if (ph->get_page_group() != _DB_alloc::system_page_group)
            check_failed("get_page_group() == _DB_allocator::system_page_group", __LINE__);
    }
}

bool _DB_page_group::in_its_class(_DB_alloc* dba, _DB_page_header* ph) const
{
    return vector_of(fpbv_[class_of(ph->largest_free())])->test(dba->which_page(ph));
}

bool _DB_page_group::in_free_runs(vl4u page) const
{
    const _DB_bit_vector* v = vector_of(free_runs_, true);
    return v && page < v->n_bits() && v->test(page);
}

void _DB_page_group::check_count(_DB_alloc*) const
{
    vl4u n = 0;
    for (_DB_page_header* ph = first_.get(); ph; ph = ph->next_in_group())
        if (++n > count_)
            corrupt(890);
    if (n < count_)
        corrupt(895);
}

void _DB_page_group::self_check(_DB_alloc* dba)
{
    vl4u n = 0;
    for (_DB_page_header* ph = first_.get(); ph; ph = ph->next_in_group()) {
        if (++n > count_)
            corrupt(931);
        ph->self_check(dba);
    }
    if (n != count_)
        corrupt(937);
    check_free_runs(dba);
}

void _DB_page_group::check_free_runs(_DB_alloc* dba)
{
    _DB_bit_vector* v = vector_of(free_runs_, true);
    if (!v)
        return;
    _DB_large_object_map* map = dba->large_object_map();
    _DB_bit_iterator it(v);
    for (vl4u p = it.first(); it.valid(); p = it.next()) {
        _DB_page_header* ph = dba->page_header_of_page(p);
        if (ph->first_object())
            corrupt(914);
        if (map && !map->lookup(ph))
            corrupt(917);
        ph->self_check(dba);
    }
}

void _DB_page_group::dump(_DB_alloc* dba)
{
    vl4u seen = 0;
    for (_DB_page_header* ph = first_.get(); ph && ++seen <= count_; ph = ph->next_in_group())
        ph->dump(dba);
}

// ---- the companion ----

_DB_page_group_cache::_DB_page_group_cache(_DB_page_group* record, _DB_alloc* dba, vl4u n_pages)
    : record_(record), dba_(dba), mapped_(_DB_bit_vector::create(n_pages * 2 > 64 ? n_pages * 2 : 64))
{
}

_DB_page_group_cache::~_DB_page_group_cache() { _DB_bit_vector::destroy(mapped_); }

void* _DB_page_group_cache::allocate(size_t length, vl_typespec* ts, vl4u count, _DB_page_header* hint)
{
    return record_->allocate(length, ts, count, dba_, this, hint);
}

void _DB_page_group_cache::free(void* addr) { record_->free(addr, dba_, this); }

_DB_page_header* _DB_page_group_cache::add_page(void* addr)
{
    _DB_page_header* ph = record_->add_page(addr, nullptr, dba_, false);
    mark_mapped(dba_->which_page(ph));
    return ph;
}

_DB_page_header* _DB_page_group_cache::add_run(void* addr, vl4u n_pages)
{
    _DB_page_header* ph = record_->add_run(addr, n_pages, dba_);
    mark_mapped(dba_->which_page(ph));
    return ph;
}

void _DB_page_group_cache::mark_mapped(vl4u page)
{
    if (is_mapped(page))
        return;
    mapped_ = _DB_bit_vector::record_page(mapped_, page);
}

void _DB_page_group_cache::forget(vl4u page)
{
    if (is_mapped(page))
        mapped_->clear(page);
    if (current_ && dba_->which_page(current_) == page)
        current_ = nullptr;
}

bool _DB_page_group_cache::is_mapped(vl4u page) const { return page < mapped_->n_bits() && mapped_->test(page); }

} // namespace vl_vlt
