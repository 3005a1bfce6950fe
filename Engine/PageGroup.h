// Page groups: the persistent record of a group of pages and its in-memory companion for an open database.
#pragma once

#include "Engine/BitVector.h"
#include "Engine/PageHeader.h"

namespace vl_vlt {

class _DB_alloc;
class _DB_bit_vector;
class _DB_page_group_cache;
class _DB_page_header;
class vl_typespec;

// The 72-byte record in the database header (system group at 64, user group at 136):
// group number, number of page headers (pages and runs), first page header, eight
// size-class vectors, their bounds, the free-run vector, zero, flags (bit 0: the
// vectors are being enlarged).
class _DB_page_group {
public:
    static constexpr int n_classes = 8;

    void construct(vl4u group, _DB_alloc* dba);

    void* allocate(size_t length, vl_typespec* ts, vl4u count, _DB_alloc* dba, _DB_page_group_cache* cache,
                   _DB_page_header* hint);
    void free(void* addr, _DB_alloc* dba, _DB_page_group_cache* cache);

    // A new single page at addr: laid out, counted unless it keeps the place of the
    // page it replaces (keep: its next link becomes kept_link), in class 7.
    _DB_page_header* add_page(void* addr, _DB_page_header* kept_link, _DB_alloc* dba, bool keep);
    _DB_page_header* add_run(void* addr, vl4u n_pages, _DB_alloc* dba);
    // Enlarges the class vectors so that pages up to page + n fit with room to spare.
    void ensure_capacity(_DB_alloc* dba, vl4u page, vl4u n);
    // Makes every page of the system group resident without relocation.
    void fetch_system_pages(_DB_alloc* dba, bool with_runs);

    _DB_page_header* first_page() const { return first_.get(); }
    vl4u group() const { return group_; }
    vl4u count() const { return count_; }
    const _DB_bit_vector* class_vector(int i) const { return fpbv_[i].get(); }
    const _DB_bit_vector* free_runs() const { return free_runs_.get(); }
    vl2u bound(int i) const { return bounds_[i]; }
    // The first class whose bound is at least the largest free body.
    int class_of(vl4u largest) const;
    bool in_its_class(_DB_alloc* dba, _DB_page_header* ph) const;
    bool in_free_runs(vl4u page) const;
    // The page list holds exactly count pages (more: 890, fewer: 895).
    void check_count(_DB_alloc* dba) const;

    void self_check(_DB_alloc* dba);
    void check_free_runs(_DB_alloc* dba);
    void dump(_DB_alloc* dba);

private:
    void* allocate_large(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                         _DB_page_group_cache* cache, _DB_page_header* hint);
    void* allocate_small(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                         _DB_page_group_cache* cache, _DB_page_header* hint);
    void* from_mapped_pages(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                            _DB_page_group_cache* cache);
    void* from_current_page(vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba,
                            _DB_page_group_cache* cache);
    void* serve(_DB_page_header* ph, vl4u body, vl4u count, bool vh, vl_typespec* ts, _DB_alloc* dba);
    bool reuse_free_run(_DB_alloc* dba, _DB_page_group_cache* cache);
    void update_class(_DB_alloc* dba, _DB_page_header* ph, vl4u old_largest);
    void mark_free_run(_DB_alloc* dba, vl4u page);

    vl4u group_;
    vl4u count_;
    _DB_relative_offset<_DB_page_header> first_;
    _DB_relative_offset<_DB_bit_vector> fpbv_[n_classes];
    vl2u bounds_[n_classes];
    _DB_relative_offset<_DB_bit_vector> free_runs_;
    vl4u zero_;
    vl4u flags_;
};
static_assert(sizeof(_DB_page_group) == 72);

// What an open database keeps beside a group's record: the pages mapped since the open
// (a heap bit vector) and the page that served the last small allocation.
class _DB_page_group_cache {
public:
    _DB_page_group_cache(_DB_page_group* record, _DB_alloc* dba, vl4u n_pages);
    ~_DB_page_group_cache();
    _DB_page_group_cache(const _DB_page_group_cache&) = delete;
    _DB_page_group_cache& operator=(const _DB_page_group_cache&) = delete;

    void* allocate(size_t length, vl_typespec* ts, vl4u count, _DB_page_header* hint);
    void free(void* addr);
    _DB_page_header* add_page(void* addr);
    _DB_page_header* add_run(void* addr, vl4u n_pages);
    void mark_mapped(vl4u page);
    void forget(vl4u page);
    bool is_mapped(vl4u page) const;
    const _DB_bit_vector* mapped() const { return mapped_; }

    _DB_page_group* record() const { return record_; }
    _DB_page_header* current() const { return current_; }
    void set_current(_DB_page_header* ph) { current_ = ph; }
    void clear_current() { current_ = nullptr; }

private:
    _DB_page_group* record_;
    _DB_alloc* dba_;
    _DB_bit_vector* mapped_;
    _DB_page_header* current_ = nullptr;
};

} // namespace vl_vlt
