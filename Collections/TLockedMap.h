// The hash map of every library that may be shared between threads: each operation holds the map's own lock.
#pragma once
#include "Collections/TLockedArray.h"

// Wraps the MFC hash map so that lookups, writes, removals and walks run under one lock, m_lock.
// The convenience calls get, put and remove take the lock and then call lookup, setAt or
// removeKey, which take it again, so TLocker must let the thread that holds it enter a second
// time. Iteration works on copies: snapshot fills arrays under the lock, and the iterators walk
// those arrays after the lock is released.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class TLockedMap : public CMap<KEY, ARG_KEY, VALUE, ARG_VALUE> {
  using Base = CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>;

 public:
  using KeyArray = TLockedArray<KEY, ARG_KEY>;
  using ValueArray = TLockedArray<VALUE, ARG_VALUE>;
  using KeyIterator = typename TIteratorOf<KEY>::type;
  using ValueIterator = typename TIteratorOf<VALUE>::type;

  TLockedMap() : Base(10) {}
  // Clearing happens here because m_lock is a member of this class and is already gone when the
  // base destructor runs.
  ~TLockedMap() override {
    TLockerGuard guard(&m_lock);
    Base::RemoveAll();
  }

  virtual bool lookup(ARG_KEY key, VALUE& out) {
    TLockerGuard guard(&m_lock);
    return Base::Lookup(key, out) != FALSE;
  }

  virtual VALUE get(ARG_KEY key) {
    TLockerGuard guard(&m_lock);
    // A missing key leaves this default in place, so the caller cannot tell it from a stored
    // default value; lookup can.
    VALUE value = VALUE();
    lookup(key, value);
    return value;
  }

  virtual bool setAt(ARG_KEY key, ARG_VALUE value, VALUE* previous) {
    TLockerGuard guard(&m_lock);
    // The old value must be read before SetAt overwrites it. For a new key *previous keeps
    // whatever the caller put there.
    if (previous) Base::Lookup(key, *previous);
    Base::SetAt(key, value);
    return true;
  }

  virtual VALUE put(ARG_KEY key, ARG_VALUE value) {
    TLockerGuard guard(&m_lock);
    VALUE previous = VALUE();
    setAt(key, value, &previous);
    return previous;
  }

  virtual bool removeKey(ARG_KEY key, VALUE* previous) {
    TLockerGuard guard(&m_lock);
    if (previous) Base::Lookup(key, *previous);
    // False means the key was absent; *previous is then unchanged.
    return Base::RemoveKey(key) != FALSE;
  }

  virtual VALUE remove(ARG_KEY key) {
    TLockerGuard guard(&m_lock);
    VALUE previous = VALUE();
    removeKey(key, &previous);
    return previous;
  }

  virtual bool isEmpty() {
    TLockerGuard guard(&m_lock);
    return Base::IsEmpty() != FALSE;
  }

  virtual ValueIterator* createValueIterator();
  virtual KeyIterator* createKeyIterator();

  virtual int getCount() {
    TLockerGuard guard(&m_lock);
    return static_cast<int>(Base::GetCount());
  }

  // Fills `keys` and `values` (either may be null) in the map's order under one hold of the lock.
  void snapshot(KeyArray* keys, ValueArray* values) {
    // One hold keeps the count and the walk in step, so index i stays inside the sized arrays, and
    // keys and values at the same index belong together. An empty map gives a null start position
    // and arrays of size 0.
    TLockerGuard guard(&m_lock);
    int count = static_cast<int>(Base::GetCount());
    if (keys) keys->setSize(count);
    if (values) values->setSize(count);
    POSITION pos = Base::GetStartPosition();
    for (int i = 0; pos; ++i) {
      KEY key;
      VALUE value;
      Base::GetNextAssoc(pos, key, value);
      if (keys) keys->fillAt(i, key);
      if (values) values->fillAt(i, value);
    }
  }

  // The count read without the lock, for callers that only want an estimate.
  int countUnlocked() const { return static_cast<int>(Base::GetCount()); }

  // Holding this lock outside lets a caller make several calls as one step.
  TLocker* getLocker() { return &m_lock; }

 protected:
  TLocker m_lock;
};

// Key and value iterators: an owned copy of the keys (or values) and an array iterator over it.
template <class ELEMENT, class ARG_ELEMENT>
class THashTableIterator : public TIteratorOf<ELEMENT>::type {
 public:
  using Array = TLockedArray<ELEMENT, ARG_ELEMENT>;
  using Inner = typename TIteratorOf<ELEMENT>::type;

  // Takes ownership of a filled copy.
  explicit THashTableIterator(Array* copy) : m_copy(copy), m_inner(copy->createIterator()) {}
  ~THashTableIterator() override {
    // The inner iterator was created from the copy, so it goes first.
    delete m_inner;
    m_copy->removeAll();
    delete m_copy;
  }
  THashTableIterator(const THashTableIterator&) = delete;
  THashTableIterator& operator=(const THashTableIterator&) = delete;

  void reset() override { m_inner->reset(); }
  bool skip(int count) override { return m_inner->skip(count); }
  bool hasMoreElements() override { return m_inner->hasMoreElements(); }
  ELEMENT nextElement() override { return m_inner->nextElement(); }
  Inner* clone() override { return m_inner->clone(); }

 private:
  Array* m_copy;
  Inner* m_inner;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename TLockedMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::ValueIterator*
TLockedMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::createValueIterator() {
  // The new iterator owns the copy, and the caller owns the iterator. Later changes to the map do
  // not show in it.
  TLockerGuard guard(&m_lock);
  auto* copy = new ValueArray;
  snapshot(nullptr, copy);
  return new THashTableIterator<VALUE, ARG_VALUE>(copy);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename TLockedMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::KeyIterator*
TLockedMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::createKeyIterator() {
  TLockerGuard guard(&m_lock);
  auto* copy = new KeyArray;
  snapshot(copy, nullptr);
  return new THashTableIterator<KEY, ARG_KEY>(copy);
}

// Values are bare pointers: removing an entry or clearing the map does not delete what they point
// to.
class TStringToPtrHashTable : public TLockedMap<CString, CString, void*, void*> {
 public:
  ~TStringToPtrHashTable() override = default;
};

class TIntToPtrHashTable : public TLockedMap<int, int, void*, void*> {
 public:
  ~TIntToPtrHashTable() override = default;
};

class TPtrToPtrHashTable : public TLockedMap<void*, void*, void*, void*> {
 public:
  ~TPtrToPtrHashTable() override = default;
};
