// The library's start and stop, the typespecs of its persistent layouts, block records and the AfxVLT helpers.
#include "Engine/Mfc/VLTFrame.h"

#include <cstdlib>
#include <optional>
#include <cstring>

#include "Engine/Mfc/VLTArray.h"
#include "Engine/Mfc/VLTList.h"
#include "Engine/Mfc/VLTMap.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/vaultine.h"
#include "Engine/vl_err.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Resources.h"

using vl_vlt::vl_basic_typespec;
using vl_vlt::vl_typespec;
using vl_vlt::vaultine;

// Connects the collections to the engine: VLMFC_start turns each row of a layout table into a
// typespec, and CVLTPlex::Create hands those typespecs back when a list or map needs another block
// of elements. Table rows and VLTType values share one index, so finding a typespec is a plain
// array access. Storage is requested in the database that holds the owner. The run-time classes
// defined here supply the class name when Serialize is refused.
IMPLEMENT_DYNAMIC(CVLTPtrList, CObject)
IMPLEMENT_DYNAMIC(CVLTObList, CObject)
IMPLEMENT_DYNAMIC(CVLTStringList, CObject)
IMPLEMENT_DYNAMIC(CVLTMapWordToOb, CObject)
IMPLEMENT_DYNAMIC(CVLTMapWordToPtr, CObject)
IMPLEMENT_DYNAMIC(CVLTMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CVLTMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CVLTMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CVLTMapStringToOb, CObject)
IMPLEMENT_DYNAMIC(CVLTMapStringToString, CObject)

// The persistent layouts are part of the file format: the offsets are taken from the
// classes and checked against the 64-bit layouts every stored database uses.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct VLTLayouts {
  struct Entry {
    const char* name;
    unsigned size;
    // Eight slots are enough for the longest row, a list: 8, 16, 32, 40, -1, 0, -1.
    intptr_t layout[8];  // pointer offsets, -1, virtual-table offsets, -1
    // Filled for classes with a virtual table, left empty for plain records.
    vl_vlt::vl_probe probe;
  };

  template <class A>
  static Entry ArrayOf(const char* name) {
    // The row reads 8, -1, 0, -1: one pointer at 8, then one virtual table at 0. A changed member
    // order stops the build here, before objects with another layout can reach a database.
    static_assert(sizeof(A) == 32 && offsetof(A, m_pData) == 8);
    return {name, sizeof(A), {offsetof(A, m_pData), -1, 0, -1}, vl_vlt::vl_probe_for<A>()};
  }
  template <class L>
  static Entry ListOf(const char* name) {
    static_assert(sizeof(L) == 56 && offsetof(L, m_pNodeHead) == 8 && offsetof(L, m_pNodeTail) == 16 &&
                  offsetof(L, m_pNodeFree) == 32 && offsetof(L, m_pBlocks) == 40);
    return {name, sizeof(L),
            {offsetof(L, m_pNodeHead), offsetof(L, m_pNodeTail), offsetof(L, m_pNodeFree), offsetof(L, m_pBlocks), -1,
             0, -1},
            vl_vlt::vl_probe_for<L>()};
  }
  template <class L>
  static Entry NodeOf(const char* name) {
    using N = typename L::CNode;
    // A node has no virtual functions, so its second list is empty and the two -1 stand side by
    // side. The data slot counts as a pointer in text lists too, because a CVLTString is a single
    // pointer.
    static_assert(sizeof(N) == 24 && offsetof(N, pPrev) == 8 && offsetof(N, data) == 16);
    return {name, sizeof(N), {offsetof(N, pNext), offsetof(N, pPrev), offsetof(N, data), -1, -1}, {}};
  }
  template <class M>
  static Entry MapOf(const char* name) {
    // The table size and the count sit between offsets 16 and 24; they are integers and stay out
    // of the pointer list.
    static_assert(sizeof(M) == 48 && offsetof(M, m_pHashTable) == 8 && offsetof(M, m_pFreeList) == 24 &&
                  offsetof(M, m_pBlocks) == 32);
    return {name, sizeof(M),
            {offsetof(M, m_pHashTable), offsetof(M, m_pFreeList), offsetof(M, m_pBlocks), -1, 0, -1},
            vl_vlt::vl_probe_for<M>()};
  }
  // An association whose key and value are pointers or texts as the flags say.
  template <class A>
  static Entry AssocOf(const char* name, bool keyIsPointer, bool valueIsPointer) {
    static_assert(sizeof(A) == 24 || sizeof(A) == 32);
    // Slot 0 takes the offset of pNext and the rest start as zero, so both -1 must be written
    // explicitly. Pointer to word gives 0, 8, -1, -1; word to pointer gives 0, 16, -1, -1; text to
    // text gives 0, 16, 24, -1, -1.
    Entry e{name, sizeof(A), {offsetof(A, pNext)}, {}};
    int n = 1;
    if (keyIsPointer) e.layout[n++] = offsetof(A, key);
    if (valueIsPointer) e.layout[n++] = offsetof(A, value);
    e.layout[n++] = -1;
    e.layout[n] = -1;
    return e;
  }

  static const Entry* Table() {
    using namespace tomelo::vlt;
    static_assert(sizeof(CVLTString) == 8 && offsetof(CVLTString, m_pchData) == 0);
    static_assert(sizeof(CVLTPlex) == 16 && offsetof(CVLTPlex, pData) == 8);
    using WordPtr = PlainAssoc<WORD, void*>;
    using PtrWord = PlainAssoc<void*, WORD>;
    using TextText = StringAssoc<CVLTString>;
    static_assert(sizeof(WordPtr) == 24 && offsetof(WordPtr, value) == 16);
    static_assert(sizeof(PtrWord) == 24 && offsetof(PtrWord, key) == 8 && sizeof(DWORD) == 4);
    static_assert(sizeof(TextText) == 32 && offsetof(TextText, key) == 16 && offsetof(TextText, value) == 24);
    // Rows must stand in the order of VLTType, since the enum value is the index. Two swapped rows
    // would still compile and give both types the wrong layout.
    static const Entry table[] = {
        ArrayOf<CVLTByteArray>("CVLTByteArray"),
        {"CVLTString", sizeof(CVLTString), {0, -1, -1}, {}},
        ArrayOf<CVLTWordArray>("CVLTWordArray"),
        ArrayOf<CVLTUIntArray>("CVLTUIntArray"),
        ArrayOf<CVLTDWordArray>("CVLTDWordArray"),
        ArrayOf<CVLTObArray>("CVLTObArray"),
        ArrayOf<CVLTPtrArray>("CVLTPtrArray"),
        ListOf<CVLTPtrList>("CVLTPtrList"),
        NodeOf<CVLTPtrList>("CVLTPtrList::CNode"),
        ListOf<CVLTObList>("CVLTObList"),
        {"CVLTPlex", sizeof(CVLTPlex), {offsetof(CVLTPlex, pNext), offsetof(CVLTPlex, pData), -1, -1}, {}},
        NodeOf<CVLTObList>("CVLTObList::CNode"),
        ArrayOf<CVLTStringArray>("CVLTStringArray"),
        NodeOf<CVLTStringList>("CVLTStringList::CNode"),
        ListOf<CVLTStringList>("CVLTStringList"),
        MapOf<CVLTMapWordToOb>("CVLTMapWordToOb"),
        AssocOf<PlainAssoc<WORD, CObject*>>("CVLTMapWordToOb::CAssoc", false, true),
        MapOf<CVLTMapWordToPtr>("CVLTMapWordToPtr"),
        AssocOf<PlainAssoc<WORD, void*>>("CVLTMapWordToPtr::CAssoc", false, true),
        AssocOf<PlainAssoc<void*, WORD>>("CVLTMapPtrToWord::CAssoc", true, false),
        MapOf<CVLTMapPtrToWord>("CVLTMapPtrToWord"),
        MapOf<CVLTMapPtrToPtr>("CVLTMapPtrToPtr"),
        AssocOf<PlainAssoc<void*, void*>>("CVLTMapPtrToPtr::CAssoc", true, true),
        AssocOf<StringAssoc<void*>>("CVLTMapStringToPtr::CAssoc", true, true),
        MapOf<CVLTMapStringToPtr>("CVLTMapStringToPtr"),
        AssocOf<StringAssoc<CObject*>>("CVLTMapStringToOb::CAssoc", true, true),
        MapOf<CVLTMapStringToOb>("CVLTMapStringToOb"),
        MapOf<CVLTMapStringToString>("CVLTMapStringToString"),
        AssocOf<StringAssoc<CVLTString>>("CVLTMapStringToString::CAssoc", true, true),
    };
    // Catches a missing or surplus row, but not a wrong order.
    static_assert(std::size(table) == size_t(VLTType::Count));
    return table;
  }
};

// The bucket of a stored pointer key follows from this value, so another hash would make lookups
// search the wrong chains of existing maps.
UINT tomelo::vlt::HashPointer(const void* key) { return vaultine::compute_ptr_hash(key); }

namespace {

// Optional, so that no typespec is constructed before VLMFC_start. The array never moves, which
// keeps the addresses given to the engine valid until VLMFC_stop.
std::optional<vl_basic_typespec> g_typespecs[size_t(VLTType::Count)];

}  // namespace

void VLMFC_start() {
  const VLTLayouts::Entry* table = VLTLayouts::Table();
  for (size_t i = 0; i < size_t(VLTType::Count); ++i) {
    // A slot already filled is left alone, so a repeated start does not construct its typespec
    // again.
    if (g_typespecs[i]) continue;
    g_typespecs[i].emplace(table[i].name, table[i].size, table[i].layout, table[i].probe);
    g_typespecs[i]->initialize();
  }
}

void VLMFC_stop() {
  // Counts down from Count - 1 to 0; the decrement inside the test keeps the unsigned index from
  // wrapping within the body.
  for (size_t i = size_t(VLTType::Count); i-- > 0;) {
    if (!g_typespecs[i]) continue;
    // The engine is given the typespec's address, so it has to let go before reset destroys the
    // object.
    vaultine::deregister_type(&*g_typespecs[i]);
    g_typespecs[i].reset();
  }
}

vl_typespec* AfxVLTTypespec(VLTType type) {
  // The type must be below Count; the index is not checked.
  std::optional<vl_basic_typespec>& ts = g_typespecs[size_t(type)];
  return ts ? &*ts : nullptr;
}

void* AfxVLTAllocate(const void* owner, size_t bytes, vl_typespec* ts, unsigned count) {
  // Both sizes are needed: a block of 10 list nodes asks for 240 bytes with a count of 10.
  return ::operator new(bytes, vl_vlt::VLDB::of(owner), ts, count);
}

void AfxVLTFree(void* block) { vaultine::free_memory(block); }

// A zero request becomes one byte, because calloc of zero bytes may return null.
void* AfxVLTHeapAlloc(size_t bytes) { return vl_vlt::checked_calloc(1, bytes ? bytes : 1); }

void AfxVLTThrowNoSerialize(const CObject* object) {
  // GetRuntimeClass is virtual, so the message names the actual collection class and not a shared
  // base.
  throw vl_vlt::vl_err_not_supported("Serialization for class %s not supported.",
                                     object->GetRuntimeClass()->m_lpszClassName);
}

CVLTPlex* CVLTPlex::Create(const void* owner, CVLTPlex*& head, unsigned count, size_t elementSize,
                           vl_typespec* elementTs) {
  // Two allocations, the record first. If the second one throws, the record is freed and head has
  // not changed, so the collection keeps its old chain.
  auto* record = static_cast<CVLTPlex*>(AfxVLTAllocate(owner, sizeof(CVLTPlex), AfxVLTTypespec(VLTType::Plex), 1));
  try {
    record->pData = AfxVLTAllocate(owner, count * elementSize, elementTs, count);
  } catch (...) {
    AfxVLTFree(record);
    throw;
  }
  // Linked only once complete. The head is the collection's own m_pBlocks, passed by reference.
  record->pNext = head;
  head = record;
  return record;
}

void CVLTPlex::FreeDataChain() {
  // Frees this record as well, so the caller must drop its pointer afterwards. No element
  // destructors run here: texts inside the elements have to be destroyed before the call.
  for (CVLTPlex* p = this; p;) {
    // Read before the record holding it is freed.
    CVLTPlex* next = p->pNext;
    AfxVLTFree(p->pData);
    AfxVLTFree(p);
    p = next;
  }
}

// ---- validity helpers ----

BOOL AfxVLTIsValidString(LPCSTR text, int length) {
  // A persistent address is accepted at once, without looking at the text or at length.
  return vaultine::is_persistent(text) || AfxIsValidString(text, length);
}

BOOL AfxVLTIsValidString(LPCWSTR text, int length) {
  return vaultine::is_persistent(text) || AfxIsValidString(text, length);
}

BOOL AfxVLTIsValidAddress(const void* address, UINT bytes, BOOL writable) {
  // For a persistent address neither bytes nor writable plays a part.
  if (vaultine::is_persistent(address)) return TRUE;
  return address && AfxIsValidAddress(address, bytes, writable);
}

int AfxVLTLoadString(UINT id, LPSTR buffer, UINT bufferSize) {
  const int n = LoadStringA(AfxGetResourceHandle(), id, buffer, int(bufferSize));
  // A failed load leaves an empty string, provided there is room for the terminator.
  if (n <= 0 && bufferSize) buffer[0] = 0;
  return n > 0 ? n : 0;
}
