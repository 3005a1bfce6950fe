// The persistent range: reservation, page operations, and faults resolved, refused or passed on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/process_support.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"
#include "tests/Engine/report_of.h"
#include "Platform/Win32/VirtualMemory.h"

using namespace vl_vlt;

namespace {

// The engine takes a plain function as its fault handler, so page_fault passes each fault on to
// whatever the running test has stored here. It runs on the thread that faulted.
std::function<void(char*, int)> gOnFault;
void page_fault(char* address, int is_write) { gOnFault(address, is_write); }

// memcpy reached through a pointer, so the copy is the C library's own code.
void* (*volatile gCopy)(void*, const void*, size_t) = std::memcpy;

// Reserves the default range and installs page_fault for each test, then gives the range back. The
// scope_ member lets the test's own thread have its faults handled; as a member it is built before
// SetUp and destroyed after TearDown, so it covers both.
class PersistentRange : public ::testing::Test {
 protected:
  void SetUp() override {
    vl_get_address_space(nullptr, 0, &start_, &size_);
    vl_set_address_space(start_, size_, 0);
    vl_vlt_establish_mem_signal_handler(page_fault);
    page_ = vl_system_page_size();
  }
  void TearDown() override {
    // Dropped first because the stored function usually refers to locals of a test body that has
    // already returned.
    gOnFault = nullptr;
    vl_unreserve_memory(start_, size_);
  }
  char* page(int i) { return start_ + i * page_; }

  char* start_ = nullptr;
  unsigned size_ = 0;
  unsigned page_ = 0;
  _VKR_fault_handler scope_;
};

}  // namespace

TEST_F(PersistentRange, DefaultRangeStartsAt0x30000000) {
  EXPECT_EQ(start_, reinterpret_cast<char*>(0x30000000));
  EXPECT_EQ(size_, 0x08000000u);
  // The range is half open: 0x37ffffff is its last address and 0x38000000 is already outside.
  EXPECT_TRUE(vl_in_persistent_range(start_ + size_ - 1));
  EXPECT_FALSE(vl_in_persistent_range(start_ + size_));
}

TEST_F(PersistentRange, FaultIsResolvedAndRetriedForReadThenWrite) {
  vl_map_memory(page(3), page_, vl_no_access);
  vl_alias_memory(page(3))[0] = 42;
  std::vector<std::pair<char*, int>> seen;
  gOnFault = [&](char* address, int is_write) {
    seen.emplace_back(address, is_write);
    // A read opens the page for reading only, so the later write must fault again. That is what
    // yields two entries, each with its exact address and kind of access.
    vl_protect_memory(page(3), page_, is_write ? vl_read_write : vl_read_only);
  };
  EXPECT_EQ(*reinterpret_cast<volatile char*>(page(3)), 42);
  *reinterpret_cast<volatile char*>(page(3) + 8) = 7;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(page(3), 0));
  EXPECT_EQ(seen[1], std::make_pair(page(3) + 8, 1));
  // A value written at the page's own address shows up in the alias, as both views share the same
  // memory.
  EXPECT_EQ(vl_alias_memory(page(3))[8], 7);
}

// The handler's exception has to leave through memcpy, code that knows nothing of C++ exceptions,
// and arrive at report_of. Three rounds show that one refused fault does not spoil the next.
TEST_F(PersistentRange, UnresolvableFaultIsCaughtThroughMemcpyAgainAndAgain) {
  vl_map_memory(page(1), page_, vl_no_access);
  gOnFault = [&](char* address, int) { throw vl_err_illegal_pointer("Illegal pointer %s", hex(address).c_str()); };
  std::vector<char> buffer(page_);
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(report_of([&] { gCopy(buffer.data(), page(1), page_); }),
              "vl_err_illegal_pointer - Illegal pointer " + hex(page(1)));
  // The thread left the filter each time: the next fault is resolved as usual.
  gOnFault = [&](char*, int) { vl_protect_memory(page(1), page_, vl_read_write); };
  gCopy(page(1), buffer.data(), page_);
}

TEST_F(PersistentRange, FaultDuringFaultHandlingIsRecursive) {
  vl_map_memory(page(0), page_, vl_no_access);
  vl_map_memory(page(5), page_, vl_no_access);
  gOnFault = [&](char* address, int) {
    // Handling the fault on page 0 touches page 5, which is protected too. The condition keeps a
    // call made for page 5 itself from touching it again. The error names page 5, the address of
    // the inner fault.
    if (address == page(0)) (void)*reinterpret_cast<volatile char*>(page(5));
  };
  EXPECT_EQ(report_of([&] { (void)*reinterpret_cast<volatile char*>(page(0)); }),
            "vl_err_recursive_fault_detected - Recursive exception detected at address " + hex(page(5)) +
                ". Please see documentation.");
}

// The first and third calls are wrong in both length and alignment, and the report must name the
// length. Two whole pages already count as a bad length, since these functions take exactly one
// page.
TEST_F(PersistentRange, PageOperationsCheckLengthBeforeAlignment) {
  struct Case {
    std::function<void()> call;
    const char* report;
  } cases[] = {
      {[&] { vl_map_memory(page(1) + 1, 2 * page_, 1); }, "vl_map_memory called for non-page length"},
      {[&] { vl_map_memory(page(1) + 1, page_, 1); }, "vl_map_memory called for non-page-aligned address"},
      {[&] { vl_unmap_memory(page(1) + 1, 2 * page_); }, "vl_unmap_memory called for non-page length"},
      {[&] { vl_unmap_memory(page(1) + 1, page_); }, "vl_unmap_memory called for non-page-aligned address"},
  };
  for (const Case& c : cases) EXPECT_EQ(report_of(c.call), std::string("vl_err_internal - ") + c.report);
}

TEST_F(PersistentRange, NoAccessCoversCommittedPagesAmongReservedOnes) {
  // Page 1 is left out on purpose, so the three-page range protected next has a hole that is
  // reserved but not committed.
  for (int i : {0, 2, 3}) vl_map_memory(page(i), page_, vl_read_write);
  EXPECT_EQ(vl_protect_memory(page(0), 3 * page_, vl_no_access), 1);
  auto state = [&](int i) {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(page(i), &info, sizeof info);
    return std::make_pair(info.State, info.Protect);
  };
  EXPECT_EQ(state(0), std::make_pair(DWORD(MEM_COMMIT), DWORD(PAGE_NOACCESS)));
  // The hole is skipped and not committed by accident, and page 3 below, just past the range,
  // keeps its protection.
  EXPECT_EQ(state(1), std::make_pair(DWORD(MEM_RESERVE), DWORD(0)));
  EXPECT_EQ(state(2), std::make_pair(DWORD(MEM_COMMIT), DWORD(PAGE_NOACCESS)));
  EXPECT_EQ(state(3), std::make_pair(DWORD(MEM_COMMIT), DWORD(PAGE_READWRITE)));
  // Any other mode refuses a range holding reserved pages.
  EXPECT_EQ(report_of([&] { vl_protect_memory(page(0), 3 * page_, vl_read_only); })
                .rfind("vl_err_internal - vl_protect_memory: VirtualProtect(" + hex(page(0)) + ", 12288) returned FALSE - ",
                       0),
            0u);
}

TEST(AddressSpace, TakenDefaultMovesBelow4GiBAndExplicitStartsNeverMove) {
  // MAP_FIXED_NOREPLACE takes exactly this address or fails, without replacing a mapping already
  // there. The default start is therefore really occupied for the calls below.
  void* squatter = mmap(reinterpret_cast<void*>(0x30000000), 4096, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_EQ(squatter, reinterpret_cast<void*>(0x30000000));
  char* start = nullptr;
  unsigned size = 0;
  vl_get_address_space(nullptr, 0, &start, &size);
  EXPECT_NE(start, reinterpret_cast<char*>(0x30000000));
  // The range may end exactly at 4 GiB but not beyond, so its addresses fit in 32 bits. The sum is
  // formed in 64 bits to keep it from wrapping.
  EXPECT_LE(reinterpret_cast<uint64_t>(start) + size, uint64_t(1) << 32);
  EXPECT_EQ(size, 0x08000000u);
  EXPECT_TRUE(vl_in_persistent_range(start));
  vl_unreserve_memory(start, size);

  // With an explicit start, the occupied address is an error and no other place is tried. The size
  // 0x100000 appears in the report as 1048576.
  EXPECT_EQ(report_of([] { vl_get_address_space(reinterpret_cast<char*>(0x30000000), 0x100000, nullptr, nullptr); }),
            "vl_err_internal - vl_get_address_space: VirtualAlloc(0x30000000, 1048576) failed - Attempt to access invalid address.\n (487)\n");
  // 0xfff00000 + 0x200000 is 0x100100000, which is past 4 GiB, so the range is refused for its end
  // address.
  EXPECT_EQ(report_of([] { vl_get_address_space(reinterpret_cast<char*>(0xFFF00000), 0x200000, nullptr, nullptr); }),
            "vl_err_address_space_exhausted - vl_get_address_space: the range 0xfff00000 + 0x200000 ends above 4 GiB");
  munmap(squatter, 4096);
}

namespace {

void exit_42(int, siginfo_t*, void*) { _exit(42); }

// A fault outside the persistent range, in a thread inside a fault-handling scope.
void fault_outside_range(bool catch_transient) {
  struct sigaction previous {};
  previous.sa_sigaction = exit_42;
  previous.sa_flags = SA_SIGINFO;
  // This must come before the engine installs its handler, because the engine passes foreign
  // faults on to the handler it finds in place.
  sigaction(SIGSEGV, &previous, nullptr);
  char* start = nullptr;
  unsigned size = 0;
  vl_get_address_space(nullptr, 0, &start, &size);
  vl_vlt_establish_mem_signal_handler(page_fault);
  // A fault outside the range must not reach the page handler; exit code 1 would show that it did.
  gOnFault = [](char*, int) { _exit(1); };
  _VKR_fault_handler scope;
  _VKR_catch_transient_faults(catch_transient);
  // The persistent range is already reserved at this point, so the kernel cannot place this page
  // inside it.
  char* outside = static_cast<char*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  std::string report = report_of([&] { *reinterpret_cast<volatile char*>(outside) = 1; });
  // Code 43 means the fault arrived as an exception with the expected report, and 2 means any
  // other report. When faults are not caught, exit_42 ends the process before this line.
  _exit(report == "vl_err_misc - write-fault on transient address " + hex(outside) + ", continuable 1\n" ? 43 : 2);
}

}  // namespace

// The children start afresh ("threadsafe" style re-runs the program), so the handler
// they set up is the one the engine finds in place when it installs its own.
TEST(AccessFaults, FaultOutsideTheRangeReachesThePreviousHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fault_outside_range(false), ::testing::ExitedWithCode(42), "");
}

TEST(AccessFaults, FaultOutsideTheRangeBecomesAnErrorWhenAskedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fault_outside_range(true), ::testing::ExitedWithCode(43), "");
}

// The page is filled through the second view while its own view stays protected: a
// reader on another thread faults, waits on the engine lock, and sees the whole page.
TEST_F(PersistentRange, ReaderOnAnotherThreadWaitsForThePageBeingFilled) {
  vl_map_memory(page(2), page_, vl_no_access);
  std::atomic<bool> readable{false};
  std::atomic<int> faults{0};
  gOnFault = [&](char*, int) {
    // Counted before the lock is taken, so the main thread, which holds the lock, can see that the
    // reader has faulted.
    ++faults;
    engine_lock_guard hold;
    // By the time the reader gets the lock the page has been opened, so there is nothing to do and
    // its access is simply retried.
    if (!readable) vl_protect_memory(page(2), page_, vl_read_only);
  };
  std::atomic<bool> filling{false};
  std::string seen;
  std::thread reader;
  {
    // Taken before the reader starts, so its fault cannot be handled until the page is complete.
    engine_lock_guard hold;
    reader = std::thread([&] {
      _VKR_fault_handler scope;
      while (!filling) std::this_thread::yield();
      seen.assign(page(2), 9);
    });
    filling = true;
    char* alias = vl_alias_memory(page(2));
    alias[0] = 'f';
    // Go on only once the reader has faulted and waits for the lock.
    while (faults == 0) std::this_thread::yield();
    // The count rises just before the reader asks for the lock, so this pause gives it time to be
    // really waiting. The result does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::memcpy(alias + 1, "etched!!", 8);
    vl_protect_memory(page(2), page_, vl_read_only);
    readable = true;
  }
  // The join stands outside the block because the reader needs the lock to finish; joining while
  // still holding it would deadlock.
  reader.join();
  EXPECT_EQ(seen, "fetched!!");
  EXPECT_EQ(faults, 1);
}
