// Page headers: the 24 bytes at the start of every database page and page run, and the work done inside one page.
#pragma once

#include "Engine/ObjectHeader.h"

namespace vl_vlt {

class _DB_alloc;

// Offsets 0 group, 4 free bytes, 8 first object (16-bit relative), 10 first free block
// (16-bit relative), 12 address-space start the page's pointers are valid for, 16 next
// page header of the group (32-bit relative), 20 largest free body of a small page,
// 22 zero. Page 0's header lies at 2048, behind the database header; a run of pages
// for one large object has one header, on its first page.
class _DB_page_header {
public:
    enum page_type { system_page = 0, user_page = 1 };

    // A new page or run at addr (size 2048 for page 0, 4096 for a page, n x 4096 for a
    // run): no objects, one free block filled with 0xBA.
    static _DB_page_header* lay_out(void* addr, vl4u group, uintptr_t as_start, vl4u size);

    vl4u get_page_group() const { return group_; }
    page_type get_page_type() const { return group_ == 0 ? system_page : user_page; }
    vl4u free_bytes() const { return free_bytes_; }
    vl4u largest_free() const { return largest_; }
    _DB_object_header* first_object() const { return objects_.get(); }
    _DB_object_header* first_free() const { return free_.get(); }
    _DB_page_header* next_in_group() const { return next_.get(); }
    _DB_relative_offset<_DB_page_header>& next_link() { return next_; }
    uintptr_t get_as_start() const { return as_start_; }
    void set_as_start(uintptr_t start) { as_start_ = vl4u(start); }
    // True when the first object is large, or without objects when the free space is
    // more than a single page holds.
    bool is_run() const;

    // Puts this page at the head of a group's list; its own link must be null.
    _DB_page_header* link_into_group(_DB_page_header* head);
    // Pages spanned by the run's single free block (which must be large).
    vl4u pages_of_run() const;

    // The object address, or null when no free block of this page takes req bytes.
    void* findchunk(vl4u req, vl4u count, bool vector_header, vl_typespec* ts, vl4u group, _DB_alloc* dba);
    void freechunk(void* addr, bool large, vl4u group, _DB_alloc* dba);
    void recompute_largest();

    // Numbered checks raise vl_err_heap_corruption; full also consults the large-object map.
    void verify(_DB_alloc* dba, vl4u group, bool full);
    void dump(_DB_alloc* dba);
    // Shifts every object's pointers to the current address-space start and rewrites
    // virtual tables; check only validates them.
    void relocate(_DB_alloc* dba, bool check = false);
    void self_check(_DB_alloc* dba);

private:
    void coalesce(_DB_object_header* header, _DB_object_header** head, vl4u* length, _DB_alloc* dba);
    void unlink_free(_DB_object_header* block);
    bool page0() const;

    vl4u group_;
    vl4u free_bytes_;
    _DB_relative_offset<_DB_object_header, vl_int16> objects_;
    _DB_relative_offset<_DB_object_header, vl_int16> free_;
    vl4u as_start_;
    _DB_relative_offset<_DB_page_header> next_;
    vl2u largest_;
    vl2u zero_;
};
static_assert(sizeof(_DB_page_header) == PAGE_HEADER_SIZE);

// Checks an allocated block of a page's object list before its body is used: it lies
// inside its page (a large one inside its database, behind its run's page header) and
// its body holds its count of ts's elements. element_size is the file's size of the
// block's tag. Raises vl_err_heap_corruption.
void _DB_check_object(const _DB_object_header* o, vl4u element_size, const vl_typespec* ts);

// Whether two addresses lie in one 4096-byte page.
inline bool _DB_same_page(const void* a, const void* b)
{
    return reinterpret_cast<uintptr_t>(a) / 4096 == reinterpret_cast<uintptr_t>(b) / 4096;
}

} // namespace vl_vlt
