// The engine lock, the exit list, checked allocation and the exported C utilities.
#include "Engine/process_support.h"
#include "Engine/virtual_memory.h"

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Engine/Typespec.h"
#include "Engine/thread_registry.h"
#include "Engine/vl_int.h"
#include "Platform/Win32/ErrorCodes.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

// Runs the start and stop of the engine and wraps C library calls so that failures become engine
// exceptions. vltcorepr_start does its set-up under the engine lock; vltcorepr_stop runs the exit
// list first and only then deregisters the typespecs and detaches the thread, so exit routines run
// while both are still in place. The list, its running flag and the detaching flag are shared by
// these paths.
struct exit_entry {
  exit_entry* next;
  void (*routine)();
  void (*routine_with_arg)(void*);
  int exit_class;
  void* argument;
};

exit_entry* gExitList = nullptr;
bool gExitListRunning = false;
std::atomic<bool> gProcessDetaching{false};
bool gStarted = false;

void push_exit_entry(const exit_entry& e) {
  engine_lock_guard hold;
  // Allocation comes before any change to the list, so a throw leaves it intact and the guard
  // leaves the lock.
  exit_entry* copy = static_cast<exit_entry*>(checked_malloc(sizeof(exit_entry)));
  *copy = e;
  // Linking at the head is what makes newer entries of a class run first.
  copy->next = gExitList;
  gExitList = copy;
}

}  // namespace

// Re-entry is counted per thread (below), so the mutex itself never needs to be recursive.
pthread_mutex_t gEngineLock = PTHREAD_MUTEX_INITIALIZER;

constinit thread_local int tEngineLockDepth = 0;

void register_exit_routine(exit_routine routine, int exit_class) {
  VL_ASSERT(exit_class >= 0 && exit_class <= 3);
  push_exit_entry(exit_entry{nullptr, routine, nullptr, exit_class, nullptr});
}

void register_exit_routine(exit_routine_with_arg routine, int exit_class, void* argument) {
  VL_ASSERT(exit_class >= 0 && exit_class <= 3);
  push_exit_entry(exit_entry{nullptr, nullptr, routine, exit_class, argument});
}

void run_exit_list() {
  engine_lock_guard hold;
  gProcessDetaching = true;
  // The lock is re-entrant, so an exit routine may call back into here; it returns at once and the
  // outer loop finishes the list.
  if (!gExitList || gExitListRunning) return;
  gExitListRunning = true;
  for (int exit_class = 0; exit_class <= 3; ++exit_class) {
    exit_entry** link = &gExitList;
    while (*link) {
      exit_entry* e = *link;
      if (e->exit_class != exit_class) {
        link = &e->next;
        continue;
      }
      *link = e->next;
      // The entry is already unlinked, so a routine that registers another one changes a
      // consistent list, and a nested walk cannot meet this entry again.
      if (e->routine_with_arg)
        e->routine_with_arg(e->argument);
      else if (e->routine)
        e->routine();
      std::free(e);
    }
  }
  gExitListRunning = false;
}

bool process_detaching() { return gProcessDetaching; }

void* checked_malloc(size_t size) {
  // malloc(0) may return null, which would pass for exhausted memory.
  void* memory = std::malloc(size ? size : 1);
  if (!memory) throw vl_err_out_of_virtual_memory("Out of virtual memory (malloc returned 0)");
  return memory;
}

void* checked_calloc(size_t count, size_t size) {
  void* memory = std::calloc(count ? count : 1, size ? size : 1);
  if (!memory) throw vl_err_out_of_virtual_memory("Out of virtual memory (calloc returned 0)");
  return memory;
}

void checked_free(void* memory) { std::free(memory); }

void get_time_of_day(long* seconds, long* microseconds) {
  timeval now{};
  gettimeofday(&now, nullptr);
  if (seconds) *seconds = now.tv_sec;
  // Integer division drops the part below a millisecond: 123456 becomes 123000.
  if (microseconds) *microseconds = (now.tv_usec / 1000) * 1000;
}

void vl_trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace vl_vlt

using namespace vl_vlt;

extern "C" void vltcorepr_start() {
  engine_lock_guard hold;
  if (gStarted) return;
  gStarted = true;
  // Cleared so that a start after a stop does not look like a library still stopping.
  gProcessDetaching = false;
  thread_registry::instance();
  thread_attach();
  vl_int_load();
  // The engine's own typespecs come first, before any client library registers its own.
  _VKR_register_engine_typespecs();
  vl_keep_fault_handler_in_front();
}

extern "C" void vltcorepr_stop() {
  {
    engine_lock_guard hold;
    if (!gStarted) return;
    // Cleared under the lock before the teardown, so a second stop returns at once. The lock is
    // then left, and run_exit_list takes it again itself.
    gStarted = false;
  }
  run_exit_list();
  _VKR_deregister_engine_typespecs();
  thread_detach();
  thread_registry::instance().clear();
}

extern "C" int _VKR_strcasecmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // toupper needs an unsigned char value; the cast back to signed makes byte 0xE9 count as -23,
    // so it sorts before "A" in the C locale.
    signed char ca = static_cast<signed char>(std::toupper(static_cast<unsigned char>(*a)));
    signed char cb = static_cast<signed char>(std::toupper(static_cast<unsigned char>(*b)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!*a) return 0;
  }
}

extern "C" FILE* _VKR_fopen(const char* path, const char* mode) {
  char plain[4] = {};
  // At most three characters are copied into a zeroed array of four, so the text stays terminated;
  // "rbt" becomes "rb".
  std::strncpy(plain, mode ? mode : "", 3);
  size_t n = std::strlen(plain);
  if (n > 0 && plain[n - 1] == 't') plain[n - 1] = '\0';
  FILE* stream = std::fopen(path, plain);
  if (!stream) throw vl_err_cant_open_file("%s: failed to open %s", std::strerror(errno), path);
  return stream;
}

extern "C" int _VKR_fclose(FILE* stream) { return std::fclose(stream); }
extern "C" int _VKR_fflush(FILE* stream) { return std::fflush(stream); }

extern "C" int _VKR_fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vfprintf(stream, format, args);
  va_end(args);
  return n;
}

extern "C" int _VKR_sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

extern "C" int _VKR_getpid() { return static_cast<int>(getpid()); }

extern "C" void _VKR_exit(int status) {
  static std::atomic<bool> exiting{false};
  // The exchange lets one caller through to std::exit, which must not be entered twice; a call
  // from an exit handler or another thread goes to _exit.
  if (exiting.exchange(true)) _exit(status);
  std::exit(status);
}

extern "C" int _VKR_system_sig(const char* command) {
  if (!command) throw vl_err_internal("system( NULL ) called.");
  int status = std::system(command);
  if (status == -1)
    throw vl_err_misc("system(\"%s\") failed: %s.", command,
                      system_error_text(tomelo::win32::Win32ErrorFromErrno(errno)));
  // This is the wait status as std::system gives it, not the bare exit code: on Linux a command
  // that exits with 1 yields 256.
  return status;
}
