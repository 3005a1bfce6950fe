// The re-entrant lock of the program on a platform critical section.
#include "Os/Utils/TLocker.h"

TLocker::TLocker() { InitializeCriticalSection(&m_section); }
TLocker::~TLocker() { DeleteCriticalSection(&m_section); }

unsigned char TLocker::lock() {
  EnterCriticalSection(&m_section);
  return 1;
}

void TLocker::unlock() { LeaveCriticalSection(&m_section); }
