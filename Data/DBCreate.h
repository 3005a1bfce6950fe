// Creation and destruction of persistent objects in the database of their owner; engine failures become TExceptions.
#pragma once
#include <new>
#include <utility>

#include "Data/DBAllocation.h"
#include "Data/TLDataSchema.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/TException.h"

namespace tldata {

// Thrown by pointer with the pair (2000, 2000): the fixed text, a line feed and the engine's report.
[[noreturn]] void throwCreationFailure(const vl_vlt::vl_err& error);
[[noreturn]] void throwDestructionFailure(const vl_vlt::vl_err& error);

// Storage of T's size tagged with ts in db (the heap for the transient database), then T
// constructed in it; a constructor that throws gives the storage back.
template <class T, class... A>
T* createWith(vl_vlt::vl_database* db, vl_vlt::vl_typespec* ts, A&&... args) {
  try {
    void* storage = ::operator new(sizeof(T), db, ts);
    if (!storage) return nullptr;
    try {
      return ::new (storage) T(std::forward<A>(args)...);
    } catch (...) {
      vl_vlt::vaultine::free_memory(storage);
      throw;
    }
  } catch (vl_vlt::vl_err& e) {
    throwCreationFailure(e);
  }
}

template <class T>
vl_vlt::vl_typespec* typespecOf() {
  return vl_vlt::vl_typespec::get_internal(vl_vlt::vl_ts<T>::the_instance);
}

// A T in the given database: the objects held by roots.
template <class T, class... A>
T* createInDatabase(vl_vlt::vl_database* db, A&&... args) {
  return createWith<T>(db, typespecOf<T>(), std::forward<A>(args)...);
}

// A T in the database of owner, the sub-objects' rule.
template <class T, class... A>
T* createInSameDbAs(const void* owner, A&&... args) {
  try {
    return createWith<T>(vl_vlt::vl_database::of(owner), typespecOf<T>(), std::forward<A>(args)...);
  } catch (vl_vlt::vl_err& e) {
    throwCreationFailure(e);
  }
}

// Runs the (virtual) destructor without freeing, then gives the storage back.
template <class T>
void destroyObject(T* object) {
  try {
    if (object) object->~T();
    vl_vlt::vaultine::free_memory(object);
  } catch (vl_vlt::vl_err& e) {
    throwDestructionFailure(e);
  }
}

}  // namespace tldata

#define DB_CREATE_OBJECT_IN_SAME_DB_AS(owner, T, ...) tldata::createInSameDbAs<T>(owner __VA_OPT__(, ) __VA_ARGS__)
#define DB_DESTROY_OBJECT(object) tldata::destroyObject(object)
