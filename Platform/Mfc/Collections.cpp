// Allocation blocks and the run-time classes of the typed collections.
#include "Platform/Mfc/Collections.h"

#include <cstdlib>

// Allocates the raw memory blocks from which lists and maps take their nodes, links each one in
// front of the older blocks, and frees a whole chain at once; the macros supply the run-time class
// definitions for the collections declared in the header.
CPlex* CPlex::Create(CPlex*& head, size_t count, size_t elementSize) {
  if (count == 0 || elementSize == 0 || count > (SIZE_MAX - sizeof(CPlex)) / elementSize) AfxThrowMemoryException();
  auto* block = static_cast<CPlex*>(malloc(sizeof(CPlex) + count * elementSize));
  if (!block) AfxThrowMemoryException();
  block->pNext = head;
  head = block;
  return block;
}

void CPlex::FreeDataChain() {
  for (CPlex* p = this; p;) {
    // The link has to be read before free releases the block that holds it. The first block freed
    // is this one, so the caller must drop its pointer afterwards.
    CPlex* next = p->pNext;
    free(p);
    p = next;
  }
}

IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
