// TDBStringToPtrHashTable: the persistent map text -> pointer of the library's classes, with live iterators.
#pragma once
#include "Collections/TIterator.h"
#include "Data/TDBStringMap.h"

class TDBStringToPtrKeyIterator;
class TDBStringToPtrValueIterator;

// Keys compare exactly; an empty key is refused. A stored null is a present key that
// lookup cannot tell from an absent one. The values are never released by the map.
// An engine failure is printed and gives null (true for isEmpty).
class TDBStringToPtrHashTable : public tldata::StringMapWrapper<CVLTMapStringToPtr, void*> {
  DECLARE_DYNAMIC(TDBStringToPtrHashTable)
 public:
  TDBStringToPtrHashTable();
  ~TDBStringToPtrHashTable() override;

  void* lookup(CString key);
  // Gives the value stored before (null when none).
  void* setAt(CString key, void* value);
  // Gives the removed value, null when the key was absent.
  void* removeKey(CString key);
  bool isEmpty();
  TDBStringToPtrKeyIterator* createKeysIterator();
  TDBStringToPtrValueIterator* createValuesIterator();

  void AssertValid() const override {}
  void Dump(CDumpContext&) const override {}

 private:
  friend struct TLDataLayouts;
};

class TDBStringToPtrKeyIterator
    : public tldata::MapIterator<TStringIterator, TDBStringToPtrHashTable, true, TDBStringToPtrKeyIterator> {
 public:
  using MapIterator::MapIterator;
};

class TDBStringToPtrValueIterator
    : public tldata::MapIterator<TPtrIterator, TDBStringToPtrHashTable, false, TDBStringToPtrValueIterator> {
 public:
  using MapIterator::MapIterator;
};
