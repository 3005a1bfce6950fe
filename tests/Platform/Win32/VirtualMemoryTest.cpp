// Reservations: exact placement, commit and decommit, the second view, release.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Threads.h"
#include "Platform/Win32/VirtualMemory.h"

// These tests drive the Win32 memory calls through the life of a reservation: reserve, commit,
// protect, decommit, release. Each reservation can also be reached at a second address, which
// VirtualAlias returns, and writes at one address must show at the other. The first test follows
// one reservation through all its states, the second checks that fork gives the child a separate
// copy with the same layout, and the third checks which ranges PrefetchVirtualMemory accepts.
// Pages have to be committed before they are used through the base address, and release takes the
// base of the whole reservation.
TEST(VirtualMemory, ReservationsArePlacedExactlyAndSeenThroughTheirAlias) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 16 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  // The same place again is refused, never moved.
  EXPECT_EQ(VirtualAlloc(base + 4096, 4096, MEM_RESERVE, PAGE_NOACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  // The cause stays readable in errno beside the Win32 code, so nothing in between may overwrite
  // it.
  EXPECT_EQ(errno, EEXIST);

  DWORD old = 0;
  EXPECT_FALSE(VirtualProtect(base, 4096, PAGE_READONLY, &old)) << "reserved pages cannot be protected";
  // The range runs from byte 4106 to 8202 of the reservation, so it touches pages 1 and 2. Both
  // are committed, and the result is rounded down to the start of page 1.
  ASSERT_EQ(VirtualAlloc(base + 4096 + 10, 4096, MEM_COMMIT, PAGE_READWRITE), base + 4096);
  char* alias = static_cast<char*>(tomelo::win32::VirtualAlias(base + 4096));
  ASSERT_NE(alias, nullptr);
  base[4096] = 'a';
  EXPECT_EQ(alias[0], 'a');
  // The two committed pages (the commit crossed a page end) form one region.
  MEMORY_BASIC_INFORMATION info{};
  // Byte 5000 lies inside page 1; the answer starts at that page's first byte, 4096, and the
  // region runs on while the state and protection stay the same.
  VirtualQuery(base + 5000, &info, sizeof info);
  EXPECT_EQ(info.BaseAddress, base + 4096);
  EXPECT_EQ(info.AllocationBase, base);
  EXPECT_EQ(info.RegionSize, 2u * 4096);
  EXPECT_EQ(info.State, DWORD(MEM_COMMIT));
  EXPECT_EQ(info.Protect, DWORD(PAGE_READWRITE));

  EXPECT_TRUE(VirtualProtect(base + 4096, 4096, PAGE_READONLY, &old));
  EXPECT_EQ(old, DWORD(PAGE_READWRITE));
  ASSERT_TRUE(VirtualFree(base + 4096, 4096, MEM_DECOMMIT));
  // Page 1 held 'a' and was read-only before the decommit; it must come back zeroed and writable.
  ASSERT_EQ(VirtualAlloc(base + 4096, 4096, MEM_COMMIT, PAGE_READWRITE), base + 4096);
  EXPECT_EQ(base[4096], 0) << "a page committed again starts empty";

  // Release is refused for an address inside the reservation, even a page boundary.
  EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  VirtualQuery(base, &info, sizeof info);
  EXPECT_EQ(info.State, DWORD(MEM_FREE));
  EXPECT_EQ(tomelo::win32::VirtualAlias(base), nullptr);
}

// Memory from VirtualAlloc belongs to one process: a child's writes stay in the child.
TEST(VirtualMemory, AForkedChildGetsItsOwnCopy) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 8 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  // Pages 0 and 1 are read/write, page 5 is read-only, and the others stay reserved.
  ASSERT_NE(VirtualAlloc(base, 2 * 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  ASSERT_NE(VirtualAlloc(base + 5 * 4096, 4096, MEM_COMMIT, PAGE_READONLY), nullptr);
  char* alias = static_cast<char*>(tomelo::win32::VirtualAlias(base));
  std::strcpy(base, "parent");
  // Page 5 cannot be written at its base address, so its text goes in through the second view,
  // which ignores that protection.
  std::strcpy(alias + 5 * 4096, "read-only");
  pid_t child = fork();
  if (child == 0) {
    // A failed gtest check in the child would not reach the parent, so the child gathers its
    // results in flags and reports them as its exit code.
    bool same = std::strcmp(base, "parent") == 0 && std::strcmp(base + 5 * 4096, "read-only") == 0;
    std::strcpy(base, "child");
    std::strcpy(alias + 4096, "alias");
    // Each write is read back through the other address: the child's two views must still share
    // memory with each other, though not with the parent.
    bool seen = std::strcmp(alias, "child") == 0 && std::strcmp(base + 4096, "alias") == 0;
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(base + 5 * 4096, &info, sizeof info);
    // _exit skips the exit handlers and stream buffers inherited from the parent, which would
    // otherwise run or be written twice.
    _exit(same && seen && info.Protect == PAGE_READONLY ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  // Zero means a normal exit with code 0; a child killed by a signal, or a wait that failed and
  // left -1, does not pass.
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(base, "parent");
  EXPECT_STREQ(base + 4096, "");
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, PrefetchFillsCommittedPagesAndRefusesTheRest) {
  constexpr size_t kPage = 4096;
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 8 * kPage, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  ASSERT_TRUE(VirtualAlloc(base, 4 * kPage, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_TRUE(VirtualAlloc(base + 4 * kPage, kPage, MEM_COMMIT, PAGE_READONLY));
  // Layout from here on: pages 0 to 3 read/write, 4 read-only, 5 committed without access, 6 and 7
  // reserved.
  ASSERT_TRUE(VirtualAlloc(base + 5 * kPage, kPage, MEM_COMMIT, PAGE_NOACCESS));
  auto resident = [&](char* at, size_t pages) {
    std::vector<unsigned char> in(pages);
    if (mincore(at, pages * kPage, in.data()) != 0) return size_t(0);
    size_t n = 0;
    // The lowest bit of each mincore byte tells whether that page is in memory.
    for (unsigned char c : in) n += c & 1;
    return n;
  };
  ASSERT_EQ(resident(base, 4), 0u) << "committed pages take no memory before their first use";
  char* view = static_cast<char*>(tomelo::win32::VirtualAlias(base));
  ASSERT_NE(view, nullptr);
  // For the second view only the bounds of the reservation count: 3 pages from page 5 end exactly
  // at page 8 and pass, while 4 pages from page 6 would end at page 10 and fail. At the base
  // address each page's state counts as well.
  struct Case {
    const char* what;
    HANDLE process;
    char* at;
    size_t bytes;
    ULONG flags;
    DWORD error;  // 0: prefetched
  } cases[] = {
      {"read/write pages", GetCurrentProcess(), base, 4 * kPage, 0, 0},
      {"a read-only page", GetCurrentProcess(), base + 4 * kPage, kPage, 0, 0},
      {"an empty range", GetCurrentProcess(), base, 0, 0, 0},
      {"the second view of pages without access and reserved ones", GetCurrentProcess(), view + 5 * kPage,
       3 * kPage, 0, 0},
      {"past the second view", GetCurrentProcess(), view + 6 * kPage, 4 * kPage, 0, ERROR_INVALID_ADDRESS},
      {"a range reaching a page without access", GetCurrentProcess(), base + 4 * kPage, 2 * kPage, 0,
       ERROR_INVALID_ADDRESS},
      {"reserved pages", GetCurrentProcess(), base + 6 * kPage, 2 * kPage, 0, ERROR_INVALID_ADDRESS},
      {"a range past the reservation", GetCurrentProcess(), base + 6 * kPage, 4 * kPage, 0, ERROR_INVALID_ADDRESS},
      {"another process", reinterpret_cast<HANDLE>(42), base, kPage, 0, ERROR_INVALID_PARAMETER},
      {"flags", GetCurrentProcess(), base, kPage, 1, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    WIN32_MEMORY_RANGE_ENTRY range{c.at, c.bytes};
    BOOL done = PrefetchVirtualMemory(c.process, 1, &range, c.flags);
    if (c.error) {
      EXPECT_FALSE(done) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    } else if (!done) {
      // A kernel without the populate advices: the pages fill on first use, as before.
      EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED)) << c.what;
    }
  }
  WIN32_MEMORY_RANGE_ENTRY range{base, 4 * kPage};
  if (PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0)) {
    // Checked only where the prefetch worked; the pages must be in memory and still read zero.
    EXPECT_EQ(resident(base, 4), 4u);
    for (size_t i = 0; i < 4 * kPage; ++i) ASSERT_EQ(base[i], 0) << i;
  }
  // Prefetched pages decommit as any: committed again, they read zero.
  base[0] = 'x';
  // All four pages are given back but just the first is committed again, enough to show that the
  // 'x' is gone.
  ASSERT_TRUE(VirtualFree(base, 4 * kPage, MEM_DECOMMIT));
  ASSERT_TRUE(VirtualAlloc(base, kPage, MEM_COMMIT, PAGE_READWRITE));
  EXPECT_EQ(base[0], 0);
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}
