// The lists of references of the library's classes: made on first use, added to once, walked, destroyed.
#pragma once
#include "Data/DBCreate.h"
#include "Data/TDBPtrArray.h"

namespace tldata {

// The list held in field, made in the database of owner when it does not exist yet.
inline TDBPtrArray* listOf(const void* owner, TDBPtrArray*& field) {
  if (!field) field = DB_CREATE_OBJECT_IN_SAME_DB_AS(owner, TDBPtrArray);
  return field;
}

// Appends element unless it is null or already listed (by identity); true when appended.
inline bool addOnce(TDBPtrArray* list, void* element) {
  if (!list || !element || list->contains(element)) return false;
  list->add(element);
  return true;
}

// A new live iterator over list, null without a list; the caller deletes it.
inline TDBPtrArrayIterator* iterate(TDBPtrArray* list) { return list ? list->createIterator() : nullptr; }

// Destroys the object of an owning field, when there is one, and clears the field.
template <class T>
void destroyOwned(T*& field) {
  if (field) DB_DESTROY_OBJECT(field);
  field = nullptr;
}

}  // namespace tldata
