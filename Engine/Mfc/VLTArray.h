// The persistent arrays: the class library's arrays whose element blocks live in the database of the array object.
#pragma once
#include "Engine/Mfc/VLTString.h"
#include "Engine/Typespec.h"
#include "Platform/Mfc/Collections.h"

#include <cstring>

namespace tomelo::vlt {

// The automatic increase of a growing block: an eighth of the size, kept between 4 and 1024.
inline int GrowthStep(int growBy, int size) { return growBy ? growBy : std::min(1024, std::max(4, size / 8)); }

// Arrays of plain elements. The layout is the class library array's (virtual table, block,
// size, maximum size, grow-by), so the object can be handed on as one.
template <class T, class MfcArray>
class Array : public CObject {
 public:
  // The derived class is already gone here, so ElementTypespec can't be called; a size of 0
  // returns before SetSize reaches NewBlock.
  ~Array() override { SetSize(0, -1); }
  // A memberwise copy would share the element block, and both destructors would free it.
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  int GetSize() const { return m_nSize; }
  int GetUpperBound() const { return m_nSize - 1; }
  void SetSize(int newSize, int growBy = -1);
  void FreeExtra();
  void RemoveAll() { SetSize(0, -1); }

  // None of the element accessors checks the index, which must be from 0 to m_nSize - 1.
  T GetAt(int index) const { return m_pData[index]; }
  void SetAt(int index, T value) { m_pData[index] = value; }
  // The reference holds only until a call replaces the block, as SetSize and FreeExtra can.
  T& ElementAt(int index) { return m_pData[index]; }
  const T* GetData() const { return m_pData; }
  T* GetData() { return m_pData; }
  T operator[](int index) const { return m_pData[index]; }
  T& operator[](int index) { return m_pData[index]; }
  // The value is passed by copy, so an element of this same array may be given even when SetSize
  // frees the old block.
  void SetAtGrow(int index, T value) {
    if (index >= m_nSize) SetSize(index + 1, -1);
    m_pData[index] = value;
  }
  int Add(T value) {
    const int index = m_nSize;
    SetAtGrow(index, value);
    return index;
  }
  // Returns the index of the first appended element, which is the old size.
  int Append(const MfcArray& other) {
    const int old = m_nSize, n = other.GetSize();
    SetSize(old + n);
    for (int i = 0; i < n; ++i) m_pData[old + i] = other.GetAt(i);
    return old;
  }
  void Copy(const MfcArray& other) {
    // A block already large enough is reused with its spare capacity; an empty source frees it.
    // The grow-by setting is kept either way.
    SetSize(other.GetSize());
    for (int i = 0; i < other.GetSize(); ++i) m_pData[i] = other.GetAt(i);
  }
  void InsertAt(int index, T value, int count = 1);
  void InsertAt(int start, const MfcArray* other) {
    if (!other || other->GetSize() == 0) return;
    // Opens the whole gap in one move, filled with the first value; the loop then puts the real
    // values in. Three elements at 2 land in slots 2, 3 and 4.
    InsertAt(start, other->GetAt(0), other->GetSize());
    for (int i = 0; i < other->GetSize(); ++i) SetAt(start + i, other->GetAt(i));
  }
  void RemoveAt(int index, int count = 1) {
    // The range must lie inside the array. Only the size shrinks: the block keeps its capacity,
    // and old values stay behind the new end until SetSize clears them or they are overwritten.
    const int tail = m_nSize - (index + count);
    if (tail > 0) std::memmove(m_pData + index, m_pData + index + count, size_t(tail) * sizeof(T));
    m_nSize -= count;
  }
  // Works only while the fields below match the library array in order and size, so adding a field
  // or reordering them breaks it. The view is const because resizing through the library class
  // would bypass AfxVLTAllocate and AfxVLTFree.
  operator const MfcArray&() const { return *reinterpret_cast<const MfcArray*>(this); }

  friend struct ::VLTLayouts;

 protected:
  Array() = default;
  // Supplies the type of one element, which NewBlock hands to the allocator along with the count.
  virtual vl_vlt::vl_typespec* ElementTypespec() const = 0;

  // The size never exceeds the maximum, and the block is null exactly when the maximum is 0. A
  // size of 0 may still have a block, after RemoveAt. A grow-by of 0 selects the automatic step.
  T* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;

 private:
  T* NewBlock(int count) const {
    return static_cast<T*>(AfxVLTAllocate(this, size_t(count) * sizeof(T), ElementTypespec(), unsigned(count)));
  }
};

template <class T, class MfcArray>
void Array<T, MfcArray>::SetSize(int newSize, int growBy) {
  // -1 keeps the present grow-by, so only another value, 0 included, changes it.
  if (growBy != -1) m_nGrowBy = growBy;
  if (newSize <= 0) {
    AfxVLTFree(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
    return;
  }
  if (!m_pData) {
    // The first block is exactly as large as asked; spare room appears only when a full block has
    // to grow.
    m_pData = NewBlock(newSize);
    m_nSize = m_nMaxSize = newSize;
    return;
  }
  if (newSize <= m_nMaxSize) {
    // Slots given up by an earlier shrink or RemoveAt still hold old values, which must not
    // reappear as new elements.
    if (newSize > m_nSize) std::memset(m_pData + m_nSize, 0, size_t(newSize - m_nSize) * sizeof(T));
    m_nSize = newSize;
    return;
  }
  // A full array of 100 with grow-by 0 steps by 12, so size 101 gets a block of 112, while size
  // 200 gets exactly 200.
  const int wanted = m_nMaxSize + GrowthStep(m_nGrowBy, m_nSize);
  const int newMax = newSize < wanted ? wanted : newSize;
  T* block = NewBlock(newMax);  // a refused allocation leaves the array as it was
  std::memcpy(block, m_pData, size_t(m_nSize) * sizeof(T));
  AfxVLTFree(m_pData);
  m_pData = block;
  m_nSize = newSize;
  m_nMaxSize = newMax;
}

template <class T, class MfcArray>
void Array<T, MfcArray>::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  // With no elements left the block is simply dropped, and the next SetSize starts from a null
  // one.
  T* block = m_nSize ? NewBlock(m_nSize) : nullptr;
  if (block) std::memcpy(block, m_pData, size_t(m_nSize) * sizeof(T));
  AfxVLTFree(m_pData);
  m_pData = block;
  m_nMaxSize = m_nSize;
}

template <class T, class MfcArray>
void Array<T, MfcArray>::InsertAt(int index, T value, int count) {
  if (index < m_nSize) {
    const int old = m_nSize;
    SetSize(m_nSize + count, -1);
    // Source and target overlap when fewer places are opened than elements move, hence memmove.
    // The count uses the old size, as m_nSize already includes the gap.
    std::memmove(m_pData + index + count, m_pData + index, size_t(old - index) * sizeof(T));
    std::memset(m_pData + index, 0, size_t(count) * sizeof(T));
  } else {
    SetSize(index + count, -1);
  }
  for (int i = 0; i < count; ++i) m_pData[index + i] = value;
}

}  // namespace tomelo::vlt

// Defines one concrete array: the element type, the library array it can be viewed as, and the
// vl_typespec getter for its blocks. The library array must have elements of the same type for the
// conversion to hold.
#define VLT_PLAIN_ARRAY(name, type, mfc_array, element_ts)                                       \
  class name : public tomelo::vlt::Array<type, mfc_array> {                                       \
    VLT_DECLARE_COLLECTION(name)                                                                  \
   public:                                                                                        \
    name() = default;                                                                             \
                                                                                                  \
   protected:                                                                                     \
    vl_vlt::vl_typespec* ElementTypespec() const override { return vl_vlt::vl_typespec::element_ts(); } \
  };
VLT_PLAIN_ARRAY(CVLTByteArray, BYTE, CByteArray, get_char)
VLT_PLAIN_ARRAY(CVLTWordArray, WORD, CWordArray, get_unsigned_short)
VLT_PLAIN_ARRAY(CVLTDWordArray, DWORD, CDWordArray, get_unsigned_long)
VLT_PLAIN_ARRAY(CVLTUIntArray, UINT, CUIntArray, get_unsigned_int)
VLT_PLAIN_ARRAY(CVLTPtrArray, void*, CPtrArray, get_pointer)
VLT_PLAIN_ARRAY(CVLTObArray, CObject*, CObArray, get_pointer)
#undef VLT_PLAIN_ARRAY

// Texts as CVLTString elements; the block starts with a 32-bit word holding its maximum
// size, the elements follow it. Element blocks move without touching reference counts.
class CVLTStringArray : public CObject {
  // Separate from the Array template because its elements need construction and destruction, and
  // its block a leading count.
  VLT_DECLARE_COLLECTION(CVLTStringArray)
 public:
  CVLTStringArray() = default;
  ~CVLTStringArray() override { SetSize(0, -1); }
  CVLTStringArray(const CVLTStringArray&) = delete;
  CVLTStringArray& operator=(const CVLTStringArray&) = delete;

  int GetSize() const { return m_nSize; }
  int GetUpperBound() const { return m_nSize - 1; }
  void SetSize(int newSize, int growBy = -1);
  void FreeExtra();
  void RemoveAll() { SetSize(0, -1); }

  // Returns a string object of its own, while ElementAt gives the slot itself, which is lost once
  // the block moves.
  CVLTString GetAt(int index) const { return m_pData[index]; }
  CVLTString operator[](int index) const { return m_pData[index]; }
  CVLTString& ElementAt(int index) { return m_pData[index]; }
  CVLTString& operator[](int index) { return m_pData[index]; }
  const CVLTString* GetData() const { return m_pData; }
  CVLTString* GetData() { return m_pData; }
  // Assigns to a constructed string, so the index must be below m_nSize; slots beyond it are raw.
  // SetAtGrow handles those.
  void SetAt(int index, LPCSTR text) { m_pData[index] = text; }
  void SetAtGrow(int index, LPCSTR text);
  int Add(LPCSTR text) {
    const int index = m_nSize;
    SetAtGrow(index, text);
    return index;
  }
  int Append(const CStringArray& other);
  int Append(const CVLTStringArray& other);
  void Copy(const CStringArray& other);
  void Copy(const CVLTStringArray& other);
  void InsertAt(int index, LPCSTR text, int count = 1);
  void InsertAt(int start, const CStringArray* other);
  void InsertAt(int start, const CVLTStringArray* other);
  void RemoveAt(int index, int count = 1);
  // Also relies on a CVLTString element having the layout of the library's string, besides the
  // matching fields.
  operator const CStringArray&() const { return *reinterpret_cast<const CStringArray*>(this); }

 protected:
  // Points behind the leading count, not at the start of the allocation, so it may be freed only
  // through FreeBlock. Slots below m_nSize hold constructed strings, those from there to
  // m_nMaxSize none.
  CVLTString* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;

 private:
  CVLTString* NewBlock(int count) const;
  static void FreeBlock(CVLTString* elements);
  // Empty values for the slots [from, to).
  void MakeEmpty(int from, int to);
  // Ends the strings in [from, to) but changes neither the size nor the block; the caller must
  // adjust the size or refill the slots.
  void Destroy(int from, int to);
  // Defined in the source file, so it can be used only there; the source needs just GetSize and
  // GetData.
  template <class Source>
  int AppendFrom(const Source& other);
};
