// TDBPtrArray: range-checked access, searches by identity and the live iterator.
#include "Data/TDBPtrArray.h"

#include "Data/ArraySearch.h"
#include "Data/FaultScope.h"

using tldata::guarded;

TDBPtrArray::TDBPtrArray() {}

TDBPtrArray::~TDBPtrArray() {
  // Only the pointers are dropped; the elements themselves are not destroyed.
  guarded([&] { RemoveAll(); });
}

void* TDBPtrArray::getAt(int index) {
  // Null means either an index out of range or a stored null, so callers that need to tell them
  // apart must check getSize.
  return guarded<void*>(nullptr, [&]() -> void* { return index >= 0 && index < GetSize() ? GetAt(index) : nullptr; });
}

void TDBPtrArray::add(void* element) {
  guarded([&] { Add(element); });
}

void TDBPtrArray::insertAt(void* element, int index) {
  guarded([&] {
    // Only negative indexes are refused here. Unlike setAt, an index at or beyond the end is
    // passed on.
    if (index >= 0) InsertAt(index, element, 1);
  });
}

void TDBPtrArray::setAt(void* element, int index) {
  guarded([&] {
    if (index >= 0 && index < GetSize()) SetAt(index, element);
  });
}

bool TDBPtrArray::removeAt(int index) {
  return guarded(false, [&] {
    if (index < 0 || index >= GetSize()) return false;
    RemoveAt(index, 1);
    return true;
  });
}

bool TDBPtrArray::remove(void* element) {
  return guarded(false, [&] {
    const int index = find(element, 0);
    return index != -1 && removeAt(index);
  });
}

void TDBPtrArray::removeAll() {
  guarded([&] { RemoveAll(); });
}

void* TDBPtrArray::getFirst() { return getAt(0); }

void* TDBPtrArray::getLast() {
  // On an empty array the index becomes -1, which getAt turns into null.
  return guarded<void*>(nullptr, [&] { return getAt(GetSize() - 1); });
}

int TDBPtrArray::getSize() {
  // A failed read gives -1, not 0. ArrayIterator subtracts one and compares the result with its
  // index, so -2 ends a walk at once.
  return guarded(-1, [&] { return GetSize(); });
}

bool TDBPtrArray::isEmpty() {
  // A failed read counts as empty, so callers that test this first do not go on to the elements.
  return guarded(true, [&] { return GetSize() == 0; });
}

int TDBPtrArray::find(void* element, int start) {
  return guarded(-1, [&] { return tldata::findForward(GetSize(), start, [&](int i) { return GetAt(i) == element; }); });
}

bool TDBPtrArray::contains(void* element) { return find(element, 0) != -1; }

int TDBPtrArray::reverseFind(void* element) {
  return guarded(-1, [&] { return reverseFind(element, GetSize() - 1); });
}

int TDBPtrArray::reverseFind(void* element, int from) {
  return guarded(-1, [&] { return tldata::findBackward(GetSize(), from, [&](int i) { return GetAt(i) == element; }); });
}

// The iterator keeps a pointer to this array, so it must not be used after the array is gone.
// Removing elements during a walk shifts the rest: if element 0 is removed after being returned,
// the next step reads index 1, which was element 2.
TDBPtrArrayIterator* TDBPtrArray::createIterator() { return new TDBPtrArrayIterator(this); }
