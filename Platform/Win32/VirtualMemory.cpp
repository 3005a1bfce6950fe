// Reservations backed by memory files, so that each can be seen through a second view.
//
// Invariants:
//  1. A reservation is one MAP_SHARED view of its own memfd, sized to the whole
//     reservation, so no access inside it can run past the file's end (no SIGBUS).
//  2. pages[i] is 0 while page i is only reserved, else the PAGE_* protection it has.
//  3. A reserved page has PROT_NONE; a committed one the protection pages[i] names.
//  4. Decommitting punches the pages out of the memfd: a page committed again reads zero.
//  5. After a fork the child's reservations have memfds of their own holding a copy of
//     the parent's pages: memory given by VirtualAlloc is private to a process, and a
//     shared memfd would let a child's writes land in its parent.
#include "Platform/Win32/VirtualMemory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#define MADV_POPULATE_WRITE 23
#endif

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Threads.h"

namespace {

struct reservation {
  uintptr_t base;
  size_t size;
  int fd;
  char* alias;
  std::vector<uint8_t> pages;
};

std::mutex gLock;
std::map<uintptr_t, reservation> gReservations;

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

uintptr_t page_floor(uintptr_t a) { return a & ~(page_size() - 1); }
uintptr_t page_ceil(uintptr_t a) { return (a + page_size() - 1) & ~(page_size() - 1); }

// The kernel refuses an mprotect with ENOMEM when the process has too many mappings.
DWORD code_of_mprotect(int err) { return err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_ADDRESS; }

bool fail(DWORD code, int err) {
  SetLastError(code);
  errno = err;
  return false;
}

// PROT_* of a PAGE_* value, or -1 for a value that is not one protection.
int prot_of(DWORD protect) {
  switch (protect) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE: return PROT_EXEC;
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;
  }
}

// The reservation holding [a, a + n), or null.
reservation* find(uintptr_t a, size_t n) {
  auto it = gReservations.upper_bound(a);
  if (it == gReservations.begin()) return nullptr;
  --it;
  reservation& r = it->second;
  if (a < r.base || a + n > r.base + r.size || a + n < a) return nullptr;
  return &r;
}

// The reservation whose second view holds [a, a + n), or null.
reservation* find_view(uintptr_t a, size_t n) {
  for (auto& [base, r] : gReservations) {
    uintptr_t view = reinterpret_cast<uintptr_t>(r.alias);
    if (r.alias && a >= view && a + n <= view + r.size && a + n >= a) return &r;
  }
  return nullptr;
}

// PROT_* of the protection page i was committed with (PROT_NONE while reserved).
int prot_of_page(const reservation& r, size_t i) { return r.pages[i] ? prot_of(r.pages[i]) : PROT_NONE; }

// Copies the data of one memfd into another, skipping holes; false on failure.
bool copy_data(int from, int to, size_t size) {
  static char buffer[64 * 1024];  // the child of a fork allocates nothing here
  off_t offset = 0;
  while (static_cast<size_t>(offset) < size) {
    off_t data = lseek(from, offset, SEEK_DATA);
    if (data < 0) return errno == ENXIO;
    off_t hole = lseek(from, data, SEEK_HOLE);
    if (hole < 0) hole = static_cast<off_t>(size);
    for (off_t at = data; at < hole;) {
      ssize_t n = pread(from, buffer, std::min<off_t>(sizeof buffer, hole - at), at);
      if (n <= 0 || pwrite(to, buffer, static_cast<size_t>(n), at) != n) return false;
      at += n;
    }
    offset = hole;
  }
  return true;
}

// Gives a reservation of the child of a fork a memfd of its own, with the same pages,
// protections and second view; a reservation that cannot be copied is left shared.
void make_private(reservation& r) {
  int fd = memfd_create("tomelo-reservation", MFD_CLOEXEC);
  if (fd < 0) return;
  if (ftruncate(fd, static_cast<off_t>(r.size)) != 0 || !copy_data(r.fd, fd, r.size)) {
    close(fd);
    return;
  }
  mmap(reinterpret_cast<void*>(r.base), r.size, PROT_NONE, MAP_SHARED | MAP_NORESERVE | MAP_FIXED, fd, 0);
  for (size_t i = 0, n = r.pages.size(); i < n;) {
    size_t j = i;
    while (j < n && r.pages[j] == r.pages[i]) ++j;
    if (r.pages[i]) mprotect(reinterpret_cast<void*>(r.base + i * page_size()), (j - i) * page_size(), prot_of_page(r, i));
    i = j;
  }
  if (r.alias) mmap(r.alias, r.size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE | MAP_FIXED, fd, 0);
  close(r.fd);
  r.fd = fd;
}

void before_fork() { gLock.lock(); }
void after_fork_in_parent() { gLock.unlock(); }
void after_fork_in_child() {
  for (auto& entry : gReservations) make_private(entry.second);
  gLock.unlock();
}

void watch_forks() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); });
}

LPVOID reserve(uintptr_t address, size_t size) {
  watch_forks();
  address = page_floor(address);
  size = page_ceil(size);
  if (size == 0) return fail(ERROR_INVALID_PARAMETER, EINVAL), nullptr;
  int fd = memfd_create("tomelo-reservation", MFD_CLOEXEC);
  if (fd < 0) return fail(ERROR_NOT_ENOUGH_MEMORY, errno), nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    int err = errno;
    close(fd);
    return fail(ERROR_NOT_ENOUGH_MEMORY, err), nullptr;
  }
  int flags = MAP_SHARED | MAP_NORESERVE | (address ? MAP_FIXED_NOREPLACE : 0);
  void* view = mmap(reinterpret_cast<void*>(address), size, PROT_NONE, flags, fd, 0);
  if (view == MAP_FAILED || (address && reinterpret_cast<uintptr_t>(view) != address)) {
    int err = view == MAP_FAILED ? errno : EEXIST;
    if (view != MAP_FAILED) munmap(view, size);  // a kernel that only took the address as a hint
    close(fd);
    return fail(err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_ADDRESS, err), nullptr;
  }
  uintptr_t base = reinterpret_cast<uintptr_t>(view);
  gReservations[base] = reservation{base, size, fd, nullptr, std::vector<uint8_t>(size / page_size(), 0)};
  return view;
}

LPVOID commit(uintptr_t address, size_t size, DWORD protect) {
  int prot = prot_of(protect);
  if (prot < 0) return fail(ERROR_INVALID_PARAMETER, EINVAL), nullptr;
  uintptr_t start = page_floor(address);
  uintptr_t end = page_ceil(address + size);
  reservation* r = find(start, end - start);
  if (!r || end == start) return fail(ERROR_INVALID_ADDRESS, EFAULT), nullptr;
  if (mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0)
    return fail(code_of_mprotect(errno), errno), nullptr;
  for (uintptr_t p = start; p < end; p += page_size()) r->pages[(p - r->base) / page_size()] = static_cast<uint8_t>(protect);
  return reinterpret_cast<LPVOID>(start);
}

bool decommit(reservation& r, uintptr_t start, uintptr_t end) {
  if (mprotect(reinterpret_cast<void*>(start), end - start, PROT_NONE) != 0) return fail(code_of_mprotect(errno), errno);
  // A page committed again must read zero (invariant 4): where no hole can be punched the
  // pages are cleared through the file.
  if (fallocate(r.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start - r.base),
                static_cast<off_t>(end - start)) != 0) {
    static const std::vector<char> zeros(64 * 1024, 0);
    for (uintptr_t at = start; at < end;) {
      size_t n = std::min<size_t>(zeros.size(), end - at);
      ssize_t done = pwrite(r.fd, zeros.data(), n, static_cast<off_t>(at - r.base));
      if (done <= 0) return fail(ERROR_NOT_ENOUGH_MEMORY, errno);
      at += static_cast<uintptr_t>(done);
    }
  }
  for (uintptr_t p = start; p < end; p += page_size()) r.pages[(p - r.base) / page_size()] = 0;
  return true;
}

void release(reservation& r) {
  munmap(reinterpret_cast<void*>(r.base), r.size);
  if (r.alias) munmap(r.alias, r.size);
  close(r.fd);
  gReservations.erase(r.base);
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  std::lock_guard<std::mutex> hold(gLock);
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (!(type & (MEM_RESERVE | MEM_COMMIT)) || size == 0) return fail(ERROR_INVALID_PARAMETER, EINVAL), nullptr;
  if (prot_of(protect) < 0) return fail(ERROR_INVALID_PARAMETER, EINVAL), nullptr;
  // Committing without an address, or with MEM_RESERVE, takes new address space first.
  if ((type & MEM_RESERVE) || !address) {
    LPVOID base = reserve(a, size);
    if (!base || !(type & MEM_COMMIT)) return base;
    LPVOID committed = commit(reinterpret_cast<uintptr_t>(base), size, protect);
    if (!committed) release(gReservations.at(reinterpret_cast<uintptr_t>(base)));
    return committed;
  }
  return commit(a, size, protect);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  std::lock_guard<std::mutex> hold(gLock);
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (type == MEM_RELEASE) {
    auto it = gReservations.find(a);
    if (size != 0 || it == gReservations.end()) return fail(ERROR_INVALID_PARAMETER, EINVAL);
    release(it->second);
    return TRUE;
  }
  if (type != MEM_DECOMMIT) return fail(ERROR_INVALID_PARAMETER, EINVAL);
  if (size == 0) {
    auto it = gReservations.find(a);
    if (it == gReservations.end()) return fail(ERROR_INVALID_ADDRESS, EINVAL);
    return decommit(it->second, it->second.base, it->second.base + it->second.size);
  }
  uintptr_t start = page_floor(a);
  uintptr_t end = page_ceil(a + size);
  reservation* r = find(start, end - start);
  if (!r) return fail(ERROR_INVALID_ADDRESS, EINVAL);
  return decommit(*r, start, end);
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, PDWORD oldProtect) {
  std::lock_guard<std::mutex> hold(gLock);
  int prot = prot_of(newProtect);
  if (prot < 0 || !oldProtect) return fail(ERROR_INVALID_PARAMETER, EINVAL);
  uintptr_t start = page_floor(reinterpret_cast<uintptr_t>(address));
  uintptr_t end = page_ceil(reinterpret_cast<uintptr_t>(address) + size);
  reservation* r = find(start, end - start);
  if (!r || end == start) return fail(ERROR_INVALID_ADDRESS, EINVAL);
  size_t first = (start - r->base) / page_size();
  size_t last = (end - r->base) / page_size();
  for (size_t i = first; i < last; ++i)
    if (r->pages[i] == 0) return fail(ERROR_INVALID_ADDRESS, EINVAL);
  if (mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0) return fail(code_of_mprotect(errno), errno);
  *oldProtect = r->pages[first];
  for (size_t i = first; i < last; ++i) r->pages[i] = static_cast<uint8_t>(newProtect);
  return TRUE;
}

BOOL PrefetchVirtualMemory(HANDLE process, ULONG_PTR count, PWIN32_MEMORY_RANGE_ENTRY ranges, ULONG flags) {
  if (process != GetCurrentProcess() || flags != 0 || (count && !ranges)) return fail(ERROR_INVALID_PARAMETER, EINVAL);
  std::lock_guard<std::mutex> hold(gLock);
  for (ULONG_PTR i = 0; i < count; ++i) {
    uintptr_t start = page_floor(reinterpret_cast<uintptr_t>(ranges[i].VirtualAddress));
    uintptr_t end = page_ceil(reinterpret_cast<uintptr_t>(ranges[i].VirtualAddress) + ranges[i].NumberOfBytes);
    if (end == start) continue;
    reservation* r = find(start, end - start);
    // The second view is read/write whatever its pages' own protection.
    bool view = !r && (r = find_view(start, end - start));
    if (!r) return fail(ERROR_INVALID_ADDRESS, EFAULT);
    bool writable = true;
    for (uintptr_t p = start; p < end && !view; p += page_size()) {
      uint8_t protect = r->pages[(p - r->base) / page_size()];
      if (protect == 0 || protect == PAGE_NOACCESS) return fail(ERROR_INVALID_ADDRESS, EFAULT);
      writable = writable && (protect == PAGE_READWRITE || protect == PAGE_EXECUTE_READWRITE);
    }
    // A kernel without these advices (before 5.14) refuses them: the pages then fill on first use.
    if (madvise(reinterpret_cast<void*>(start), end - start, writable ? MADV_POPULATE_WRITE : MADV_POPULATE_READ) != 0)
      return fail(ERROR_NOT_SUPPORTED, errno);
  }
  return TRUE;
}

SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length) {
  std::lock_guard<std::mutex> hold(gLock);
  if (!info || length < sizeof(MEMORY_BASIC_INFORMATION)) return fail(ERROR_INSUFFICIENT_BUFFER, EINVAL), 0;
  uintptr_t page = page_floor(reinterpret_cast<uintptr_t>(address));
  *info = MEMORY_BASIC_INFORMATION{};
  info->BaseAddress = reinterpret_cast<PVOID>(page);
  if (reservation* r = find(page, 1)) {
    size_t i = (page - r->base) / page_size();
    size_t j = i;
    while (j < r->pages.size() && r->pages[j] == r->pages[i]) ++j;
    info->AllocationBase = reinterpret_cast<PVOID>(r->base);
    info->AllocationProtect = PAGE_NOACCESS;
    info->RegionSize = (j - i) * page_size();
    info->State = r->pages[i] ? MEM_COMMIT : MEM_RESERVE;
    info->Protect = r->pages[i];
    info->Type = MEM_PRIVATE;
    return sizeof(MEMORY_BASIC_INFORMATION);
  }
  unsigned char resident = 0;
  bool mapped = mincore(reinterpret_cast<void*>(page), page_size(), &resident) == 0 || errno != ENOMEM;
  info->RegionSize = page_size();
  info->State = mapped ? MEM_COMMIT : MEM_FREE;
  info->Protect = mapped ? PAGE_READWRITE : PAGE_NOACCESS;
  info->AllocationBase = mapped ? reinterpret_cast<PVOID>(page) : nullptr;
  info->Type = mapped ? MEM_PRIVATE : 0;
  return sizeof(MEMORY_BASIC_INFORMATION);
}

namespace tomelo::win32 {

LPVOID VirtualAlias(LPCVOID address) {
  std::lock_guard<std::mutex> hold(gLock);
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  reservation* r = find(a, 1);
  if (!r) return fail(ERROR_INVALID_ADDRESS, EINVAL), nullptr;
  if (!r->alias) {
    void* view = mmap(nullptr, r->size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, r->fd, 0);
    if (view == MAP_FAILED) return fail(ERROR_NOT_ENOUGH_MEMORY, errno), nullptr;
    r->alias = static_cast<char*>(view);
  }
  return r->alias + (a - r->base);
}

}  // namespace tomelo::win32
