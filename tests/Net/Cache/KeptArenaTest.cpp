// The kept memory: blocks cut from aligned chunks, chunks returned once their last block goes, on any thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Net/Cache/KeptArena.h"

namespace {

using tomelo::cache::KeptArena;

uintptr_t chunkOf(const void* p) { return reinterpret_cast<uintptr_t>(p) & ~(KeptArena::kChunkBytes - 1); }

struct Block {
  void* at;
  size_t size;
};

void freeAll(std::vector<Block>& blocks) {
  for (const Block& b : blocks) KeptArena::deallocate(b.at, b.size);
  blocks.clear();
}

TEST(KeptArenaTest, BlocksAreAlignedApartAndFromChunksOrTheHeap) {
  const struct {
    size_t size;
    bool fromChunk;
  } cases[] = {{0, true}, {1, true}, {15, true}, {16, true}, {17, true}, {1000, true},
               {KeptArena::kLargestBlock, true}, {KeptArena::kLargestBlock + 1, false}, {1 << 20, false}};
  std::vector<Block> blocks;
  for (const auto& c : cases) {
    void* p = KeptArena::allocate(c.size);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.size;
    // A chunk's first bytes hold its count: no block of a chunk starts at the chunk itself.
    if (c.fromChunk) {
      EXPECT_NE(chunkOf(p), reinterpret_cast<uintptr_t>(p)) << c.size;
    }
    std::memset(p, 0xAB, c.size);
    blocks.push_back({p, c.size});
  }
  // The small blocks came one after another without overlapping.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    if (!cases[i].fromChunk || !cases[i + 1].fromChunk) continue;
    auto a = reinterpret_cast<uintptr_t>(blocks[i].at), b = reinterpret_cast<uintptr_t>(blocks[i + 1].at);
    if (chunkOf(blocks[i].at) == chunkOf(blocks[i + 1].at)) {
      EXPECT_GE(b, a + std::max<size_t>(cases[i].size, 1)) << i;
    }
  }
  freeAll(blocks);
}

TEST(KeptArenaTest, AChunkGoesBackWhenItsLastBlockIsFreed) {
  const size_t before = KeptArena::chunks();
  // Enough blocks to fill the chunk being cut and two more.
  std::vector<Block> blocks;
  const size_t size = 32 << 10;
  std::vector<uintptr_t> chunks;
  while (chunks.size() < 3) {
    void* p = KeptArena::allocate(size);
    blocks.push_back({p, size});
    if (chunks.empty() || chunks.back() != chunkOf(p)) chunks.push_back(chunkOf(p));
  }
  EXPECT_GE(KeptArena::chunks(), before + 2);
  // Freeing the blocks of the first full chunks gives them back; the one being cut stays.
  std::vector<Block> last;
  for (const Block& b : blocks) {
    if (chunkOf(b.at) == chunks.back())
      last.push_back(b);
    else
      KeptArena::deallocate(b.at, b.size);
  }
  EXPECT_LE(KeptArena::chunks(), before + 1);
  freeAll(last);
  EXPECT_LE(KeptArena::chunks(), before + 1);
}

TEST(KeptArenaTest, BlocksFreedOnOtherThreadsWhileOthersAreCut) {
  const size_t before = KeptArena::chunks();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      std::vector<Block> mine;
      for (int i = 0; i < 20000; ++i) {
        size_t size = size_t(16 + (i * 37 + t * 11) % 2000);
        void* p = KeptArena::allocate(size);
        std::memset(p, t, size);
        mine.push_back({p, size});
        if (mine.size() > 500) freeAll(mine);
      }
      freeAll(mine);
    });
  for (auto& t : threads) t.join();
  EXPECT_LE(KeptArena::chunks(), before + 1);
}

}  // namespace
