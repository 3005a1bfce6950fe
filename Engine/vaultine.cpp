// The engine-wide services, each under the engine lock but the constant queries.
#include "Engine/vaultine.h"

#include "Engine/DbUndo.h"
#include "Engine/FaultHandling.h"
#include "Engine/VLDB.h"
#include "Engine/TypeRegistry.h"
#include "Engine/process_support.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

// A static front that hands nearly every request to the engine function doing the work. The
// pointer queries and the setter of the transient delete function take the engine lock here; the
// other calls forward without taking it in this layer. Page size and the delete function live in
// the shared _vl_int record.
void vaultine::initialize() { vl_int_initialize(); }

void vaultine::_cleanup() { vl_int_cleanup(); }

int vaultine::is_persistent(const void* address) {
  engine_lock_guard hold;
  return vl_is_persistent(address);
}

unsigned vaultine::compute_ptr_hash(const void* address) {
  engine_lock_guard hold;
  return vl_compute_ptr_hash(address);
}

unsigned vaultine::get_page_size() {
  // A page size of 0 means the record is not loaded yet, so the first query loads it and later
  // ones just read it.
  if (!_vl_int.page_size) vl_int_load();
  return _vl_int.page_size;
}

void vaultine::free_memory(void* address) { vl_free_memory(address); }

void vaultine::touch(const void* address, int for_write) { vl_touch(address, for_write); }

void vaultine::register_type(vl_typespec* ts) { _VKR_reg_type(ts); }

void vaultine::deregister_type(vl_typespec* ts) { _VKR_dereg_type(ts); }

unsigned vaultine::return_memory(const void* address, unsigned length, int flag) {
  return vl_return_memory(address, length, flag);
}

unsigned vaultine::return_all_pages() { return vl_return_all_pages(); }

void vaultine::set_maximum_undo_operations(unsigned n) { vl_set_maximum_undo_operations(n); }

void vaultine::self_check() { vl_self_check(); }

int vaultine::disable_logging() { return vl_disable_logging(); }

void vaultine::set_transient_delete_function(void (*function)(void*)) {
  engine_lock_guard hold;
  _vl_int.transient_delete = function;
}

void (*vaultine::get_transient_delete_function())(void*) { return _vl_int.transient_delete; }

void* vaultine::relocate_pointer(void* address, int delta) {
  // delta counts bytes, because of the cast to char*: 0x1000 with -16 gives 0xff0. Null is tested
  // first, or it would turn into a small non-null address.
  return address ? static_cast<char*>(address) + delta : nullptr;
}

}  // namespace vl_vlt
