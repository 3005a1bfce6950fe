// The persistent range from the environment, database sub-ranges, the registry and pointer hashes.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/ObjectStore.h"
#include "Engine/VLDB.h"
#include "Engine/vaultine.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"
#include "Engine/vl_int.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;

namespace {

// Exercises the engine's process-wide state in _vl_int: the reserved address range, the chain of
// registered databases and the switches around them. A test that needs the range sets the
// environment first, calls vaultine::initialize, then registers databases and asks for sub-ranges,
// hashes or frees. The databases are plain objects owned by the tests, and the registry links to
// them by pointer. The fixture empties the registry and drops the range afterwards, so one test's
// addresses do not leak into the next.
constexpr unsigned MiB = 1u << 20;
char* at(uintptr_t a) { return reinterpret_cast<char*>(a); }
// A null value removes the variable while "" sets it to an empty text; the tables below use both
// and expect the same defaults.
void set_switch(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

class EngineGlobals : public ::testing::Test {
 protected:
  // Databases leave the registry before the range is dropped. The loop takes the head off until
  // none is left, so it relies on deregister_VLDB unlinking what it is given.
  void TearDown() override {
    while (_vl_int.databases) deregister_VLDB(_vl_int.databases);
    vl_int_cleanup();
    unsetenv("VL_VLT_AS_START");
    unsetenv("VL_VLT_AS_SIZE");
  }
  // Databases outlive the test body: TearDown takes them out of the registry.
  VLDB dbs_[3];

  // A registered database at [start, start + size).
  VLDB* add(VLDB& db, char* start, unsigned size, const char* path = nullptr) {
    // The range fields are filled before registration, so the registry never sees a database
    // without its addresses. The path is stored as a bare pointer, so it must outlive the
    // registration; the callers pass literals.
    db.as_start = start;
    db.as_size = size;
    db.pathname = const_cast<char*>(path);
    register_VLDB(&db);
    return &db;
  }
};

}  // namespace

TEST_F(EngineGlobals, RangeFromTheEnvironment) {
  // Occupies the first page of the range that the last row asks for, which is enough to make that
  // reservation fail. MAP_FIXED_NOREPLACE refuses to displace a mapping that is already there.
  void* squatter = mmap(at(0x50000000), 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_EQ(squatter, at(0x50000000));
  // A null error marks a row that must succeed. Start and size are rounded down to whole pages:
  // 0x40001234 becomes 0x40001000 and 1048577 becomes 0x100000. "010000000000" is octal for
  // 0x40000000, and a size of "0" falls back to the default. 0xFFF00000 plus 0x200000 would pass 4
  // GiB.
  struct Case {
    const char* start;
    const char* size;
    uintptr_t range_start;
    unsigned range_size;
    const char* error;
  } cases[] = {
      {nullptr, nullptr, 0x30000000, 0x08000000, nullptr},
      {"", "", 0x30000000, 0x08000000, nullptr},
      {"0x40001234", "0x100000", 0x40001000, 0x100000, nullptr},
      {"1073741824", "1048577", 0x40000000, 0x100000, nullptr},
      {"010000000000", "0", 0x40000000, 0x08000000, nullptr},
      {"12k", nullptr, 0, 0, "vl_err_misc - The value of VL_VLT_AS_START, \"12k\", is not a valid integer."},
      {nullptr, "0x1000 ", 0, 0, "vl_err_misc - The value of VL_VLT_AS_SIZE, \"0x1000 \", is not a valid integer."},
      {"0xFFF00000", "0x200000", 0, 0, "vl_err_address_space_assigned - Unable to reserve address space"},
      {"0x50000000", "0x100000", 0, 0, "vl_err_address_space_assigned - Unable to reserve address space"},
  };
  for (const Case& c : cases) {
    set_switch("VL_VLT_AS_START", c.start);
    set_switch("VL_VLT_AS_SIZE", c.size);
    std::string label = std::string(c.start ? c.start : "-") + " " + (c.size ? c.size : "-");
    if (c.error) {
      EXPECT_EQ(report_of([] { vaultine::initialize(); }), c.error) << label;
      // A failed start leaves the engine uninitialised, which is why this branch goes on to the
      // next row without a cleanup.
      EXPECT_EQ(_vl_int.initialised, 0) << label;
      continue;
    }
    vaultine::initialize();
    EXPECT_EQ(_vl_int.range_start, at(c.range_start)) << label;
    EXPECT_EQ(_vl_int.range_size, c.range_size) << label;
    EXPECT_EQ(vl_persistent_start(), _vl_int.range_start) << "the filter tests the same range";
    EXPECT_TRUE(vaultine::is_persistent(at(c.range_start)));
    EXPECT_FALSE(vaultine::is_persistent(at(c.range_start + c.range_size))) << "the end is not persistent";
    // Brings the engine down so that the next row reads its own switches.
    vl_int_cleanup();
  }
  munmap(squatter, 4096);
}

// Asking for space does not claim it: only registered databases count as occupied. The first call
// asks for 2 MiB, yet after A is registered with 1 MiB the next call offers the second half, so
// add follows each request.
TEST_F(EngineGlobals, SubRangesFollowTheDatabasesAndGrowTheRangeAtItsEnd) {
  setenv("VL_VLT_AS_SIZE", "0x100000", 1);
  vaultine::initialize();
  char* base = _vl_int.range_start;
  // A first request larger than the range grows it.
  EXPECT_EQ(reserve_db_space_anywhere(2 * MiB), base);
  // The 1 MiB range has grown in place: its start is unchanged.
  EXPECT_EQ(_vl_int.range_size, 2 * MiB);
  VLDB& a = dbs_[0];
  VLDB& b = dbs_[1];
  VLDB& c = dbs_[2];
  add(a, base, MiB, "/d/A.db");
  EXPECT_EQ(reserve_db_space_anywhere(MiB), base + MiB);
  add(b, base + MiB, MiB, "/d/B.db");
  EXPECT_EQ(reserve_db_space_anywhere(MiB), base + 2 * MiB) << "after the last database, growing the range";
  EXPECT_EQ(_vl_int.range_size, 3 * MiB);

  // A recorded sub-range is kept only strictly inside the range and clear of others.
  EXPECT_TRUE(db_space_retainable(base + 2 * MiB, MiB / 2));
  EXPECT_FALSE(db_space_retainable(base + 2 * MiB, MiB)) << "ends exactly at the range end";
  EXPECT_FALSE(db_space_retainable(base + MiB / 2, 4096));
  EXPECT_FALSE(db_space_retainable(base - 4096, 4096));

  // C would cover 0.5 to 1.5 MiB and so overlap both A and B. It is not registered yet and cannot
  // collide with itself.
  c.as_start = base + MiB / 2;
  c.as_size = MiB;
  c.pathname = const_cast<char*>("/d/C.db");
  EXPECT_EQ(report_of([&] { reserve_db_space_for(&c); }),
            "vl_err_address_space_assigned - Address space for database /d/C.db (" + hex(c.as_start) +
                ",1048576) is already assigned to another database");
  // This start is exactly the end of the 3 MiB range, so the request is met by growing the range
  // to 5 MiB. It leaves a gap of 1 MiB after B.
  c.as_start = base + 3 * MiB;
  c.as_size = 2 * MiB;
  EXPECT_EQ(reserve_db_space_for(&c), base + 3 * MiB);
  EXPECT_EQ(_vl_int.range_size, 5 * MiB);
  add(c, c.as_start, c.as_size, "/d/C.db");

  unsigned avail = 0;
  EXPECT_FALSE(can_grow_db_space(&a, MiB, &avail)) << "B follows A at once";
  EXPECT_EQ(avail, 0u);
  EXPECT_TRUE(can_grow_db_space(&b, MiB, &avail));
  EXPECT_EQ(avail, MiB) << "the gap between B and C";
  // C is the last database and ends where the range ends, so room is made by extending the range
  // from 5 to 6 MiB.
  EXPECT_TRUE(can_grow_db_space(&c, MiB, &avail));
  EXPECT_EQ(avail, MiB);
  EXPECT_EQ(_vl_int.range_size, 6 * MiB);

  EXPECT_EQ(VLDB_of_address(base + MiB), &b);
  // This address lies in the gap between B and C: inside the range, but in no database.
  EXPECT_EQ(VLDB_of_address(base + 2 * MiB), nullptr);
  EXPECT_EQ(VLDB_of_file("/d/B.db", nullptr), &b);
  EXPECT_EQ(VLDB_of_file("/d/b.db", nullptr), nullptr) << "paths compare with their case";
  // The chain runs through next. The three were registered in address order, so this does not tell
  // the two orders apart.
  EXPECT_EQ(_vl_int.databases, &a);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.next, &c);
}

TEST_F(EngineGlobals, NoRangeAtTheRequestedStartAndRangeExhaustion) {
  setenv("VL_VLT_AS_SIZE", "0x100000", 1);
  vaultine::initialize();
  VLDB d;
  // The request begins inside the 1 MiB range but runs 0x80000 bytes past its end. It is refused
  // although no database is registered, unlike a request that starts exactly at the end.
  d.as_start = _vl_int.range_start + 0x80000;
  d.as_size = MiB;
  EXPECT_EQ(report_of([&] { reserve_db_space_for(&d); }),
            "vl_err_address_space_exhausted - No address space is reserved at the requested start " + hex(d.as_start) +
                ", size 1048576.  Set VL_VLT_AS_START/SIZE to an alternate value (0x30000000, 1048576).");
  // Growth that would pass 4 GiB is refused and leaves the range as it was.
  EXPECT_EQ(report_of([] { reserve_address_space(0xF0000000u); }),
            "vl_err_address_space_exhausted - The persistent address space is exhausted: 4026531840 more bytes could "
            "not be reserved.");
  // Both records of the size must be unchanged after the refusal, the engine's own and the one
  // behind vl_persistent_size.
  EXPECT_EQ(_vl_int.range_size, MiB);
  EXPECT_EQ(vl_persistent_size(), MiB);
}

TEST_F(EngineGlobals, PointerHashesSurviveARemap) {
  vaultine::initialize();
  VLDB& db = dbs_[0];
  add(db, _vl_int.range_start, MiB);
  unsigned before = vaultine::compute_ptr_hash(db.as_start + 100);
  // Inside a database the hash uses the offset from its start, here 100, and not the address; that
  // keeps it stable when the database is mapped elsewhere.
  EXPECT_EQ(before, 100u * 9987001u);
  deregister_VLDB(&db);
  add(db, _vl_int.range_start + 4 * MiB, MiB);
  EXPECT_EQ(vaultine::compute_ptr_hash(db.as_start + 100), before);
  int local = 0;
  // Outside the databases the address itself is hashed, cut to 32 bits before the multiplication.
  EXPECT_EQ(vaultine::compute_ptr_hash(&local), static_cast<unsigned>(reinterpret_cast<uintptr_t>(&local)) * 9987001u);
  EXPECT_EQ(vaultine::relocate_pointer(nullptr, 16), nullptr);
  EXPECT_EQ(vaultine::relocate_pointer(&local, 4), reinterpret_cast<char*>(&local) + 4);
}

TEST_F(EngineGlobals, LoggingSwitchAndFaultHandlerPresence) {
  // The flags are set by hand because this test does not initialise the engine. The call returns 1
  // only when it switches logging off: a second call gives 0, and so does one with transactions
  // enabled.
  _vl_int.logging_disabled = 0;
  _vl_int.transactions_enabled = 0;
  EXPECT_EQ(vaultine::disable_logging(), 1);
  EXPECT_EQ(vaultine::disable_logging(), 0);
  _vl_int.logging_disabled = 0;
  _vl_int.transactions_enabled = 1;
  EXPECT_EQ(vaultine::disable_logging(), 0);
  _vl_int.transactions_enabled = 0;

  testing::internal::CaptureStderr();
  bool plain = false;
  std::string report;
  try {
    // The handler for vl_err_misc comes first and leaves plain false. The exception must therefore
    // pass it and arrive as the base class, although its report still carries the name
    // vl_err_misc.
    check_fault_handler();
  } catch (const vl_err_misc&) {
  } catch (const vl_err& e) {
    plain = true;
    report = e.get_report();
  }
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(plain) << "thrown as a plain vl_err";
  EXPECT_EQ(report, "vl_err_misc - Missing Vaultine/VLT fault handler - use VL_VLT_ESTABLISH_FAULT_HANDLER.");
  EXPECT_EQ(printed, "Vaultine unhandled exception:\n  " + report + "\n");
  // While this object lives the check must pass; an exception from the next call would fail the
  // test.
  _VKR_fault_handler scope;
  check_fault_handler();
}

namespace {

// A database allocator stand-in that records what it is given back.
struct RecordingStore : _DB_object_store {
  void* allocate(size_t, vl_typespec*, unsigned, bool) override { return nullptr; }
  void release(void* body) override { released = body; }
  void* released = nullptr;
};
RecordingStore gStore;
// Answers null outside the registered databases, which sends the block down the transient path.
_DB_object_store* store_of(const void* address) { return VLDB_of_address(address) ? &gStore : nullptr; }

void* gTransientDeleted = nullptr;
void transient_delete(void* p) {
  // The pointer is kept for comparison only, since the block is freed on the next line.
  gTransientDeleted = p;
  std::free(p);
}

}  // namespace

TEST_F(EngineGlobals, FreeMemoryGoesWhereTheBlockCameFrom) {
  vl_free_memory(std::malloc(8));  // before initialisation: the heap
  vaultine::initialize();
  _VKR_set_store_resolver(store_of);
  VLDB& db = dbs_[0];
  add(db, _vl_int.range_start, MiB);
  vaultine::free_memory(nullptr);
  vaultine::free_memory(db.as_start + 64);
  EXPECT_EQ(gStore.released, db.as_start + 64);
  vaultine::set_transient_delete_function(transient_delete);
  void* block = std::malloc(16);
  vaultine::free_memory(block);
  EXPECT_EQ(gTransientDeleted, block);
  // Null restores the default deletion, which the next block goes through.
  vaultine::set_transient_delete_function(nullptr);
  vaultine::free_memory(std::malloc(16));
  // The fixture does not reset the resolver, so the test has to.
  _VKR_set_store_resolver(nullptr);
}

TEST_F(EngineGlobals, TraceLevelFromTheEnvironment) {
  struct Case {
    const char* value;
    int level;
  };
  // Only the first character counts: "35" gives 3, while a value that starts with something other
  // than a digit, such as "yes" or " 9", gives 1.
  const Case cases[] = {{nullptr, 0}, {"", 0}, {"1", 1}, {"yes", 1}, {"3", 3}, {"35", 3}, {"9", 9}, {" 9", 1}};
  for (const Case& c : cases) {
    set_switch("_VL_TRACE_MEMORY", c.value);
    testing::internal::CaptureStdout();
    vaultine::initialize();
    EXPECT_EQ(_vl_int.trace_level, c.level) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(vl_vm_verbose, c.level == 9) << "the fault filter's traces only at level 9";
    vl_int_cleanup();
    testing::internal::GetCapturedStdout();
  }
  unsetenv("_VL_TRACE_MEMORY");
}
