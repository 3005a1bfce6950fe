// Damaged databases: one field of a valid file changed at a time, refused with the engine's exception and never a crash.
#include <signal.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"
#include "tests/fuzz/DatabaseWalk.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

int32_t i32_at(const std::string& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

int16_t i16_at(const std::string& bytes, size_t at) {
  int16_t v;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}

// File offsets of the structures a damage is aimed at, found in the valid file along the
// user group's page list: a page of small objects and its first object's block header, the
// first page of the freed run and that of the text's run.
struct Layout {
  size_t small_page = 0;
  size_t first_object = 0;
  size_t freed_run = 0;
  size_t text_run = 0;
};

Layout layout_of(const std::string& bytes) {
  Layout l;
  int64_t page = 136 + 8 + i32_at(bytes, 136 + 8);
  for (int n = 0; n < 64 && page > 0 && size_t(page) + DB_PAGE_SIZE <= bytes.size(); ++n) {
    size_t p = size_t(page);
    int16_t objects = i16_at(bytes, p + 8);
    int16_t free = i16_at(bytes, p + 10);
    bool large_object = objects && (uint16_t(i16_at(bytes, p + 8 + objects)) & 0x0FFF) == 0x0FFF;
    bool large_free = !objects && free && (uint16_t(i16_at(bytes, p + 10 + free)) & 0x0FFF) == 0x0FFF;
    if (objects && !large_object && !l.small_page) {
      l.small_page = p;
      l.first_object = size_t(int64_t(p) + 8 + objects);
    }
    if (large_free && !l.freed_run) l.freed_run = p;
    if (large_object && !l.text_run) l.text_run = p;
    int32_t next = i32_at(bytes, p + 16);
    page = next ? int64_t(p) + 16 + next : 0;
  }
  return l;
}

// A library's handler installed after the engine's, passing on what it does not handle to
// the handler before it, without the engine's flags (so SIGSEGV stays blocked while it runs).
struct sigaction gBeforeTheirs;
int gTheirFaults = 0;

void their_handler(int sig, siginfo_t* info, void* context) {
  ++gTheirFaults;
  if (gBeforeTheirs.sa_flags & SA_SIGINFO)
    gBeforeTheirs.sa_sigaction(sig, info, context);
}

class DamagedDatabase : public EngineSession {
 protected:
  std::string path_ = temp_path("damaged-source.db");
  std::string copy_ = temp_path("damaged.db");
};

}  // namespace

TEST_F(DamagedDatabase, EachOneFieldDamageIsRefusedWithTheEnginesException) {
  tomelo::fuzz::build_walk_database(path_.c_str());
  const std::string good = file_bytes(path_);
  ASSERT_GE(good.size(), 4u * DB_PAGE_SIZE);
  const Layout l = layout_of(good);
  ASSERT_TRUE(l.small_page && l.freed_run && l.text_run);
  ASSERT_EQ(l.small_page % DB_PAGE_SIZE, 0u);

  struct Case {
    const char* field;
    size_t at;
    int width;
    int64_t value;
    const char* refusal;  // a piece of the report; null: the damage is harmless to the walk
    bool only_update = false;  // the read-only walk never reads the field
  } cases[] = {
      {"root table link", 48, 4, 0x40000000, "vl_err_illegal_pointer"},
      {"root table link into the magic text", 48, 4, -40, "vl_err_illegal_pointer"},
      {"large-object map link", 52, 4, -0x20000000, "vl_err_illegal_pointer"},
      {"highest tag beyond the inline records", 60, 4, 200, "\"poflo\""},
      {"highest tag beyond 16 bits", 60, 4, 0x7FFFFFFF, "beyond the highest tag"},
      {"type name link", 208 + 8, 4, 0x7FFFFF00, "vl_err_illegal_pointer"},
      {"type record's tag", 208, 2, 99, "record of tag 24"},
      {"type record's size", 208 + 4, 4, 0x7FFFFFF0, "vl_err_heap_corruption"},
      {"system group's first page", 64 + 8, 4, 0x7FFF0000, "vl_err_illegal_pointer"},
      {"system group's first page off its page start", 64 + 8, 4, 2048 - 72 + 8, "pers_alloc,1010"},
      {"user group's class vector of empty pages", 136 + 12 + 7 * 4, 4, -0x30000000, "vl_err_illegal_pointer", true},
      {"user group's first page", 136 + 8, 4, 0x3FFFFFFF, "vl_err_illegal_pointer"},
      {"page 0's object list", 2048 + 8, 2, 0x7FF0, "vl_err_illegal_pointer"},
      {"page's object list past the page", l.small_page + 8, 2, 0x7FF0, "vl_err_illegal_pointer"},
      {"page's object list into its header", l.small_page + 8, 2, 4, "vl_err_illegal_pointer"},
      {"page's free list off a block boundary", l.small_page + 10, 2, 31, "vl_err_illegal_pointer"},
      {"page's next page", l.small_page + 16, 4, -0x7FFFFF00, "vl_err_illegal_pointer"},
      {"page's group", l.small_page, 4, 7, "vl_err_heap_corruption"},
      {"page's free bytes", l.small_page + 4, 4, 0x7FFFFFFF, "calculated_free_bytes == n_free_bytes"},
      {"page's address-space start", l.small_page + 12, 4, 0x10000000, nullptr},
      {"object's count", l.first_object, 2, 0x0FF0, "vl_err_heap_corruption"},
      {"object's tag", l.first_object + 2, 2, 0, "\"tag != 0\""},
      {"object's tag beyond the highest", l.first_object + 2, 2, 0x7777, "beyond the highest tag"},
      {"object's next block on itself", l.first_object + 6, 2, -6, "vl_err_heap_corruption"},
      {"freed run's group", l.freed_run, 4, 3, "vl_err_heap_corruption"},
      {"freed run's free size", l.freed_run + 24 + 4, 4, 0x7FFFFF00, "vl_err_heap_corruption"},
      {"text run's object count", l.text_run + 24 + 4, 4, 0x7FFFFF00, "vl_err_heap_corruption"},
      {"text run's object tag", l.text_run + 24 + 2, 2, 23, "vl_err_heap_corruption"},
  };
  for (const Case& c : cases) {
    for (bool update : {false, true}) {
      std::string bad = good;
      std::memcpy(&bad[c.at], &c.value, size_t(c.width));
      write_file(copy_, bad);
      std::string report = report_of([&] { tomelo::fuzz::walk_database(copy_.c_str(), update); });
      if (!c.refusal || (c.only_update && !update))
        EXPECT_EQ(report, "<nothing thrown>") << c.field;
      else
        EXPECT_NE(report.find(c.refusal), std::string::npos) << c.field << (update ? " (update): " : ": ") << report;
    }
  }
  // The valid file walks as it is, both ways.
  write_file(copy_, good);
  EXPECT_EQ(report_of([&] { tomelo::fuzz::walk_database(copy_.c_str(), false); }), "<nothing thrown>");
  EXPECT_EQ(report_of([&] { tomelo::fuzz::walk_database(copy_.c_str(), true); }), "<nothing thrown>");
}

TEST_F(DamagedDatabase, DISABLED_ChildWithAHandlerInstalledAfterTheEngines) {
  tomelo::fuzz::build_walk_database(path_.c_str());
  std::string bad = file_bytes(path_);
  const Layout l = layout_of(bad);
  int16_t past = 0x7FF0;
  std::memcpy(&bad[l.small_page + 8], &past, 2);
  write_file(copy_, bad);
  struct sigaction theirs {};
  theirs.sa_sigaction = their_handler;
  theirs.sa_flags = SA_SIGINFO;
  sigemptyset(&theirs.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &theirs, &gBeforeTheirs), 0);
  // The engine puts its handler in front again at the next open: each refusal, thrown from a
  // fault, leaves through the engine's own handler, and the next fault is still resolved.
  for (int i = 0; i < 3; ++i) {
    std::string report = report_of([&] { tomelo::fuzz::walk_database(copy_.c_str(), false); });
    ASSERT_NE(report.find("vl_err_illegal_pointer"), std::string::npos) << report;
  }
  EXPECT_EQ(report_of([&] { tomelo::fuzz::walk_database(path_.c_str(), false); }), "<nothing thrown>");
  struct sigaction now {};
  sigaction(SIGSEGV, nullptr, &now);
  EXPECT_NE(now.sa_sigaction, &their_handler);
}

TEST_F(DamagedDatabase, AHandlerInstalledAfterTheEnginesDoesNotStopItsFaults) {
  EXPECT_EQ(run_child_test("DamagedDatabase.DISABLED_ChildWithAHandlerInstalledAfterTheEngines", {}), 0);
}

TEST(ChildRuns, AFilterThatChoosesNoTestFails) {
  EXPECT_EQ(run_child_test("DamagedDatabase.DISABLED_NoSuchChild", {}), 125);
}
