// What every persistent collection shares: the library's start and stop, typespecs, block records, the refused Serialize, the AfxVLT helpers.
#pragma once
#include "Engine/vl_new.h"
#include "Platform/Mfc/Object.h"
#include "Platform/Win32/WinTypes.h"

#include <cstddef>

namespace vl_vlt {
class vl_database;
class vl_typespec;
}  // namespace vl_vlt

struct VLTLayouts;

// The persistent types of the library, in the order their typespecs are registered.
enum class VLTType {
  ByteArray, String, WordArray, UIntArray, DWordArray, ObArray, PtrArray,
  PtrList, PtrListNode, ObList, Plex, ObListNode, StringArray, StringListNode, StringList,
  MapWordToOb, MapWordToObAssoc, MapWordToPtr, MapWordToPtrAssoc, MapPtrToWordAssoc, MapPtrToWord,
  MapPtrToPtr, MapPtrToPtrAssoc, MapStringToPtrAssoc, MapStringToPtr, MapStringToObAssoc, MapStringToOb,
  MapStringToString, MapStringToStringAssoc,
  Count
};

// Registers the library's typespecs with the engine (after vltcorepr_start) and removes
// them again in the reverse order; the user calls each once.
void VLMFC_start();
void VLMFC_stop();

// The typespec of one of the library's types; null while the library is stopped.
vl_vlt::vl_typespec* AfxVLTTypespec(VLTType type);

// Storage that follows its owner: count elements of ts (count bytes * element size)
// in the database holding owner, the heap for a transient owner. Zero-filled.
void* AfxVLTAllocate(const void* owner, size_t bytes, vl_vlt::vl_typespec* ts, unsigned count);
void AfxVLTFree(void* block);
// Zero-filled heap memory that AfxVLTFree (the engine's free) gives back.
void* AfxVLTHeapAlloc(size_t bytes);

// Every collection refuses archives: vl_err_not_supported naming the class.
[[noreturn]] void AfxVLTThrowNoSerialize(const CObject* object);

// One allocated block of list nodes or map associations; the chain runs from the newest
// block to the oldest. The record and its element array are two allocations in the
// database of the collection.
struct CVLTPlex {
  CVLTPlex* pNext;
  void* pData;
  static CVLTPlex* Create(const void* owner, CVLTPlex*& head, unsigned count, size_t elementSize,
                          vl_vlt::vl_typespec* elementTs);
  void FreeDataChain();
};

BOOL AfxVLTIsValidString(LPCSTR text, int length = -1);
BOOL AfxVLTIsValidString(LPCWSTR text, int length = -1);
BOOL AfxVLTIsValidAddress(const void* address, UINT bytes, BOOL writable = TRUE);
int AfxVLTLoadString(UINT id, LPSTR buffer, UINT bufferSize);

// The class frame of a collection: run-time class, deletion through the engine (transient
// objects come from the heap the engine frees into), refused Serialize.
#define VLT_DECLARE_COLLECTION(class_name)                                                          \
  DECLARE_DYNAMIC(class_name)                                                                       \
 public:                                                                                            \
  void Serialize(CArchive&) override { AfxVLTThrowNoSerialize(this); }                              \
  static void* operator new(size_t n) { return AfxVLTHeapAlloc(n); }                                \
  static void* operator new(size_t, void* where) { return where; }                                 \
  static void* operator new(size_t n, vl_vlt::vl_database* db, vl_vlt::vl_typespec* ts) { return ::operator new(n, db, ts); } \
  static void* operator new(size_t n, const void* near, vl_vlt::vl_typespec* ts) { return ::operator new(n, near, ts); } \
  static void operator delete(void* p) { AfxVLTFree(p); }                                          \
  static void operator delete(void*, void*) {}                                                     \
  static void operator delete(void* p, vl_vlt::vl_database*, vl_vlt::vl_typespec*) { AfxVLTFree(p); }      \
  static void operator delete(void* p, const void*, vl_vlt::vl_typespec*) { AfxVLTFree(p); }        \
  friend struct VLTLayouts;
