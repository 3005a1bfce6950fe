// Reports of the engine's exceptions, their class tree, and the environment switches.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "Engine/env_util.h"
#include "Engine/vl_err.h"
#include "Platform/Win32/LastError.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;

namespace {

// Checks the wording of the engine's exceptions and the reading of its environment switches.
// Throwing lambdas go through report_of, and the text it returns is compared whole or by its
// start. The macro takes the expected name and the thrown class from one token, so the two cannot
// drift apart. The later tests also touch process-wide state (the page fault flag, the last system
// error, one environment variable), so the order of their statements matters.
#define ERR_CASE(cls) {#cls, [] { throw cls("code %d in %s", 7, "f.db"); }}

struct ClassCase {
  const char* name;
  std::function<void()> thrower;
};

// A new exception class needs a row here and a higher count in the test below, which expects 42.
const ClassCase kClasses[] = {
    ERR_CASE(vl_err), ERR_CASE(vl_err_internal), ERR_CASE(vl_err_not_supported),
    ERR_CASE(vl_err_opened_read_only), ERR_CASE(vl_err_database_exists), ERR_CASE(vl_err_database_in_use),
    ERR_CASE(vl_err_root_exists), ERR_CASE(vl_err_database_not_open), ERR_CASE(vl_err_address_space_exhausted),
    ERR_CASE(vl_err_address_space_assigned), ERR_CASE(vl_err_database_is_deleted),
    ERR_CASE(vl_err_database_needs_recovery), ERR_CASE(vl_err_database_recovery),
    ERR_CASE(vl_err_invalid_root_value), ERR_CASE(vl_err_not_a_database), ERR_CASE(vl_err_illegal_pointer),
    ERR_CASE(vl_err_version_mismatch), ERR_CASE(vl_err_database_transient),
    ERR_CASE(vl_err_deref_transient_pointer), ERR_CASE(vl_err_err_invalid_root_value),
    ERR_CASE(vl_err_invalid_pathname), ERR_CASE(vl_err_database_log), ERR_CASE(vl_err_recursive_fault_detected),
    ERR_CASE(vl_err_database_not_found), ERR_CASE(vl_err_database_is_locked),
    ERR_CASE(vl_err_write_permission_denied), ERR_CASE(vl_err_operator_new_args), ERR_CASE(vl_err_file),
    ERR_CASE(vl_err_cant_open_file), ERR_CASE(vl_err_cant_write_to_file), ERR_CASE(vl_err_cant_read_from_file),
    ERR_CASE(vl_err_trans), ERR_CASE(vl_err_trans_wrong_type), ERR_CASE(vl_err_misc),
    ERR_CASE(vl_err_out_of_virtual_memory), ERR_CASE(vl_err_alloc), ERR_CASE(vl_err_heap_corruption),
    ERR_CASE(vl_err_relocation), ERR_CASE(vl_err_root_type_mismatch), ERR_CASE(vl_err_unmarked_type),
    ERR_CASE(vl_err_cursor_at_end), ERR_CASE(vl_err_cursor_not_at_object),
};

}  // namespace

TEST(VlErr, EveryClassReportsItsNameThenTheMessage) {
  // A dropped row would otherwise go unnoticed, since the loop checks just the rows it finds.
  EXPECT_EQ(std::size(kClasses), 42u);
  for (const ClassCase& c : kClasses)
    EXPECT_EQ(report_of(c.thrower), std::string(c.name) + " - code 7 in f.db");
}

TEST(VlErr, DerivedClassesAreCaughtByTheirBases) {
  auto caught_as_trans = [] {
    try {
      throw vl_err_trans_wrong_type("write in a read-only transaction");
    } catch (const vl_err_trans&) {
      // Reached only while vl_err_trans_wrong_type derives from vl_err_trans; otherwise the
      // catch-all turns the lost link into a failed expectation instead of a stray exception.
      return true;
    } catch (...) {
      return false;
    }
  };
  EXPECT_TRUE(caught_as_trans());
  // Each lambda has a type of its own, so they are wrapped in std::function to let the braced list
  // have one element type.
  for (auto thrower : {std::function<void()>([] { throw vl_err_cant_open_file("x"); }),
                       std::function<void()>([] { throw vl_err_cant_write_to_file("x"); }),
                       std::function<void()>([] { throw vl_err_cant_read_from_file("x"); })}) {
    bool caught = false;
    try {
      thrower();
    } catch (const vl_err_file&) {
      caught = true;
    }
    EXPECT_TRUE(caught);
  }
  EXPECT_EQ(report_of([] { throw vl_err_trans("Nested transactions are not supported."); }),
            "vl_err_trans - Nested transactions are not supported.");
}

TEST(VlErr, ReportsAreCutAndCopiesOwnTheirText) {
  std::string longText(1500, 'x');
  std::string cut = report_of([&] { throw vl_err_misc("%s", longText.c_str()); });
  // The limit covers the prefix too: "vl_err_misc - " takes 14 characters, so 1009 of the 1500 x's
  // remain.
  EXPECT_EQ(cut.size(), 1023u);
  EXPECT_EQ(cut.substr(0, 13), "vl_err_misc -");

  // A null format gives an empty message, but the name and the separator still appear.
  EXPECT_EQ(report_of([] { throw vl_err_file(nullptr); }), "vl_err_file - ");

  vl_err_database_not_found* original = new vl_err_database_not_found("Database %s could not be found.", "/d/Name.DB");
  vl_err_database_not_found copy(*original);
  // Starts with a different text, so the later comparison shows that assignment replaces it.
  vl_err_database_not_found assigned("other");
  assigned = *original;
  // The original must be gone before the reports are read: a copy that merely shared its buffer
  // would then point at freed memory.
  delete original;
  EXPECT_STREQ(copy.get_report(), "vl_err_database_not_found - Database /d/Name.DB could not be found.");
  EXPECT_STREQ(assigned.get_report(), copy.get_report());
}

TEST(VlErr, AssertionAndSystemFailureTexts) {
  // The assertion must stay on the very next line, because its report carries its own line number.
  // Anything inserted between the two breaks the expectation.
  const int line = __LINE__ + 1;
  std::string failed = report_of([] { VL_ASSERT(1 + 1 == 3); });
  EXPECT_EQ(failed, "vl_err_internal - Assertion \"1 + 1 == 3\" failed at line " + std::to_string(line) +
                        " of file vl_err_test");
  // The flag is global and changes the wording to "failed during fault handler", so it is cleared
  // again right after the call.
  vl_handling_page_fault = 1;
  std::string during = report_of([] { _VKR_assertion_violation("istream", "/src/Engine/storage.cpp", 195); });
  vl_handling_page_fault = 0;
  // The path is reduced to its bare name: "/src/Engine/storage.cpp" is reported as "storage".
  EXPECT_EQ(during, "vl_err_internal - Assertion \"istream\" failed during fault handler at line 195 of file storage");

  EXPECT_STREQ(system_error_text(ERROR_FILE_NOT_FOUND), "(2) The system cannot find the file specified.");
  // Without an argument system_error_text describes the last error, so the code is set immediately
  // before the call.
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_STREQ(system_error_text(),
               "(32) The process cannot access the file because it is being used by another process.");
  // The report joins the formatted message, the system's text for the code and, on a line of its
  // own, the code in brackets.
  EXPECT_EQ(report_of([] {
              vl_system_failure(ERROR_NOT_ENOUGH_MEMORY, "vl_map_memory: VirtualAlloc(0x%x, %d) failed", 0x30000000u, 4096);
            }),
            "vl_err_internal - vl_map_memory: VirtualAlloc(0x30000000, 4096) failed - Not enough storage is available to "
            "process this command.\n (8)\n");
}

TEST(EnvUtil, EmptyCountsAsAbsentAndIntegersKeepTheirBase) {
  // The result is rounded down to a multiple of truncate: 0x30012345 with 65536 gives 0x30010000.
  // A leading 0 means octal, so "017" is 15 and "09" is invalid; "0x100000000" is one past 32
  // bits.
  struct Case {
    const char* value;  // null: unset
    unsigned truncate;
    bool present;
    unsigned expected;
    bool invalid;
  } cases[] = {
      {nullptr, 1, false, 0, false},       {"", 1, false, 0, false},
      {"4096", 1, true, 4096, false},      {"0x30012345", 65536, true, 0x30010000, false},
      {"0X1F", 1, true, 31, false},        {"017", 1, true, 15, false},
      {"0", 4096, true, 0, false},         {"12k", 1, true, 0, true},
      {"0x", 1, true, 0, true},            {"09", 1, true, 0, true},
      {"0x100000000", 1, true, 0, true},   {" 5", 1, true, 0, true},
  };
  for (const Case& c : cases) {
    if (c.value)
      setenv("VL_TEST_SWITCH", c.value, 1);
    else
      unsetenv("VL_TEST_SWITCH");
    EXPECT_EQ(_VKR_getenv("VL_TEST_SWITCH") != nullptr, c.present) << (c.value ? c.value : "unset");
    // Preset to the opposite of the expected answer, so the check passes only if the call really
    // writes it.
    bool present = !c.present;
    if (c.invalid) {
      EXPECT_EQ(report_of([&] { get_env_integer("VL_TEST_SWITCH", &present, c.truncate); }),
                std::string("vl_err_misc - The value of VL_TEST_SWITCH, \"") + c.value + "\", is not a valid integer.");
      continue;
    }
    EXPECT_EQ(get_env_integer("VL_TEST_SWITCH", &present, c.truncate), c.expected) << c.value;
    EXPECT_EQ(present, c.present);
  }
  // The variable still holds " 5" from the last row, which alone would give a vl_err_misc, so the
  // step of 3 is rejected first. Searching backwards from position 0 is a starts-with test and
  // leaves the rest of the text open.
  EXPECT_EQ(report_of([] { get_env_integer("VL_TEST_SWITCH", nullptr, 3); }).rfind("vl_err_internal - Assertion", 0), 0u);
}
