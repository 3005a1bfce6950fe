// Where the engine's own records get their memory: a database's allocator or the heap.
#pragma once

#include <cstddef>

namespace vl_vlt {

class vl_typespec;
class _DB_type_mgr;

// The allocation seam between the engine's records (hash tables, bit vectors, type
// table) and whoever owns the memory they live in. A database's allocator implements
// it for persistent memory; the heap store serves transient memory. Blocks come back
// zero-filled.
class _DB_object_store {
public:
    // bytes of body for count elements of ts (count 0: one object); system_group puts
    // the block among the database's own records instead of the user's objects. Bytes
    // beyond count elements are the array cookie (VL_ARRAY_COOKIE_SIZE): the block then
    // carries the vector-header flag.
    virtual void* allocate(size_t bytes, vl_typespec* ts, unsigned count, bool system_group) = 0;
    virtual void release(void* body) = 0;
    // The type manager whose tags the store's blocks carry; null for the heap.
    virtual _DB_type_mgr* type_mgr() { return nullptr; }

protected:
    ~_DB_object_store() = default;
};

// The run-time heap, zero-filled, at least one byte per block.
_DB_object_store* _VKR_heap_store();

// The store that owns the memory at addr: the resolver's answer, the heap when there is
// no resolver or it has none.
_DB_object_store* _VKR_store_of(const void* addr);

using _VKR_store_resolver = _DB_object_store* (*)(const void* addr);
// Installed once by the database layer, which maps persistent addresses to their
// database's allocator; null restores the heap for everything.
void _VKR_set_store_resolver(_VKR_store_resolver resolver);

} // namespace vl_vlt
