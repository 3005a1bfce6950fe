// The engine's shared state: the persistent range, its sub-ranges, the database registry.
#include "Engine/vl_int.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/DbPage.h"
#include "Engine/ObjectStore.h"
#include "Engine/VLDB.h"
#include "Engine/FaultHandling.h"
#include "Engine/env_util.h"
#include "Engine/process_support.h"
#include "Engine/thread_registry.h"
#include "Engine/virtual_memory.h"
#include "Engine/vltxn.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

// Reserves one contiguous persistent address range and places each database in its own sub-range
// of it. The first reservation comes from initialisation; a database then obtains a start from one
// of the two reserve functions and is linked in by registration, after which address lookups find
// it by walking the list. The list is ascending by start, and the gap searches and overlap checks
// depend on that order. The range grows only at its end, so addresses already handed out stay
// valid. Reserving functions call one another while holding the engine lock, so that lock has to
// be re-entrant.
_VL_int _vl_int{};

namespace {

// A growth may end exactly here but not above: from 0xFFFF0000, 0x10000 more bytes pass and
// 0x11000 are refused without asking the system.
constexpr uint64_t kRangeLimit = uint64_t(1) << 32;

// The reservations that make up the range: the first one and each growth at its end.
struct piece {
  char* start;
  unsigned size;
};
// Kept one by one because clean-up releases each reservation with its own start and size, newest
// first.
std::vector<piece> gPieces;
// Stays true across a stop and a new start, so the exit routine is not registered twice; only the
// routine itself clears it.
bool gCleanupRegistered = false;

unsigned long as_number(const void* p) { return reinterpret_cast<unsigned long>(p); }
char* range_end() { return _vl_int.range_start + _vl_int.range_size; }
const char* name_of(const VLDB* db) { return db->pathname ? db->pathname : ""; }

// The first database whose start is at or above address, and the one before it.
void neighbours(const char* address, VLDB** before, VLDB** after) {
  *before = nullptr;
  *after = _vl_int.databases;
  // A start equal to the address counts as before: with databases at 0x1000 and 0x3000, the
  // address 0x3000 gives the second as before and null as after. The caller then sees the clash by
  // comparing with the end of before.
  while (*after && (*after)->as_start <= address) {
    *before = *after;
    *after = (*after)->next;
  }
}

void cleanup_at_exit() {
  gCleanupRegistered = false;
  try {
    vl_int_cleanup();
  } catch (const vl_err&) {
    // Already reported: nothing is left to tell at exit.
  }
}

// A vl_err of any class, reported and passed on as a plain vl_err with the same text.
[[noreturn]] void print_and_rethrow_plain(const vl_err& e) {
  e.print();
  // The copy has the static type vl_err, so handlers for a subclass no longer match; a bare
  // rethrow would keep the subclass.
  vl_err plain(e);
  throw plain;
}

}  // namespace

void vl_int_trace(const char* format, ...) {
  if (_vl_int.trace_level < 1) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void vl_int_load() {
  _vl_int.page_size = static_cast<unsigned>(sysconf(_SC_PAGESIZE));
  _vl_int.check_illegal_pointers = _VKR_getenv("VL_VLT_CHK_ILLEGAL_PTR") != nullptr;
}

void vl_int_initialize() {
  if (_vl_int.initialised) return;
  engine_lock_guard hold;
  // Tested again under the lock: another thread may have finished initialising while this one
  // waited.
  if (_vl_int.initialised) return;
  if (!_vl_int.page_size) vl_int_load();
  const char* trace = _VKR_getenv("_VL_TRACE_MEMORY");
  // Only the first character counts: "35" gives 3, and a value such as "0" still gives 1.
  _vl_int.trace_level = !trace ? 0 : trace[0] == '3' ? 3 : trace[0] == '9' ? 9 : 1;
  vl_vm_verbose = _vl_int.trace_level > 8;
  // When this throws, initialised is still 0, so a later call starts over.
  reserve_address_space(0);
  vl_vlt_establish_mem_signal_handler(vl_page_fault_handler);
  // From here on vl_free_memory looks for the owning database instead of passing everything to the
  // heap.
  _vl_int.fault_handling_ready = 1;
  if (!gCleanupRegistered) {
    register_exit_routine(cleanup_at_exit, 1);
    gCleanupRegistered = true;
  }
  _vl_int.initialised = 1;
}

void vl_int_cleanup() {
  engine_lock_guard hold;
  vl_int_trace("VL_int::_cleanup() called.\n");
  try {
    // Comes before the databases are closed, because aborting a running transaction rolls back the
    // databases still in the registry.
    vl_transaction_cleanup();
    // Takes the head each time, so close() has to deregister the database; one that stayed in the
    // list would keep this loop running forever.
    while (VLDB* db = _vl_int.databases) {
      if (db->in_use && VLDB::is_live(db))
        db->close();
      else
        deregister_VLDB(db);
    }
    while (!gPieces.empty()) {
      piece last = gPieces.back();
      // Removed from the list before the release, so a release that throws is not repeated for the
      // same piece by a later clean-up.
      gPieces.pop_back();
      vl_unreserve_memory(last.start, last.size);
    }
  } catch (const vl_err& e) {
    print_and_rethrow_plain(e);
  }
  _vl_int.range_start = nullptr;
  _vl_int.range_size = 0;
  vl_set_address_space(nullptr, 0, 0);
  _vl_int.initialised = 0;
  _vl_int.fault_handling_ready = 0;
  // A stop is the library's unload: the next start begins as a fresh load, its switches read
  // again and transactions free to be turned on or left off before its first database.
  _vl_int.trace_level = 0;
  _vl_int.transactions_enabled = 0;
  _vl_int.logging_disabled = 0;
  _vl_int.databases_opened = 0;
  _DB_alloc::forget_switches();
}

void reserve_address_space(unsigned n) {
  engine_lock_guard hold;
  if (n == 0) {
    bool present = false;
    unsigned start = get_env_integer("VL_VLT_AS_START", &present, _vl_int.page_size);
    unsigned size = get_env_integer("VL_VLT_AS_SIZE", &present, _vl_int.page_size);
    char* got = nullptr;
    unsigned got_size = 0;
    try {
      vl_get_address_space(reinterpret_cast<char*>(static_cast<uintptr_t>(start)), size, &got, &got_size);
    } catch (const vl_err&) {
      throw vl_err_address_space_assigned("Unable to reserve address space");
    }
    vl_set_address_space(got, got_size, 0);
    _vl_int.range_start = got;
    _vl_int.range_size = got_size;
    gPieces.push_back(piece{got, got_size});
  } else {
    char* f = range_end();
    char* start = nullptr;
    unsigned size = 0;
    // Summed in 64 bits, so an end above 4 GiB is seen as such and does not wrap to a small
    // number.
    bool refused = reinterpret_cast<uint64_t>(f) + n > kRangeLimit;
    if (!refused) {
      try {
        vl_get_address_space(f, n, &start, &size);
      } catch (const vl_err&) {
        refused = true;
      }
    }
    if (refused) {
      vl_set_address_space(_vl_int.range_start, _vl_int.range_size, 0);
      throw vl_err_address_space_exhausted("The persistent address space is exhausted: %u more bytes could not be reserved.",
                                           n);
    }
    // The size below grows by n, not by what was obtained, so the new piece must end exactly n
    // bytes after the old end.
    VL_ASSERT(((uintptr_t)start + size) == (uintptr_t)f + n);
    gPieces.push_back(piece{start, size});
    _vl_int.range_size += n;
    vl_set_address_space(_vl_int.range_start, _vl_int.range_size, 0);
  }
  vl_int_trace("VL_int::reserve_address_space(0x%lx,%u)\n", as_number(_vl_int.range_start), _vl_int.range_size);
}

// First fit over the gaps behind the registered databases; the space in front of the first one is
// not considered. Nothing is marked as taken here: until the caller registers a database at the
// result, a second call can return the same address.
char* reserve_db_space_anywhere(unsigned req_size) {
  engine_lock_guard hold;
  unsigned page = _vl_int.page_size;
  VL_ASSERT(req_size % page == 0);
  // Rounds up to a page: 0x50000800 with 4096-byte pages becomes 0x50001000. Used as the answer
  // only while no database is registered.
  char* candidate = reinterpret_cast<char*>((as_number(_vl_int.range_start) + page - 1) / page * page);
  if (!_vl_int.databases) {
    if (_vl_int.range_size < req_size) reserve_address_space(req_size - _vl_int.range_size);
  } else {
    for (VLDB* d = _vl_int.databases; d; d = d->next) {
      char* gap_end = d->next ? d->next->as_start : range_end();
      unsigned gap = static_cast<unsigned>(gap_end - d->as_end());
      if (gap >= req_size) {
        candidate = d->as_end();
        break;
      }
      if (!d->next) {
        // Only the shortfall is added, since the gap at the end is used too. With a range of
        // 0x50000000 to 0x50100000 and the last database ending at 0x50040000, a request for
        // 0x100000 finds 0xC0000 free, grows the range by 0x40000 and returns 0x50040000.
        reserve_address_space(req_size - gap);
        candidate = d->as_end();
        break;
      }
    }
  }
  vl_int_trace("VL_int::reserve_db_space_anywhere(%u): 0x%lx\n", req_size, as_number(candidate));
  if (!vl_is_persistent(candidate))
    throw vl_err_internal("About to return an invalid address space start: 0x%lx", as_number(candidate));
  VL_ASSERT(as_number(candidate) % page == 0);
  return candidate;
}

char* reserve_db_space_for(VLDB* db) {
  engine_lock_guard hold;
  unsigned page = _vl_int.page_size;
  char* start = db->as_start;
  unsigned size = db->as_size;
  VL_ASSERT(as_number(start) % page == 0);
  VL_ASSERT(size % page == 0);
  auto not_reserved = [&] {
    return vl_err_address_space_exhausted(
        "No address space is reserved at the requested start 0x%lx, size %u.  Set VL_VLT_AS_START/SIZE to an alternate "
        "value (0x%lx, %u).",
        as_number(start), size, as_number(_vl_int.range_start), _vl_int.range_size);
  };
  if (start < _vl_int.range_start) throw not_reserved();
  // With an empty registry the range is not grown: the sub-range must fit into what is already
  // reserved.
  if (!_vl_int.databases) {
    if (reinterpret_cast<uint64_t>(start) + size > reinterpret_cast<uint64_t>(range_end())) throw not_reserved();
  } else {
    VLDB* before = nullptr;
    VLDB* after = nullptr;
    neighbours(start, &before, &after);
    // Ends are exclusive, so a sub-range may start exactly where its predecessor ends.
    bool overlaps = (before && start < before->as_end()) || (after && start + size > after->as_start);
    if (overlaps)
      throw vl_err_address_space_assigned("Address space for database %s (0x%lx,%u) is already assigned to another database",
                                          name_of(db), as_number(start), size);
    char* gap_end = after ? after->as_start : range_end();
    if (reinterpret_cast<uint64_t>(start) + size > reinterpret_cast<uint64_t>(gap_end)) {
      if (after) throw vl_err_address_space_exhausted("Out of address space left for database %s.", name_of(db));
      // Grows by the distance from the range end to the end of the sub-range, which also covers a
      // hole when start lies beyond the range. With the range ending at 0x50100000, start
      // 0x500F0000 and size 0x20000 need 0x10000 more bytes.
      reserve_address_space(static_cast<unsigned>(reinterpret_cast<uint64_t>(start) + size -
                                                  reinterpret_cast<uint64_t>(range_end())));
    }
  }
  if (!vl_is_persistent(start))
    throw vl_err_internal("About to return an invalid address space start: 0x%lx", as_number(start));
  vl_int_trace("VL_int::reserve_db_space_for(%s,0x%lx,%u): 0x%lx\n", name_of(db), as_number(start), size,
               as_number(start));
  return start;
}

// A pure question: unlike reserve_db_space_for it neither grows the range nor throws for a
// conflict.
bool db_space_retainable(const char* start, unsigned size) {
  engine_lock_guard hold;
  uint64_t a = reinterpret_cast<uint64_t>(start);
  if (start < _vl_int.range_start || a + size >= reinterpret_cast<uint64_t>(range_end())) return false;
  for (VLDB* d = _vl_int.databases; d; d = d->next)
    if (start < d->as_end() && start + size > d->as_start) return false;
  return true;
}

// True does not promise want bytes: a gap of 0x2000 with want 0x5000 answers true with *avail
// 0x2000, so the caller must compare. Only a gap of exactly 0 behind the last database grows the
// range, and a refused growth throws instead of answering false.
bool can_grow_db_space(VLDB* db, unsigned want, unsigned* avail) {
  engine_lock_guard hold;
  char* limit = db->next ? db->next->as_start : range_end();
  *avail = static_cast<unsigned>(limit - db->as_end());
  bool answer = true;
  if (*avail == 0) {
    if (db->next) {
      answer = false;
    } else {
      reserve_address_space(want);
      *avail = want;
    }
  }
  vl_int_trace("VL_int::can_grow_db_space(%s,%u,%u): %d\n", name_of(db), want, *avail, answer);
  return answer;
}

void register_VLDB(VLDB* db) {
  engine_lock_guard hold;
  vl_int_trace("VL_int::register_VLDB(0x%lx)\n", as_number(db));
  // Walking the links rather than the nodes lets an insertion at the head work like one in the
  // middle.
  VLDB** link = &_vl_int.databases;
  VLDB* before = nullptr;
  while (*link && (*link)->as_start < db->as_start) {
    before = *link;
    link = &(*link)->next;
  }
  VL_ASSERT(before == 0 || before->as_start < db->as_start);
  // Linking a database twice would turn the list into a cycle.
  VL_ASSERT(!_lookup_VLDB_by_ptr(db));
  db->next = *link;
  *link = db;
  // Reads through the header, which must therefore be accessible before registration.
  db->bounds = {reinterpret_cast<uintptr_t>(db->as_start), db->header()->super().size_field()};
  VL_ASSERT(_lookup_VLDB_by_ptr(db));
  // Not cleared by deregistration, so vl_transaction::initialize() refuses even after the database
  // has been closed again.
  _vl_int.databases_opened = 1;
}

void deregister_VLDB(VLDB* _db) {
  engine_lock_guard hold;
  vl_int_trace("VL_int::deregister_VLDB(0x%lx)\n", as_number(_db));
  for (VLDB** link = &_vl_int.databases; *link; link = &(*link)->next) {
    if (*link != _db) continue;
    *link = _db->next;
    _db->next = nullptr;
    const _VKR_db_bounds* mine = &_db->bounds;
    // Cleared only if it still points into this database, so no pointer to its bounds outlives the
    // registration while another database's entry is left alone.
    _VKR_recent_database.compare_exchange_strong(mine, nullptr);
    break;
  }
  VL_ASSERT(!_lookup_VLDB_by_ptr(_db));
}

// Compares pointers without following db, so it can be asked about a database that no longer
// exists.
bool _lookup_VLDB_by_ptr(const VLDB* db) {
  for (VLDB* d = _vl_int.databases; d; d = d->next)
    if (d == db) return true;
  return false;
}

VLDB* VLDB_of_address(const void* address) {
  if (!address) return nullptr;
  const char* p = static_cast<const char*>(address);
  for (VLDB* d = _vl_int.databases; d; d = d->next)
    if (p >= d->as_start && p < d->as_end()) return d;
  return nullptr;
}

VLDB* VLDB_of_file(const char* pathname, IStorage* storage) {
  if (!pathname) return nullptr;
  for (VLDB* d = _vl_int.databases; d; d = d->next) {
    // Without a storage, databases that live on one are skipped, even if their pathname is equal.
    if (storage ? d->fd.same_file(pathname, storage)
                : !d->fd.storage() && d->pathname && std::strcmp(d->pathname, pathname) == 0)
      return d;
  }
  return nullptr;
}

std::atomic<const _VKR_db_bounds*> _VKR_recent_database{nullptr};

bool _VKR_target_in_database(const void* field, const void* target, size_t size) {
  const char* real = static_cast<const char*>(vl_persistent_of_view(field));
  // Fields outside the persistent range, or in a part of it no database holds, are not judged and
  // pass.
  if (!vl_is_persistent(real)) return true;
  const VLDB* db = VLDB_of_address(real);
  if (!db) return true;
  // The bounds describe the real sub-range, so they are remembered only when the field was reached
  // at its real address.
  if (real == field) _VKR_recent_database.store(&db->bounds, std::memory_order_release);
  // The target as seen from the field's real place, whichever view it was read through.
  uintptr_t at = reinterpret_cast<uintptr_t>(real) +
                 (reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(field));
  uintptr_t start = reinterpret_cast<uintptr_t>(db->as_start);
  uintptr_t end = start + db->header()->size();
  // Compares with the room left instead of adding size to at, which could wrap; at < end is tested
  // first so the subtraction cannot. In a database of 0x2000 bytes, a target at offset 0x1FF8
  // passes with size 8 and fails with 16.
  return at >= start && at < end && size <= end - at;
}

void _VKR_damaged_link(const void* field, const void* target) {
  const char* real = static_cast<const char*>(vl_persistent_of_view(field));
  const VLDB* db = VLDB_of_address(real);
  // The target is shifted by the same distance as the field, so both addresses in the report are
  // real ones even when the link was read through a view.
  throw vl_err_illegal_pointer("The database %s is damaged: the link at %#lx points to %#lx, outside what it links.",
                               db && db->pathname ? db->pathname : "", as_number(real),
                               as_number(real + (static_cast<const char*>(target) - static_cast<const char*>(field))));
}

// Also true in a gap between databases; use VLDB_of_address to learn whether one owns the address.
bool vl_is_persistent(const void* address) {
  const char* p = static_cast<const char*>(address);
  return _vl_int.range_size && p >= _vl_int.range_start && p < range_end();
}

unsigned vl_compute_ptr_hash(const void* address) {
  uintptr_t h = reinterpret_cast<uintptr_t>(address);
  if (VLDB* d = VLDB_of_address(address)) h -= reinterpret_cast<uintptr_t>(d->as_start);
  // Offset 2 gives 19974002 wherever the database is mapped; the unsigned product wraps modulo
  // 2^32.
  return static_cast<unsigned>(h) * 9987001u;
}

void vl_free_memory(void* address) {
  if (!_vl_int.fault_handling_ready) {
    std::free(address);
    return;
  }
  engine_lock_guard hold;
  if (!address) return;
  // Decided by address before the heap is considered, because a persistent block belongs to its
  // database's allocator and must not reach free().
  if (VLDB_of_address(address)) {
    _DB_object_store* store = _VKR_store_of(address);
    VL_ASSERT(store != _VKR_heap_store());
    store->release(address);
    return;
  }
  if (_vl_int.transient_delete)
    _vl_int.transient_delete(address);
  else
    std::free(address);
}

int vl_disable_logging() {
  engine_lock_guard hold;
  if (_vl_int.transactions_enabled || _vl_int.logging_disabled) return 0;
  // Both vl_transaction::initialize() and vl_int_cleanup() clear this again.
  _vl_int.logging_disabled = 1;
  return 1;
}

void check_fault_handler() {
  if (current_thread_state().fault_handler_depth >= 1) return;
  print_and_rethrow_plain(vl_err_misc("Missing Vaultine/VLT fault handler - use VL_VLT_ESTABLISH_FAULT_HANDLER."));
}

}  // namespace vl_vlt

extern "C" int _VKR_touched() { return vl_vlt::_vl_int.touched; }
