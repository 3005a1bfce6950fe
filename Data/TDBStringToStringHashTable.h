// TDBStringToStringHashTable: the persistent map text -> text of the library's classes, with live iterators.
#pragma once
#include "Collections/TIterator.h"
#include "Data/TDBStringMap.h"

class TDBStringToStringKeyIterator;
class TDBStringToStringValueIterator;

// As TDBStringToPtrHashTable with texts: absent values and failures give empty text.
class TDBStringToStringHashTable : public tldata::StringMapWrapper<CVLTMapStringToString, CString> {
 public:
  TDBStringToStringHashTable();
  ~TDBStringToStringHashTable() override;

  // Runs in an update level of its own on the library database's manager, committed on
  // every path.
  CString lookup(CString key);
  CString setAt(CString key, CString value);
  CString removeKey(CString key);
  bool isEmpty();
  TDBStringToStringKeyIterator* createKeysIterator();
  TDBStringToStringValueIterator* createValuesIterator();

  void AssertValid() const override {}
  void Dump(CDumpContext&) const override {}

 private:
  friend struct TLDataLayouts;
};

class TDBStringToStringKeyIterator
    : public tldata::MapIterator<TStringIterator, TDBStringToStringHashTable, true, TDBStringToStringKeyIterator> {
 public:
  using MapIterator::MapIterator;
};

class TDBStringToStringValueIterator
    : public tldata::MapIterator<TStringIterator, TDBStringToStringHashTable, false, TDBStringToStringValueIterator> {
 public:
  using MapIterator::MapIterator;
};
