// The placement allocation operators of persistent objects: a database (or a neighbouring object) and a typespec.
#pragma once

#include <cstddef>

namespace vl_vlt {
class vl_database;
class vl_typespec;
}  // namespace vl_vlt

// The transient database allocates zero-filled from the heap and needs no typespec; any
// other database needs one, and the counted forms a non-zero count. Free with
// vaultine::free_memory (or the matching placement delete, which the compiler calls when
// a constructor throws).
void* operator new(std::size_t size, vl_vlt::vl_database* db, vl_vlt::vl_typespec* ts);
void* operator new(std::size_t size, vl_vlt::vl_database* db, vl_vlt::vl_typespec* ts, unsigned count);
// In the database of near, close to the object that holds near.
void* operator new(std::size_t size, const void* near, vl_vlt::vl_typespec* ts);
void* operator new(std::size_t size, const void* near, vl_vlt::vl_typespec* ts, unsigned count);

void operator delete(void* p, vl_vlt::vl_database* db, vl_vlt::vl_typespec* ts);
void operator delete(void* p, vl_vlt::vl_database* db, vl_vlt::vl_typespec* ts, unsigned count);
void operator delete(void* p, const void* near, vl_vlt::vl_typespec* ts);
void operator delete(void* p, const void* near, vl_vlt::vl_typespec* ts, unsigned count);
