// Threads, waits, events, thread-local storage, Sleep and the tick count of the Win32 API.
#pragma once
#include <pthread.h>

#include "Platform/Win32/Handles.h"
#include "Platform/Win32/WinTypes.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

#define STILL_ACTIVE 259u
#define MAXIMUM_WAIT_OBJECTS 64u
#define CREATE_SUSPENDED 0x00000004u
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

namespace tomelo::win32 {

// What a thread handle stands for in POSIX terms: its thread and its Linux thread id.
// Accepts the current-thread pseudo-handle; false for anything that is not a thread.
bool ThreadOfHandle(HANDLE h, pthread_t* thread, DWORD* threadId);

}  // namespace tomelo::win32

// A thread made with CREATE_SUSPENDED has its id and handle at once but waits before its start
// routine until ResumeThread; a running thread is never suspended (there is no SuspendThread).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
// The suspend count before the call (0: it was running); -1 for a handle that is no thread.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
// Pseudo-handles: -2 for the calling thread, -1 for the process, as on Windows.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
// Only within this process. The current-thread pseudo-handle becomes a real handle of the caller.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);
// The priority is recorded and answered; the scheduler is not asked to change anything.
int GetThreadPriority(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Event names are not shared between processes; a named event is a private one.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return CreateEventA(sa, manualReset, initialState, name);
}
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

// Milliseconds since an arbitrary start on a monotonic clock; wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
