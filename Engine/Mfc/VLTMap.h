// The persistent hash maps: buckets, association blocks and key and value texts in the database of the map object.
#pragma once
#include "Engine/Mfc/VLTString.h"
#include "Engine/Typespec.h"
#include "Platform/Mfc/Collections.h"

#include <new>
#include <type_traits>

namespace tomelo::vlt {

// The text hash: h * 33 plus each byte taken as a signed value, in 32 bits.
inline UINT HashText(LPCSTR key) {
  UINT h = 0;
  // "ab" gives 97 * 33 + 98 = 3299, bucket 1 of 17. The byte 0xE9 counts as -23 and wraps modulo
  // 2^32; taking it as unsigned would move stored keys to other buckets.
  for (; key && *key; ++key) h = h * 33u + UINT(int(static_cast<signed char>(*key)));
  return h;
}
UINT HashPointer(const void* key);

// What every map shares: the object's fields in the class library's order, the bucket
// array made at the first insertion, association blocks kept on a free list.
template <class Assoc, VLTType AssocType>
class MapBase : public CObject {
 public:
  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }
  // The start value is a marker, not an entry: the first GetNextAssoc turns it into the first
  // occupied bucket. An empty map returns null, so the loop never begins.
  POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
  // Frees a bucket array there is and allocates a zero-filled one of size when allocate.
  // Only while the map is empty.
  void InitHashTable(UINT size, BOOL allocate = TRUE) {
    // The pointer is cleared before the allocation, so a throw leaves a map without a table and
    // not one pointing at freed memory.
    AfxVLTFree(m_pHashTable);
    m_pHashTable = nullptr;
    if (allocate)
      m_pHashTable = static_cast<Assoc**>(
          AfxVLTAllocate(this, sizeof(Assoc*) * size, vl_vlt::vl_typespec::get_pointer(), size));
    // Must not be zero, since buckets are computed as hash modulo this size.
    m_nHashTableSize = size;
  }

  friend struct ::VLTLayouts;

 protected:
  explicit MapBase(int blockSize) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}

  Assoc* TakeAssoc() {
    // A new block is threaded from its last element to its first, so associations are handed out
    // in address order.
    if (!m_pFreeList) {
      CVLTPlex* block = CVLTPlex::Create(this, m_pBlocks, unsigned(m_nBlockSize), sizeof(Assoc),
                                         AfxVLTTypespec(AssocType));
      auto* assocs = static_cast<Assoc*>(block->pData);
      for (int i = m_nBlockSize - 1; i >= 0; --i) {
        assocs[i].pNext = m_pFreeList;
        m_pFreeList = &assocs[i];
      }
    }
    Assoc* a = m_pFreeList;
    m_pFreeList = a->pNext;
    // Counted here already, though key and value are still raw memory: the caller has to set both
    // and link the association into its bucket.
    ++m_nCount;
    return a;
  }
  // Back on the free list; the last one empties the map.
  bool PutBack(Assoc* a) {
    // The association must be unlinked and its texts destroyed by now. True tells the caller to
    // run its RemoveAll.
    a->pNext = m_pFreeList;
    m_pFreeList = a;
    return --m_nCount == 0;
  }
  void ClearStorage() {
    // Runs no destructors, so StringMap destroys its texts first. The table size is kept, and the
    // next insertion makes a table of the same size.
    AfxVLTFree(m_pHashTable);
    m_pHashTable = nullptr;
    m_nCount = 0;
    m_pFreeList = nullptr;
    if (m_pBlocks) m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
  }
  // A map that never held an entry has no table yet.
  Assoc* FirstFrom(UINT bucket) const {
    if (!m_pHashTable) return nullptr;
    // Returns the head of the first occupied chain from bucket on; a bucket equal to the table
    // size gives null, which ends an iteration.
    for (UINT b = bucket; b < m_nHashTableSize; ++b)
      if (m_pHashTable[b]) return m_pHashTable[b];
    return nullptr;
  }
  // Unlinks a from its bucket; false when it is not there.
  bool Unlink(Assoc* a, UINT bucket) {
    // Holds the address of the link and not the node, so removing the head of a chain needs no
    // separate case.
    for (Assoc** link = &m_pHashTable[bucket]; *link; link = &(*link)->pNext)
      if (*link == a) {
        *link = a->pNext;
        return true;
      }
    return false;
  }

  // The field order is fixed by the asserts in VLTLayouts::MapOf.
  Assoc** m_pHashTable = nullptr;
  // Set before any table exists, so that a bucket can be computed for an empty map.
  UINT m_nHashTableSize = 17;
  int m_nCount = 0;
  Assoc* m_pFreeList = nullptr;
  CVLTPlex* m_pBlocks = nullptr;
  int m_nBlockSize;
};

template <class V>
struct StringAssoc {
  StringAssoc* pNext;
  // Lets Next continue with the following bucket without hashing the key again.
  UINT nHashValue;  // the index of the bucket that holds it
  CVLTString key;
  V value;
};

// Maps keyed by text; V is void*, CObject* or CVLTString.
template <class V, VLTType AssocType>
class StringMap : public MapBase<StringAssoc<V>, AssocType> {
  using Base = MapBase<StringAssoc<V>, AssocType>;
  using Assoc = StringAssoc<V>;
  static constexpr bool kTextValue = std::is_same_v<V, CVLTString>;
  using ArgValue = std::conditional_t<kTextValue, LPCSTR, V>;

 public:
  ~StringMap() override { RemoveAll(); }
  StringMap(const StringMap&) = delete;
  StringMap& operator=(const StringMap&) = delete;

  UINT HashKey(LPCSTR key) const { return HashText(key); }

  BOOL Lookup(LPCSTR key, V& value) const {
    UINT bucket;
    Assoc* a = GetAssocAt(key, bucket);
    if (!a) return FALSE;
    // The output is written on a hit only; after FALSE the caller's variable is as it was.
    value = a->value;
    return TRUE;
  }
  BOOL Lookup(LPCSTR key, CString& value) const
    requires kTextValue
  {
    UINT bucket;
    Assoc* a = GetAssocAt(key, bucket);
    if (!a) return FALSE;
    value = static_cast<LPCSTR>(a->value);
    return TRUE;
  }
  BOOL LookupKey(LPCSTR key, LPCSTR& stored) const {
    UINT bucket;
    Assoc* a = GetAssocAt(key, bucket);
    if (!a) return FALSE;
    // Points at the map's own copy of the key, so it holds only while that entry stays in the map.
    stored = a->key;
    return TRUE;
  }
  V& operator[](LPCSTR key) {
    UINT bucket;
    // GetAssocAt sets bucket on a miss too, and the insertion below uses it.
    if (Assoc* a = GetAssocAt(key, bucket)) return a->value;
    // Made with the size the bucket was computed from, so the index still fits.
    if (!this->m_pHashTable) this->InitHashTable(this->m_nHashTableSize);
    Assoc* a = NewAssoc();
    // The bucket index and not the full hash, despite the name; Next depends on it.
    a->nHashValue = bucket;
    a->key = key;
    // New entries go to the front of their chain.
    a->pNext = this->m_pHashTable[bucket];
    this->m_pHashTable[bucket] = a;
    return a->value;
  }
  void SetAt(LPCSTR key, ArgValue value) { (*this)[key] = value; }
  BOOL RemoveKey(LPCSTR key) {
    UINT bucket;
    Assoc* a = GetAssocAt(key, bucket);
    // Unlinked before it is freed, because removing the last entry runs RemoveAll, which destroys
    // the texts of whatever is still in the table.
    if (!a || !this->Unlink(a, bucket)) return FALSE;
    FreeAssoc(a);
    return TRUE;
  }
  void RemoveAll() {
    // Destroying the texts leaves pNext alone, so the walk can go on from the same association.
    if (this->m_pHashTable)
      for (UINT b = 0; b < this->m_nHashTableSize; ++b)
        for (Assoc* a = this->m_pHashTable[b]; a; a = a->pNext) DestroyTexts(a);
    this->ClearStorage();
  }

  void GetNextAssoc(POSITION& pos, CString& key, V& value) const
    requires(!kTextValue)
  {
    Assoc* a = Next(pos);
    key = static_cast<LPCSTR>(a->key);
    value = a->value;
  }
  void GetNextAssoc(POSITION& pos, CVLTString& key, V& value) const {
    Assoc* a = Next(pos);
    key = a->key;
    value = a->value;
  }
  void GetNextAssoc(POSITION& pos, CString& key, CString& value) const
    requires kTextValue
  {
    Assoc* a = Next(pos);
    key = static_cast<LPCSTR>(a->key);
    value = static_cast<LPCSTR>(a->value);
  }

  friend struct ::VLTLayouts;

 protected:
  explicit StringMap(int blockSize) : Base(blockSize) {}

  Assoc* GetAssocAt(LPCSTR key, UINT& bucket) const {
    // Computed before the table test, so callers get a bucket even from a map without a table.
    bucket = HashText(key) % this->m_nHashTableSize;
    if (!this->m_pHashTable) return nullptr;
    for (Assoc* a = this->m_pHashTable[bucket]; a; a = a->pNext)
      if (std::strcmp(a->key, key) == 0) return a;
    return nullptr;
  }
  Assoc* NewAssoc() {
    Assoc* a = this->TakeAssoc();
    // Memory from the free list holds no live text, so one is constructed before operator[]
    // assigns the key. Lying inside the block, it belongs to the map's database.
    new (&a->key) CVLTString();
    if constexpr (kTextValue)
      new (&a->value) CVLTString();
    else
      a->value = nullptr;
    return a;
  }
  void FreeAssoc(Assoc* a) {
    DestroyTexts(a);
    // Texts go first, the storage after them.
    if (this->PutBack(a)) RemoveAll();
  }
  static void DestroyTexts(Assoc* a) {
    a->key.~CVLTString();
    if constexpr (kTextValue) a->value.~CVLTString();
  }
  Assoc* Next(POSITION& pos) const {
    // The position must not be null; the start marker is resolved to the first entry here.
    Assoc* a = pos == BEFORE_START_POSITION ? this->FirstFrom(0) : reinterpret_cast<Assoc*>(pos);
    // The rest of the chain comes first, then later buckets: the last entry of bucket 3 continues
    // at bucket 4. The successor is fixed before returning, so the returned entry may be removed
    // during the walk.
    Assoc* next = a->pNext ? a->pNext : this->FirstFrom(a->nHashValue + 1);
    pos = reinterpret_cast<POSITION>(next);
    return a;
  }
};

// Associations of the word and pointer maps: a 16-bit key or value sits in a 32-bit slot.
template <class K, class V>
struct PlainAssoc {
  PlainAssoc* pNext;
  // The widening shows in operator[], which returns a UINT& for word values. Lookup casts back:
  // 0x12345 stored that way is read as 0x2345.
  std::conditional_t<std::is_same_v<K, WORD>, UINT, K> key;
  std::conditional_t<std::is_same_v<V, WORD>, UINT, V> value;
};

template <class K, class V, VLTType AssocType>
class PlainMap : public MapBase<PlainAssoc<K, V>, AssocType> {
  using Base = MapBase<PlainAssoc<K, V>, AssocType>;
  using Assoc = PlainAssoc<K, V>;

 public:
  ~PlainMap() override { RemoveAll(); }
  PlainMap(const PlainMap&) = delete;
  PlainMap& operator=(const PlainMap&) = delete;

  UINT HashKey(K key) const {
    // Word keys drop their low four bits, so 16 neighbours share a bucket: 0 to 15 go to bucket 0,
    // and 291 gives 18, which is bucket 1 of 17.
    if constexpr (std::is_pointer_v<K>)
      return HashPointer(key);
    else
      return UINT(key) >> 4;
  }
  BOOL Lookup(K key, V& value) const {
    UINT bucket;
    Assoc* a = GetAssocAt(key, bucket);
    if (!a) return FALSE;
    value = V(a->value);
    return TRUE;
  }
  auto& operator[](K key) {
    UINT bucket;
    if (Assoc* a = GetAssocAt(key, bucket)) return a->value;
    if (!this->m_pHashTable) this->InitHashTable(this->m_nHashTableSize);
    // The association comes back uninitialised or with old contents, so key and value are both set
    // before it is linked.
    Assoc* a = this->TakeAssoc();
    a->key = key;
    a->value = {};
    a->pNext = this->m_pHashTable[bucket];
    this->m_pHashTable[bucket] = a;
    return a->value;
  }
  void SetAt(K key, V value) { (*this)[key] = value; }
  BOOL RemoveKey(K key) {
    UINT bucket;
    Assoc* a = GetAssocAt(key, bucket);
    if (!a || !this->Unlink(a, bucket)) return FALSE;
    if (this->PutBack(a)) RemoveAll();
    return TRUE;
  }
  // Nothing to destroy first: pointers are dropped and the objects behind them stay alive.
  void RemoveAll() { this->ClearStorage(); }
  void GetNextAssoc(POSITION& pos, K& key, V& value) const {
    Assoc* a = pos == BEFORE_START_POSITION ? this->FirstFrom(0) : reinterpret_cast<Assoc*>(pos);
    // No bucket index is stored here, so it is computed again from the key: word key 80 lies in
    // bucket 5, and the search goes on from 6.
    Assoc* next = a->pNext ? a->pNext : this->FirstFrom(HashKey(K(a->key)) % this->m_nHashTableSize + 1);
    pos = reinterpret_cast<POSITION>(next);
    key = K(a->key);
    value = V(a->value);
  }

  friend struct ::VLTLayouts;

 protected:
  explicit PlainMap(int blockSize) : Base(blockSize) {}
  Assoc* GetAssocAt(K key, UINT& bucket) const {
    bucket = HashKey(key) % this->m_nHashTableSize;
    if (!this->m_pHashTable) return nullptr;
    for (Assoc* a = this->m_pHashTable[bucket]; a; a = a->pNext)
      if (K(a->key) == key) return a;
    return nullptr;
  }
};

}  // namespace tomelo::vlt

namespace tomelo::vlt {
using WordToOb = PlainMap<WORD, CObject*, VLTType::MapWordToObAssoc>;
using WordToPtr = PlainMap<WORD, void*, VLTType::MapWordToPtrAssoc>;
using PtrToWord = PlainMap<void*, WORD, VLTType::MapPtrToWordAssoc>;
using PtrToPtr = PlainMap<void*, void*, VLTType::MapPtrToPtrAssoc>;
using StringToPtr = StringMap<void*, VLTType::MapStringToPtrAssoc>;
using StringToOb = StringMap<CObject*, VLTType::MapStringToObAssoc>;
using StringToString = StringMap<CVLTString, VLTType::MapStringToStringAssoc>;
}  // namespace tomelo::vlt

// The last argument is pasted into the class body; a comma outside parentheses there would be read
// as one more macro argument.
#define VLT_MAP(name, base, extra)                                              \
  class name : public tomelo::vlt::base {                                       \
    VLT_DECLARE_COLLECTION(name)                                                \
   public:                                                                      \
    explicit name(int blockSize = 10) : tomelo::vlt::base(blockSize) {}         \
    extra                                                                       \
  };
VLT_MAP(CVLTMapWordToOb, WordToOb, )
VLT_MAP(CVLTMapWordToPtr, WordToPtr, )
VLT_MAP(CVLTMapPtrToWord, PtrToWord, )
VLT_MAP(CVLTMapPtrToPtr, PtrToPtr,
        void* GetValueAt(void* key) const {
          // Null can mean a missing key or a stored null; Lookup tells them apart.
          UINT bucket;
          auto* a = GetAssocAt(key, bucket);
          return a ? a->value : nullptr;
        })
VLT_MAP(CVLTMapStringToPtr, StringToPtr, )
VLT_MAP(CVLTMapStringToOb, StringToOb, )
VLT_MAP(CVLTMapStringToString, StringToString, )
#undef VLT_MAP
