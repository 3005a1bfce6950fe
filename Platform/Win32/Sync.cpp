// Critical sections on recursive POSIX mutexes.
#include "Platform/Win32/Sync.h"

#include <pthread.h>
#include <new>

#include "Platform/Win32/Threads.h"

// Builds a recursive pthread mutex inside the caller's own storage and gives it the Win32 critical
// section calls. Entering locks the mutex and then notes owner and depth; leaving takes both back
// before the unlock. Initialisation must precede any entry, and deletion comes last.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque), "mutex storage too small");
static_assert(alignof(pthread_mutex_t) <= 8, "mutex storage misaligned");

namespace {

pthread_mutex_t* mutexOf(LPCRITICAL_SECTION cs) { return std::launder(reinterpret_cast<pthread_mutex_t*>(cs->opaque)); }

void noteEntered(LPCRITICAL_SECTION cs) {
  // Runs with the mutex held, so the count can be plain; the owner is atomic because
  // LeaveCriticalSection reads it before knowing who holds the lock.
  if (cs->RecursionCount++ == 0) __atomic_store_n(&cs->OwningThread, GetCurrentThreadId(), __ATOMIC_RELAXED);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  new (cs->opaque) pthread_mutex_t;
  pthread_mutex_init(mutexOf(cs), &attr);
  pthread_mutexattr_destroy(&attr);
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(mutexOf(cs));
  noteEntered(cs);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(mutexOf(cs)) != 0) return FALSE;
  noteEntered(cs);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != GetCurrentThreadId()) return;  // not ours to leave: the count stays right
  // The owner is cleared before the unlock; cleared afterwards, it could wipe the id of a thread
  // that had just entered.
  if (--cs->RecursionCount == 0) __atomic_store_n(&cs->OwningThread, DWORD(0), __ATOMIC_RELAXED);
  pthread_mutex_unlock(mutexOf(cs));
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(mutexOf(cs)); }
