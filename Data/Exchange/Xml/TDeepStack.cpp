// TDeepStack: a walk run on a stack mapped for it and switched to on the same thread, and the room left on the stack in use.
#include "Data/Exchange/Xml/TDeepStack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>

size_t TDeepStack::s_size = TDeepStack::kDefaultSize;

namespace {

struct Bounds {
  const char* low = nullptr;
  const char* high = nullptr;
};

// The deep stack this thread is on, when it is on one.
thread_local Bounds tDeep;
// This thread's own stack, asked once.
thread_local Bounds tThread;
thread_local bool tThreadAsked = false;

struct Job {
  const std::function<void()>* work = nullptr;
  std::exception_ptr failure;
  ucontext_t caller{};
  ucontext_t callee{};
};
thread_local Job* tJob = nullptr;

void runJob() {
  Job* job = tJob;
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
}

Bounds threadBounds() {
  if (tThreadAsked) return tThread;
  tThreadAsked = true;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return tThread;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low) {
    tThread.low = static_cast<const char*>(low);
    tThread.high = tThread.low + size;
  }
  pthread_attr_destroy(&attributes);
  return tThread;
}

}  // namespace

bool TDeepStack::isActive() { return tDeep.low != nullptr; }

bool TDeepStack::hasRoom() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const Bounds bounds = tDeep.low ? tDeep : threadBounds();
  if (!bounds.low || here < bounds.low || here >= bounds.high) return true;
  return size_t(here - bounds.low) > kMargin;
}

void TDeepStack::run(const std::function<void()>& work) {
  if (isActive()) {
    work();
    return;
  }
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t size = (s_size + page - 1) / page * page;
  void* memory = mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) {
    work();
    return;
  }
  // The lowest page stays a guard: a step past the margin faults instead of writing elsewhere.
  mprotect(memory, page, PROT_NONE);
  char* low = static_cast<char*>(memory) + page;
  Job job;
  job.work = &work;
  bool switched = false;
  if (getcontext(&job.callee) == 0) {
    job.callee.uc_stack.ss_sp = low;
    job.callee.uc_stack.ss_size = size;
    job.callee.uc_link = &job.caller;
    makecontext(&job.callee, &runJob, 0);
    tJob = &job;
    tDeep = Bounds{low, low + size};
    switched = swapcontext(&job.caller, &job.callee) == 0;
    tDeep = Bounds{};
    tJob = nullptr;
  }
  munmap(memory, size + page);
  if (!switched) {
    work();
    return;
  }
  if (job.failure) std::rethrow_exception(job.failure);
}
