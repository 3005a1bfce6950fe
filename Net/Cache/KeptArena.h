// Memory for what the caches keep between lookups, apart from the heap of their callers.
//
// A cache keeps the versions of every URL read lately, a few hundred bytes a URL that stay while
// the caller's own blocks come and go around them. From the common heap those blocks are cut out of the
// caller's freed buffers and push its next ones onto fresh pages; here they come from chunks of their own,
// on huge pages where the system gives them, so that keeping a URL costs neither the caller's heap nor a
// page fault every few lookups: the system clears a fresh page at its first touch, some milliseconds a
// chunk, and the spare chunk (4) has had that done off the lookup's path.
//
// Invariants:
//  1. A chunk is kChunkBytes long and aligned to its size; its first bytes hold its count of live blocks.
//  2. The chunk being cut holds one count of its own until it is replaced; a chunk whose count falls to
//     zero is given up by whoever freed its last block (4).
//  3. Blocks larger than kLargestBlock come from the common heap, and go back to it: size tells which.
//  4. At most one chunk is spare: in use by nobody, its pages faulted in, the next to be cut. A helper thread
//     makes one ahead while a chunk is cut; a chunk freed whole becomes it when there is none, else is
//     returned to the system. So a process that keeps anything holds up to 2 MB more than its chunks.
#pragma once
#include <cstddef>
#include <new>

namespace tomelo::cache {

class KeptArena {
 public:
  static constexpr size_t kChunkBytes = size_t(2) << 20;
  // A table of the kept texts' slots fits: a table's memory should come faulted in as much as its entries'.
  static constexpr size_t kLargestBlock = size_t(512) << 10;

  // Thread-safe; throws std::bad_alloc when the system gives no memory.
  static void* allocate(size_t size);
  static void deallocate(void* block, size_t size) noexcept;
  // Asks the processor for the next bytes to be cut, for writing, while the caller does other work first.
  static void prefetch(size_t bytes) noexcept;
  // Has the spare chunk made ahead of the first block, where a cache is about to be used.
  static void prepare() noexcept;
  // Chunks in use now (the spare not counted), for tests.
  static size_t chunks() noexcept;
};

template <class T>
struct KeptAllocator {
  using value_type = T;
  KeptAllocator() noexcept = default;
  template <class U>
  KeptAllocator(const KeptAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(KeptArena::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { KeptArena::deallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const KeptAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tomelo::cache
