// The placement allocation operators: argument checks, then the heap or the database's allocator.
#include "Engine/vl_new.h"

#include <cstring>

#include "Engine/DbAlloc.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/vaultine.h"
#include "Engine/vl_err.h"

using namespace vl_vlt;

namespace {

// Serves placement new from one database, given either directly or through the address of a
// neighbour. The operators resolve that database and check the count, then a common helper chooses
// between the heap and the database's allocator. Heap blocks are zero-filled, and a request for 0
// bytes takes one byte.
void* from_heap(std::size_t size) { return checked_calloc(1, size ? size : 1); }

void* in_database(std::size_t size, VLDB* db, vl_typespec* ts, unsigned count, const void* near) {
  engine_lock_guard hold;
  // Tested before the typespec, so the transient database accepts a null one.
  if (db->is_transient()) return from_heap(size);
  if (!ts) throw vl_err_operator_new_args("persistent new requires non-null vl_typespec argument.");
  db->check_valid(false);
  // The hint reaches the allocator only here; the transient path above ignores it.
  if (near) return db->db_alloc->alloc_near(size, ts, count, near, true);
  return db->db_alloc->alloc(size, ts, count, true);
}

VLDB* database_named(vl_database* db) {
  if (!db) throw vl_err_operator_new_args("new(db) requires non-null vl_database argument.");
  return vl_impl(db);
}

VLDB* database_near(const void* near) {
  if (!near) throw vl_err_operator_new_args("persistent new(void*) requires a non-null address hint");
  return VLDB::of(near);
}

}  // namespace

void* operator new(std::size_t size, vl_database* named, vl_typespec* ts) {
  return in_database(size, database_named(named), ts, 0, nullptr);
}

void* operator new(std::size_t size, vl_database* named, vl_typespec* ts, unsigned count) {
  VLDB* db = database_named(named);
  // A zero count is refused here because in_database also receives 0 from the uncounted forms,
  // where it is valid. A null typespec is left for in_database to report.
  if (!db->is_transient() && ts && !count)
    throw vl_err_operator_new_args("persistent new requires non-null array count.");
  return in_database(size, db, ts, count, nullptr);
}

void* operator new(std::size_t size, const void* near, vl_typespec* ts) {
  return in_database(size, database_near(near), ts, 0, near);
}

void* operator new(std::size_t size, const void* near, vl_typespec* ts, unsigned count) {
  VLDB* db = database_near(near);
  if (!db->is_transient() && ts && !count) throw vl_err_operator_new_args("new(db) requires non-null array count.");
  return in_database(size, db, ts, count, near);
}

// The extra arguments only match the operator new of the same form; the block is freed by its
// address alone.
void operator delete(void* p, vl_database*, vl_typespec*) { vaultine::free_memory(p); }
void operator delete(void* p, vl_database*, vl_typespec*, unsigned) { vaultine::free_memory(p); }
void operator delete(void* p, const void*, vl_typespec*) { vaultine::free_memory(p); }
void operator delete(void* p, const void*, vl_typespec*, unsigned) { vaultine::free_memory(p); }
