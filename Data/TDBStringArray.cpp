// TDBStringArray: range-checked access, searches by exact text and the live iterator.
#include "Data/TDBStringArray.h"

#include <cstring>

#include "Data/ArraySearch.h"
#include "Data/FaultScope.h"

using tldata::guarded;

// Wraps the engine's text array so that each operation on its elements runs inside guarded and
// gives a neutral result when the engine fails. Removal by text and contains go through find, and
// both searches test elements with equalAt. Indices are checked here before the base class is
// called, and texts leave as CString copies.
TDBStringArray::TDBStringArray() {}

TDBStringArray::~TDBStringArray() {
  guarded([&] { RemoveAll(); });
}

// The index must already be in range. Lengths are compared first, so memcmp stays within both
// texts and a prefix does not match: "ab" differs from "abc".
bool TDBStringArray::equalAt(int index, const CString& text) const {
  const CVLTString& element = m_pData[index];
  return element.GetLength() == text.GetLength() &&
         std::memcmp(element._get_data(), static_cast<LPCSTR>(text), size_t(text.GetLength())) == 0;
}

CString TDBStringArray::getAt(int index) {
  return guarded(CString(), [&] {
    return index >= 0 && index < GetSize() ? CString(static_cast<LPCSTR>(m_pData[index])) : CString();
  });
}

void TDBStringArray::add(CString text) {
  guarded([&] { Add(text); });
}

void TDBStringArray::insertAt(CString text, int index) {
  guarded([&] {
    // Only a negative index is refused. With 3 texts, index 3 passes here though setAt and
    // removeAt refuse it.
    if (index >= 0) InsertAt(index, text, 1);
  });
}

void TDBStringArray::setAt(CString text, int index) {
  guarded([&] {
    if (index >= 0 && index < GetSize()) SetAt(index, text);
  });
}

void TDBStringArray::removeAt(int index) {
  guarded([&] {
    if (index >= 0 && index < GetSize()) RemoveAt(index, 1);
  });
}

bool TDBStringArray::remove(CString text) {
  return guarded(false, [&] {
    // Takes out the first match only: removing "a" from "a", "b", "a" leaves "b", "a".
    const int index = find(text, 0);
    if (index == -1) return false;
    RemoveAt(index, 1);
    return true;
  });
}

void TDBStringArray::removeAll() {
  guarded([&] { RemoveAll(); });
}

CString TDBStringArray::getFirst() { return getAt(0); }

CString TDBStringArray::getLast() {
  // On an empty array this asks for index -1, which getAt answers with empty text.
  return guarded(CString(), [&] { return getAt(GetSize() - 1); });
}

int TDBStringArray::getSize() {
  return guarded(0, [&] { return GetSize(); });
}

bool TDBStringArray::isEmpty() {
  return guarded(true, [&] { return GetSize() == 0; });
}

int TDBStringArray::find(CString text, int start) {
  return guarded(-1, [&] { return tldata::findForward(GetSize(), start, [&](int i) { return equalAt(i, text); }); });
}

bool TDBStringArray::contains(CString text) { return find(text, 0) != -1; }

int TDBStringArray::reverseFind(CString text) {
  return guarded(-1, [&] { return reverseFind(text, GetSize() - 1); });
}

int TDBStringArray::reverseFind(CString text, int from) {
  return guarded(-1, [&] { return tldata::findBackward(GetSize(), from, [&](int i) { return equalAt(i, text); }); });
}

TDBStringArrayIterator* TDBStringArray::createIterator() { return new TDBStringArrayIterator(this); }
