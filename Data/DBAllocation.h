// The data library's allocation and release: every object it deletes ends in the engine's free.
#pragma once
#include <cstddef>
#include <new>
#include <utility>

// The engine's free: persistent storage goes back to its database, any other to the heap;
// null does nothing.
void dbFree(void* storage);

// Zero-filled storage from the engine's transient database (the heap dbFree gives back to).
void* dbAllocTransient(std::size_t size);

// A transient object on that heap; released with dbDeleteTransient.
template <class T, class... A>
T* dbNewTransient(A&&... args) {
  void* storage = dbAllocTransient(sizeof(T));
  try {
    return ::new (storage) T(std::forward<A>(args)...);
  } catch (...) {
    dbFree(storage);
    throw;
  }
}

template <class T>
void dbDeleteTransient(T* object) {
  if (!object) return;
  object->~T();
  dbFree(object);
}

// Class-level operators for transient classes that users make with new and the data
// library deletes: both ends go through the engine.
#define TLDATA_ENGINE_HEAP_OPERATORS                                                  \
  static void* operator new(std::size_t size) { return dbAllocTransient(size); }       \
  static void operator delete(void* storage) { dbFree(storage); }
