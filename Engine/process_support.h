// Process-wide services of the engine: the engine lock, the exit list, checked allocation,
// time, traces, the exported C utilities and the library's start and stop.
#pragma once
#include <pthread.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace vl_vlt {

// The one engine-wide lock; re-entrant for the thread that holds it. Every entry point
// that reads or changes engine state holds it, and so does the page-fault routine. It is
// taken several times for each object a walk reads, so it is a plain mutex, statically
// initialised and never destroyed (exit routines still take it), and a thread that already
// holds it only counts its nested entries.
extern pthread_mutex_t gEngineLock;
// How many times the calling thread entered the engine lock and has not left it yet.
extern __attribute__((tls_model("initial-exec"))) constinit thread_local int tEngineLockDepth;

// Inline: a cursor's walk takes the lock three times an object.
inline void enter_engine_lock() {
  if (tEngineLockDepth++ == 0) pthread_mutex_lock(&gEngineLock);
}

inline void leave_engine_lock() {
  if (--tEngineLockDepth == 0) pthread_mutex_unlock(&gEngineLock);
}

class engine_lock_guard {
 public:
  engine_lock_guard() { enter_engine_lock(); }
  ~engine_lock_guard() { leave_engine_lock(); }
  engine_lock_guard(const engine_lock_guard&) = delete;
  engine_lock_guard& operator=(const engine_lock_guard&) = delete;
};

// Routines run when the library stops: classes 0 to 3 in that order, newest first
// within a class, each once.
using exit_routine = void (*)();
using exit_routine_with_arg = void (*)(void*);
void register_exit_routine(exit_routine routine, int exit_class);
void register_exit_routine(exit_routine_with_arg routine, int exit_class, void* argument);
void run_exit_list();
// Set once the exit list has started to run (the library is stopping).
bool process_detaching();

// Allocation that throws vl_err_out_of_virtual_memory instead of returning null;
// a size of 0 is taken as 1.
void* checked_malloc(size_t size);
void* checked_calloc(size_t count, size_t size);
void checked_free(void* memory);

// Seconds since 1970 and microseconds (whole milliseconds of the clock times 1000).
void get_time_of_day(long* seconds, long* microseconds);

// The engine's traces, on standard output.
void vl_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vl_vlt

extern "C" {

// Starts and stops the engine library; the user calls them once each, in its start-up
// and shut-down order. Stopping runs the exit list.
void vltcorepr_start();
void vltcorepr_stop();

// Compares after the C library's toupper, as signed bytes: -1, 0 or 1.
int _VKR_strcasecmp(const char* a, const char* b);
// A trailing "t" of the mode is dropped; failure raises vl_err_cant_open_file.
FILE* _VKR_fopen(const char* path, const char* mode);
int _VKR_fclose(FILE* stream);
int _VKR_fflush(FILE* stream);
int _VKR_fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int _VKR_sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int _VKR_getpid();
// The first call exits normally; a call made while exiting ends the process at once.
[[noreturn]] void _VKR_exit(int status);
// Runs a command through the shell; a null command or a failure to run it raises.
int _VKR_system_sig(const char* command);
}
