// Access faults delivered the Win32 way: vectored exception handlers run on the faulting thread.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_NONCONTINUABLE 0x1u
#define EXCEPTION_CONTINUE_EXECUTION (-1)
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_MAXIMUM_PARAMETERS 15

// For an access violation ExceptionInformation[0] is 0 for a read, 1 for a write and 8
// for an instruction fetch; ExceptionInformation[1] is the address that faulted.
struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
typedef EXCEPTION_RECORD* PEXCEPTION_RECORD;

// The machine context of the faulting thread (the signal's ucontext_t).
struct CONTEXT;
typedef CONTEXT* PCONTEXT;

struct EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;

// A handler answers EXCEPTION_CONTINUE_EXECUTION once it has made the access possible
// (the instruction then runs again) or EXCEPTION_CONTINUE_SEARCH to pass the fault on;
// it may also throw, and the exception leaves through the faulting instruction.
// When every handler passes, the fault goes to the process's previous SIGSEGV handler.
typedef LONG (*PVECTORED_EXCEPTION_HANDLER)(PEXCEPTION_POINTERS info);

// first non-zero puts the handler before the others. Installs the process's SIGSEGV
// handler on first use.
PVOID AddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler);
ULONG RemoveVectoredExceptionHandler(PVOID handle);

namespace tomelo::win32 {

// Gives the calling thread an alternate signal stack, so that a fault is handled even
// when the thread's own stack is exhausted; freed when the thread ends. Idempotent.
void PrepareThreadForFaults();

// Puts the platform's SIGSEGV handler back in front when something installed another one
// after it; that one becomes the handler an unresolved fault is passed on to. A handler
// that chains to ours would otherwise see every fault first, and an exception thrown from
// our handler would leave through its frame with the signal still blocked. True when it
// had to; false when ours is in front or was never installed.
bool KeepFaultHandlerInFront();

}  // namespace tomelo::win32
