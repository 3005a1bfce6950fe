// The persistent address range, its pages and protections, and the access-violation filter.
#pragma once
#include <vector>

struct EXCEPTION_RECORD;

namespace vl_vlt {

// Access modes of a page: 0 no access, 1 read only, any other value read and write.
enum { vl_no_access = 0, vl_read_only = 1, vl_read_write = 2 };

// Reserves the persistent range: start 0 takes the default start, size 0 the default
// size. The range must end at or below 4 GiB. When no start was given and the default
// place is taken, the same size is reserved elsewhere below 4 GiB and out_start says
// where. Returns 1; every failure throws.
int vl_get_address_space(char* start, unsigned size, char** out_start, unsigned* out_size);
// Records the persistent range the filter tests; already_reserved makes the next
// vl_get_address_space record without reserving.
void vl_set_address_space(char* start, unsigned size, int already_reserved);
// Gives back the reservation that begins at address.
void vl_unreserve_memory(char* address, unsigned size);

// Commits one page with the protection of mode; returns its address.
char* vl_map_memory(char* address, unsigned size, int mode);
// Decommits one page: its contents are gone.
void vl_unmap_memory(char* address, unsigned size);
// Decommits the committed pages at the given addresses, each adjacent run in one call.
void vl_unmap_pages(std::vector<char*> pages);
// Sets the protection of a range; mode 0 also accepts ranges holding reserved pages.
int vl_protect_memory(char* address, unsigned size, int mode);
// Commits n adjacent pages, or sets the protection of n adjacent committed pages: one
// call for the run, page by page where it crosses from one reservation into the next.
void vl_map_pages(char* address, unsigned n_pages, int mode);
void vl_protect_pages(char* address, unsigned n_pages, int mode);
// Fills n adjacent committed pages ahead of their first use, which then takes no page fault; a hint, that
// leaves the pages to fill on first use where the system cannot.
void vl_prefetch_pages(char* address, unsigned n_pages);
unsigned vl_system_page_size();
// The always-writable second view of a persistent address, through which pages are
// filled while their own view stays protected.
char* vl_alias_memory(char* address);

// The persistent range as last recorded.
char* vl_persistent_start();
unsigned vl_persistent_size();
bool vl_in_persistent_range(const void* address);

// The engine's page-fault routine: makes the page of address accessible (is_write
// non-zero for a write) or throws.
using vl_page_fault_routine = void (*)(char* address, int is_write);
void vl_vlt_establish_mem_signal_handler(vl_page_fault_routine routine);
// Puts the engine's access-fault handler back in front of a SIGSEGV handler installed after
// it (saying so on standard error); run at start, at a thread's first fault-handling scope
// and at every open of a database.
void vl_keep_fault_handler_in_front();

// 0 when the fault was dealt with and the instruction may run again, 1 when not.
int vlt_exception_filter(EXCEPTION_RECORD* record);

// Traces of this layer on standard error; set at engine initialisation.
extern int vl_vm_verbose;

// A fault-handling scope of the calling thread. Code that may touch persistent memory
// runs inside one; scopes nest, and the first one also enters the thread in the registry.
class _VKR_fault_handler {
 public:
  _VKR_fault_handler();
  ~_VKR_fault_handler();
  // A copy is a scope of its own, so that every destructor closes one it opened.
  _VKR_fault_handler(const _VKR_fault_handler&);
  _VKR_fault_handler& operator=(const _VKR_fault_handler&) { return *this; }
};

}  // namespace vl_vlt

extern "C" {
// Default start and size of the next reservation made without an explicit one.
void _VKR_set_default_address_space(char* start, unsigned size);
// Non-zero: a fault outside the persistent range inside a fault-handling scope raises
// vl_err_misc instead of reaching the process's other handlers.
void _VKR_catch_transient_faults(int on);
// Faults the filter has seen (traces only).
extern int _VL_fault_count;
}
