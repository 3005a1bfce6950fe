// TDBStringToStringHashTable: the text map's operations; its lookup brackets itself in a level of the library database.
#include "Data/TDBStringToStringHashTable.h"

#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"

using tldata::guarded;

// Text-to-text map over the shared wrapper, where failures and absent keys both give empty text.
// Only lookup opens a transaction level of its own; the other operations run in whatever level the
// caller has open.
TDBStringToStringHashTable::TDBStringToStringHashTable() : StringMapWrapper(10) {}

TDBStringToStringHashTable::~TDBStringToStringHashTable() {
  guarded([&] { RemoveAll(); });
}

CString TDBStringToStringHashTable::lookup(CString key) {
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  // Without a library manager there is no level to open, so the map is read directly.
  if (!manager) return guarded(CString(), [&] { return findValue(key); });
  // Declared before the return so that the result is already copied into a CString when the
  // level's destructor commits.
  TDBTransaction level(manager, TDBManager::UPDATE_MODE);  // committed on every path
  return guarded(CString(), [&] { return findValue(key); });
}

CString TDBStringToStringHashTable::setAt(CString key, CString value) {
  return guarded(CString(), [&] { return storeValue(key, value); });
}

CString TDBStringToStringHashTable::removeKey(CString key) {
  return guarded(CString(), [&] { return takeValue(key); });
}

bool TDBStringToStringHashTable::isEmpty() {
  return guarded(true, [&] { return IsEmpty() != FALSE; });
}

TDBStringToStringKeyIterator* TDBStringToStringHashTable::createKeysIterator() {
  return new TDBStringToStringKeyIterator(this);
}

TDBStringToStringValueIterator* TDBStringToStringHashTable::createValuesIterator() {
  return new TDBStringToStringValueIterator(this);
}
