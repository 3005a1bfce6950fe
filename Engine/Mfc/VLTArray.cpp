// The persistent arrays' run-time classes and the string array, whose elements own their texts.
#include "Engine/Mfc/VLTArray.h"

#include <new>

#include "Engine/ObjectHeader.h"

namespace {
// Offset from the allocated block to its first element. NewBlock adds it and FreeBlock takes it
// off again, so the two must use the same value.
constexpr size_t kCookie = vl_vlt::VL_ARRAY_COOKIE_SIZE;
}

IMPLEMENT_DYNAMIC(CVLTByteArray, CObject)
IMPLEMENT_DYNAMIC(CVLTWordArray, CObject)
IMPLEMENT_DYNAMIC(CVLTDWordArray, CObject)
IMPLEMENT_DYNAMIC(CVLTUIntArray, CObject)
IMPLEMENT_DYNAMIC(CVLTPtrArray, CObject)
IMPLEMENT_DYNAMIC(CVLTObArray, CObject)
IMPLEMENT_DYNAMIC(CVLTStringArray, CObject)

// The leading word is the array cookie of the element array (pointer-wide), which the
// engine recognises by the block's size.
CVLTString* CVLTStringArray::NewBlock(int count) const {
  // The count is the capacity, not the number of live strings; FreeBlock needs neither, as it runs
  // no destructors.
  const size_t bytes = kCookie + size_t(count) * sizeof(CVLTString);
  auto* block = static_cast<char*>(AfxVLTAllocate(this, bytes, AfxVLTTypespec(VLTType::String), unsigned(count)));
  *reinterpret_cast<size_t*>(block) = size_t(count);
  return reinterpret_cast<CVLTString*>(block + kCookie);
}

void CVLTStringArray::FreeBlock(CVLTString* elements) {
  // Null is tested first because taking the cookie off a null pointer would give a non-null
  // address to free.
  if (elements) AfxVLTFree(reinterpret_cast<char*>(elements) - kCookie);
}

void CVLTStringArray::MakeEmpty(int from, int to) {
  // Constructs without destroying, so the slots must be raw: never used, already destroyed, or
  // moved away bytewise.
  for (int i = from; i < to; ++i) new (&m_pData[i]) CVLTString();
}

void CVLTStringArray::Destroy(int from, int to) {
  for (int i = from; i < to; ++i) m_pData[i].~CVLTString();
}

void CVLTStringArray::SetSize(int newSize, int growBy) {
  if (growBy != -1) m_nGrowBy = growBy;
  if (newSize <= 0) {
    // The strings must go before their block, since FreeBlock releases memory only and their
    // destructors still read the slots.
    Destroy(0, m_nSize);
    FreeBlock(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
    return;
  }
  if (!m_pData) {
    m_pData = NewBlock(newSize);
    m_nSize = m_nMaxSize = newSize;
    MakeEmpty(0, newSize);
    return;
  }
  if (newSize <= m_nMaxSize) {
    if (newSize > m_nSize)
      MakeEmpty(m_nSize, newSize);
    else
      Destroy(newSize, m_nSize);
    m_nSize = newSize;
    return;
  }
  const int wanted = m_nMaxSize + tomelo::vlt::GrowthStep(m_nGrowBy, m_nSize);
  const int newMax = newSize < wanted ? wanted : newSize;
  CVLTString* block = NewBlock(newMax);
  std::memcpy(static_cast<void*>(block), m_pData, size_t(m_nSize) * sizeof(CVLTString));
  // The strings now live in the new block by bytewise move, so the old one is freed without
  // Destroy; destroying them would release texts still in use.
  FreeBlock(m_pData);
  const int old = m_nSize;
  m_pData = block;
  m_nSize = newSize;
  m_nMaxSize = newMax;
  MakeEmpty(old, newSize);
}

void CVLTStringArray::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  // An array emptied by RemoveAt still has its block; here it gets no new one and returns to the
  // null state.
  CVLTString* block = m_nSize ? NewBlock(m_nSize) : nullptr;
  if (block) std::memcpy(static_cast<void*>(block), m_pData, size_t(m_nSize) * sizeof(CVLTString));
  FreeBlock(m_pData);
  m_pData = block;
  m_nMaxSize = m_nSize;
}

void CVLTStringArray::SetAtGrow(int index, LPCSTR text) {
  if (index >= m_nSize) {
    CVLTString keep(text);  // the text may be an element of this array's block, which may move
    SetSize(index + 1, -1);
    m_pData[index] = static_cast<LPCSTR>(keep);
    return;
  }
  m_pData[index] = text;
}

template <class Source>
int CVLTStringArray::AppendFrom(const Source& other) {
  // The count is read before the resize, so an array appended to itself takes only its old
  // elements: 3 become 6.
  const int old = m_nSize, n = other.GetSize();
  SetSize(old + n);
  for (int i = 0; i < n; ++i) m_pData[old + i] = static_cast<LPCSTR>(other.GetData()[i]);
  return old;
}

int CVLTStringArray::Append(const CStringArray& other) { return AppendFrom(other); }
int CVLTStringArray::Append(const CVLTStringArray& other) { return AppendFrom(other); }

void CVLTStringArray::Copy(const CStringArray& other) {
  SetSize(0);
  AppendFrom(other);
}

void CVLTStringArray::Copy(const CVLTStringArray& other) {
  // Copying onto itself would otherwise empty the source before it is read.
  if (&other == this) return;
  SetSize(0);
  AppendFrom(other);
}

void CVLTStringArray::InsertAt(int index, LPCSTR text, int count) {
  CVLTString keep(text);
  if (index < m_nSize) {
    const int old = m_nSize;
    SetSize(m_nSize + count, -1);
    Destroy(old, m_nSize);  // the new tail slots receive the moved elements
    std::memmove(static_cast<void*>(m_pData + index + count), m_pData + index, size_t(old - index) * sizeof(CVLTString));
    // These slots still hold the bytes of strings that moved up, so they are constructed afresh,
    // not assigned. With 5 elements, inserting 2 at 1 moves slots 1 to 4 to 3 to 6, then makes 1
    // and 2 empty.
    MakeEmpty(index, index + count);
  } else {
    // Inserting past the end fills the gap with empty strings: 2 texts at 7 in an array of 5 give
    // size 9, with 5 and 6 empty.
    SetSize(index + count, -1);
  }
  for (int i = 0; i < count; ++i) m_pData[index + i] = static_cast<LPCSTR>(keep);
}

void CVLTStringArray::InsertAt(int start, const CStringArray* other) {
  if (!other || other->GetSize() == 0) return;
  InsertAt(start, other->GetData()[0], other->GetSize());
  for (int i = 0; i < other->GetSize(); ++i) SetAt(start + i, other->GetData()[i]);
}

void CVLTStringArray::InsertAt(int start, const CVLTStringArray* other) {
  if (!other || other->GetSize() == 0) return;
  InsertAt(start, other->GetData()[0], other->GetSize());
  for (int i = 0; i < other->GetSize(); ++i) SetAt(start + i, other->GetData()[i]);
}

void CVLTStringArray::RemoveAt(int index, int count) {
  // The range must lie inside the array; nothing checks it. Removing 2 at 1 from 6 moves slots 3
  // to 5 down to 1 to 3. Slots 4 and 5 then count as raw, and the capacity stays.
  Destroy(index, index + count);
  const int tail = m_nSize - (index + count);
  if (tail > 0)
    std::memmove(static_cast<void*>(m_pData + index), m_pData + index + count, size_t(tail) * sizeof(CVLTString));
  m_nSize -= count;
}
