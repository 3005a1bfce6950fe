// Snapshot iterators: every walk of a locked collection goes over a copy taken under its lock.
#pragma once
#include "Platform/Mfc/CString.h"

template <class TYPE>
class TIterator {
 public:
  virtual ~TIterator() = default;
  virtual void reset() = 0;
  virtual bool skip(int count) = 0;
  virtual bool hasMoreElements() = 0;
  virtual TYPE nextElement() = 0;
  virtual TIterator* clone() = 0;
};

class TPtrIterator : public TIterator<void*> {
 public:
  TPtrIterator* clone() override = 0;
};

class TStringIterator : public TIterator<CString> {
 public:
  TStringIterator* clone() override = 0;
};

class TIntIterator : public TIterator<int> {
 public:
  TIntIterator* clone() override = 0;
};

// The iterator interface of each element type.
template <class TYPE>
struct TIteratorOf;
template <>
struct TIteratorOf<void*> {
  using type = TPtrIterator;
};
template <>
struct TIteratorOf<CString> {
  using type = TStringIterator;
};
template <>
struct TIteratorOf<int> {
  using type = TIntIterator;
};
