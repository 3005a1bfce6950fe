// Reserving, committing and protecting address space the Win32 way, on mmap and mprotect.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define MEM_FREE 0x00010000u
#define MEM_PRIVATE 0x00020000u
#define MEM_MAPPED 0x00040000u

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define PAGE_EXECUTE 0x10u
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u

struct MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;
  PVOID AllocationBase;
  DWORD AllocationProtect;
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
};
typedef MEMORY_BASIC_INFORMATION* PMEMORY_BASIC_INFORMATION;

// MEM_RESERVE takes address space without memory (PROT_NONE, MAP_NORESERVE); a given
// address is taken exactly or the call fails with ERROR_INVALID_ADDRESS, never moved.
// MEM_COMMIT makes reserved pages usable, zero-filled on first use. errno keeps the
// system's reason after a failure.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
// MEM_DECOMMIT drops the pages' contents and leaves them reserved; MEM_RELEASE (size 0,
// the address the reservation began at) gives the whole reservation back.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);
// Every page of the range must be committed and belong to one reservation.
BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, PDWORD oldProtect);
// Pages outside the reservations made here are reported MEM_FREE when nothing is mapped
// there, else as one committed read-write page.
// A forked child gets a copy of every reservation, as private memory is copied.
SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length);

struct WIN32_MEMORY_RANGE_ENTRY {
  PVOID VirtualAddress;
  SIZE_T NumberOfBytes;
};
typedef WIN32_MEMORY_RANGE_ENTRY* PWIN32_MEMORY_RANGE_ENTRY;

// Brings the committed pages of the ranges into memory ahead of their use, so that their first use takes no
// page fault: writable pages are filled as a first write would fill them, the others as a first read. Only
// the calling process (GetCurrentProcess), and ranges of committed pages inside the reservations made here
// or ranges of their second views (VirtualAlias), whose pages are always writable; Flags must be 0. A hint:
// a failure leaves every page as it was.
BOOL PrefetchVirtualMemory(HANDLE process, ULONG_PTR count, PWIN32_MEMORY_RANGE_ENTRY ranges, ULONG flags);

namespace tomelo::win32 {

// The address at which the page holding address can always be read and written: every
// reservation is backed by one memory file, and this is a second view of it, made on
// first use and given back with the reservation. Pages are filled through it while their
// own view stays protected, so no other thread sees a half-filled page; what is written
// there before a commit is what the committed page holds. Null outside the reservations
// made here.
LPVOID VirtualAlias(LPCVOID address);

}  // namespace tomelo::win32
