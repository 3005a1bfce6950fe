// The data library's allocation and release: every object it deletes ends in the engine's free.
#pragma once
#include <cstddef>
#include <new>
#include <utility>

#include "Engine/vl_new.h"

namespace vl_vlt {
class VLDB;
}

// The engine's free: persistent storage goes back to its database, any other to the heap;
// null does nothing.
void dbFree(void* storage);

// The engine's transient database, whose allocations come zero-filled from the heap.
vl_vlt::VLDB* dbTransientDatabase();

// A transient object on the heap the engine frees into; released with dbDeleteTransient.
template <class T, class... A>
T* dbNewTransient(A&&... args) {
  return ::new (dbTransientDatabase(), static_cast<vl_vlt::vl_typespec*>(nullptr)) T(std::forward<A>(args)...);
}

template <class T>
void dbDeleteTransient(T* object) {
  if (!object) return;
  object->~T();
  dbFree(object);
}

// Class-level operators for transient classes that users make with new and the data
// library deletes: both ends go through the engine.
#define TLDATA_ENGINE_HEAP_OPERATORS                                                          \
  static void* operator new(std::size_t size) {                                                \
    return ::operator new(size, dbTransientDatabase(), static_cast<vl_vlt::vl_typespec*>(nullptr)); \
  }                                                                                           \
  static void operator delete(void* storage) { dbFree(storage); }
