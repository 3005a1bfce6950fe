// The database file header: layout of the file, the header's writer and validator, the type-info table.
/*
** THE DATABASE FILE
**
** A database is one file (or one stream of a compound file) mapped page by page into
** the engine's persistent address range. The file is a sequence of 4096-byte pages.
**
**   page 0   | 0     .. 2047  database header (below)
**            | 2048  .. 2071  page header of page 0 (24 bytes)
**            | 2072  .. 4095  blocks
**   page n   | 0     .. 23    page header
**            | 24    .. 4095  blocks
**
** A run of pages holding one large object has one page header, at the start of its
** first page, and one block filling the rest of the run. Every block is an 8-byte
** block header followed by its body.
**
** The header (2048 bytes):
**
**   offset width  field
**   0      24     magic text "DALMARCO LABS HEAP FILE" and its zero byte
**   24     u32    dirty flag (an update has not been completed)
**   28     u32    timestamp written together with the dirty flag
**   32     u32    address-space start: where page 0 was mapped when last written
**   36     u32    database size in bytes (pages x 4096)
**   40     u32    page size (4096)
**   44     u16    format version major (1)
**   46     u16    format version minor (2)
**   48     i32    relative pointer to the root table
**   52     i32    relative pointer to the large-object map
**   56     i32    relative pointer to the first type-info overflow block
**   60     u32    highest type tag in use (23 in a new file)
**   64     72     page-group record of the system group (0)
**   136    72     page-group record of the user group (1)
**   208    1200   type-info records of tags 24 to 123 (12 bytes each)
**   1408   640    reserved
**
** A type-info record is: u16 tag, u16 zero, u32 element size, i32 relative pointer
** to the type's name. An overflow block (built-in type 17, 1204 bytes) is an i32
** relative pointer to the next block and a hundred records: the first block holds
** tags 124 to 223, the next 224 to 323, and so on.
**
** A relative pointer stores the signed distance from its own field to the target:
** 0 is null, -1 is the field itself, any other v is field + v.
**
** INVARIANTS
**
**   1. All integers are little-endian. The file is a whole number of pages; the size
**      at offset 36 is that number times 4096, and the page size at 40 is 4096.
**   2. Page n lies at file offset n x 4096 and is mapped at start + n x 4096, where
**      start is the 32-bit address at offset 32: the persistent range lies below
**      4 GiB, so every address field of the file keeps its 32 bits.
**   3. A file is a database only when its first 24 bytes are the magic text with its
**      zero byte, its page size is the system's and its version is 1.2. While a file
**      is being created its first 17 bytes are "HFILE IN_CREATION": it fails the
**      magic test until the header has been written whole.
**   4. Links of the header, the page list and the dictionaries are 32-bit relative
**      pointers; links inside one page are 16-bit ones. No relative pointer needs
**      rewriting when the database is mapped elsewhere.
**   5. Tags 0 to 23 are built in and never recorded; tag 0 is never carried by an
**      allocated block. The counter at 60 only grows; every tag from 24 to it has a
**      record, inline below 124, in the overflow chain from 124, the chain's blocks
**      in tag order. Tags are 16 bits in block headers, so the counter stops at 65535.
**   6. A record's name is a character array of the system page group; two records
**      never carry the same name (a type's tag is found by its name).
**   7. Page 0 belongs to the system page group.
**   8. Bodies are whole multiples of 8 bytes, at least 8; every free block ends with a
**      4-byte trailer pointing back to its own header.
**   9. Absolute pointers inside application objects are valid for the start recorded
**      in their page's header and are shifted when the page is first mapped at another
**      start; virtual-table pointers are rewritten every time a page is mapped.
**  10. The dirty flag and the timestamp are written together; a non-zero flag means
**      the file holds changes of an update that was not completed, to be matched
**      against the log by its timestamp.
**  11. Bytes 208 to 2047 are zero in a new file; the reserved bytes stay zero.
**
** STATES OF A FILE
**
**   IN_CREATION --header written--> CLEAN --update writes pages--> DIRTY
**        ^                            ^                             |
**        |                            +------commit completed-------+
**   (a crash here leaves a file that is never taken for a database)
*/
#include "Engine/DbHeader.h"

#include <cstring>
#include <unistd.h>

#include "Engine/DbRoot.h"
#include "Engine/InternalTypes.h"
#include "Engine/ObjectStore.h"
#include "Engine/Typespec.h"
#include "Engine/vaultine.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

const char DB_MAGIC[24] = "DALMARCO LABS HEAP FILE";
const char DB_IN_CREATION[18] = "HFILE IN_CREATION";

// Offsets of the file format, checked against the compiler's layout.
struct _DB_root_layout {
    static_assert(offsetof(_DB_root, tag_) == 0);
    static_assert(offsetof(_DB_root, zero_) == 2);
    static_assert(offsetof(_DB_root, name_) == 4);
    static_assert(offsetof(_DB_root, value_) == 8);
};

struct _DB_header_layout {
    static_assert(offsetof(_DB_header_super, magic_) == 0);
    static_assert(offsetof(_DB_header_super, dirty_) == 24);
    static_assert(offsetof(_DB_header_super, timestamp_) == 28);
    static_assert(offsetof(_DB_header_super, as_start_) == 32);
    static_assert(offsetof(_DB_header_super, db_size_) == 36);
    static_assert(offsetof(_DB_header_super, page_size_) == 40);
    static_assert(offsetof(_DB_header_super, major_) == 44);
    static_assert(offsetof(_DB_header_super, minor_) == 46);
    static_assert(offsetof(_DB_header, super_) == 0);
    static_assert(offsetof(_DB_header, root_table_) == 48);
    static_assert(offsetof(_DB_header, large_object_map_) == 52);
    static_assert(offsetof(_DB_header, type_info_oflo_) == 56);
    static_assert(offsetof(_DB_header, highest_tag_) == 60);
    static_assert(offsetof(_DB_header, page_groups_) == 64);
    static_assert(offsetof(_DB_header, page_groups_) + _DB_header::PAGE_GROUP_RECORD_SIZE == 136);
    static_assert(offsetof(_DB_header, type_info_) == 208);
    static_assert(offsetof(_DB_header, reserved_) == 1408);
    static_assert(offsetof(_Pers_type_info, tag) == 0);
    static_assert(offsetof(_Pers_type_info, reserved) == 2);
    static_assert(offsetof(_Pers_type_info, size) == 4);
    static_assert(offsetof(_Pers_type_info, name) == 8);
    static_assert(offsetof(_Pers_type_info_oflo, entries) == 4);
};

namespace {

struct BuiltinType {
    const char* name;
    vl4u size;
};

// Sizes are those of this build: "void*" is a 64-bit pointer, the "long" types
// describe the 32-bit LONG and DWORD, the engine's records keep their file sizes.
const BuiltinType k_builtin[max_builtin_tag] = {
    {"dummy", 0},
    {"char", 1},
    {"short", 2},
    {"int", 4},
    {"long", 4},
    {"float", 4},
    {"void*", 8},
    {"signed char", 1},
    {"signed short", 2},
    {"signed int", 4},
    {"signed long", 4},
    {"unsigned char", 1},
    {"unsigned short", 2},
    {"unsigned int", 4},
    {"unsigned long", 4},
    {"double", 8},
    {"long double", 8},
    {"_Pers_type_info_oflo", 1204},
    {"_DB_root", 12},
    {"_DB_large_object_map", 24},
    {"_Chash<_DB_relative_offset<char,vl_int32>,char*>", 24},
    {"_Chash_slot<_DB_relative_offset<char,vl_int32> >", 12},
    {"_Chash<vl_char_star_nocopy,_DB_root*>", 24},
    {"_Chash_slot<vl_char_star_nocopy>", 12},
};

vl4u system_page_size()
{
    static const vl4u size = vl4u(sysconf(_SC_PAGESIZE));
    return size;
}

[[noreturn]] void check_failed(const char* expr, int line) { _VKR_assertion_violation(expr, __FILE__, line); }

} // namespace

void _VKR_relative_offset_violation(const char* expr, int line) { _VKR_assertion_violation(expr, "DbRelativeOffset", line); }

const char* _DB_builtin_type_name(vl4u tag) { return tag < max_builtin_tag ? k_builtin[tag].name : nullptr; }

vl4u _DB_builtin_type_size(vl4u tag) { return tag < max_builtin_tag ? k_builtin[tag].size : 0; }

void _Pers_type_info::set(_DB_object_store* store, vl2u t, vl4u sz, const char* text)
{
    tag = t;
    size = sz;
    if (char* old = name.get()) {
        name.set(nullptr);
        store->release(old);
    }
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(store->allocate(n, vl_typespec::get_char(), unsigned(n), true));
    std::memcpy(copy, text, n);
    name.set(copy);
}

void _DB_header_super::write(uintptr_t start)
{
    if (start != reinterpret_cast<uintptr_t>(this) || start > 0xFFFFFFFFu)
        check_failed("_as_start == (vl4u)this", __LINE__);
    std::memset(this, 0, sizeof(*this));
    std::memcpy(magic_, DB_MAGIC, sizeof(DB_MAGIC));
    as_start_ = vl4u(start);
    db_size_ = system_page_size();
    page_size_ = system_page_size();
    major_ = DB_FORMAT_MAJOR;
    minor_ = DB_FORMAT_MINOR;
}

int _DB_header_super::validate_header() const
{
    if (std::memcmp(magic_, DB_MAGIC, sizeof(DB_MAGIC)) != 0)
        return DB_HEADER_BAD_MAGIC;
    if (page_size_ != system_page_size())
        return DB_HEADER_BAD_PAGE_SIZE;
    if (major_ == DB_FORMAT_MAJOR && minor_ == DB_FORMAT_MINOR)
        return DB_HEADER_VALID;
    return DB_HEADER_BAD_VERSION;
}

void _DB_header_super::check_file_start(const void* bytes, size_t n, const char* path)
{
    if (n < sizeof(_DB_header_super))
        throw vl_err_not_a_database("%s is not a valid database.", path);
    _DB_header_super h;
    std::memcpy(&h, bytes, sizeof(h));
    switch (h.validate_header()) {
    case DB_HEADER_VALID:
        return;
    case DB_HEADER_BAD_VERSION:
        throw vl_err_version_mismatch(
            "Database %s has a format version %d.%d, which is incompatible with format %d.%d of this "
            "Vaultine/VLT Release (%d.%d.%d)",
            path, int(h.major_), int(h.minor_), int(DB_FORMAT_MAJOR), int(DB_FORMAT_MINOR),
            vaultine::release_major(), vaultine::release_minor(), vaultine::release_maintenance());
    default:
        throw vl_err_not_a_database("%s is not a valid database.", path);
    }
}

void _DB_header_super::set_as_start(uintptr_t start)
{
    if (start > 0xFFFFFFFFu)
        check_failed("start <= 0xFFFFFFFF", __LINE__);
    as_start_ = vl4u(start);
}

void _DB_header::construct()
{
    super_.write(super_.as_start());
    root_table_.set(nullptr);
    large_object_map_.set(nullptr);
    type_info_oflo_.set(nullptr);
    highest_tag_ = max_builtin_tag - 1;
    std::memset(page_groups_, 0, sizeof(page_groups_));
    std::memset(type_info_, 0, sizeof(type_info_));
    std::memset(reserved_, 0, sizeof(reserved_));
}

_Pers_type_info* _DB_header::entry_of(vl4u tag) const
{
    if (tag < max_builtin_tag)
        check_failed("tag >= max_builtin_tag", __LINE__);
    // Tags come from block headers and the counter from the header: neither is trusted.
    if (tag > highest_tag_ || highest_tag_ > 0xFFFF)
        throw vl_err_heap_corruption("A type tag %u was found, beyond the highest tag %u of the database.", tag,
                                     highest_tag_);
    vl4u n = tag - max_builtin_tag;
    if (n < DB_TYPE_INFO_INLINE)
        return const_cast<_Pers_type_info*>(&type_info_[n]);
    n -= DB_TYPE_INFO_INLINE;
    _Pers_type_info_oflo* poflo = type_info_oflo_.get();
    while (poflo && n > DB_TYPE_INFO_PER_OFLO - 1) {
        poflo = poflo->next.get();
        n -= DB_TYPE_INFO_PER_OFLO;
    }
    if (!poflo)
        check_failed("poflo", __LINE__);
    return &poflo->entries[n];
}

const char* _DB_header::name_of(vl4u tag) const
{
    if (tag < max_builtin_tag)
        return _DB_builtin_type_name(tag);
    return entry_of(tag)->get_name();
}

vl4u _DB_header::size_of(vl4u tag) const
{
    if (tag == 0)
        check_failed("tag != 0", __LINE__);
    if (tag < max_builtin_tag) {
        vl4u size = _DB_builtin_type_size(tag);
        if (size == 0)
            check_failed("_size != 0", __LINE__);
        return size;
    }
    return entry_of(tag)->size;
}

_Pers_type_info* _DB_header::add_tag(_DB_object_store* store, vl_typespec* ts)
{
    // A tag beyond 16 bits would wrap onto the built-in tags in every block header.
    if (highest_tag_ >= 0xFFFF)
        check_failed("_highest_tag < 0xFFFF", __LINE__);
    vl2u tag = vl2u(highest_tag_ + 1);
    _Pers_type_info* entry;
    vl2u n = vl2u(tag - max_builtin_tag);
    if (n < DB_TYPE_INFO_INLINE) {
        entry = &type_info_[n];
    } else {
        n = vl2u(n - DB_TYPE_INFO_INLINE);
        _DB_relative_offset<_Pers_type_info_oflo>* link = &type_info_oflo_;
        for (;;) {
            if (link->is_null()) {
                void* mem = store->allocate(sizeof(_Pers_type_info_oflo), _VKR_internal_types::type_info_oflo(),
                                            0, true);
                std::memset(mem, 0, sizeof(_Pers_type_info_oflo));
                link->set(mem);
            }
            if (n < DB_TYPE_INFO_PER_OFLO)
                break;
            n = vl2u(n - DB_TYPE_INFO_PER_OFLO);
            link = &link->get()->next;
        }
        entry = &link->get()->entries[n];
    }
    entry->set(store, tag, ts->get_size(), ts->get_name());
    highest_tag_ = tag;
    return entry;
}

void _DB_header::rename_entry(_DB_object_store* store, vl4u tag, vl_typespec* old_ts, vl_typespec* new_ts)
{
    if (tag < max_builtin_tag)
        check_failed("tag >= max_builtin_tag", __LINE__);
    _Pers_type_info* pti = entry_of(tag);
    if (!pti->get_name() || std::strcmp(pti->get_name(), old_ts->get_name()) != 0)
        check_failed("!_VKR_strcmp(pti->get_name(), old_ts->get_name())", __LINE__);
    pti->set(store, vl2u(tag), new_ts->get_size(), new_ts->get_name());
}

void _DB_root::construct(_DB_object_store* store, const char* name)
{
    tag_ = 0;
    zero_ = 0;
    value_.set(nullptr);
    size_t n = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(store->allocate(n, vl_typespec::get_char(), unsigned(n), true));
    std::memcpy(copy, name, n);
    name_.set(copy);
}

_DB_root* _DB_header::create_root(_DB_object_store* store, const char* name)
{
    if (root_table_.is_null()) {
        void* mem = store->allocate(sizeof(root_table_type), _VKR_internal_types::root_table(), 0, true);
        auto* table = static_cast<root_table_type*>(mem);
        table->init(10);
        root_table_.set(table);
    }
    auto* table = static_cast<root_table_type*>(root_table_.get());
    if (table->find(name))
        throw vl_err_root_exists("A root named %s already exists", name);
    auto* root = static_cast<_DB_root*>(store->allocate(sizeof(_DB_root), _VKR_internal_types::db_root(), 0, true));
    root->construct(store, name);
    table->insert(root->get_name(), root);
    return root;
}

_DB_root* _DB_header::find_root(const char* name) const
{
    const auto* table = static_cast<const root_table_type*>(root_table_.get());
    return table ? table->find(name) : nullptr;
}

vl4u _DB_header::get_n_roots() const
{
    const auto* table = static_cast<const root_table_type*>(root_table_.get());
    return table ? table->live() : 0;
}

void _DB_header::get_all_roots(vl4u max, _DB_root** roots, vl4u* count) const
{
    *count = 0;
    const auto* table = static_cast<const root_table_type*>(root_table_.get());
    if (!table)
        return;
    int cursor = 0;
    for (_DB_root* r = table->first(cursor); r && *count < max; r = table->next(cursor))
        roots[(*count)++] = r;
}

void _DB_header::remove_root(_DB_root* root)
{
    if (auto* table = static_cast<root_table_type*>(root_table_.get()))
        table->remove(root->get_name());
}

void _DB_header::remap_roots(const _VKR_relocation_map& map)
{
    const auto* table = static_cast<const root_table_type*>(root_table_.get());
    if (!table)
        return;
    int cursor = 0;
    for (_DB_root* r = table->first(cursor); r; r = table->next(cursor)) {
        if (!r->value())
            continue;
        char* to = map.find(reinterpret_cast<uintptr_t>(r->value()));
        if (!to)
            continue;
        r->set_raw_value(to == reinterpret_cast<char*>(-1) ? nullptr : to, r->tag());
    }
}

} // namespace vl_vlt
