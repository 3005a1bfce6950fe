// TDBStringArray: the persistent array of texts, with searches and a live iterator.
#pragma once
#include "Collections/TIterator.h"
#include "Data/TDBArrayIterator.h"
#include "Engine/Mfc/VLTArray.h"

class TDBStringArrayIterator;

// As TDBPtrArray over texts compared exactly; text results are empty where there is no
// element, and indices outside the array change nothing.
class TDBStringArray : public CVLTStringArray {
 public:
  TDBStringArray();
  ~TDBStringArray() override;

  CString getAt(int index);
  void add(CString text);
  void insertAt(CString text, int index);
  void setAt(CString text, int index);
  void removeAt(int index);
  bool remove(CString text);
  void removeAll();
  CString getFirst();
  CString getLast();
  int getSize();
  bool isEmpty();
  int find(CString text, int start);
  bool contains(CString text);
  int reverseFind(CString text);
  int reverseFind(CString text, int from);
  TDBStringArrayIterator* createIterator();

  void AssertValid() const override {}
  void Dump(CDumpContext&) const override {}

 private:
  bool equalAt(int index, const CString& text) const;
  friend struct TLDataLayouts;
};

// Reads the live array at every step: changes made while it is in use are seen.
class TDBStringArrayIterator : public tldata::ArrayIterator<TStringIterator, TDBStringArray, TDBStringArrayIterator> {
 public:
  using ArrayIterator::ArrayIterator;
};
