// The database allocator: an open database's way to its header, page groups, type manager and large-object map.
#pragma once

#include "Engine/ObjectStore.h"
#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class VLDB;
class _DB_header;
class _DB_object_header;
class _DB_large_object_map;
class _DB_page_group;
class _DB_page_group_cache;
class _DB_page_header;
class _DB_root;
class _DB_type_mgr;
class vl_typespec;

// One per open database, owned by it. Every call runs under the engine lock. Pages
// are numbered from the address-space start; page 0's header lies at 2048.
class _DB_alloc final : public _DB_object_store {
public:
    static constexpr vl4u system_page_group = 0;
    static constexpr vl4u user_page_group = 1;

    // For a new database the header (its start already at offset 32) is built here.
    _DB_alloc(VLDB* db, _DB_header* header, bool new_db);
    ~_DB_alloc();
    _DB_alloc(const _DB_alloc&) = delete;
    _DB_alloc& operator=(const _DB_alloc&) = delete;

    // The large-object map when missing, the system pages resident, the type manager filled.
    void start();
    void reset_after_abort();
    void reset_after_undo();
    // Every system page resident again (after pages were given back).
    void make_system_pages_resident();

    VLDB* get_db() const { return db_; }
    _DB_header* get_db_header() const { return header_; }
    uintptr_t as_start() const { return reinterpret_cast<uintptr_t>(header_); }
    vl4u db_size() const;
    vl4u n_pages() const;
    vl4u which_page(const void* addr) const;
    _DB_page_header* page_header_of(const void* addr) const;
    _DB_page_header* page_header_of_page(vl4u n) const;
    _DB_page_header* first_user_page() const;
    _DB_page_group* group_record(vl4u group) const;
    _DB_page_group_cache* companion(vl4u group) const { return companions_[group]; }
    _DB_large_object_map* large_object_map() const;

    // The object store: bytes for count elements of ts (the array cookie included), in
    // the system group or the user group, zero-filled.
    void* allocate(size_t bytes, vl_typespec* ts, unsigned count, bool system_group) override;
    void release(void* body) override { free(body); }
    _DB_type_mgr* type_mgr() override { return types_; }

    void* alloc(size_t length, vl_typespec* ts, vl4u count, bool user);
    // In the page of near (or of the large object holding it) when it has room.
    void* alloc_near(size_t length, vl_typespec* ts, vl4u count, const void* near, bool user);
    void free(void* addr);

    // One more page (or a run of n) at the end of the file, laid out for the group.
    _DB_page_header* append_page(bool user);
    _DB_page_header* append_run(bool user, vl4u n_pages);
    // The large object (or the freed run's block) whose run holds addr, else null.
    void* large_object_of(const void* addr) const;

    // Bookkeeping of the pages mapped since the database was opened.
    void page_mapped(vl4u page, vl4u group);
    void page_forgotten(_DB_page_header* ph);
    void page_forgotten(const void* addr);
    // Makes a system page (and with_runs the rest of its run) readable, not relocated.
    void make_system_page_resident(_DB_page_header* ph, bool with_runs);

    _DB_root* create_root(const char* name);
    _DB_root* find_root(const char* name) const;
    vl4u get_n_roots() const;
    void get_all_roots(vl4u max, _DB_root** roots, vl4u* count) const;

    vl4u tag_of(const char* name) const;
    vl4u tag_of(const vl_typespec* ts) const;
    vl_typespec* typespec_of(const char* name);
    vl_typespec* typespec_of(vl4u tag);
    void rename_type(const char* old_name, const char* new_name);

    void self_check();
    void dump();

    // VL_VLT_TRACE_ALLOC and VL_VLT_VERIFY_ALLOC, read once per process.
    static bool trace_alloc();
    static bool verify_alloc();
    // Read from the environment again at the next allocator made (the engine's stop).
    static void forget_switches();

private:
    void* allocate_in(_DB_page_group_cache* cache, vl4u group, size_t length, vl_typespec* ts, vl4u count,
                      _DB_page_header* hint);
    void ensure_tag(vl_typespec* ts);

    VLDB* db_;
    _DB_header* header_;
    _DB_type_mgr* types_;
    _DB_page_group_cache* companions_[2] = {nullptr, nullptr};
};

// The objects of one page, newest first: the address of each object's first element
// (behind the array cookie when there is one) and its typespec.
class _DB_page_object_iterator {
public:
    _DB_page_object_iterator(_DB_alloc* dba, _DB_page_header* ph) : dba_(dba), ph_(ph) {}
    // Null once the page has no further object.
    void* first(vl_typespec** ts);
    void* next(vl_typespec** ts);
    vl4u count() const;
    vl4u pages_spanned() const;

private:
    void* at(vl_typespec** ts);
    _DB_alloc* dba_;
    _DB_page_header* ph_;
    _DB_object_header* current_ = nullptr;
    vl4u steps_ = 0;
    // The type of the last object seen: objects of one type tend to follow each other.
    vl4u tag_ = 0;
    vl4u element_size_ = 0;
    vl_typespec* ts_ = nullptr;
};

} // namespace vl_vlt
