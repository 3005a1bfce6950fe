// Threads known to the engine: the per-thread fault state and the registry of attached threads.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace vl_vlt {

// What the fault machinery keeps for one thread. Zero-filled until the thread first
// opens a fault-handling scope; read from the fault handler, so it stays plain data.
struct thread_state {
  int fault_handler_depth;  // open _VKR_fault_handler scopes
  int inside_filter;        // set while the thread runs the access-violation filter
  int attached;             // the thread is in the registry and has its fault stack
  int handler_checked;      // the engine's fault handler was found in front at the thread's first scope
};

// The calling thread's record (one thread-local lookup, no allocation).
thread_state& current_thread_state();

// Adds the calling thread to the registry and prepares its fault stack; a second call
// does nothing. The thread leaves the registry by itself when it ends.
void thread_attach();
// Removes the calling thread from the registry; called when it ends.
void thread_detach();

// The threads attached to the engine. A free entry has no thread id; the array starts
// with 10 entries and doubles when full, so that suspension walks one small array.
class thread_registry {
 public:
  thread_registry();
  ~thread_registry();
  thread_registry(const thread_registry&) = delete;
  thread_registry& operator=(const thread_registry&) = delete;

  // False when the thread is already there (nothing is added twice).
  bool add(pid_t tid);
  void remove(pid_t tid);
  void clear();
  bool contains(pid_t tid) const;
  size_t capacity() const;
  size_t count() const;

  // The registry of the process, made on first use.
  static thread_registry& instance();

 private:
  struct impl;
  impl* impl_;
};

}  // namespace vl_vlt
