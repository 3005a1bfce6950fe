// TDBPtrArray: the persistent array of pointers of the library's classes, with searches and a live iterator.
#pragma once
#include "Collections/TIterator.h"
#include "Data/TDBArrayIterator.h"
#include "Engine/Mfc/VLTArray.h"

class TDBPtrArrayIterator;

// Indices from 0; pointers compare by identity and may occur more than once. An engine
// failure is printed and the operation gives its neutral result (null, false, -1, or
// true for isEmpty). Indices outside the array are refused where the class gives a
// range (getAt, setAt, removeAt); insertAt past the end grows the array with nulls.
class TDBPtrArray : public CVLTPtrArray {
 public:
  TDBPtrArray();
  ~TDBPtrArray() override;

  void* getAt(int index);
  void add(void* element);
  void insertAt(void* element, int index);
  void setAt(void* element, int index);
  bool removeAt(int index);
  bool remove(void* element);
  void removeAll();
  void* getFirst();
  void* getLast();
  int getSize();
  bool isEmpty();
  int find(void* element, int start);
  bool contains(void* element);
  int reverseFind(void* element);
  int reverseFind(void* element, int from);
  TDBPtrArrayIterator* createIterator();

  void AssertValid() const override {}
  void Dump(CDumpContext&) const override {}

 private:
  friend struct TLDataLayouts;
};

// Reads the live array at every step: changes made while it is in use are seen.
class TDBPtrArrayIterator : public tldata::ArrayIterator<TPtrIterator, TDBPtrArray, TDBPtrArrayIterator> {
 public:
  using ArrayIterator::ArrayIterator;
};
