// The root record: a named entry point stored in the database.
#pragma once

#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class _DB_object_store;

// 12 bytes in the system page group: the value's type tag (0 for none), zero, the
// name (a character array of the same database) and the value, both relative.
class _DB_root {
public:
    // A fresh record (zero-filled by the allocator) gets a copy of name in store.
    void construct(_DB_object_store* store, const char* name);
    const char* get_name() const { return name_.get(); }
    vl2u tag() const { return tag_; }
    void* value() const { return value_.get(); }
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
