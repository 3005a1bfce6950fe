// Typespecs: names and hooks, the relocation driver, class typespecs and their virtual tables, the built-in typespecs.
#include "Engine/Typespec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/DbPage.h"
#include "Engine/InternalTypes.h"
#include "Engine/ObjectCursor.h"
#include "Engine/TypeManager.h"
#include "Engine/TypeRegistry.h"
#include "Engine/DbHeader.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/vaultine.h"
#include "Engine/vl_err.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

namespace {

// get_typespec normalises into a heap buffer of this size, so at most 511 characters of a name
// take part in a lookup, plus the terminator.
constexpr size_t k_name_buffer = 512;

char* copy_text(const char* text)
{
    size_t n = std::strlen(text) + 1;
    auto* c = static_cast<char*>(checked_malloc(n));
    std::memcpy(c, text, n);
    return c;
}

// Offsets count bytes. Copying with memcpy reads a word from an object of whatever type and
// alignment without breaking the language's aliasing rules; store_word is its counterpart.
uintptr_t load_word(const void* obj, intptr_t offset)
{
    uintptr_t v;
    std::memcpy(&v, static_cast<const char*>(obj) + offset, sizeof(v));
    return v;
}

void store_word(void* obj, intptr_t offset, uintptr_t v)
{
    std::memcpy(static_cast<char*>(obj) + offset, &v, sizeof(v));
}

// Position of the first virtual-table pair: after the -1 that ends the pointer offsets.
vl_relocation_table vtable_pairs(vl_relocation_table table)
{
    // For {8, 24, -1, 0, vt, 0, 0} this stops at index 2 and returns index 3, the offset half of
    // the first pair. A table without its -1 would be read past its end.
    while (*table != -1)
        ++table;
    return table + 1;
}


} // namespace

// ---- vl_typespec ----

vl_typespec::vl_typespec(const vl_typespec& other) { *this = other; }

// The copy constructor also comes through here, which works because name_ and hooks_ start out
// null and freeing null does nothing. The self-assignment test is needed since the old name is
// freed before the other's is copied. Registration is not copied: the registry knows typespecs by
// address.
vl_typespec& vl_typespec::operator=(const vl_typespec& other)
{
    if (this == &other)
        return *this;
    // Each typespec owns its name and its hook record: shared ones would be freed twice.
    std::free(name_);
    name_ = other.name_ ? copy_text(other.name_) : nullptr;
    delete hooks_;
    hooks_ = other.hooks_ ? new vl_fetch_hooks(*other.hooks_) : nullptr;
    return *this;
}

vl_typespec::~vl_typespec()
{
    // This comes first because lookups read the name of each registered typespec; one still listed
    // after its name was freed would be compared through a dangling pointer. For a typespec that
    // was never registered the call changes nothing.
    _VKR_dereg_type(this);
    std::free(name_);
    delete hooks_;
}

void vl_typespec::set_name(const char* text)
{
    engine_lock_guard lock;
    // Normalising only drops characters, so n + 1 bytes are enough. The old name is freed last,
    // which lets text point into it.
    size_t n = std::strlen(text);
    auto* normal = static_cast<char*>(checked_malloc(n + 1));
    _VKR_normalize_classname(normal, text, n);
    std::free(name_);
    name_ = normal;
}

vl_typespec* vl_typespec::get_typespec(const char* name)
{
    if (!name)
        return nullptr;
    // _VKR_typespec_by_name takes the engine lock again on the same thread, so this nesting relies
    // on the lock being re-entrant.
    engine_lock_guard lock;
    char* normal = static_cast<char*>(checked_malloc(k_name_buffer));
    size_t n = std::strlen(name);
    _VKR_normalize_classname(normal, name, n < k_name_buffer - 1 ? n : k_name_buffer - 1);
    normal[k_name_buffer - 1] = 0;
    vl_typespec* ts = _VKR_typespec_by_name(normal);
    std::free(normal);
    return ts;
}

// The lookup goes by name, not by address: two typespecs of the same name get the same tag. The
// mask keeps the low 16 bits, and 0 still means that the database has no tag for it.
unsigned vl_typespec::get_tag(const _DB_type_mgr& types) const
{
    return types.tag_of(get_name()) & 0xFFFF;
}

unsigned vl_typespec::get_tag(vl_database* db) const { return vl_impl(db)->tag_of(this) & 0xFFFF; }

// offset and count are written only when an object is found; after a null result they hold
// whatever the caller put there. An address 20 bytes past the object's start gives offset 20. Only
// the cursor's not-at-object error becomes null, others reach the caller.
vl_typespec* vl_typespec::typespec_at(const void* address, unsigned& offset, unsigned& count)
{
    engine_lock_guard hold;
    VLDB* db = VLDB_of_address(address);
    if (!db)
        return nullptr;
    _DB_object_cursor cursor(db);
    try {
        cursor.set(address);
    } catch (const vl_err_cursor_not_at_object&) {
        return nullptr;
    }
    void* object = nullptr;
    vl_typespec* ts = nullptr;
    vl4u n = 0;
    cursor.current(&object, &ts, &n);
    offset = unsigned(static_cast<const char*>(address) - static_cast<const char*>(object));
    count = n;
    return ts;
}

void vl_typespec::_set_fetch_hook(int kind, vl_fetch_hook routine, void* data)
{
    engine_lock_guard lock;
    // kind indexes the two-element arrays below, so anything but 0 and 1 has to be refused before
    // the record is touched.
    if (kind != 0 && kind != 1)
        throw vl_err_relocation("Illegal hook type %d in set_fetch_hook().", kind);
    if (!hooks_)
        hooks_ = new vl_fetch_hooks{};
    hooks_->routine[kind] = routine;
    hooks_->data[kind] = data;
}

void vl_typespec::_unset_fetch_hook(int kind)
{
    if (!hooks_)
        return;
    engine_lock_guard lock;
    if (kind != 0 && kind != 1)
        throw vl_err_relocation("Illegal hook type %d in unset_fetch_hook().", kind);
    hooks_->routine[kind] = nullptr;
    // An empty record must go, not just its routines: vl_basic_typespec::needs_relocation takes a
    // non-null record as a reason to relocate, even for a class without pointers.
    if (!hooks_->routine[0] && !hooks_->routine[1]) {
        delete hooks_;
        hooks_ = nullptr;
    }
}

void vl_typespec::_relocate(void* obj, intptr_t delta, vl_relocation_table table, const vl_typespec* ts) const
{
    // The check value is a marker, not a distance. Hooks are skipped for it because they could
    // change the object, which a check must leave as it is. Otherwise hook 0 sees the object with
    // its old pointers and hook 1 with the shifted ones.
    bool check = delta == VL_RELOCATION_CHECK;
    if (!check && hooks_ && hooks_->routine[0])
        hooks_->routine[0](obj, delta, hooks_->data[0], nullptr);
    vl_basic_typespec::relo_ptr_and_vtbl(obj, delta, table, ts, check);
    if (!check && hooks_ && hooks_->routine[1])
        hooks_->routine[1](obj, delta, hooks_->data[1], nullptr);
}

void vl_typespec::_relocate(void* obj, const _VKR_relocation_map& map, vl_relocation_table table,
                            const vl_typespec*) const
{
    // Only the pointer offsets are walked: this form runs no hooks and writes no virtual tables. A
    // pointer the map does not know keeps its value.
    for (; *table != -1; ++table) {
        uintptr_t v = load_word(obj, *table);
        char* to = map.find(v);
        if (!to)
            continue;
        store_word(obj, *table, to == reinterpret_cast<char*>(-1) ? 0 : reinterpret_cast<uintptr_t>(to));
    }
}

void vl_typespec::_se_not_supp() const
{
    throw vl_err_not_supported("Schema evolution is not supported when using old-style relocation constructors.");
}

// ---- class names ----

void _VKR_normalize_classname(char* dest, const char* source, size_t length)
{
    char* out = dest;
    size_t i = 0;
    for (; i < length && source[i]; ++i) {
        char c = source[i];
        if (c == '\t' || c == '\n')
            continue;
        if (c == ' ') {
            // Neighbours are taken from the source, not from the output. "List< Pair<int, long> >"
            // becomes "List<Pair<int,long> >": the blanks after '<' and ',' go, the one between
            // two '>' stays. Of two blanks in a row the second goes, as it follows a blank.
            char before = i ? source[i - 1] : 0;
            char after = i + 1 < length ? source[i + 1] : 0;
            bool keep = i != 0 && before != ' ' && before != ',' && before != '<' && before != ':' &&
                        (after != '>' || before == '>');
            if (!keep)
                continue;
        }
        *out++ = c;
    }
    *out = 0;
}

// ---- vl_basic_typespec ----

vl_basic_typespec::vl_basic_typespec(const char* name, unsigned size, const intptr_t* layout, vl_probe probe)
    : size_(size), relocation_(0), probe_(probe)
{
    set_name(name);
    if (layout)
        for (; *layout != -1; ++layout)
            table_.push_back(*layout);
    table_.push_back(-1);
    if (layout)
        for (++layout; *layout != -1; ++layout) {
            table_.push_back(*layout);
            table_.push_back(0);  // its virtual table, known once a probe was built
        }
    // The closing pair. relo_ptr_and_vtbl stops at the first pair whose virtual table is 0, and
    // fixup_from_probe finds the end of the real pairs by leaving off these two words.
    table_.push_back(0);
    table_.push_back(0);
    // A null layout gives {-1, 0, 0}, three words and nothing to relocate. The layout {8, -1, 0,
    // -1} gives {8, -1, 0, 0, 0, 0}, six words, so the flag is set.
    relocation_ = table_.size() > 3;
}

void vl_basic_typespec::fixup_from_probe()
{
    // vtable_pairs returns a pointer to const; taking its distance from the start gives a writable
    // pointer to the same place.
    intptr_t* pairs = table_.data() + (vtable_pairs(table_.data()) - table_.data());
    intptr_t* end = table_.data() + table_.size() - 2;
    if (pairs == end)
        return;
    if (!probe_.construct)
        _VKR_assertion_violation("probe", __FILE__, __LINE__);
    // aligned_alloc wants a multiple of the alignment: a size of 20 becomes 32, and one of 32
    // stays.
    size_t bytes = (size_ + 15) & ~size_t(15);
    void* buffer = std::aligned_alloc(16, bytes ? bytes : 16);
    if (!buffer)
        throw vl_err_out_of_virtual_memory("Out of virtual memory (malloc returned 0)");
    std::memset(buffer, 0, bytes);
    probe_.construct(buffer);
    // The tables are read while the probe object is alive, since its destructor may change these
    // fields. A field the constructor never set still holds the zero from memset and is caught
    // below.
    for (intptr_t* p = pairs; p != end; p += 2)
        p[1] = intptr_t(load_word(buffer, p[0]));
    if (probe_.destruct)
        probe_.destruct(buffer);
    std::free(buffer);
    // A zero left here would look like the closing pair, and the virtual tables after it would
    // silently not be written into instances.
    for (intptr_t* p = pairs; p != end; p += 2)
        if (p[1] == 0)
            _VKR_assertion_violation("vtbl != 0", __FILE__, __LINE__);
}

void vl_basic_typespec::initialize()
{
    // The virtual tables are filled in before registration, so that whoever finds the typespec in
    // the registry gets a complete table.
    fixup_from_probe();
    vaultine::register_type(this);
}

void vl_basic_typespec::initialize_nvt()
{
    if (_VKR_typespec_by_name(get_name()))
        return;
    initialize();
}

void vl_basic_typespec::do_relocation(void* obj, const _VKR_relocation_map& map) const
{
    _relocate(obj, map, table(), this);
}

void vl_basic_typespec::do_relocation(void* obj, intptr_t delta) const { _relocate(obj, delta, table(), this); }

// Hooks count as well, because they run only from within _relocate. The answer can therefore
// change when a hook is set or removed.
int vl_basic_typespec::needs_relocation() const { return relocation_ || fetch_hooks(); }

void vl_basic_typespec::relo_ptr_and_vtbl(void* obj, intptr_t delta, vl_relocation_table table,
                                          const vl_typespec* ts, int check)
{
    for (; *table != -1; ++table) {
        uintptr_t v = load_word(obj, *table);
        // Unsigned arithmetic wraps, so a negative delta moves pointers down correctly: 0x5000
        // with a delta of -0x1000 gives 0x4000. In check mode the delta is only a marker, and the
        // stored value itself is validated instead.
        uintptr_t moved = v ? v + uintptr_t(delta) : 0;
        if (!check)
            store_word(obj, *table, moved);
        validate_ptr(ts, obj, *table, check ? v : moved, 0, check);
    }
    for (++table; table[1] != 0; table += 2) {
        if (!check)
            store_word(obj, table[0], uintptr_t(table[1]));
        validate_ptr(ts, obj, table[0], uintptr_t(table[1]), 1, check);
    }
}

int vl_basic_typespec::validate_ptr(const vl_typespec* ts, const void* obj, intptr_t offset, uintptr_t value,
                                    int vtbl, int check)
{
    if (!_vl_int.check_illegal_pointers && !check)
        return _ILL_PTR_OK;
    // A null data pointer is legal, whereas a null virtual table goes on to be reported.
    if (!vtbl && value == 0)
        return _ILL_PTR_OK;
    // A page being fetched is relocated through its second view: reports name the
    // object's own address.
    obj = vl_persistent_of_view(obj);
    const VLDB* db = VLDB_of_address(obj);
    if (!db)
        _VKR_assertion_violation("db", __FILE__, __LINE__);
    uintptr_t start = reinterpret_cast<uintptr_t>(db->as_start);
    size_t reserved = db->as_size;
    // Page 0 stays mapped while a database is open: its header says how much is in use.
    size_t used = reinterpret_cast<const _DB_header_super*>(db->as_start)->size();
    // With start 0x10000000, 0x3000 bytes in use and 0x800000 reserved, 0x10002fff is fine and
    // 0x10003000 lies beyond the end. A persistent address from 0x10800000 on, or below the start,
    // belongs to another database. The used range must be tested before the reserved one that
    // contains it.
    const void* p = reinterpret_cast<const void*>(value);
    int code;
    if (vtbl)
        code = !value ? _ILL_PTR_NULL_VTBL : vl_is_persistent(p) ? _ILL_PTR_PERSISTENT_VTBL : _ILL_PTR_OK;
    else if (!vl_is_persistent(p))
        code = _ILL_PTR_TRANSIENT;
    else if (value >= start && value < start + used)
        code = _ILL_PTR_OK;
    else if (value >= start && value < start + reserved)
        code = _ILL_PTR_BEYOND_END;
    else
        code = _ILL_PTR_CROSS_DB;
    if (!(code >= _ILL_PTR_OK && code < _ILL_PTR_LAST))
        _VKR_assertion_violation("(errcode>=_ILL_PTR_OK) && (errcode<_ILL_PTR_LAST)", __FILE__, __LINE__);
    if (code == _ILL_PTR_OK)
        return code;
    // Indexed by the code, so the order must follow vl_illegal_ptr; the assertion above keeps the
    // index inside the array.
    static const char* const words[] = {"", "NULL vtbl", "persistent vtbl", "transient", "beyond end of db",
                                        "cross db"};
    std::fprintf(stderr, "illegal %s ptr 0x%lx found %sat 0x%lx:%d in %s\n", words[code], (unsigned long)value,
                 check ? "" : "during relocation ", (unsigned long)reinterpret_cast<uintptr_t>(obj), int(offset),
                 ts && ts->get_name() ? ts->get_name() : "<unknown>");
    return code;
}

// ---- built-in typespecs ----

namespace {

// A type without pointers. Since neither do_relocation calls _relocate, a fetch hook set on one of
// these never runs.
class ScalarTypespec final : public vl_typespec {
public:
    ScalarTypespec(const char* name, unsigned size) : size_(size) { set_name(name); }
    void do_relocation(void*, const _VKR_relocation_map&) const override {}
    void do_relocation(void*, intptr_t) const override {}
    unsigned get_size() const override { return size_; }
    int needs_relocation() const override { return 0; }

private:
    unsigned size_;
};

// One pointer at offset 0, no virtual table.
class PointerTypespec final : public vl_typespec {
public:
    PointerTypespec() { set_name("void*"); }
    void do_relocation(void* obj, const _VKR_relocation_map& map) const override { _relocate(obj, map, k_table, this); }
    void do_relocation(void* obj, intptr_t delta) const override { _relocate(obj, delta, k_table, this); }
    unsigned get_size() const override { return sizeof(void*); }
    int needs_relocation() const override { return 1; }

private:
    static constexpr intptr_t k_table[] = {0, -1, 0, 0};
};

// The sizes are fixed numbers, so long counts 4 bytes whatever the compiler's own long has. Signed
// forms have entries of their own because the registry compares names exactly: "signed int" does
// not find "int".
struct Builtins {
    ScalarTypespec c{"char", 1};
    ScalarTypespec s{"short", 2};
    ScalarTypespec i{"int", 4};
    ScalarTypespec l{"long", 4};
    ScalarTypespec f{"float", 4};
    ScalarTypespec d{"double", 8};
    ScalarTypespec sc{"signed char", 1};
    ScalarTypespec ss{"signed short", 2};
    ScalarTypespec si{"signed int", 4};
    ScalarTypespec sl{"signed long", 4};
    ScalarTypespec uc{"unsigned char", 1};
    ScalarTypespec us{"unsigned short", 2};
    ScalarTypespec ui{"unsigned int", 4};
    ScalarTypespec ul{"unsigned long", 4};
    PointerTypespec p;

    // These point at the members of this very object, so it must not be copied or moved.
    // Registration walks this array: a new built-in has to be added here too.
    vl_typespec* all[15] = {&c, &s, &i, &l, &f, &d, &sc, &ss, &si, &sl, &uc, &us, &ui, &ul, &p};
};

// Built on first use, so the getters below also work from static initialisers of other source
// files, whatever order those run in.
Builtins& builtins()
{
    static Builtins b;
    return b;
}

} // namespace

vl_typespec* vl_typespec::get_char() { return &builtins().c; }
vl_typespec* vl_typespec::get_short() { return &builtins().s; }
vl_typespec* vl_typespec::get_int() { return &builtins().i; }
vl_typespec* vl_typespec::get_long() { return &builtins().l; }
vl_typespec* vl_typespec::get_float() { return &builtins().f; }
vl_typespec* vl_typespec::get_double() { return &builtins().d; }
vl_typespec* vl_typespec::get_signed_char() { return &builtins().sc; }
vl_typespec* vl_typespec::get_signed_short() { return &builtins().ss; }
vl_typespec* vl_typespec::get_signed_int() { return &builtins().si; }
vl_typespec* vl_typespec::get_signed_long() { return &builtins().sl; }
vl_typespec* vl_typespec::get_unsigned_char() { return &builtins().uc; }
vl_typespec* vl_typespec::get_unsigned_short() { return &builtins().us; }
vl_typespec* vl_typespec::get_unsigned_int() { return &builtins().ui; }
vl_typespec* vl_typespec::get_unsigned_long() { return &builtins().ul; }
// Shared by all pointer and reference types: _VKR_typespec_by_name returns it for names ending in
// '*' or '&' without searching the registry.
vl_typespec* vl_typespec::get_pointer() { return &builtins().p; }

void _VKR_register_engine_typespecs()
{
    // New entries go to the front of the registry, so a type registered later under the same name
    // is found before the built-in one.
    for (vl_typespec* ts : builtins().all)
        _VKR_reg_type(ts);
    _VKR_internal_types::register_all();
}

void _VKR_deregister_engine_typespecs()
{
    // The reverse of the registration order. The built-in objects themselves stay alive, only
    // their registry entries go.
    _VKR_internal_types::deregister_all();
    for (vl_typespec* ts : builtins().all)
        _VKR_dereg_type(ts);
}

} // namespace vl_vlt
