// The large-object map: for every page of every page run, the block the run holds.
#pragma once

#include "Engine/Chash.h"

namespace vl_vlt {

// The 24-byte record of built-in type 19 in the system page group: a dictionary from
// page addresses (relative) to the run's block (header + 8). The entries of a run stay
// while its object is freed and go only when the run is split into single pages.
class _DB_large_object_map {
public:
    void init() { map_.init(10); }
    // Enters the n pages from the page holding obj on, each naming obj.
    void insert(void* obj, vl4u n_pages);
    void remove(void* obj, vl4u n_pages);
    // The block recorded for the page of addr, or null.
    void* lookup(const void* addr) const;

private:
    _Chash<vl_address_key, char> map_;
};
static_assert(sizeof(_DB_large_object_map) == 24);

} // namespace vl_vlt
