// The chunks of the kept versions' memory: cut in order, returned whole once their last block is freed.
#include "Net/Cache/KeptArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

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
  std::atomic<size_t> mapped{0};  // chunks in use, the spare apart
  // The next chunk, mapped and faulted in by a helper thread while the current one is cut: the system
  // clears a fresh page only when it is first touched, at some milliseconds a chunk, which a lookup would
  // otherwise wait for.
  std::mutex spareLock;
  std::condition_variable spareWanted;
  void* spare = nullptr;
  bool helping = false;
};

// Never destroyed: an entry released by another thread while the process exits still frees into it.
State& state() {
  static State* s = new State;
  return *s;
}

// A chunk's memory, aligned to its size; nullptr when the system gives none.
void* mapAligned() {
  const size_t span = 2 * KeptArena::kChunkBytes;
  void* at = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<uintptr_t>(at);
  uintptr_t aligned = (base + KeptArena::kChunkBytes - 1) & ~(KeptArena::kChunkBytes - 1);
  if (aligned > base) munmap(at, aligned - base);
  if (uintptr_t end = aligned + KeptArena::kChunkBytes; end < base + span) munmap(reinterpret_cast<void*>(end), base + span - end);
  // Where huge pages are off or refused the chunk fills a page at a time, as the heap would.
  madvise(reinterpret_cast<void*>(aligned), KeptArena::kChunkBytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void makeSpares(State& s) {
  std::unique_lock<std::mutex> guard(s.spareLock);
  while (true) {
    s.spareWanted.wait(guard, [&] { return !s.spare; });
    guard.unlock();
    void* made = mapAligned();
    if (made)
      for (size_t page = 0; page < KeptArena::kChunkBytes; page += 4096) static_cast<volatile char*>(made)[page] = 0;
    guard.lock();
    if (!made) return;  // no memory to spare: chunks are mapped as they are needed
    // A chunk freed whole meanwhile became the spare: the one made here goes back.
    if (s.spare)
      munmap(made, KeptArena::kChunkBytes);
    else
      s.spare = made;
  }
}

// With the spare lock held.
void startHelper(State& s) {
  if (s.helping) return;
  s.helping = true;
  // Never joined, as the state is never destroyed: it waits for the next request until the process ends.
  try {
    std::thread([&s] { makeSpares(s); }).detach();
  } catch (const std::system_error&) {
  }
}

// The spare when one is ready, else a chunk mapped now; the helper is asked for the next spare either way.
void* takeChunkMemory(State& s) {
  void* taken = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.spareLock);
    taken = std::exchange(s.spare, nullptr);
    startHelper(s);
  }
  s.spareWanted.notify_one();
  return taken ? taken : mapAligned();
}

Chunk* mapChunk() {
  void* at = takeChunkMemory(state());
  if (!at) throw std::bad_alloc();
  state().mapped.fetch_add(1, std::memory_order_relaxed);
  auto* chunk = new (at) Chunk;
  chunk->live.store(1, std::memory_order_relaxed);  // the cutter's own count
  return chunk;
}

// A chunk freed whole becomes the spare when there is none: its pages are faulted in already.
void release(Chunk* chunk) noexcept {
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  State& s = state();
  s.mapped.fetch_sub(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> guard(s.spareLock);
    if (!s.spare) {
      s.spare = chunk;
      return;
    }
  }
  munmap(chunk, KeptArena::kChunkBytes);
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

void KeptArena::prefetch(size_t bytes) noexcept {
  State& s = state();
  const char* next = nullptr;
  size_t room = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.current) return;
    next = s.current + s.used;
    room = kChunkBytes - s.used;
  }
  for (size_t at = 0; at < std::min(bytes, room); at += 64) __builtin_prefetch(next + at, 1, 3);
}

void KeptArena::prepare() noexcept {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.spareLock);
  startHelper(s);
}

size_t KeptArena::chunks() noexcept { return state().mapped.load(std::memory_order_relaxed); }

}  // namespace tomelo::cache
