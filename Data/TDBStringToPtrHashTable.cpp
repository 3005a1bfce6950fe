// TDBStringToPtrHashTable: lookups, stores and removals that refuse empty keys and give the value they replace.
#include "Data/TDBStringToPtrHashTable.h"

using tldata::guarded;

// A guarded front for the shared map wrapper: findValue, storeValue and takeValue do the work and
// refuse empty keys, and a failure gives null. The iterators come from the same wrapper and work
// on this map while it changes.
IMPLEMENT_DYNAMIC(TDBStringToPtrHashTable, CVLTMapStringToPtr)

TDBStringToPtrHashTable::TDBStringToPtrHashTable() : StringMapWrapper(10) {}

TDBStringToPtrHashTable::~TDBStringToPtrHashTable() {
  guarded([&] { RemoveAll(); });
}

void* TDBStringToPtrHashTable::lookup(CString key) {
  return guarded<void*>(nullptr, [&] { return findValue(key); });
}

void* TDBStringToPtrHashTable::setAt(CString key, void* value) {
  // The old value is read before the new one is stored: storing p and then q under one new key
  // gives null, then p.
  return guarded<void*>(nullptr, [&] { return storeValue(key, value); });
}

void* TDBStringToPtrHashTable::removeKey(CString key) {
  return guarded<void*>(nullptr, [&] { return takeValue(key); });
}

bool TDBStringToPtrHashTable::isEmpty() {
  return guarded(true, [&] { return IsEmpty() != FALSE; });
}

TDBStringToPtrKeyIterator* TDBStringToPtrHashTable::createKeysIterator() { return new TDBStringToPtrKeyIterator(this); }

TDBStringToPtrValueIterator* TDBStringToPtrHashTable::createValuesIterator() {
  return new TDBStringToPtrValueIterator(this);
}
