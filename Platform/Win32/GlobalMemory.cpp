// Global memory blocks in a table of their own, so that a stale or foreign handle is refused rather than followed.
#include "Platform/Win32/GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/LastError.h"

namespace {

// Owns data, which comes from the malloc family and is released in GlobalFree. size is what the
// caller asked for, so it may be 0 although one byte is allocated.
struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  UINT flags = 0;
  UINT locks = 0;
};

// Guards the table and the contents of every block in it.
std::mutex gMutex;
// Keyed by handle: the data address for fixed blocks, the Block's own address for moveable ones.
std::map<const void*, Block*>& blocks() {
  static std::map<const void*, Block*> table;
  return table;
}

// The caller must hold gMutex, also for as long as it uses the returned block.
Block* find(HGLOBAL handle) {
  auto it = blocks().find(handle);
  return it == blocks().end() ? nullptr : it->second;
}

void* allocate(SIZE_T bytes, bool zero) {
  // malloc(0) may return null, which would look like a failure, so an empty block still gets one
  // byte and an address of its own.
  const SIZE_T n = bytes ? bytes : 1;
  return zero ? calloc(1, n) : malloc(n);
}

HGLOBAL refuse() {
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* data = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // GMEM_ZEROINIT is not kept: it applies to a single call, and GlobalReAlloc looks at its own
  // flags.
  auto* b = new Block{data, bytes, flags & (GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_DISCARDABLE), 0};
  std::lock_guard<std::mutex> lock(gMutex);
  const void* key = (flags & GMEM_MOVEABLE) ? static_cast<const void*>(b) : data;
  blocks()[key] = b;
  return const_cast<void*>(key);
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags) {
  std::lock_guard<std::mutex> lock(gMutex);
  Block* b = find(handle);
  if (!b) return refuse();
  if (flags & GMEM_MODIFY) {
    return handle;  // only the discardable attribute would change, which blocks here do not have
  }
  const bool moveable = (b->flags & GMEM_MOVEABLE) != 0;
  // A fixed block may only move when the caller allows it; then its handle (its address) changes.
  if (!moveable && !(flags & GMEM_MOVEABLE) && bytes > b->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // If realloc fails, the old memory stays valid and the block is unchanged, so the caller's
  // handle still works. Size 0 is raised to 1 because realloc with 0 may free the memory.
  void* data = realloc(b->data, bytes ? bytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Clears only the added part: growing from 10 to 16 bytes zeroes bytes 10 to 15. It needs the
  // old size, so it has to come before b->size is updated.
  if ((flags & GMEM_ZEROINIT) && bytes > b->size) memset(static_cast<char*>(data) + b->size, 0, bytes - b->size);
  b->data = data;
  b->size = bytes;
  if (moveable) return handle;
  // A fixed block is keyed by its address, so it is entered again under the address realloc
  // returned.
  blocks().erase(handle);
  blocks()[data] = b;
  return data;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  Block* b = find(handle);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  // The lock count is not consulted: a block that is still locked is freed too.
  blocks().erase(handle);
  free(b->data);
  delete b;
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  Block* b = find(handle);
  if (!b) return refuse();
  // The count stops at 255, the most that fits the low byte in which GlobalFlags reports it. Fixed
  // blocks are not counted.
  if ((b->flags & GMEM_MOVEABLE) && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  Block* b = find(handle);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  --b->locks;
  // FALSE stands for the last unlock as well as for a failure; clearing the error lets the caller
  // tell them apart.
  if (b->locks == 0) SetLastError(NO_ERROR);
  return b->locks ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  Block* b = find(handle);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

UINT GlobalFlags(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  Block* b = find(handle);
  if (!b) return GMEM_INVALID_HANDLE;
  // The count fills the low byte and the flag lies above it: a GMEM_DDESHARE block locked three
  // times gives 0x2003.
  return (b->flags & GMEM_DDESHARE) | b->locks;
}

HGLOBAL GlobalHandle(LPCVOID address) {
  std::lock_guard<std::mutex> lock(gMutex);
  // A moveable block's key is not its data address, so all blocks are searched. Only the start of
  // a block matches, not an address inside it.
  for (const auto& [key, b] : blocks())
    if (b->data == address) return const_cast<void*>(key);
  return refuse();
}
