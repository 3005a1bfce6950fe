// The state the whole engine shares in one process: the persistent range, the registry of
// open databases, the trace level and the switches read from the environment.
#pragma once
#include <cstddef>

struct IStorage;

namespace vl_vlt {

class VLDB;

using transient_delete_function = void (*)(void*);

// One instance, zero until the library starts; read and written under the engine lock.
struct _VL_int {
  int initialised;
  int fault_handling_ready;  // before it, free_memory hands everything to the heap
  int trace_level;           // 0, 1, 3 or 9 (_VL_TRACE_MEMORY)
  unsigned page_size;
  int check_illegal_pointers;  // VL_VLT_CHK_ILLEGAL_PTR
  int transactions_enabled;
  int logging_disabled;
  int databases_opened;  // set by the first registration, cleared when the engine stops
  char* range_start;
  unsigned range_size;
  VLDB* databases;  // ascending by as_start
  int touched;
  char* current_fault_address;
  transient_delete_function transient_delete;
};

extern _VL_int _vl_int;

// Reads the page size and the switches read at load; vltcorepr's start calls it.
void vl_int_load();

// Once: trace level, the persistent range, the clean-up in the exit list.
void vl_int_initialize();
// Closes down what initialisation set up and releases the persistent range.
void vl_int_cleanup();

// With 0 the first reservation (VL_VLT_AS_START, VL_VLT_AS_SIZE); otherwise the range
// grows by n bytes at its end, or vl_err_address_space_exhausted.
void reserve_address_space(unsigned n);
// A free start for a new sub-range of req_size bytes (a multiple of the page size),
// growing the range when the last database leaves too little after it.
char* reserve_db_space_anywhere(unsigned req_size);
// The sub-range recorded for db, checked free; grows the range when db would be last.
char* reserve_db_space_for(VLDB* db);
// Whether a recorded sub-range can be kept: from the range start on, ending strictly
// before the range end, overlapping no registered database.
bool db_space_retainable(const char* start, unsigned size);
// Free bytes after db's sub-range in *avail; the last database may grow the range.
bool can_grow_db_space(VLDB* db, unsigned want, unsigned* avail);

void register_VLDB(VLDB* db);
void deregister_VLDB(VLDB* db);
bool _lookup_VLDB_by_ptr(const VLDB* db);
// The registered database whose sub-range holds address; null for 0 or none.
VLDB* VLDB_of_address(const void* address);
// The registered database of a file (exact, case-sensitive path) or of a stream.
VLDB* VLDB_of_file(const char* pathname, IStorage* storage);

bool vl_is_persistent(const void* address);
// The offset inside the database holding address (else the address) times 9987001,
// modulo 2^32: stable when a database is mapped elsewhere.
unsigned vl_compute_ptr_hash(const void* address);
// Frees a persistent block in its database's allocator, anything else through the
// transient delete function or the heap; null does nothing. Before initialisation
// everything goes to the heap.
void vl_free_memory(void* address);

// 1 when it switched logging off; 0 with transactions on or logging already off.
int vl_disable_logging();

// Throws a plain vl_err when the calling thread has no fault-handling scope, after
// printing the report.
void check_fault_handler();

// The traces of this module, on standard output, when the trace level is at least 1.
void vl_int_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vl_vlt

extern "C" int _VKR_touched();
