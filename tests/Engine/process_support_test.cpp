// Threads known to the engine, the exit list and the exported C utilities.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/process_support.h"
#include "Engine/thread_registry.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"
#include "tests/support/TestHome.h"

using namespace vl_vlt;

// The registry is a local one, so the made-up ids never mix with the real threads of instance().
// Ids 1 to 10 fill the first ten places and the eleventh doubles the capacity to 20. Adding 5
// again is refused and leaves the count at 11.
TEST(ThreadRegistry, GrowsByDoublingReusesFreedEntriesAndNeverHoldsAThreadTwice) {
  thread_registry registry;
  EXPECT_EQ(registry.capacity(), 10u);
  for (pid_t tid = 1; tid <= 11; ++tid) EXPECT_TRUE(registry.add(tid));
  EXPECT_FALSE(registry.add(5));
  EXPECT_EQ(registry.capacity(), 20u);
  EXPECT_EQ(registry.count(), 11u);
  registry.remove(3);
  EXPECT_TRUE(registry.add(100));
  EXPECT_EQ(registry.capacity(), 20u);
  EXPECT_TRUE(registry.contains(100));
  EXPECT_FALSE(registry.contains(3));
}

// The registry entry must outlive the scopes that created it. The worker therefore looks itself up
// after both scopes have closed, and the main thread looks again only after join, when the thread
// is gone.
TEST(ThreadRegistry, AThreadJoinsInItsFirstScopeAndLeavesWhenItEnds) {
  thread_registry& registry = thread_registry::instance();
  std::mutex m;
  std::condition_variable cv;
  bool checked = false;
  pid_t tid = 0;
  bool inside = false;
  std::thread worker([&] {
    tid = gettid();
    {
      _VKR_fault_handler outer;
      _VKR_fault_handler inner;
      EXPECT_EQ(current_thread_state().fault_handler_depth, 2);
    }
    EXPECT_EQ(current_thread_state().fault_handler_depth, 0);
    inside = registry.contains(tid);
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return checked; });
  });
  {
    // The flag changes under the mutex, so the worker cannot test it, find it false and then miss
    // the notification.
    std::unique_lock<std::mutex> lock(m);
    checked = true;
  }
  cv.notify_all();
  worker.join();
  EXPECT_TRUE(inside);
  EXPECT_FALSE(registry.contains(tid));
}

namespace {
std::vector<std::string> gRan;
void note(void* text) { gRan.push_back(static_cast<const char*>(text)); }
// Runs as a class 3 routine while the list is being worked off, and adds a class 0 routine when
// that class has already been passed.
void nested_registration() { register_exit_routine(note, 0, const_cast<char*>("late")); }
}  // namespace

TEST(ExitList, RunsClassesInOrderNewestFirstAndOnlyOnce) {
  vltcorepr_start();
  register_exit_routine(note, 2, const_cast<char*>("2a"));
  register_exit_routine(note, 1, const_cast<char*>("1a"));
  register_exit_routine(note, 1, const_cast<char*>("1b"));
  register_exit_routine(note, 0, const_cast<char*>("0a"));
  register_exit_routine(nested_registration, 3);
  vltcorepr_stop();
  // Lower classes run first, and 1b precedes 1a because it was registered later. The "late" entry
  // is absent: registering during the stop neither runs the routine nor disturbs the rest.
  EXPECT_EQ(gRan, (std::vector<std::string>{"0a", "1b", "1a", "2a"}));
  EXPECT_TRUE(process_detaching());
  vltcorepr_stop();
  EXPECT_EQ(gRan.size(), 4u);
}

TEST(ExitList, ExitCalledWhileExitingEndsAtOnce) {
  auto child = [] {
    std::atexit([] { _exit(9); });  // would run if the process exited normally again
    // Exit routines run in reverse order of registration, so this one runs first, inside the exit
    // begun with code 0. Its own code 3 must win before the _exit(9) routine gets a turn.
    std::atexit([] { _VKR_exit(3); });
    _VKR_exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(3), "");
}

TEST(CUtilities, CompareFileAndCommandHelpers) {
  struct {
    const char* a;
    const char* b;
    int expected;
  } compares[] = {{"abc", "ABC", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1}, {"", "", 0},
                  {"\xe9", "a", -1}};
  // The last row depends on bytes being compared as signed: 0xE9 is then -23 and sorts before 'a'
  // (97), while as unsigned 233 it would give 1.
  for (const auto& c : compares) EXPECT_EQ(_VKR_strcasecmp(c.a, c.b), c.expected) << c.a << " " << c.b;

  std::string folder = tomelo::test::makeTempDir();
  std::string path = folder + "/Notes.TXT";
  FILE* f = _VKR_fopen(path.c_str(), "wt");
  _VKR_fprintf(f, "%d", 12);
  _VKR_fclose(f);
  char text[8] = {};
  f = _VKR_fopen(path.c_str(), "rt");
  ASSERT_EQ(std::fread(text, 1, sizeof text - 1, f), 2u);
  _VKR_fclose(f);
  EXPECT_STREQ(text, "12");
  std::string missing = folder + "/none/x";
  try {
    _VKR_fopen(missing.c_str(), "r");
    ADD_FAILURE();
  } catch (const vl_err_file& e) {
    EXPECT_EQ(std::string(e.get_report()), "vl_err_cant_open_file - No such file or directory: failed to open " + missing);
  }

  EXPECT_THROW(_VKR_system_sig(nullptr), vl_err_internal);
  // The result is a wait status and not the bare exit code, hence WEXITSTATUS.
  EXPECT_EQ(WEXITSTATUS(_VKR_system_sig("exit 4")), 4);
  void* zero = checked_calloc(0, 0);
  checked_free(zero);
}
