// The persistent range on the platform's virtual memory, and the filter that turns an
// access fault inside it into a call of the engine's page-fault routine.
#include "Engine/virtual_memory.h"

#include <algorithm>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "Engine/env_util.h"
#include "Engine/thread_registry.h"
#include "Engine/vl_err.h"
#include "Platform/Win32/Faults.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Threads.h"
#include "Platform/Win32/VirtualMemory.h"

// Reserves one address range below 4 GiB, commits and protects pages in it, and resolves access
// faults that hit it. A thread opens a _VKR_fault_handler scope, which attaches it and installs
// the process-wide handler; a later fault then goes from that handler to vlt_exception_filter and
// on to the routine stored by vl_vlt_establish_mem_signal_handler. When the routine returns, the
// faulting instruction runs again. The range variables are shared by the reservation code and the
// filter, so the range has to be set before a fault can be recognised as the engine's.
int _VL_fault_count = 0;

namespace vl_vlt {

int vl_vm_verbose = 0;

namespace {

// An exclusive end: a range may finish exactly at 4 GiB, so each address inside it fits in 32
// bits.
constexpr uint64_t kRangeLimit = uint64_t(1) << 32;
// Steps of the search for a free place when the default one is taken.
constexpr uint64_t kSearchStep = 16u << 20;

// With the default size this covers 0x30000000 up to, but not including, 0x38000000, which is 128
// MiB.
char* gDefaultStart = reinterpret_cast<char*>(0x30000000);
unsigned gDefaultSize = 0x08000000;
char* gRangeStart = nullptr;
// 0 means that no range is set; vl_in_persistent_range then answers false for every address.
unsigned gRangeSize = 0;
// Set through vl_set_address_space when the caller holds the reservation itself;
// vl_get_address_space then records the range without calling VirtualAlloc.
int gAlreadyReserved = 0;
vl_page_fault_routine gPageFault = nullptr;
int gCatchTransientFaults = 0;

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
  if (!vl_vm_verbose) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

unsigned long as_number(const void* p) { return reinterpret_cast<unsigned long>(p); }

DWORD protection_of(int mode) {
  if (mode == vl_no_access) return PAGE_NOACCESS;
  if (mode == vl_read_only) return PAGE_READONLY;
  return PAGE_READWRITE;
}

const char* protection_name(int mode) {
  if (mode == vl_no_access) return "PAGE_NOACCESS";
  if (mode == vl_read_only) return "PAGE_READONLY";
  return "PAGE_READWRITE";
}

// The first free place below 4 GiB that holds size bytes, or null.
char* reserve_below_limit(unsigned size) {
  // Starts at 16 MiB, so address 0 is not tried, and adds in 64 bits, so the sum cannot wrap. For
  // a size of 0x08000000 the last candidate is 0xF8000000, which ends exactly at the limit.
  for (uint64_t at = kSearchStep; at + size <= kRangeLimit; at += kSearchStep) {
    void* got = VirtualAlloc(reinterpret_cast<void*>(at), size, MEM_RESERVE, PAGE_NOACCESS);
    if (got) return static_cast<char*>(got);
  }
  return nullptr;
}

// The engine's own machine code: where this library's executable segment is loaded.
struct code_range {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  bool holds(const void* pc) const {
    auto a = reinterpret_cast<uintptr_t>(pc);
    return a >= begin && a < end;
  }
};

const code_range& engine_code() {
  static const code_range range = [] {
    code_range found;
    // The address of a function in this library serves as the probe: the executable segment that
    // contains it is the engine's code.
    auto probe = reinterpret_cast<uintptr_t>(&vlt_exception_filter);
    struct search {
      uintptr_t probe;
      code_range* out;
    } s{probe, &found};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
          auto* s = static_cast<search*>(data);
          for (int i = 0; i < object->dlpi_phnum; ++i) {
            const ElfW(Phdr)& h = object->dlpi_phdr[i];
            if (h.p_type != PT_LOAD || !(h.p_flags & PF_X)) continue;
            uintptr_t begin = object->dlpi_addr + h.p_vaddr;
            if (s->probe < begin || s->probe >= begin + h.p_memsz) continue;
            *s->out = {begin, begin + h.p_memsz};
            // A non-zero answer stops dl_iterate_phdr at the matching segment; the 0 below moves
            // on to the next loaded object. If nothing matches, begin and end both stay 0 and
            // holds is false for every address.
            return 1;
          }
          return 0;
        },
        &s);
    return found;
  }();
  return range;
}

// Clears the thread's in-filter flag however the filter is left.
struct inside_filter_mark {
  thread_state& state;
  // The destructor matters when the filter is left by an exception: with the flag still set, the
  // thread's next ordinary fault would be taken for a nested one.
  explicit inside_filter_mark(thread_state& s) : state(s) { state.inside_filter = 1; }
  ~inside_filter_mark() { state.inside_filter = 0; }
};

// What the platform calls for every access fault: only threads inside a scope are ours.
LONG engine_fault_handler(PEXCEPTION_POINTERS info) {
  // A thread with no open scope has its fault passed to the next handler, and the filter neither
  // counts nor examines it.
  if (current_thread_state().fault_handler_depth < 1) return EXCEPTION_CONTINUE_SEARCH;
  // The filter's 0 means the page is ready and the instruction can be repeated; any other answer
  // passes the fault on.
  return vlt_exception_filter(info->ExceptionRecord) == 0 ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

void install_engine_fault_handler() {
  static std::once_flag once;
  // The code range is found here, never in the filter: the loader's lock is no signal handler's to take.
  std::call_once(once, [] {
    engine_code();
    // The non-zero first argument puts the handler ahead of those already registered.
    AddVectoredExceptionHandler(1, engine_fault_handler);
  });
  // Outside the once block on purpose: a foreign handler may have been installed since, so the
  // order is checked again for each thread that opens its first scope.
  vl_keep_fault_handler_in_front();
}

}  // namespace

void vl_keep_fault_handler_in_front() {
  if (tomelo::win32::KeepFaultHandlerInFront())
    std::fprintf(stderr,
                 "Vaultine/VLT: another SIGSEGV handler had been installed after the engine's; the engine's handler "
                 "is in front again and passes on the faults it does not resolve.\n");
}

int vl_get_address_space(char* start, unsigned size, char** out_start, unsigned* out_size) {
  char* want = start ? start : gDefaultStart;
  unsigned want_size = size ? size : gDefaultSize;
  // Computed in 64 bits so that the sum cannot wrap: 0xF0000000 + 0x10000000 just reaches the
  // limit and passes, one byte more throws.
  if (reinterpret_cast<uint64_t>(want) + want_size > kRangeLimit)
    throw vl_err_address_space_exhausted("vl_get_address_space: the range 0x%lx + 0x%x ends above 4 GiB",
                                         as_number(want), want_size);
  gRangeStart = want;
  gRangeSize = want_size;
  if (out_start) *out_start = want;
  if (out_size) *out_size = want_size;
  if (gAlreadyReserved) return 1;
  if (VirtualAlloc(want, want_size, MEM_RESERVE, PAGE_NOACCESS)) return 1;
  // Saved before the search below, whose own failed VirtualAlloc calls would replace the error to
  // be reported.
  DWORD err = GetLastError();
  // Only a caller that named no start can be moved elsewhere; an explicit start is taken as given
  // or fails.
  char* elsewhere = start ? nullptr : reserve_below_limit(want_size);
  if (!elsewhere) {
    // On failure the caller gets back the start it passed in, not the default that was tried.
    if (out_start) *out_start = start;
    vl_system_failure(err, "vl_get_address_space: VirtualAlloc(0x%lx, %u) failed", as_number(start), want_size);
  }
  gRangeStart = elsewhere;
  if (out_start) *out_start = elsewhere;
  return 1;
}

void vl_set_address_space(char* start, unsigned size, int already_reserved) {
  gRangeStart = start;
  gRangeSize = size;
  gAlreadyReserved = already_reserved;
}

void vl_unreserve_memory(char* address, unsigned size) {
  // MEM_RELEASE demands a size of 0 and frees the whole reservation, so address must be its base;
  // size serves only the error text.
  if (!VirtualFree(address, 0, MEM_RELEASE))
    vl_system_failure(GetLastError(), "vl_unreserve_memory: VirtualFree(0x%lx, %u, MEM_RELEASE) failed", as_number(address),
                      size);
  trace("vl_vlt_unreserve_memory: Closed address space\n");
}

char* vl_map_memory(char* address, unsigned size, int mode) {
  trace("vl_vlt_map_memory \t\t0x%lx 0x%x %d\n", as_number(address), size, mode);
  unsigned page = vl_system_page_size();
  // Works on exactly one aligned page; vl_map_pages is the entry for longer runs and falls back to
  // this function page by page.
  if (size != page) throw vl_err_internal("vl_map_memory called for non-page length");
  if (as_number(address) % page) throw vl_err_internal("vl_map_memory called for non-page-aligned address");
  void* got = VirtualAlloc(address, size, MEM_COMMIT, protection_of(mode));
  if (!got)
    vl_system_failure(GetLastError(), "vl_map_memory: VirtualAlloc(0x%lx, %u, MEM_COMMIT, %s) failed", as_number(address), size,
                      protection_name(mode));
  return static_cast<char*>(got);
}

void vl_unmap_memory(char* address, unsigned size) {
  trace("vl_vlt_unmap_memory \t0x%lx 0x%x\n", as_number(address), size);
  unsigned page = vl_system_page_size();
  if (size != page) throw vl_err_internal("vl_unmap_memory called for non-page length");
  if (as_number(address) % page) throw vl_err_internal("vl_unmap_memory called for non-page-aligned address");
  // MEM_DECOMMIT gives up the page's contents but keeps its addresses reserved, so the same place
  // can be committed again.
  if (!VirtualFree(address, size, MEM_DECOMMIT))
    vl_system_failure(GetLastError(), "vl_unmap_memory: VirtualFree(0x%lx, %u, MEM_DECOMMIT", as_number(address), size);
}

// Taken by value because it is sorted here. Neighbours are then merged into runs, each given back
// in one call: with 4 KiB pages, 0x5000, 0x3000, 0x9000 and 0x4000 become one run of three pages
// from 0x3000 and a single page at 0x9000.
void vl_unmap_pages(std::vector<char*> pages) {
  const size_t page = vl_system_page_size();
  std::sort(pages.begin(), pages.end());
  for (size_t i = 0; i < pages.size();) {
    size_t j = i + 1;
    while (j < pages.size() && pages[j] == pages[j - 1] + page) ++j;
    // A run that crosses from one reservation into the next is given back page by page.
    if (j - i == 1 || !VirtualFree(pages[i], (j - i) * page, MEM_DECOMMIT))
      for (size_t k = i; k < j; ++k) vl_unmap_memory(pages[k], unsigned(page));
    i = j;
  }
}

int vl_protect_memory(char* address, unsigned size, int mode) {
  trace("vl_vlt_protect_memory \t0x%lx 0x%x %d\n", as_number(address), size, mode);
  DWORD old = 0;
  if (VirtualProtect(address, size, protection_of(mode), &old)) return 1;
  DWORD err = GetLastError();
  // Only a request for no access may continue after a refusal, since a page that was never
  // committed already denies access. For the other modes the refusal is a real failure.
  if (mode != vl_no_access)
    vl_system_failure(err, "vl_protect_memory: VirtualProtect(0x%lx, %u) returned FALSE", as_number(address), size);
  // The range may hold pages never committed, which one call refuses: walk its regions.
  for (size_t offset = 0; offset < size;) {
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(address + offset, &region, sizeof region))
      vl_system_failure(GetLastError(), "vl_protect_memory: VirtualQuery(0x%lx) failed", as_number(address + offset));
    trace("vl_vlt_protect_memory: set no access: region size 0x%lx offset 0x%lx\n",
          static_cast<unsigned long>(region.RegionSize), static_cast<unsigned long>(offset));
    // RegionSize counts from BaseAddress, so the part before the current position is subtracted:
    // 0x10 bytes into a region of 0x2000 leaves 0x1ff0.
    size_t in_region = region.RegionSize - (as_number(address + offset) - as_number(region.BaseAddress));
    // The region may reach past the requested range; clipping keeps the protection of the memory
    // behind it unchanged.
    size_t length = offset + in_region > size ? size - offset : in_region;
    // Reserved or free regions and those already without access are skipped; what is left are
    // committed pages that can still be touched.
    if (region.State == MEM_COMMIT && region.Protect != PAGE_NOACCESS &&
        !VirtualProtect(address + offset, length, PAGE_NOACCESS, &old))
      vl_system_failure(GetLastError(), "vl_protect_memory: VirtualProtect(0x%lx, %lu, PAGE_NOACCESS) failed",
                        as_number(address + offset), static_cast<unsigned long>(length));
    // Advances by the unclipped length, which is harmless: running past size simply ends the loop.
    offset += in_region;
  }
  return 1;
}

void vl_map_pages(char* address, unsigned n_pages, int mode) {
  const unsigned page = vl_system_page_size();
  trace("vl_vlt_map_pages \t\t0x%lx %u %d\n", as_number(address), n_pages, mode);
  // One call for the whole run saves system calls. If it is refused, the loop repeats the work
  // page by page, so an error names the page that failed. The size_t cast keeps the byte count
  // from overflowing 32 bits.
  if (n_pages > 1 && VirtualAlloc(address, size_t(n_pages) * page, MEM_COMMIT, protection_of(mode))) return;
  for (unsigned k = 0; k < n_pages; ++k) vl_map_memory(address + size_t(k) * page, page, mode);
}

void vl_protect_pages(char* address, unsigned n_pages, int mode) {
  const unsigned page = vl_system_page_size();
  DWORD old = 0;
  trace("vl_vlt_protect_pages \t0x%lx %u %d\n", as_number(address), n_pages, mode);
  // Also tries the run as a whole first; the single-page fallback lets vl_protect_memory accept
  // uncommitted pages when the mode is no access.
  if (n_pages > 1 && VirtualProtect(address, size_t(n_pages) * page, protection_of(mode), &old)) return;
  for (unsigned k = 0; k < n_pages; ++k) vl_protect_memory(address + size_t(k) * page, page, mode);
}

void vl_prefetch_pages(char* address, unsigned n_pages) {
  WIN32_MEMORY_RANGE_ENTRY range{address, size_t(n_pages) * vl_system_page_size()};
  // Prefetching is a hint, so its result is ignored: a page that was not brought in is loaded on
  // its first access.
  if (n_pages) PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0);
}

unsigned vl_system_page_size() { return static_cast<unsigned>(sysconf(_SC_PAGESIZE)); }

// Returns a second address for the same memory, so the page can be reached there as well as at
// address; failure is reported, not returned as null.
char* vl_alias_memory(char* address) {
  void* alias = tomelo::win32::VirtualAlias(address);
  if (!alias) vl_system_failure(GetLastError(), "vl_alias_memory: no second view of 0x%lx", as_number(address));
  return static_cast<char*>(alias);
}

char* vl_persistent_start() { return gRangeStart; }
unsigned vl_persistent_size() { return gRangeSize; }

bool vl_in_persistent_range(const void* address) {
  uint64_t a = reinterpret_cast<uint64_t>(address);
  uint64_t start = reinterpret_cast<uint64_t>(gRangeStart);
  // The end is exclusive and computed in 64 bits, so a range that ends at 4 GiB does not wrap to
  // 0.
  return gRangeSize && a >= start && a < start + gRangeSize;
}

void vl_vlt_establish_mem_signal_handler(vl_page_fault_routine routine) {
  trace("vl_vlt_establish_mem_signal_handler: 0x%lx \n", reinterpret_cast<unsigned long>(routine));
  // While no routine is set, the filter treats a fault inside the range like one outside it.
  gPageFault = routine;
}

// Answers 0 when the page-fault routine has dealt with the address and 1 when another handler
// should see the fault; it can also leave by an exception. The order of the tests counts: nested
// faults first, then the persistent range, then the engine's own code, and last the optional
// exception for transient addresses.
int vlt_exception_filter(EXCEPTION_RECORD* record) {
  ++_VL_fault_count;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
    trace("vlt_exception_filter: _VL_fault_count %d\n", _VL_fault_count);
    trace("vlt_exception_filter: exiting %d\n", 1);
    return 1;
  }
  // For an access violation, element 1 holds the address touched and element 0 the kind of access,
  // where 1 is a write.
  char* address = reinterpret_cast<char*>(record->ExceptionInformation[1]);
  int is_write = record->ExceptionInformation[0] == 1;
  int continuable = record->ExceptionFlags != EXCEPTION_NONCONTINUABLE;
  thread_state& state = current_thread_state();
  // Tested before the mark below is set, so a set flag means that this thread faulted while an
  // earlier fault was still being handled.
  if (state.inside_filter) {
    // Calling the page-fault routine again from here would re-enter it halfway through its work,
    // so the nested fault is thrown instead.
    if (vl_in_persistent_range(address))
      throw vl_err_recursive_fault_detected("Recursive exception detected at address 0x%lx. Please see documentation.",
                                            as_number(address));
    // No window of our own to show: the nested fault is described on standard error.
    if (_VKR_getenv("VL_DEBUG_C0000005"))
      std::fprintf(stderr, "VL_DEBUG_C0000005: Attempt to %s location %lx from EIP %lx\n", is_write ? "write" : "read",
                   as_number(address), as_number(record->ExceptionAddress));
    // Only the engine runs inside the filter, preparing a page from what its file says: a
    // fault there on any other address is a damaged value of the file, not the program's.
    throw vl_err_illegal_pointer("Attempt to %s the address 0x%lx while a database page was prepared: the database is damaged.",
                                 is_write ? "write" : "read", as_number(address));
  }
  inside_filter_mark mark(state);
  trace("vlt_exception_filter: \t0x%lx sigtype %d continuable %d _VL_fault_count %d\n", as_number(address), is_write,
        continuable, _VL_fault_count);
  int result = 1;
  if (gPageFault && vl_in_persistent_range(address)) {
    // The routine has to make the page accessible for this kind of access before it returns;
    // otherwise the repeated instruction faults again at once.
    gPageFault(address, is_write);
    result = 0;
  } else if (engine_code().holds(record->ExceptionAddress)) {
    // The engine's own code went through an address that no database holds: a value of a
    // damaged file that no check caught. It is refused like the values the checks catch.
    throw vl_err_illegal_pointer("Attempt to %s the address 0x%lx outside every database: the database is damaged.",
                                 is_write ? "write" : "read", as_number(address));
  } else if (gCatchTransientFaults) {
    throw vl_err_misc("%s-fault on transient address 0x%lx, continuable %d\n", is_write ? "write" : "read",
                      as_number(address), continuable);
  }
  trace("vlt_exception_filter: exiting %d\n", result);
  return result;
}

// Scopes nest by count, and only the outermost one attaches the thread and checks the handler.
// Attachment outlasts the scope: closing it lowers the count but leaves the thread registered.
_VKR_fault_handler::_VKR_fault_handler() {
  thread_state& state = current_thread_state();
  if (++state.fault_handler_depth == 1) {
    thread_attach();
    // Once a thread: its later scopes would each pay a system call for the same answer.
    if (!state.handler_checked) {
      install_engine_fault_handler();
      state.handler_checked = 1;
    }
  }
}

// A copy opens a scope of its own, because its destructor will lower the count too; without the
// increment, one copy would end the original's scope early.
_VKR_fault_handler::_VKR_fault_handler(const _VKR_fault_handler&) : _VKR_fault_handler() {}

_VKR_fault_handler::~_VKR_fault_handler() { --current_thread_state().fault_handler_depth; }

}  // namespace vl_vlt

// Consulted by vl_get_address_space when its caller passes a null start or a size of 0; a range
// already set is not moved.
extern "C" void _VKR_set_default_address_space(char* start, unsigned size) {
  vl_vlt::gDefaultStart = start;
  vl_vlt::gDefaultSize = size;
}

// When on, a fault outside the range in code that is not the engine's becomes a vl_err_misc
// exception on threads with an open scope; when off, it goes to the next handler.
extern "C" void _VKR_catch_transient_faults(int on) { vl_vlt::gCatchTransientFaults = on; }
