// Threads, events and waits on one process-wide wait lock; thread-local slots; clocks.
//
// Every waitable object changes state under one mutex and wakes every waiter through one
// condition variable. That keeps waiting for several objects at once simple and correct,
// and the program waits on few objects, rarely.
#include "Platform/Win32/Threads.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Win32/LastError.h"

namespace tomelo::win32 {
namespace {

// Builds Win32 threads, events, waits and thread-local slots on POSIX threads. Handles resolve to
// shared objects whose signal state is read and changed under the mutex returned here, and a
// waiting thread tests its objects again after each wake. CreateThread starts threadMain, which
// publishes its thread id, holds until the suspend count is 0, runs the caller's routine and
// records the exit code through finish. Thread-local slots stand apart from this lock: they have a
// mutex of their own for allocating and freeing, and a generation number that tells current values
// from stale ones.
std::mutex& waitMutex() {
  static auto* m = new std::mutex;  // never destroyed: threads may still wait at exit
  return *m;
}

// Object waits and the start handshake between CreateThread and threadMain both sleep here. A wake
// does not say what changed, so each waiter rechecks its own condition, and notify_one could wake
// a thread whose condition is still false.
std::condition_variable& waitCondition() {
  static auto* c = new std::condition_variable;
  return *c;
}

// Testing and consuming are separate calls so that a wait for all objects can test every one
// before it changes any.
class Waitable : public KernelObject {
 public:
  virtual bool signaled() const = 0;  // asked under waitMutex
  virtual void acquired() {}          // a wait was satisfied by this object, under waitMutex
};

class EventObject : public Waitable {
 public:
  EventObject(bool manual, bool state) : manual_(manual), state_(state) {}
  bool signaled() const override { return state_; }
  void acquired() override {
    // An auto-reset event is used up by the wait it satisfies. The lock is still held, so the next
    // waiter to look finds it unset, and a manual-reset event stays set for all of them.
    if (!manual_) state_ = false;
  }
  void set(bool state) { state_ = state; }

 private:
  bool manual_;
  bool state_;
};

// Once finished it stays signalled, because acquired is not overridden. Handles, the start block
// and the thread's own thread-local reference share ownership, so the exit code outlives the
// thread while a handle remains.
class ThreadObject : public Waitable {
 public:
  bool signaled() const override { return finished; }

  pthread_t thread{};
  DWORD id = 0;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  DWORD suspendCount = 0;  // a thread made suspended waits before its start routine until this is 0
};

void finish(ThreadObject& t, DWORD code) {
  std::lock_guard<std::mutex> lock(waitMutex());
  // The first call wins. For a routine that returns, threadMain records the real code, and the
  // later call from ~CurrentThread with code 0 stops here.
  if (t.finished) return;
  t.finished = true;
  t.exitCode = code;
  waitCondition().notify_all();
}

// The calling thread's own object; made on first need for threads started elsewhere, and
// signalled when the thread ends.
struct CurrentThread {
  std::shared_ptr<ThreadObject> self;
  ~CurrentThread() {
    if (self) finish(*self, 0);
  }
};
thread_local CurrentThread tCurrent;
thread_local DWORD tThreadId = 0;

// A forked child's only thread has a new id, and the wait lock must not stay taken by a
// thread the child does not have.
[[maybe_unused]] const int kWaitsSurviveFork = pthread_atfork([] { waitMutex().lock(); },
                                                              [] { waitMutex().unlock(); },
                                                              [] {
                                                                // The forking thread took the lock in the prepare
                                                                // handler, and the child's only thread is its copy,
                                                                // so it can release it.
                                                                waitMutex().unlock();
                                                                // Makes the next GetCurrentThreadId ask the kernel
                                                                // again instead of answering with the parent's
                                                                // cached id.
                                                                tThreadId = 0;
                                                              });

std::shared_ptr<ThreadObject> currentThreadObject() {
  if (!tCurrent.self) {
    auto t = std::make_shared<ThreadObject>();
    t->thread = pthread_self();
    // For a thread that threadMain did not start, the id is filled in here, by the thread itself.
    t->id = GetCurrentThreadId();
    tCurrent.self = t;
  }
  return tCurrent.self;
}

std::shared_ptr<ThreadObject> threadOf(HANDLE h) {
  if (h == GetCurrentThread()) return currentThreadObject();
  return FindHandleOf<ThreadObject>(h);
}

// pthread_create passes a single pointer, so the start data travels in one heap block. The new
// thread owns it once creation succeeds; until then CreateThread does.
struct StartBlock {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void* threadMain(void* p) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(p));
  std::shared_ptr<ThreadObject> self = block->object;
  {
    std::lock_guard<std::mutex> lock(waitMutex());
    // CreateThread is blocked until this id is nonzero, so it must be set before the suspend wait
    // below, or creating a suspended thread would never return.
    self->id = GetCurrentThreadId();
    waitCondition().notify_all();
  }
  {
    std::unique_lock<std::mutex> lock(waitMutex());
    // The predicate is tested before sleeping, so a ResumeThread that came earlier is not missed.
    waitCondition().wait(lock, [&] { return self->suspendCount == 0; });
  }
  // Must come before the start routine: otherwise GetCurrentThread inside it would resolve to a
  // second object, unrelated to the handle the creator holds.
  tCurrent.self = self;
  DWORD code = block->start(block->parameter);
  finish(*self, code);
  return nullptr;
}

// Thread-local slots: a slot's generation is odd while allocated; a value set under an older
// generation reads as null, so a freed and reallocated slot starts empty in every thread.
constexpr DWORD kTlsSlots = 1088;
// Starts at zero, so each slot begins free. Allocating makes it 1, freeing 2, allocating again 3;
// a value stored under 1 then no longer matches.
std::atomic<uint64_t> gTlsGeneration[kTlsSlots];
std::mutex gTlsMutex;
struct TlsValue {
  uint64_t generation = 0;
  LPVOID value = nullptr;
};
thread_local std::vector<TlsValue> tTls;

// An index out of range leaves the output untouched, so callers may use the generation only after
// a true result.
bool tlsAllocated(DWORD index, uint64_t* generation) {
  if (index >= kTlsSlots) return false;
  *generation = gTlsGeneration[index].load(std::memory_order_acquire);
  return (*generation & 1) != 0;
}

}  // namespace

bool ThreadOfHandle(HANDLE h, pthread_t* thread, DWORD* threadId) {
  auto t = threadOf(h);
  if (!t) return false;
  if (thread) *thread = t->thread;
  if (threadId) *threadId = t->id;
  return true;
}

}  // namespace tomelo::win32

using namespace tomelo::win32;

DWORD GetCurrentThreadId() {
  if (tThreadId == 0) tThreadId = DWORD(gettid());
  return tThreadId;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  // Set before pthread_create, so the new thread cannot see a count of 0 and run at once.
  if (flags & CREATE_SUSPENDED) object->suspendCount = 1;
  auto* block = new StartBlock{object, start, parameter};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // No one joins these threads; their end is learned from the finished flag, so the system can
  // reclaim them by itself.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // pthread_attr_setstacksize rejects sizes below PTHREAD_STACK_MIN, so small requests are raised
  // to it. Zero keeps the default size.
  if (stackSize != 0) pthread_attr_setstacksize(&attr, stackSize < SIZE_T(PTHREAD_STACK_MIN) ? SIZE_T(PTHREAD_STACK_MIN) : stackSize);
  int err = pthread_create(&object->thread, &attr, threadMain, block);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    // No thread was started to take the block over, so it is still owned here.
    delete block;
    SetLastError(err == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(waitMutex());
    // Only the new thread can ask for its own kernel id, so the creator waits for it, for
    // suspended threads too.
    waitCondition().wait(lock, [&] { return object->id != 0; });
  }
  if (threadId) *threadId = object->id;
  return AddHandle(object);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = threadOf(thread);
  if (!t || exitCode == nullptr) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(waitMutex());
  *exitCode = t->exitCode;
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<KernelObject> object =
      source == GetCurrentThread() ? std::shared_ptr<KernelObject>(currentThreadObject()) : FindHandle(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = AddHandle(object);
  // The object now has its new handle, so removing the source cannot destroy it. The pseudo-handle
  // is skipped, as it stands for the caller and has nothing to close.
  if ((options & DUPLICATE_CLOSE_SOURCE) && source != GetCurrentThread()) RemoveHandle(source);
  return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
  auto t = threadOf(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return DWORD(-1);
  }
  std::lock_guard<std::mutex> lock(waitMutex());
  const DWORD previous = t->suspendCount;
  // A count of 0 is left alone instead of wrapping round. Only the step from 1 to 0 lets the
  // thread start, so only that one wakes waiters.
  if (previous > 0 && --t->suspendCount == 0) waitCondition().notify_all();
  return previous;
}

int GetThreadPriority(HANDLE thread) {
  auto t = threadOf(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> lock(waitMutex());
  return t->priority;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto t = threadOf(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(waitMutex());
  t->priority = priority;
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // These references keep the objects alive through the wait even if another thread closes the
  // handles.
  std::vector<std::shared_ptr<Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<Waitable> w =
        handles[i] == GetCurrentThread() ? std::shared_ptr<Waitable>(currentThreadObject()) : FindHandleOf<Waitable>(handles[i]);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(w));
  }
  // Fixed once, so wakes caused by other objects do not lengthen the timeout. For INFINITE the
  // value is not used.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(waitMutex());
  for (;;) {
    if (waitAll) {
      bool all = true;
      for (auto& w : objects) all = all && w->signaled();
      if (all) {
        // Objects are consumed only after all of them tested signalled under the same lock; an
        // auto-reset event is not lost to a wait that is still incomplete.
        for (auto& w : objects) w->acquired();
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest signalled index wins, and only that object is consumed; the others stay
      // signalled for later waits.
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->signaled()) {
          objects[i]->acquired();
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    if (milliseconds == INFINITE) {
      waitCondition().wait(lock);
    } else {
      // Checked after the objects, so a timeout of 0 polls them once, and an object signalled by
      // the deadline still counts as success.
      if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
      waitCondition().wait_until(lock, deadline);
    }
  }
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  HANDLE h = AddHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
  // Win32 callers may read the last error after success to learn whether a named event already
  // existed; this answers that it is new.
  SetLastError(ERROR_SUCCESS);
  return h;
}

namespace {
BOOL setEventState(HANDLE h, bool state) {
  auto e = FindHandleOf<EventObject>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(waitMutex());
  e->set(state);
  // Clearing an event cannot satisfy a wait, so only setting one wakes the waiters.
  if (state) waitCondition().notify_all();
  return TRUE;
}
}  // namespace

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

DWORD TlsAlloc() {
  std::lock_guard<std::mutex> lock(gTlsMutex);
  for (DWORD i = 0; i < kTlsSlots; ++i) {
    // Relaxed order is enough here, since generations change only under the mutex already held.
    uint64_t g = gTlsGeneration[i].load(std::memory_order_relaxed);
    if ((g & 1) == 0) {
      gTlsGeneration[i].store(g + 1, std::memory_order_release);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  std::lock_guard<std::mutex> lock(gTlsMutex);
  uint64_t g;
  if (!tlsAllocated(index, &g)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The odd generation becomes even, which voids the values of all threads at once without
  // reaching into their tables. Whatever the values point to is not released.
  gTlsGeneration[index].store(g + 1, std::memory_order_release);
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  uint64_t g;
  if (!tlsAllocated(index, &g)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);  // a null value is told from a failure this way
  // This thread never stored a value in the slot, or stored it under an earlier allocation.
  if (index >= tTls.size() || tTls[index].generation != g) return nullptr;
  return tTls[index].value;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  uint64_t g;
  if (!tlsAllocated(index, &g)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The added entries have generation 0, which never equals the odd generation of an allocated
  // slot, so they read as null.
  if (index >= tTls.size()) tTls.resize(index + 1);
  tTls[index] = TlsValue{g, value};
  return TRUE;
}

ULONGLONG GetTickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ULONGLONG(ts.tv_sec) * 1000 + ULONGLONG(ts.tv_nsec) / 1000000;
}

DWORD GetTickCount() { return DWORD(GetTickCount64() & 0xFFFFFFFFu); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // pause returns after a signal handler has run, so the loop keeps the sleep endless.
    for (;;) pause();
  }
  timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
  // nanosleep writes the remaining time back into left, so a sleep cut short by a signal resumes
  // instead of starting over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
