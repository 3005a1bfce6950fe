// Typespecs: the engine's description of a persistent type, the class typespec with its relocation table, the built-in ones.
#pragma once

#include <vector>

#include "Engine/Chash.h"

namespace vl_vlt {

class _DB_type_mgr;
class vl_database;

// A fetch hook: (object, delta, data, null). Kind 0 runs before an object is relocated,
// kind 1 after.
using vl_fetch_hook = void (*)(void* obj, intptr_t delta, void* data, void* reserved);
struct vl_fetch_hooks {
    vl_fetch_hook routine[2];
    void* data[2];
};

// The delta that only checks pointers and writes nothing.
constexpr intptr_t VL_RELOCATION_CHECK = -2;

// A relocation table, pointer-wide words: byte offsets of the pointer fields ended by
// -1, then pairs (byte offset of a virtual-table field, virtual table) ended by a pair
// whose virtual table is 0.
using vl_relocation_table = const intptr_t*;

class vl_typespec {
public:
    virtual void do_relocation(void* obj, const _VKR_relocation_map& map) const = 0;
    virtual void do_relocation(void* obj, intptr_t delta) const = 0;
    virtual unsigned get_size() const = 0;
    virtual const char* get_name() const { return name_; }
    virtual int needs_relocation() const = 0;

    // The registered typespec of a name (normalised first); a name ending in '*' or '&'
    // gives the built-in pointer typespec; null when nobody registered it.
    static vl_typespec* get_typespec(const char* name);
    static vl_typespec* get() { return nullptr; }
    // The registered typespec behind a class's typespec object: the object itself, as
    // shared libraries here reach exported data directly.
    static vl_typespec* get_internal(vl_typespec& ts) { return &ts; }
    static vl_typespec* get_internal(vl_typespec* ts) { return ts; }
    // The tag the database's type table gives this typespec (by its name), 0 for none.
    unsigned get_tag(const _DB_type_mgr& types) const;
    unsigned get_tag(vl_database* db) const;
    // The typespec of the persistent object whose extent holds address, with the
    // address's distance from the object's start and the object's element count (0 for a
    // single object); null for a null or transient address and where no object is.
    static vl_typespec* typespec_at(const void* address, unsigned& offset, unsigned& count);

    void _set_fetch_hook(int kind, vl_fetch_hook routine, void* data);
    void _unset_fetch_hook(int kind);
    const vl_fetch_hooks* fetch_hooks() const { return hooks_; }

    // The relocation driver: hooks around shifting the table's pointers by delta and
    // writing its virtual tables; with VL_RELOCATION_CHECK only the checks run.
    void _relocate(void* obj, intptr_t delta, vl_relocation_table table, const vl_typespec* ts) const;
    void _relocate(void* obj, intptr_t delta, vl_relocation_table table) const { _relocate(obj, delta, table, nullptr); }
    // Pointer fields found in the map get the mapped address (-1: null).
    void _relocate(void* obj, const _VKR_relocation_map& map, vl_relocation_table table,
                   const vl_typespec* ts) const;
    void _relocate(void* obj, const _VKR_relocation_map& map, vl_relocation_table table) const
    {
        _relocate(obj, map, table, nullptr);
    }
    [[noreturn]] void _se_not_supp() const;

    // The built-in typespecs.
    static vl_typespec* get_char();
    static vl_typespec* get_short();
    static vl_typespec* get_int();
    static vl_typespec* get_long();
    static vl_typespec* get_float();
    static vl_typespec* get_double();
    static vl_typespec* get_signed_char();
    static vl_typespec* get_signed_short();
    static vl_typespec* get_signed_int();
    static vl_typespec* get_signed_long();
    static vl_typespec* get_unsigned_char();
    static vl_typespec* get_unsigned_short();
    static vl_typespec* get_unsigned_int();
    static vl_typespec* get_unsigned_long();
    static vl_typespec* get_pointer();

    vl_typespec& operator=(const vl_typespec& other);

protected:
    vl_typespec() = default;
    vl_typespec(const vl_typespec& other);
    ~vl_typespec();
    // The name becomes a normalised copy of text.
    void set_name(const char* text);

private:
    char* name_ = nullptr;
    vl_fetch_hooks* hooks_ = nullptr;
};

// Writes the canonical form of a class name: the first length characters of source
// (up to its end) without tabs, newlines and blanks, except one blank that is neither
// first, nor after a blank, ',', '<' or ':', nor before '>' (but kept between two '>').
void _VKR_normalize_classname(char* dest, const char* source, size_t length);

// How a class typespec learns its virtual tables: construct an instance in a zeroed
// buffer of the class's size, read the table pointers at the listed offsets, destruct.
struct vl_probe {
    void (*construct)(void* where);
    void (*destruct)(void* where);
};
template <class T>
vl_probe vl_probe_for()
{
    return {[](void* p) { ::new (p) T(); }, [](void* p) { static_cast<T*>(p)->~T(); }};
}

// Codes of the illegal-pointer report.
enum vl_illegal_ptr { _ILL_PTR_OK, _ILL_PTR_NULL_VTBL, _ILL_PTR_PERSISTENT_VTBL, _ILL_PTR_TRANSIENT,
                      _ILL_PTR_BEYOND_END, _ILL_PTR_CROSS_DB, _ILL_PTR_LAST };

// The typespec of an application class: its size, its pointer fields and its
// virtual-table fields. The virtual tables are those of this run, taken from a probe
// object at initialize, and written into every instance whenever its page is mapped,
// so that objects stored by one run work in the next one.
class vl_basic_typespec : public vl_typespec {
public:
    // layout: offsets of the pointer fields ended by -1, then offsets of the
    // virtual-table fields ended by -1 (null: neither). Classes with virtual tables
    // need a probe.
    vl_basic_typespec(const char* name, unsigned size, const intptr_t* layout, vl_probe probe = {});
    vl_basic_typespec(const vl_basic_typespec& other) = default;
    vl_basic_typespec& operator=(const vl_basic_typespec& other) = default;

    // Takes the virtual tables from the probe and registers the typespec; the _nvt form
    // does nothing when a typespec of this name is registered already.
    void initialize();
    void initialize_nvt();

    void do_relocation(void* obj, const _VKR_relocation_map& map) const override;
    void do_relocation(void* obj, intptr_t delta) const override;
    unsigned get_size() const override { return size_; }
    int needs_relocation() const override;
    vl_relocation_table table() const { return table_.data(); }

    // Shifts the table's pointers of obj by delta (null stays null) and writes its
    // virtual tables; with check only the checks run.
    static void relo_ptr_and_vtbl(void* obj, intptr_t delta, vl_relocation_table table, const vl_typespec* ts,
                                  int check);
    // Reports an illegal pointer (on standard error) when the illegal-pointer switch is
    // on or check is given; returns its code.
    static int validate_ptr(const vl_typespec* ts, const void* obj, intptr_t offset, uintptr_t value, int vtbl,
                            int check);

private:
    void fixup_from_probe();
    unsigned size_;
    int relocation_;
    std::vector<intptr_t> table_;
    vl_probe probe_;
};

// The typespec object of a persistent class T, defined once by the library that declares
// T, for instance
//   template <> vl_basic_typespec vl_ts<Book>::the_instance{"Book", sizeof(Book), layout,
//                                                          vl_probe_for<Book>()};
// and registered with the_instance.initialize() at that library's start.
template <class T>
struct vl_ts {
    static vl_basic_typespec the_instance;
};

// Registers and deregisters the engine's own typespecs (built-in and internal ones); run
// by the library's start and stop, before any client registers its own.
void _VKR_register_engine_typespecs();
void _VKR_deregister_engine_typespecs();

} // namespace vl_vlt
