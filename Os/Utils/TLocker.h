// The re-entrant lock of the program and the guard that holds one for a scope.
#pragma once
#include "Platform/Win32/Sync.h"

class TLocker {
 public:
  TLocker();
  ~TLocker();
  TLocker(const TLocker&) = delete;
  TLocker& operator=(const TLocker&) = delete;

  // Waits as long as another thread holds the lock; the holder may lock it again.
  unsigned char lock();
  void unlock();

 private:
  CRITICAL_SECTION m_section;
};

class TLockerGuard {
 public:
  explicit TLockerGuard(TLocker* locker) : m_locker(locker) { m_locker->lock(); }
  ~TLockerGuard() { release(); }
  TLockerGuard(const TLockerGuard&) = delete;
  TLockerGuard& operator=(const TLockerGuard&) = delete;

  void release() {
    if (!m_locker) return;
    m_locker->unlock();
    m_locker = nullptr;
  }

 private:
  TLocker* m_locker;
};
