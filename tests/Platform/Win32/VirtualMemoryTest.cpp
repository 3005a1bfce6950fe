// Reservations: exact placement, commit and decommit, the second view, release.
#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/VirtualMemory.h"

TEST(VirtualMemory, ReservationsArePlacedExactlyAndSeenThroughTheirAlias) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 16 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  // The same place again is refused, never moved.
  EXPECT_EQ(VirtualAlloc(base + 4096, 4096, MEM_RESERVE, PAGE_NOACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(errno, EEXIST);

  DWORD old = 0;
  EXPECT_FALSE(VirtualProtect(base, 4096, PAGE_READONLY, &old)) << "reserved pages cannot be protected";
  ASSERT_EQ(VirtualAlloc(base + 4096 + 10, 4096, MEM_COMMIT, PAGE_READWRITE), base + 4096);
  char* alias = static_cast<char*>(tomelo::win32::VirtualAlias(base + 4096));
  ASSERT_NE(alias, nullptr);
  base[4096] = 'a';
  EXPECT_EQ(alias[0], 'a');
  // The two committed pages (the commit crossed a page end) form one region.
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(base + 5000, &info, sizeof info);
  EXPECT_EQ(info.BaseAddress, base + 4096);
  EXPECT_EQ(info.AllocationBase, base);
  EXPECT_EQ(info.RegionSize, 2u * 4096);
  EXPECT_EQ(info.State, DWORD(MEM_COMMIT));
  EXPECT_EQ(info.Protect, DWORD(PAGE_READWRITE));

  EXPECT_TRUE(VirtualProtect(base + 4096, 4096, PAGE_READONLY, &old));
  EXPECT_EQ(old, DWORD(PAGE_READWRITE));
  ASSERT_TRUE(VirtualFree(base + 4096, 4096, MEM_DECOMMIT));
  ASSERT_EQ(VirtualAlloc(base + 4096, 4096, MEM_COMMIT, PAGE_READWRITE), base + 4096);
  EXPECT_EQ(base[4096], 0) << "a page committed again starts empty";

  EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  VirtualQuery(base, &info, sizeof info);
  EXPECT_EQ(info.State, DWORD(MEM_FREE));
  EXPECT_EQ(tomelo::win32::VirtualAlias(base), nullptr);
}
