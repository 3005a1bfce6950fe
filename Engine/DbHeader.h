// The database file header: magic text, format version, address-space record and type-info table.
#pragma once

#include "Engine/Chash.h"
#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class _DB_object_store;
class _DB_root;
class vl_typespec;

constexpr vl4u DB_PAGE_SIZE = 4096;
constexpr vl4u DB_HEADER_SIZE = 2048;
constexpr vl4u DB_HEADER_SUPER_SIZE = 48;
constexpr vl2u DB_FORMAT_MAJOR = 1;
constexpr vl2u DB_FORMAT_MINOR = 2;
// Tags 0 to 23 are fixed by the engine and never recorded in a header.
constexpr vl4u max_builtin_tag = 24;
constexpr vl4u DB_TYPE_INFO_INLINE = 100;  // tags 24 to 123 live in the header
constexpr vl4u DB_TYPE_INFO_PER_OFLO = 100;

// "DALMARCO LABS HEAP FILE" and its terminating zero: 24 bytes.
extern const char DB_MAGIC[24];
// The first 17 bytes of a file while it is being created (no terminating zero).
extern const char DB_IN_CREATION[18];
constexpr size_t DB_IN_CREATION_LENGTH = 17;

// Name and element size of a built-in tag (0 to 23); null and 0 beyond them.
const char* _DB_builtin_type_name(vl4u tag);
vl4u _DB_builtin_type_size(vl4u tag);

// One type tag's record: the tag, the element size and the type's name, a character
// array in the database's own page group.
struct _Pers_type_info {
    vl2u tag;
    vl2u reserved;
    vl4u size;
    _DB_relative_offset<char> name;

    const char* get_name() const { return name.get(); }
    // Stores tag and size and a fresh copy of text (freeing the old name first).
    void set(_DB_object_store* store, vl2u tag, vl4u size, const char* text);
};
static_assert(sizeof(_Pers_type_info) == 12);

// A further hundred records, chained from the header (built-in type 17).
struct _Pers_type_info_oflo {
    _DB_relative_offset<_Pers_type_info_oflo> next;
    _Pers_type_info entries[DB_TYPE_INFO_PER_OFLO];
};
static_assert(sizeof(_Pers_type_info_oflo) == 1204);

// Results of validate_header.
enum _DB_header_check { DB_HEADER_VALID = 0, DB_HEADER_BAD_MAGIC = 1, DB_HEADER_BAD_PAGE_SIZE = 2, DB_HEADER_BAD_VERSION = 3 };

// The first 48 bytes: all that is read of a file before anything of it is mapped.
class _DB_header_super {
public:
    // Lays out the 48 bytes for a header mapped at as_start, which must be its own address.
    void write(uintptr_t as_start);
    // 0 valid, 1 wrong magic text, 2 page size other than the system's, 3 other version.
    int validate_header() const;
    // The opener's check of the first bytes of a file (n of them): fewer than 48 bytes,
    // a wrong magic text or page size raise vl_err_not_a_database, another format
    // version vl_err_version_mismatch, both naming path.
    static void check_file_start(const void* bytes, size_t n, const char* path);

    uintptr_t as_start() const { return as_start_; }
    // Records a new mapping address (a remap); it must lie below 4 GiB.
    void set_as_start(uintptr_t start);
    vl4u size() const { return db_size_; }
    const vl4u* size_field() const { return &db_size_; }
    void set_size(vl4u bytes) { db_size_ = bytes; }
    vl4u n_pages() const { return db_size_ / page_size_; }
    vl4u page_size() const { return page_size_; }
    vl2u major() const { return major_; }
    vl2u minor() const { return minor_; }
    vl4u dirty() const { return dirty_; }
    vl4u timestamp() const { return timestamp_; }
    // The commit protocol writes both together.
    void set_dirty(vl4u flag, vl4u stamp)
    {
        dirty_ = flag;
        timestamp_ = stamp;
    }

private:
    friend struct _DB_header_layout;
    char magic_[24];
    vl4u dirty_;
    vl4u timestamp_;
    vl4u as_start_;
    vl4u db_size_;
    vl4u page_size_;
    vl2u major_;
    vl2u minor_;
};
static_assert(sizeof(_DB_header_super) == DB_HEADER_SUPER_SIZE);

// The 2048-byte header at the start of page 0.
class _DB_header {
public:
    static constexpr size_t PAGE_GROUP_RECORD_SIZE = 72;

    // A new database's header, from the address-space start already at offset 32:
    // the 48 bytes, null links, highest tag 23, everything else zero. The allocator
    // then builds its two page-group records in place.
    void construct();

    _DB_header_super& super() { return super_; }
    const _DB_header_super& super() const { return super_; }
    int validate_header() const { return super_.validate_header(); }
    uintptr_t as_start() const { return super_.as_start(); }
    vl4u size() const { return super_.size(); }
    vl4u n_pages() const { return super_.n_pages(); }

    // Record of page group 0 (system) or 1 (user), laid out by the allocator.
    void* page_group_record(int group) { return page_groups_[group]; }
    _DB_relative_offset<void>& root_table() { return root_table_; }
    _DB_relative_offset<void>& large_object_map() { return large_object_map_; }
    vl4u highest_tag() const { return highest_tag_; }

    // The record of a tag from 24 on, inline or in the overflow chain.
    _Pers_type_info* entry_of(vl4u tag) const;
    const char* name_of(vl4u tag) const;
    vl4u size_of(vl4u tag) const;
    // Gives ts the next tag: a record (and overflow blocks on the way, in store) with
    // ts's size and name. The caller enters the record into its name index.
    _Pers_type_info* add_tag(_DB_object_store* store, vl_typespec* ts);
    // Rewrites tag's record for new_ts; its name must be old_ts's.
    void rename_entry(_DB_object_store* store, vl4u tag, vl_typespec* old_ts, vl_typespec* new_ts);

    // The root table, a text-keyed table in the system page group made with the first
    // root. A name already used raises vl_err_root_exists before anything is allocated
    // for the new root.
    using root_table_type = _Chash<vl_char_star_nocopy, _DB_root>;
    _DB_root* create_root(_DB_object_store* store, const char* name);
    _DB_root* find_root(const char* name) const;
    vl4u get_n_roots() const;
    // Up to max roots, in table order, into roots; count says how many.
    void get_all_roots(vl4u max, _DB_root** roots, vl4u* count) const;
    void remove_root(_DB_root* root);
    // Every root whose value the map holds gets the mapped address (-1: null).
    void remap_roots(const _VKR_relocation_map& map);

private:
    friend struct _DB_header_layout;
    _DB_header_super super_;
    _DB_relative_offset<void> root_table_;
    _DB_relative_offset<void> large_object_map_;
    _DB_relative_offset<_Pers_type_info_oflo> type_info_oflo_;
    vl4u highest_tag_;
    unsigned char page_groups_[2][PAGE_GROUP_RECORD_SIZE];
    _Pers_type_info type_info_[DB_TYPE_INFO_INLINE];
    unsigned char reserved_[640];
};
static_assert(sizeof(_DB_header) == DB_HEADER_SIZE);

} // namespace vl_vlt
