// Attached threads and their fault state.
#include "Engine/thread_registry.h"

#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "Platform/Win32/Faults.h"

namespace vl_vlt {

namespace {

// Read by the fault handler, perhaps on a thread's first touch of the engine: static TLS
// needs no allocation there, even if the library is loaded late.
__attribute__((tls_model("initial-exec"))) thread_local thread_state tState;

// Ends the thread's membership when the thread ends: Linux has no thread-detach call.
struct thread_leaver {
  bool armed = false;
  ~thread_leaver() {
    if (armed) thread_detach();
  }
};
thread_local thread_leaver tLeaver;

struct entry {
  pid_t tid;
  pthread_t thread;
};

}  // namespace

struct thread_registry::impl {
  mutable std::mutex lock;
  std::vector<entry> entries = std::vector<entry>(10, entry{0, {}});
};

thread_registry::thread_registry() : impl_(new impl) {}
thread_registry::~thread_registry() { delete impl_; }

bool thread_registry::add(pid_t tid) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  entry* free_entry = nullptr;
  for (entry& e : impl_->entries) {
    if (e.tid == tid) return false;
    if (!free_entry && e.tid == 0) free_entry = &e;
  }
  if (!free_entry) {
    size_t used = impl_->entries.size();
    impl_->entries.resize(used * 2, entry{0, {}});
    free_entry = &impl_->entries[used];
  }
  *free_entry = entry{tid, pthread_self()};
  return true;
}

void thread_registry::remove(pid_t tid) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  for (entry& e : impl_->entries)
    if (e.tid == tid) e = entry{0, {}};
}

void thread_registry::clear() {
  std::lock_guard<std::mutex> hold(impl_->lock);
  for (entry& e : impl_->entries) e = entry{0, {}};
}

bool thread_registry::contains(pid_t tid) const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  for (const entry& e : impl_->entries)
    if (e.tid == tid) return true;
  return false;
}

size_t thread_registry::capacity() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->entries.size();
}

size_t thread_registry::count() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  size_t n = 0;
  for (const entry& e : impl_->entries) n += e.tid != 0;
  return n;
}

thread_registry& thread_registry::instance() {
  // Never destroyed: threads may still leave it while the process exits.
  static thread_registry* registry = new thread_registry;
  return *registry;
}

thread_state& current_thread_state() { return tState; }

void thread_attach() {
  if (tState.attached) return;
  tomelo::win32::PrepareThreadForFaults();
  thread_registry::instance().add(gettid());
  tState.attached = 1;
  tLeaver.armed = true;
}

void thread_detach() {
  if (!tState.attached) return;
  thread_registry::instance().remove(gettid());
  // Scopes still open on this thread keep their count: their destructors close them.
  tState.attached = 0;
  tLeaver.armed = false;
}

}  // namespace vl_vlt
