// Typespecs of the engine's own records: name and size, nothing to relocate.
#include "Engine/InternalTypes.h"

#include "Engine/TypeRegistry.h"
#include "Engine/Typespec.h"

namespace vl_vlt {

namespace {

// Gives the engine's own records typespecs of a fixed name and size, and registers or deregisters
// them as one group. All of them live in a single static object, so the pointers handed out by the
// accessors are the very ones entered in the registry.
class InternalTypespec final : public vl_typespec {
public:
    InternalTypespec(const char* name, unsigned size) : size_(size) { set_name(name); }
    void do_relocation(void*, const _VKR_relocation_map&) const override { _se_not_supp(); }
    // Nothing to adjust: field and target shift together, so the distance stored between them
    // stays right.
    void do_relocation(void*, intptr_t) const override {}
    unsigned get_size() const override { return size_; }
    int needs_relocation() const override { return 0; }

private:
    unsigned size_;
};

struct Internals {
    InternalTypespec oflo{"_Pers_type_info_oflo", 1204};
    // 2 + 2 + 4 + 4 bytes, the size DbRoot.h asserts for _DB_root; a change there must be repeated
    // here.
    InternalTypespec root{"_DB_root", 12};
    InternalTypespec lob_map{"_DB_large_object_map", 24};
    InternalTypespec lob_slot{"_Chash_slot<_DB_relative_offset<char,vl_int32> >", 12};
    InternalTypespec root_table{"_Chash<vl_char_star_nocopy,_DB_root*>", 24};
    InternalTypespec text_slot{"_Chash_slot<vl_char_star_nocopy>", 12};

    // Registration walks this array alone, so a new member must be listed here too.
    vl_typespec* all[6] = {&oflo, &root, &lob_map, &lob_slot, &root_table, &text_slot};
};

Internals& internals()
{
    static Internals i;
    return i;
}

} // namespace

vl_typespec* _VKR_internal_types::type_info_oflo() { return &internals().oflo; }
vl_typespec* _VKR_internal_types::db_root() { return &internals().root; }
vl_typespec* _VKR_internal_types::large_object_map() { return &internals().lob_map; }
vl_typespec* _VKR_internal_types::large_object_slot() { return &internals().lob_slot; }
vl_typespec* _VKR_internal_types::root_table() { return &internals().root_table; }
vl_typespec* _VKR_internal_types::text_slot() { return &internals().text_slot; }

void _VKR_internal_types::register_all()
{
    for (vl_typespec* ts : internals().all)
        _VKR_reg_type(ts);
}

void _VKR_internal_types::deregister_all()
{
    for (vl_typespec* ts : internals().all)
        _VKR_dereg_type(ts);
}

} // namespace vl_vlt
