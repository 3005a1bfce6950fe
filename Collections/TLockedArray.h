// The array of every library that may be shared between threads: each operation holds the array's own lock.
#pragma once
#include <new>

#include "Collections/TIterator.h"
#include "Os/Utils/TLocker.h"
#include "Platform/Mfc/Collections.h"

// Guards an array with a lock of its own and lets callers walk a private copy instead of the live
// elements. Methods call one another with the lock held, as remove() does with find() and
// removeAt(), so the lock must admit the thread that already has it. One call is atomic, a
// sequence of calls is not unless the caller holds getLocker() throughout. An iterator copies the
// elements when it is made and does not see later changes.
template <class TYPE, class ARG_TYPE>
class TArrayIterator;

template <class TYPE, class ARG_TYPE>
class TLockedArray : public CArray<TYPE, ARG_TYPE> {
  using Base = CArray<TYPE, ARG_TYPE>;

 public:
  using Iterator = typename TIteratorOf<TYPE>::type;

  TLockedArray() = default;
  ~TLockedArray() override {
    // The guard ends with this body, before the lock it refers to is destroyed as a member.
    TLockerGuard guard(&m_lock);
    Base::RemoveAll();
  }

  virtual bool add(ARG_TYPE element) {
    TLockerGuard guard(&m_lock);
    // False means that memory ran out.
    return whileMemoryLasts([&] { Base::Add(element); });
  }

  virtual bool contains(ARG_TYPE element) {
    TLockerGuard guard(&m_lock);
    return find(element, 0) != -1;
  }

  virtual bool getAt(int index, TYPE& out) {
    TLockerGuard guard(&m_lock);
    if (!inRange(index)) return false;
    out = Base::GetAt(index);
    return true;
  }

  virtual TYPE getAt(int index) {
    TLockerGuard guard(&m_lock);
    // An index out of range gives a default value, which looks the same as a stored one; the
    // overload with an output parameter tells them apart.
    return inRange(index) ? Base::GetAt(index) : TYPE();
  }

  virtual Iterator* createIterator();

  virtual bool getFirst(TYPE& out) { return getAt(0, out); }
  virtual TYPE getFirst() { return getAt(0); }

  virtual int find(ARG_TYPE element, int start) {
    TLockerGuard guard(&m_lock);
    // A negative start is read as the first element.
    for (int i = start < 0 ? 0 : start; i < Base::GetSize(); ++i)
      if (Base::GetAt(i) == element) return i;
    return -1;
  }

  virtual bool insertAt(int index, ARG_TYPE element) {
    // Only negative indexes are refused. One past the end makes the array grow: inserting at 5
    // into 2 elements leaves 6, with default values between.
    if (index < 0) return false;
    TLockerGuard guard(&m_lock);
    return whileMemoryLasts([&] { Base::InsertAt(index, element); });
  }

  virtual bool isEmpty() {
    TLockerGuard guard(&m_lock);
    return Base::GetSize() == 0;
  }

  virtual bool getLast(TYPE& out) {
    TLockerGuard guard(&m_lock);
    // The lock spans reading the size and the element, so no other thread can shorten the array in
    // between. An empty array asks for index -1 and gets false.
    return getAt(static_cast<int>(Base::GetSize()) - 1, out);
  }

  virtual TYPE getLast() {
    TLockerGuard guard(&m_lock);
    return getAt(static_cast<int>(Base::GetSize()) - 1);
  }

  virtual int reverseFind(ARG_TYPE element, int start) {
    TLockerGuard guard(&m_lock);
    // A start past the end is read as the last element.
    int last = static_cast<int>(Base::GetSize()) - 1;
    // With an empty array or a negative start the loop does not run and the result is -1.
    for (int i = start > last ? last : start; i >= 0; --i)
      if (Base::GetAt(i) == element) return i;
    return -1;
  }

  virtual int reverseFind(ARG_TYPE element) {
    TLockerGuard guard(&m_lock);
    return reverseFind(element, static_cast<int>(Base::GetSize()) - 1);
  }

  virtual void removeAll() {
    TLockerGuard guard(&m_lock);
    Base::RemoveAll();
  }

  virtual bool remove(ARG_TYPE element) {
    TLockerGuard guard(&m_lock);
    // Search and removal share one hold of the lock, so the index still names the element found.
    // Only the first match is removed.
    int index = find(element, 0);
    return index != -1 && removeAt(index);
  }

  virtual bool removeAt(int index) {
    TLockerGuard guard(&m_lock);
    if (!inRange(index)) return false;
    Base::RemoveAt(index);
    return true;
  }

  virtual bool setAt(int index, ARG_TYPE element) {
    TLockerGuard guard(&m_lock);
    if (!inRange(index)) return false;
    return whileMemoryLasts([&] { Base::SetAt(index, element); });
  }

  virtual int getSize() {
    TLockerGuard guard(&m_lock);
    return static_cast<int>(Base::GetSize());
  }

  virtual int incrementUseCount() {
    TLockerGuard guard(&m_lock);
    // The count is only kept here: reaching zero frees nothing, and the caller must act on the
    // returned value.
    return ++m_useCount;
  }

  virtual int decrementUseCount() {
    TLockerGuard guard(&m_lock);
    return --m_useCount;
  }

  // Copies every element into `copy` under this array's lock and then the copy's.
  void copyInto(TLockedArray& copy) {
    TLockerGuard guard(&m_lock);
    TLockerGuard copyGuard(&copy.m_lock);
    // The copy gets its full size first, because SetAt() needs an existing element at each index.
    copy.Base::SetSize(Base::GetSize());
    for (int i = 0; i < Base::GetSize(); ++i) copy.Base::SetAt(i, Base::GetAt(i));
  }

  // Stores `element` at `index` of an array already sized for it; used while filling a copy.
  void fillAt(int index, ARG_TYPE element) {
    TLockerGuard guard(&m_lock);
    Base::SetAt(index, element);
  }

  void setSize(int size) {
    TLockerGuard guard(&m_lock);
    Base::SetSize(size);
  }

  TLocker* getLocker() { return &m_lock; }

 private:
  // Takes no lock itself; callers hold it so that the answer still applies when they use the
  // index.
  bool inRange(int index) const { return index >= 0 && index < Base::GetSize(); }

  // Runs a change that may allocate; running out of memory is a false result, never an exception.
  template <class Change>
  static bool whileMemoryLasts(Change change) {
    try {
      change();
    } catch (CMemoryException* e) {
      // An exception thrown by pointer belongs to whoever catches it and must be deleted here.
      e->Delete();
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  TLocker m_lock;
  int m_useCount = 0;
};

// Walks a private copy of an array taken when the iterator was made.
template <class TYPE, class ARG_TYPE>
class TArrayIterator : public TIteratorOf<TYPE>::type {
 public:
  using Array = TLockedArray<TYPE, ARG_TYPE>;

  explicit TArrayIterator(Array& source) : m_copy(new Array) { source.copyInto(*m_copy); }
  ~TArrayIterator() override {
    m_copy->removeAll();
    delete m_copy;
  }
  TArrayIterator(const TArrayIterator&) = delete;
  TArrayIterator& operator=(const TArrayIterator&) = delete;

  void reset() override { m_index = 0; }

  bool skip(int count) override {
    // A skip may land on the last element but not beyond it: from the start of 3 elements, 2
    // succeeds and 3 returns false without moving.
    if (m_index + count > m_copy->getSize() - 1) return false;
    m_index += count;
    return true;
  }

  bool hasMoreElements() override { return m_index <= m_copy->getSize() - 1; }

  TYPE nextElement() override {
    // Past the end the result is a default value, so hasMoreElements() has to be asked first.
    if (m_index > m_copy->getSize() - 1) return TYPE();
    return m_copy->getAt(m_index++);
  }

  // The clone copies the snapshot, not the live array, and starts at its first element whatever
  // the position here.
  TArrayIterator* clone() override { return new TArrayIterator(*m_copy); }

 private:
  Array* m_copy;
  int m_index = 0;
};

template <class TYPE, class ARG_TYPE>
typename TLockedArray<TYPE, ARG_TYPE>::Iterator* TLockedArray<TYPE, ARG_TYPE>::createIterator() {
  TLockerGuard guard(&m_lock);
  // The caller owns the iterator and must delete it.
  return new TArrayIterator<TYPE, ARG_TYPE>(*this);
}

using TLockedPtrArray = TLockedArray<void*, void*>;
using TLockedStringArray = TLockedArray<CString, CString>;
using TLockedIntArray = TLockedArray<int, int>;

class TPtrArray : public TLockedPtrArray {
 public:
  ~TPtrArray() override = default;
};

class TStringArray : public TLockedStringArray {
 public:
  ~TStringArray() override = default;
};
