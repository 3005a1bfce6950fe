// The chunks of the kept versions' memory: cut in order, returned whole once their last block is freed.
#include "Net/Cache/KeptArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace tomelo::cache {

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kHeaderBytes = 64;  // the count on a cache line of its own

struct Chunk {
  std::atomic<size_t> live;
};

struct State {
  std::mutex lock;
  char* current = nullptr;
  size_t used = 0;
  std::atomic<size_t> mapped{0};
};

// Never destroyed: an entry released by another thread while the process exits still frees into it.
State& state() {
  static State* s = new State;
  return *s;
}

Chunk* mapChunk() {
  const size_t span = 2 * KeptArena::kChunkBytes;
  void* at = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  auto base = reinterpret_cast<uintptr_t>(at);
  uintptr_t aligned = (base + KeptArena::kChunkBytes - 1) & ~(KeptArena::kChunkBytes - 1);
  if (aligned > base) munmap(at, aligned - base);
  if (uintptr_t end = aligned + KeptArena::kChunkBytes; end < base + span) munmap(reinterpret_cast<void*>(end), base + span - end);
  // Where huge pages are off or refused the chunk fills a page at a time, as the heap would.
  madvise(reinterpret_cast<void*>(aligned), KeptArena::kChunkBytes, MADV_HUGEPAGE);
  state().mapped.fetch_add(1, std::memory_order_relaxed);
  auto* chunk = new (reinterpret_cast<void*>(aligned)) Chunk;
  chunk->live.store(1, std::memory_order_relaxed);  // the cutter's own count
  return chunk;
}

void release(Chunk* chunk) noexcept {
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  munmap(chunk, KeptArena::kChunkBytes);
  state().mapped.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

void* KeptArena::allocate(size_t size) {
  if (size > kLargestBlock) return ::operator new(size);
  size = (std::max<size_t>(size, 1) + kAlign - 1) / kAlign * kAlign;  // a block of nothing is still a block apart
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.current || s.used + size > kChunkBytes) {
    Chunk* fresh = mapChunk();
    if (s.current) release(reinterpret_cast<Chunk*>(s.current));
    s.current = reinterpret_cast<char*>(fresh);
    s.used = kHeaderBytes;
  }
  reinterpret_cast<Chunk*>(s.current)->live.fetch_add(1, std::memory_order_relaxed);
  void* block = s.current + s.used;
  s.used += size;
  return block;
}

void KeptArena::deallocate(void* block, size_t size) noexcept {
  if (!block) return;
  if (size > kLargestBlock) {
    ::operator delete(block);
    return;
  }
  release(reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(kChunkBytes - 1)));
}

size_t KeptArena::chunks() noexcept { return state().mapped.load(std::memory_order_relaxed); }

}  // namespace tomelo::cache
