// Storing and reading a root's value with the check of its recorded type.
#include "Engine/DbRoot.h"

#include <cstring>

#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

// Keeps a root's value together with a type tag, and compares type names when a reader says which
// type it expects. Storing finds the tag through the allocator before it writes anything, and
// reading turns the tag back into a typespec through the same allocator.
void _DB_root::set_value(_DB_alloc* dba, void* value, const vl_typespec* ts)
{
    // Stays 0 without ts, so a later get_value that names an expected type throws although a value
    // is stored.
    vl4u tag = 0;
    if (ts) {
        tag = dba->tag_of(ts->get_name());
        if (tag == 0)
            throw vl_err_unmarked_type("No instances of type %s have been allocated in the database", ts->get_name());
    }
    set_raw_value(value, vl2u(tag));
}

vl_typespec* _DB_root::recorded_typespec(_DB_alloc* dba) const { return tag_ ? dba->typespec_of(tag_) : nullptr; }

void* _DB_root::get_value(_DB_alloc* dba, const vl_typespec* expected) const
{
    if (!expected)
        return value();
    vl_typespec* recorded = recorded_typespec(dba);
    if (!recorded)
        throw vl_err_root_type_mismatch(
            "No type was recorded for root %s.An attempt was made to retrieve its value assuming type %s", get_name(),
            expected->get_name());
    if (std::strcmp(recorded->get_name(), expected->get_name()) != 0)
        throw vl_err_root_type_mismatch(
            "The type of root %s is: %s.  An attempt was made to retrieve its value assuming type %s", get_name(),
            recorded->get_name(), expected->get_name());
    return value();
}

void _DB_root::destroy(_DB_alloc* dba)
{
    dba->get_db_header()->remove_root(this);
    // Decoded before the field is cleared: set(nullptr) stores 0, after which the array could not
    // be found to free it.
    char* name = name_.get();
    name_.set(nullptr);
    if (name)
        dba->free(name);
}

} // namespace vl_vlt
