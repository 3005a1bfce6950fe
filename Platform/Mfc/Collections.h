// The class library's collections: CArray, CList and CMap templates and their typed classes.
#pragma once
#include "Platform/Mfc/CArchive.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Mfc/Object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Holds elements in three kinds of container: arrays, linked lists and hash maps. Arrays keep one
// contiguous block with spare capacity, while lists and maps take nodes from CPlex blocks and
// recycle them through a free list until the last element goes, which releases the blocks. Lists
// and maps hand out a POSITION, which is a node address in disguise, with null as the end.
// Serialize writes a count and passes the elements to SerializeElements, which picks the stream
// form by type. The named classes at the end fix the element types and add run-time class data.
struct __POSITION {};
typedef __POSITION* POSITION;
// Marks a map traversal that has not begun. It must differ from null, which means the end;
// NextAssoc replaces it with the first occupied bucket.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// One allocated block of list nodes or map associations; the blocks of a collection form a
// chain from the newest to the oldest, and are freed together.
struct CPlex {
  CPlex* pNext;
  // The elements start right behind the header, which is why Create adds sizeof(CPlex) to their
  // total size.
  void* data() { return this + 1; }
  static CPlex* Create(CPlex*& head, size_t count, size_t elementSize);
  void FreeDataChain();
};

namespace tomelo::mfc {

// Reads or writes count elements as the archive's direction demands, with the branch fixed at
// compile time by T. The last branch throws only when it runs, so collections of void* still
// compile with an inherited Serialize.
template <class T>
void SerializeElements(CArchive& ar, T* elements, int count) {
  if constexpr (std::is_arithmetic_v<T>) {
    for (int i = 0; i < count; ++i) {
      if (ar.IsStoring())
        ar << elements[i];
      else
        ar >> elements[i];
    }
  } else if constexpr (std::is_same_v<T, CString>) {
    for (int i = 0; i < count; ++i) {
      if (ar.IsStoring())
        ar << elements[i];
      else
        ar >> elements[i];
    }
  } else if constexpr (std::is_convertible_v<T, const CObject*>) {
    for (int i = 0; i < count; ++i) {
      if (ar.IsStoring()) {
        ar << static_cast<const CObject*>(elements[i]);
      } else {
        // Objects are read through a base pointer and then converted. The static_cast checks
        // nothing at run time, so the stream must hold an object of T's class at this place.
        CObject* object;
        ar >> object;
        elements[i] = static_cast<T>(object);
      }
    }
  } else {
    AfxThrowNotSupportedException();  // untyped pointers and other values have no stream form
  }
}

// The text hash of the class library (h * 33 + each byte taken as signed) for texts; the
// value shifted right by 4 for integers and pointers.
inline UINT HashText(const char* key) {
  // For "ab" the value goes 0, 97, then 97 * 33 + 98 = 3299, which falls in bucket 3299 % 17 = 1
  // of a default map. A null key gives 0, as an empty text does.
  UINT h = 0;
  // The sign extension matters for bytes above 127: 0xE9 counts as -23, so it lowers the sum
  // modulo 2^32. Reading it as unsigned would give other hashes for such texts.
  for (; key && *key; ++key) h = (h << 5) + h + static_cast<UINT>(static_cast<int>(static_cast<signed char>(*key)));
  return h;
}

}  // namespace tomelo::mfc

// Neighbouring values share a result because the low four bits are dropped: 32 to 47 all give 2. A
// pointer is first cut to 32 bits; the address 0x1230 gives 0x123, or 291, which is bucket 2 of
// 17.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
  if constexpr (std::is_pointer_v<ARG_KEY>)
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(key)) >> 4;
  else
    return static_cast<UINT>(key) >> 4;
}
// Without this specialization a text key would be hashed by its address, and equal texts stored in
// different places would land in different buckets.
template <>
inline UINT HashKey<LPCSTR>(LPCSTR key) {
  return tomelo::mfc::HashText(key);
}
template <>
inline UINT HashKey<const CString&>(const CString& key) {
  return tomelo::mfc::HashText(key);
}
template <>
inline UINT HashKey<CString>(CString key) {
  return tomelo::mfc::HashText(key);
}

// CList::Find decides equality here. For pointer elements this compares addresses, not the objects
// they point to.
template <class TYPE, class ARG_TYPE>
inline BOOL CompareElements(const TYPE* a, const ARG_TYPE* b) {
  return *a == *b;
}

// ---- arrays ----

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  ~CArray() override { SetSize(0, -1); }
  // Copying is disabled because a memberwise copy would leave two arrays freeing the same block;
  // Copy and Append transfer elements instead.
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;

  int GetSize() const { return m_nSize; }
  int GetCount() const { return m_nSize; }
  BOOL IsEmpty() const { return m_nSize == 0; }
  int GetUpperBound() const { return m_nSize - 1; }
  void SetSize(int newSize, int growBy = -1);
  void FreeExtra();
  void RemoveAll() { SetSize(0, -1); }

  // The accessors do no range check: index must lie between 0 and m_nSize - 1. References and data
  // pointers they give out die when the array reallocates.
  TYPE GetAt(int index) const { return m_pData[index]; }
  void SetAt(int index, ARG_TYPE element) { m_pData[index] = element; }
  TYPE& ElementAt(int index) { return m_pData[index]; }
  const TYPE& ElementAt(int index) const { return m_pData[index]; }
  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }
  void SetAtGrow(int index, ARG_TYPE element) {
    if (index >= m_nSize) {
      TYPE keep(element);  // the element may live in the block that is about to move
      SetSize(index + 1, -1);
      m_pData[index] = keep;
      return;
    }
    m_pData[index] = element;
  }
  int Add(ARG_TYPE element) {
    const int index = m_nSize;
    SetAtGrow(index, element);
    return index;
  }
  int Append(const CArray& other) {
    const int old = m_nSize;
    SetSize(m_nSize + other.m_nSize);
    for (int i = 0; i < other.m_nSize; ++i) m_pData[old + i] = other.m_pData[i];
    return old;
  }
  void Copy(const CArray& other) {
    if (this == &other) return;
    SetSize(other.m_nSize);
    for (int i = 0; i < other.m_nSize; ++i) m_pData[i] = other.m_pData[i];
  }
  TYPE operator[](int index) const { return GetAt(index); }
  TYPE& operator[](int index) { return ElementAt(index); }

  void InsertAt(int index, ARG_TYPE element, int count = 1);
  void RemoveAt(int index, int count = 1);
  void InsertAt(int start, const CArray* other) {
    if (!other || other->GetSize() == 0) return;
    // This opens the gap with copies of the first element; the loop below then overwrites each
    // slot with its proper value.
    InsertAt(start, other->GetAt(0), other->GetSize());
    for (int i = 0; i < other->GetSize(); ++i) SetAt(start + i, other->GetAt(i));
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(m_nSize);
      tomelo::mfc::SerializeElements(ar, m_pData, m_nSize);
      return;
    }
    const DWORD_PTR count = ar.ReadCount();
    // Sizes are int, so a larger count is refused before the narrowing cast below.
    if (count > static_cast<DWORD_PTR>(INT32_MAX)) AfxThrowArchiveException(CArchiveException::badIndex);
    // The count comes from the file: the array grows only by what has been read, each piece
    // at most as large as the elements already there, so that a damaged count meets the end
    // of the archive before anything near its size is allocated.
    SetSize(0, -1);
    const int total = static_cast<int>(count);
    while (m_nSize < total) {
      const int done = m_nSize;
      // A total of 1000 is read in pieces of 256, 256 and 488: the first is limited by the minimum
      // of 256, the last by what remains.
      const int piece = std::min(total - done, std::max(done, 256));
      SetSize(done + piece, -1);
      tomelo::mfc::SerializeElements(ar, m_pData + done, piece);
    }
  }

 protected:
  // Slots 0 to m_nSize - 1 hold constructed elements; those from m_nSize to m_nMaxSize - 1 are raw
  // memory. Every change of size has to construct or destroy accordingly.
  TYPE* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  // Zero selects the automatic growth in SetSize.
  int m_nGrowBy = 0;

 private:
  // Returns raw storage without constructing anything. The nothrow form lets a failure surface as
  // the library's memory exception instead of std::bad_alloc.
  static TYPE* Allocate(int count) {
    if (count < 0 || static_cast<size_t>(count) > SIZE_MAX / sizeof(TYPE)) AfxThrowMemoryException();
    void* p = ::operator new(static_cast<size_t>(count) * sizeof(TYPE), std::nothrow);
    if (!p && count) AfxThrowMemoryException();
    return static_cast<TYPE*>(p);
  }
  static void Construct(TYPE* p, int count) {
    for (int i = 0; i < count; ++i) new (p + i) TYPE();
  }
  static void Destroy(TYPE* p, int count) {
    for (int i = 0; i < count; ++i) p[i].~TYPE();
  }
};

// Changes the number of elements, adding default ones or destroying those at the end. A growBy of
// -1 keeps the current growth setting. Only a size above m_nMaxSize moves existing elements, and
// size zero gives the whole block back.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(int newSize, int growBy) {
  if (growBy != -1) m_nGrowBy = growBy;
  if (newSize < 0) AfxThrowMemoryException();
  if (newSize == 0) {
    Destroy(m_pData, m_nSize);
    ::operator delete(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
    return;
  }
  // The first allocation is exact, with no spare slots; slack appears only when a full array
  // grows.
  if (!m_pData) {
    m_pData = Allocate(newSize);
    Construct(m_pData, newSize);
    m_nSize = m_nMaxSize = newSize;
    return;
  }
  if (newSize <= m_nMaxSize) {
    if (newSize > m_nSize)
      Construct(m_pData + m_nSize, newSize - m_nSize);
    else
      Destroy(m_pData + newSize, m_nSize - newSize);
    m_nSize = newSize;
    return;
  }
  // Grow by the set amount, or by an eighth of the size kept between 4 and 1024.
  int grow = m_nGrowBy;
  // With 100 elements in a full block of 100, the step is 100 / 8 = 12. Asking for 101 then
  // allocates 112 slots, while asking for 150 allocates exactly 150.
  if (grow == 0) grow = std::min(1024, std::max(4, m_nSize / 8));
  // The sum is formed in long long so that it cannot overflow int near the upper limit; the next
  // line caps it at INT32_MAX.
  const long long wanted = static_cast<long long>(m_nMaxSize) + grow;
  const int newMax = newSize < wanted ? static_cast<int>(std::min<long long>(wanted, INT32_MAX)) : newSize;
  TYPE* data = Allocate(newMax);
  for (int i = 0; i < m_nSize; ++i) {
    // The new slots are raw, so elements are move-constructed rather than assigned, and each old
    // one is destroyed straight away because operator delete runs no destructors.
    new (data + i) TYPE(std::move(m_pData[i]));
    m_pData[i].~TYPE();
  }
  Construct(data + m_nSize, newSize - m_nSize);
  ::operator delete(m_pData);
  m_pData = data;
  m_nSize = newSize;
  m_nMaxSize = newMax;
}

// Moves the elements into a block of exactly m_nSize slots. If RemoveAt has emptied the array,
// this is where its retained block is released.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  TYPE* data = m_nSize ? Allocate(m_nSize) : nullptr;
  for (int i = 0; i < m_nSize; ++i) {
    new (data + i) TYPE(std::move(m_pData[i]));
    m_pData[i].~TYPE();
  }
  ::operator delete(m_pData);
  m_pData = data;
  m_nMaxSize = m_nSize;
}

// Inserts count copies of element before index. An index at or past the end grows the array, and
// slots between the old end and index hold default elements.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int index, ARG_TYPE element, int count) {
  if (index < 0 || count <= 0) return;
  // The element may be a reference into this array, which SetSize can move and the shift below can
  // overwrite.
  TYPE keep(element);
  if (index >= m_nSize) {
    SetSize(index + count, -1);
  } else {
    const int old = m_nSize;
    SetSize(m_nSize + count, -1);
    // The shift runs from the back so that no element is overwritten before it has moved. With 5
    // elements, index 1 and count 2, elements 4 to 1 go to slots 6 to 3, leaving 1 and 2 for the
    // copies.
    for (int i = old - 1; i >= index; --i) m_pData[i + count] = std::move(m_pData[i]);
  }
  for (int i = 0; i < count; ++i) m_pData[index + i] = keep;
}

// Closes the gap by moving later elements down: removing 2 at index 1 from 6 moves slots 3 to 5
// into 1 to 3 and destroys 4 and 5. The block keeps its capacity, even when no element is left.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(int index, int count) {
  if (index < 0 || count <= 0 || index >= m_nSize) return;
  // The count is cut to what follows index. Comparing with the difference avoids an overflow in
  // index + count.
  if (count > m_nSize - index) count = m_nSize - index;
  for (int i = index; i + count < m_nSize; ++i) m_pData[i] = std::move(m_pData[i + count]);
  Destroy(m_pData + m_nSize - count, count);
  m_nSize -= count;
}

// ---- lists ----

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
 protected:
  // A node's data is a live object only while the node is linked in the list; on the free list
  // just pNext has meaning.
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  // NewNode needs at least one node from each block, so zero and negative sizes fall back to 10.
  explicit CList(int blockSize = 10) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}
  ~CList() override { RemoveAll(); }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  int GetCount() const { return m_nCount; }
  int GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  TYPE& GetHead() { return m_pNodeHead->data; }
  const TYPE& GetHead() const { return m_pNodeHead->data; }
  TYPE& GetTail() { return m_pNodeTail->data; }
  const TYPE& GetTail() const { return m_pNodeTail->data; }

  // The list must not be empty. The value is copied out first because FreeNode destroys the data,
  // and the head is moved on before that call because FreeNode may run RemoveAll.
  TYPE RemoveHead() {
    CNode* old = m_pNodeHead;
    TYPE value(old->data);
    m_pNodeHead = old->pNext;
    if (m_pNodeHead) m_pNodeHead->pPrev = nullptr;
    else m_pNodeTail = nullptr;
    FreeNode(old);
    return value;
  }
  TYPE RemoveTail() {
    CNode* old = m_pNodeTail;
    TYPE value(old->data);
    m_pNodeTail = old->pPrev;
    if (m_pNodeTail) m_pNodeTail->pNext = nullptr;
    else m_pNodeHead = nullptr;
    FreeNode(old);
    return value;
  }

  // NewNode sets only the new node's own links; the caller joins the neighbour or the list end to
  // it. In an empty list the node becomes both head and tail.
  POSITION AddHead(ARG_TYPE element) {
    CNode* node = NewNode(nullptr, m_pNodeHead);
    node->data = element;
    if (m_pNodeHead) m_pNodeHead->pPrev = node;
    else m_pNodeTail = node;
    m_pNodeHead = node;
    return Pos(node);
  }
  POSITION AddTail(ARG_TYPE element) {
    CNode* node = NewNode(m_pNodeTail, nullptr);
    node->data = element;
    if (m_pNodeTail) m_pNodeTail->pNext = node;
    else m_pNodeHead = node;
    m_pNodeTail = node;
    return Pos(node);
  }
  void AddHead(const CList* other) {
    // Walking from the other list's tail keeps its order: prepending 3, 2, 1 leaves 1, 2, 3 in
    // front.
    for (CNode* n = other->m_pNodeTail; n; n = n->pPrev) AddHead(n->data);
  }
  void AddTail(const CList* other) {
    for (CNode* n = other->m_pNodeHead; n; n = n->pNext) AddTail(n->data);
  }
  void RemoveAll();

  POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
  POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
  // Returns the element at pos and moves pos on, to null after the last one, so pos must not be
  // null on entry. Since pos has already advanced, the returned node may be removed inside a loop.
  TYPE& GetNext(POSITION& pos) { return Step(pos, true)->data; }
  const TYPE& GetNext(POSITION& pos) const { return Step(pos, true)->data; }
  TYPE& GetPrev(POSITION& pos) { return Step(pos, false)->data; }
  const TYPE& GetPrev(POSITION& pos) const { return Step(pos, false)->data; }
  TYPE& GetAt(POSITION pos) { return Node(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return Node(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE element) { Node(pos)->data = element; }
  void RemoveAt(POSITION pos);

  // A null position means the front of the list here, and the back in InsertAfter.
  POSITION InsertBefore(POSITION pos, ARG_TYPE element) {
    if (!pos) return AddHead(element);
    CNode* at = Node(pos);
    CNode* node = NewNode(at->pPrev, at);
    node->data = element;
    if (at->pPrev) at->pPrev->pNext = node;
    else m_pNodeHead = node;
    at->pPrev = node;
    return Pos(node);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE element) {
    if (!pos) return AddTail(element);
    CNode* at = Node(pos);
    CNode* node = NewNode(at, at->pNext);
    node->data = element;
    if (at->pNext) at->pNext->pPrev = node;
    else m_pNodeTail = node;
    at->pNext = node;
    return Pos(node);
  }

  // Searches from the node after startAfter, so passing the previous result finds the next match;
  // null starts at the head.
  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    CNode* n = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
    for (; n; n = n->pNext)
      if (CompareElements<TYPE, TYPE>(&n->data, &value)) return Pos(n);
    return nullptr;
  }
  // Walks index links from the head, so the cost grows with index. An index outside the list gives
  // null.
  POSITION FindIndex(int index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    CNode* n = m_pNodeHead;
    while (index--) n = n->pNext;
    return Pos(n);
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(m_nCount);
      for (CNode* n = m_pNodeHead; n; n = n->pNext) tomelo::mfc::SerializeElements(ar, &n->data, 1);
      return;
    }
    // Loaded elements are appended to those already present; call RemoveAll first to replace them.
    // One node is made per element read, so the count alone reserves no memory.
    for (DWORD_PTR count = ar.ReadCount(); count; --count) {
      TYPE value{};
      tomelo::mfc::SerializeElements(ar, &value, 1);
      AddTail(value);
    }
  }

 protected:
  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  int m_nCount = 0;
  CNode* m_pNodeFree = nullptr;
  CPlex* m_pBlocks = nullptr;
  int m_nBlockSize;

  static POSITION Pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
  static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }
  static CNode* Step(POSITION& pos, bool forward) {
    CNode* n = Node(pos);
    pos = Pos(forward ? n->pNext : n->pPrev);
    return n;
  }
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);
};

// Takes a node from the free list, adding a new block when that is empty. Blocks never move, so a
// POSITION stays valid until its node is removed.
template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::NewNode(CNode* prev, CNode* next) {
  if (!m_pNodeFree) {
    // The block's nodes go on the free list from the last to the first, so the first is taken first.
    CPlex* block = CPlex::Create(m_pBlocks, m_nBlockSize, sizeof(CNode));
    CNode* nodes = static_cast<CNode*>(block->data());
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      nodes[i].pNext = m_pNodeFree;
      m_pNodeFree = &nodes[i];
    }
  }
  CNode* node = m_pNodeFree;
  m_pNodeFree = node->pNext;
  node->pPrev = prev;
  node->pNext = next;
  // The memory is raw or holds a destroyed element, so the data has to be constructed in place
  // before callers assign to it.
  new (&node->data) TYPE();
  ++m_nCount;
  return node;
}

// Expects a node already unlinked from the list. The last removal runs RemoveAll, which would
// destroy this data a second time if the head still led to the node.
template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::FreeNode(CNode* node) {
  node->data.~TYPE();
  node->pNext = m_pNodeFree;
  m_pNodeFree = node;
  if (--m_nCount == 0) RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll() {
  // Only linked nodes hold constructed data, so only they are destroyed. The block memory must
  // outlive this loop, since pNext is read from it.
  for (CNode* n = m_pNodeHead; n; n = n->pNext) n->data.~TYPE();
  m_nCount = 0;
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  if (m_pBlocks) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

// Each side falls back to head or tail where there is no neighbour; for a single node both become
// null before FreeNode is called.
template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION pos) {
  CNode* old = Node(pos);
  if (old == m_pNodeHead) m_pNodeHead = old->pNext;
  else old->pPrev->pNext = old->pNext;
  if (old == m_pNodeTail) m_pNodeTail = old->pPrev;
  else old->pNext->pPrev = old->pPrev;
  FreeNode(old);
}

// ---- maps ----

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
 protected:
  struct CAssoc {
    CAssoc* pNext;
    UINT nHashValue;  // the index of the bucket that holds the association
    KEY key;
    VALUE value;
  };

 public:
  explicit CMap(int blockSize = 10) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}
  ~CMap() override { RemoveAll(); }
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  int GetCount() const { return m_nCount; }
  int GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }

  // Leaves value untouched when the key is absent and adds nothing, unlike operator[].
  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    UINT bucket;
    CAssoc* a = GetAssocAt(key, bucket);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
  }
  VALUE& operator[](ARG_KEY key);
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  BOOL RemoveKey(ARG_KEY key);
  void RemoveAll();

  // An empty map has to start at null, because NextAssoc assumes that at least one association
  // exists.
  POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    CAssoc* a = NextAssoc(pos);
    key = a->key;
    value = a->value;
  }
  void InitHashTable(UINT size, BOOL allocate = TRUE);

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(m_nCount);
      for (POSITION pos = GetStartPosition(); pos;) {
        CAssoc* a = NextAssoc(pos);
        tomelo::mfc::SerializeElements(ar, &a->key, 1);
        tomelo::mfc::SerializeElements(ar, &a->value, 1);
      }
      return;
    }
    // Entries merge into the current contents: a key already present gets the loaded value, and so
    // does a key repeated in the stream.
    for (DWORD_PTR count = ar.ReadCount(); count; --count) {
      KEY key{};
      VALUE value{};
      tomelo::mfc::SerializeElements(ar, &key, 1);
      tomelo::mfc::SerializeElements(ar, &value, 1);
      SetAt(key, value);
    }
  }

 protected:
  // Stays null until the first insertion and becomes null again when the map empties, so lookups
  // have to test it.
  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  CPlex* m_pBlocks = nullptr;
  int m_nBlockSize;

  CAssoc* GetAssocAt(ARG_KEY key, UINT& bucket) const {
    // The bucket is computed before the table is tested because operator[] uses it to insert even
    // when no table exists yet.
    bucket = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    if (!m_pHashTable) return nullptr;
    for (CAssoc* a = m_pHashTable[bucket]; a; a = a->pNext)
      if (KeysEqual(a->key, key)) return a;
    return nullptr;
  }
  // Text keys compare as exact bytes without building a string for the key asked for.
  static bool KeysEqual(const KEY& stored, ARG_KEY key) {
    // Going through LPCSTR lets strcmp compare the texts; a plain == on two character pointers
    // would compare addresses.
    if constexpr (std::is_same_v<KEY, CString>)
      return strcmp(stored, static_cast<LPCSTR>(key)) == 0;
    else
      return stored == key;
  }
  // Returns the association at pos and moves pos to its successor, so the returned one may be
  // removed during a traversal. With entries in buckets 3 and 9, the start value resolves to
  // bucket 3, pos then names the entry in 9, and after that null.
  CAssoc* NextAssoc(POSITION& pos) const {
    CAssoc* a = reinterpret_cast<CAssoc*>(pos);
    if (pos == BEFORE_START_POSITION) {
      a = nullptr;
      for (UINT b = 0; b < m_nHashTableSize && !a; ++b) a = m_pHashTable[b];
    }
    CAssoc* next = a->pNext;
    // The stored bucket index tells where to go on once a chain ends, without hashing the key
    // again.
    for (UINT b = a->nHashValue + 1; !next && b < m_nHashTableSize; ++b) next = m_pHashTable[b];
    pos = reinterpret_cast<POSITION>(next);
    return a;
  }
  CAssoc* NewAssoc();
  void FreeAssoc(CAssoc* a);
};

// Sets the number of buckets, with 0 meaning 17. Nothing is rehashed, so call it while the map is
// empty: associations in the old table would no longer be reachable. With allocate false just the
// size is recorded, and the first insertion creates the table.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT size, BOOL allocate) {
  if (size == 0) size = 17;
  delete[] m_pHashTable;
  m_pHashTable = nullptr;
  if (allocate) {
    // The trailing parentheses set each bucket to null, which marks an empty chain.
    m_pHashTable = new (std::nothrow) CAssoc*[size]();
    if (!m_pHashTable) AfxThrowMemoryException();
  }
  m_nHashTableSize = size;
}

// Adds a default value when the key is missing, so even reading through it can enlarge the map.
// The reference lasts until that key is removed or the map is cleared.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
  UINT bucket;
  CAssoc* a = GetAssocAt(key, bucket);
  if (a) return a->value;
  // The table must get the same size with which bucket was just computed, or the association would
  // go into the wrong chain.
  if (!m_pHashTable) InitHashTable(m_nHashTableSize);
  a = NewAssoc();
  a->nHashValue = bucket;
  a->key = key;
  a->pNext = m_pHashTable[bucket];
  m_pHashTable[bucket] = a;
  return a->value;
}

// Follows the address of each link rather than the node, so that the first association of a bucket
// needs no special case.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
  if (!m_pHashTable) return FALSE;
  UINT bucket;
  CAssoc* target = GetAssocAt(key, bucket);
  if (!target) return FALSE;
  for (CAssoc** link = &m_pHashTable[bucket]; *link; link = &(*link)->pNext) {
    if (*link == target) {
      *link = target->pNext;
      FreeAssoc(target);
      // The loop cannot go on from here: FreeAssoc may have emptied the map and deleted the table
      // that link points into.
      return TRUE;
    }
  }
  return FALSE;
}

// Destroys keys and values through the buckets, then frees the table and blocks. The table size is
// kept, so the next insertion builds one with as many buckets.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() {
  if (m_pHashTable) {
    for (UINT b = 0; b < m_nHashTableSize; ++b)
      for (CAssoc* a = m_pHashTable[b]; a; a = a->pNext) {
        a->key.~KEY();
        a->value.~VALUE();
      }
  }
  delete[] m_pHashTable;
  m_pHashTable = nullptr;
  m_nCount = 0;
  m_pFreeList = nullptr;
  if (m_pBlocks) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

// Works like the list's NewNode, but leaves the bucket index and chain link for operator[] to fill
// in.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::NewAssoc() {
  if (!m_pFreeList) {
    CPlex* block = CPlex::Create(m_pBlocks, m_nBlockSize, sizeof(CAssoc));
    CAssoc* assocs = static_cast<CAssoc*>(block->data());
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      assocs[i].pNext = m_pFreeList;
      m_pFreeList = &assocs[i];
    }
  }
  CAssoc* a = m_pFreeList;
  m_pFreeList = a->pNext;
  ++m_nCount;
  new (&a->key) KEY();
  new (&a->value) VALUE();
  return a;
}

// The association must already be out of its chain, since removing the last one runs RemoveAll,
// which destroys whatever the buckets still reach.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FreeAssoc(CAssoc* a) {
  a->key.~KEY();
  a->value.~VALUE();
  a->pNext = m_pFreeList;
  m_pFreeList = a;
  if (--m_nCount == 0) RemoveAll();
}

// ---- typed collections ----

#define TOMELO_TYPED_ARRAY(name, type, arg, declare) \
  class name : public CArray<type, arg> {            \
    declare(name)                                    \
  };
// The last argument has to agree with the IMPLEMENT_ macro for the same class in Collections.cpp.
// The arrays hold object pointers as plain values, so removing one does not delete the object.
TOMELO_TYPED_ARRAY(CByteArray, BYTE, BYTE, DECLARE_SERIAL)
TOMELO_TYPED_ARRAY(CWordArray, WORD, WORD, DECLARE_SERIAL)
TOMELO_TYPED_ARRAY(CDWordArray, DWORD, DWORD, DECLARE_SERIAL)
TOMELO_TYPED_ARRAY(CUIntArray, UINT, UINT, DECLARE_DYNAMIC)
TOMELO_TYPED_ARRAY(CPtrArray, void*, void*, DECLARE_DYNAMIC)
TOMELO_TYPED_ARRAY(CObArray, CObject*, CObject*, DECLARE_SERIAL)
TOMELO_TYPED_ARRAY(CStringArray, CString, const CString&, DECLARE_SERIAL)
#undef TOMELO_TYPED_ARRAY

class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)
 public:
  explicit CPtrList(int blockSize = 10) : CList(blockSize) {}
};

// Destroying a raw pointer does nothing, so removing elements or destroying the list leaves the
// objects alive; their owner must delete them.
class CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)
 public:
  explicit CObList(int blockSize = 10) : CList(blockSize) {}
};

class CStringList : public CList<CString, const CString&> {
  DECLARE_SERIAL(CStringList)
 public:
  explicit CStringList(int blockSize = 10) : CList(blockSize) {}
  using CList::AddHead;
  using CList::AddTail;
  using CList::Find;
  using CList::InsertAfter;
  using CList::InsertBefore;
  // Overloads declared here would hide the base versions, hence the using declarations above. The
  // temporary CString lasts until the base call has assigned it to the node.
  POSITION AddHead(LPCSTR text) { return CList::AddHead(CString(text)); }
  POSITION AddTail(LPCSTR text) { return CList::AddTail(CString(text)); }
  POSITION Find(LPCSTR text, POSITION startAfter = nullptr) const { return CList::Find(CString(text), startAfter); }
};

// Maps keyed by text take the key as a plain text; LookupKey hands out the stored key.
template <class VALUE, class ARG_VALUE = VALUE>
class CStringKeyMap : public CMap<CString, LPCSTR, VALUE, ARG_VALUE> {
  using Base = CMap<CString, LPCSTR, VALUE, ARG_VALUE>;

 public:
  explicit CStringKeyMap(int blockSize) : Base(blockSize) {}
  BOOL LookupKey(LPCSTR key, LPCSTR& stored) const {
    UINT bucket;
    auto* a = Base::GetAssocAt(key, bucket);
    if (!a) return FALSE;
    // The pointer refers to the key held in the map, so it is usable only while that association
    // remains.
    stored = a->key;
    return TRUE;
  }
  // The leading :: reaches the global template, which this member hides. CMap calls that template
  // directly, so changing this method would not change where keys are stored.
  UINT HashKey(LPCSTR key) const { return ::HashKey<LPCSTR>(key); }
};

class CMapStringToPtr : public CStringKeyMap<void*> {
  DECLARE_DYNAMIC(CMapStringToPtr)
 public:
  explicit CMapStringToPtr(int blockSize = 10) : CStringKeyMap(blockSize) {}
};

class CMapStringToOb : public CStringKeyMap<CObject*> {
  DECLARE_SERIAL(CMapStringToOb)
 public:
  explicit CMapStringToOb(int blockSize = 10) : CStringKeyMap(blockSize) {}
};

// Values are passed in as plain text but held as CString.
class CMapStringToString : public CStringKeyMap<CString, LPCSTR> {
  DECLARE_SERIAL(CMapStringToString)
 public:
  explicit CMapStringToString(int blockSize = 10) : CStringKeyMap(blockSize) {}
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
  DECLARE_DYNAMIC(CMapPtrToPtr)
 public:
  explicit CMapPtrToPtr(int blockSize = 10) : CMap(blockSize) {}
  // A missing key and a stored null both give null; use Lookup where the difference matters.
  void* GetValueAt(void* key) const {
    UINT bucket;
    CAssoc* a = GetAssocAt(key, bucket);
    return a ? a->value : nullptr;
  }
  UINT HashKey(void* key) const { return ::HashKey<void*>(key); }
};

class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
  DECLARE_DYNAMIC(CMapPtrToWord)
 public:
  explicit CMapPtrToWord(int blockSize = 10) : CMap(blockSize) {}
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
  DECLARE_DYNAMIC(CMapWordToPtr)
 public:
  explicit CMapWordToPtr(int blockSize = 10) : CMap(blockSize) {}
  // Sixteen consecutive keys share a hash, so 32 to 47 form one chain if all are present.
  UINT HashKey(WORD key) const { return ::HashKey<WORD>(key); }
};

class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {
  DECLARE_SERIAL(CMapWordToOb)
 public:
  explicit CMapWordToOb(int blockSize = 10) : CMap(blockSize) {}
};
