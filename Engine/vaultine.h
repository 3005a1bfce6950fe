// The engine-wide services of the programming interface: statics only.
#pragma once

namespace vl_vlt {

class vl_typespec;

class vaultine {
 public:
  // Idempotent: reserves the persistent range and prepares the registries.
  static void initialize();
  // Releases everything initialize set up; an engine error on the way is printed and
  // thrown again as a plain vl_err.
  static void _cleanup();
  // True inside the reserved range (also in the former range of a closed database).
  static int is_persistent(const void* address);
  // Stable when a database is mapped at another address.
  static unsigned compute_ptr_hash(const void* address);
  static unsigned get_page_size();
  // Persistent blocks go back to their database, others to the transient delete
  // function or the heap; null does nothing.
  static void free_memory(void* address);
  // Makes the page of address readable (writable with for_write) without waiting for a
  // fault; an address of no open database is ignored.
  static void touch(const void* address, int for_write);
  // The engine's list of known typespecs.
  static void register_type(vl_typespec* ts);
  static void deregister_type(vl_typespec* ts);
  // 1 when logging was switched off; 0 with transactions on or logging already off.
  static int disable_logging();
  // Pages that hold no changes given back (their next access reads the file again);
  // the number released. return_memory answers 0 when length or flag is 0.
  static unsigned return_memory(const void* address, unsigned length, int flag);
  static unsigned return_all_pages();
  // The most undo steps a database keeps; 0, the default, means no limit.
  static void set_maximum_undo_operations(unsigned n);
  // The typespec list and every open database checked; failures are engine assertions.
  static void self_check();
  static void set_transient_delete_function(void (*function)(void*));
  static void (*get_transient_delete_function())(void*);
  static void thread_attach(void*) {}
  static void thread_detach(void*) {}
  // address plus delta; null stays null.
  static void* relocate_pointer(void* address, int delta);

  static int release_major() { return 2; }
  static int release_minor() { return 5; }
  static int release_maintenance() { return 0; }
  static const char* release_name() { return "2.5.0"; }
  static const char* product_name() { return "Vaultine object database 2.5.0"; }
  static const char* storage_system_name() { return product_name(); }
  static const char* language_interface_name() { return nullptr; }
  static int language_interface_release_major() { return 0; }
  static int language_interface_release_minor() { return 0; }
};

}  // namespace vl_vlt
