// The root record: a named entry point stored in the database.
#pragma once

#include "Engine/DbRelativeOffset.h"
#include "Engine/vl_database.h"

namespace vl_vlt {

class _DB_alloc;
class _DB_object_store;
class vl_typespec;

// 12 bytes in the system page group: the value's type tag (0 for none), zero, the
// name (a character array of the same database) and the value, both relative.
class _DB_root : public vl_database_root {
public:
    // A fresh record (zero-filled by the allocator) gets a copy of name in store.
    void construct(_DB_object_store* store, const char* name);
    const char* get_name() const { return name_.get(); }
    vl2u tag() const { return tag_; }
    void* value() const { return value_.get(); }
    // The value and the tag of ts (none without ts). A type of which the database holds
    // no instance raises vl_err_unmarked_type and leaves the root as it was.
    void set_value(_DB_alloc* dba, void* value, const vl_typespec* ts);
    // Null when no type is recorded.
    vl_typespec* recorded_typespec(_DB_alloc* dba) const;
    // With expected, the recorded type must bear the same name (vl_err_root_type_mismatch).
    void* get_value(_DB_alloc* dba, const vl_typespec* expected) const;
    // Out of the root table, then the name array freed (the removal reads the name); the
    // record itself is the caller's to free.
    void destroy(_DB_alloc* dba);
    void set_raw_value(void* value, vl2u tag)
    {
        value_.set(value);
        tag_ = tag;
    }

private:
    friend struct _DB_root_layout;
    vl2u tag_;
    vl2u zero_;
    _DB_relative_offset<char> name_;
    _DB_relative_offset<void> value_;
};
static_assert(sizeof(_DB_root) == 12);

} // namespace vl_vlt
