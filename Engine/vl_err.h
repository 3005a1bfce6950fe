// The engine's exceptions: one report text ("class - message"), one class per kind of failure.
#pragma once
#include <cstdarg>

namespace vl_vlt {

// Thrown by value, caught by reference. The report holds at most 1023 characters;
// a longer message is cut. Subclasses add nothing: they exist to be caught by type.
class vl_err {
 public:
  explicit vl_err(const char* format, ...) __attribute__((format(printf, 2, 3)));
  vl_err(const vl_err& other);
  vl_err& operator=(const vl_err& other);
  ~vl_err();

  // The report, owned by the exception; null for an exception built without one.
  const char* get_report() const { return report_; }
  // The report on standard error, or in a message box in a windowed process.
  void print() const;

 protected:
  vl_err() = default;
  // Builds the report from the class name, " - " and the formatted message.
  void setup_msg(const char* class_name, const char* format, va_list args);

 private:
  char* report_ = nullptr;
};

// Largest report, in characters, without the terminating zero.
constexpr int vl_err_report_max = 1023;

#define VL_DECLARE_ERR(name, base)                                               \
  class name : public base {                                                     \
   public:                                                                       \
    explicit name(const char* format, ...) __attribute__((format(printf, 2, 3))); \
                                                                                 \
   protected:                                                                    \
    name() = default;                                                            \
  }

VL_DECLARE_ERR(vl_err_internal, vl_err);
VL_DECLARE_ERR(vl_err_not_supported, vl_err);
VL_DECLARE_ERR(vl_err_opened_read_only, vl_err);
VL_DECLARE_ERR(vl_err_database_exists, vl_err);
VL_DECLARE_ERR(vl_err_database_in_use, vl_err);
VL_DECLARE_ERR(vl_err_root_exists, vl_err);
VL_DECLARE_ERR(vl_err_database_not_open, vl_err);
VL_DECLARE_ERR(vl_err_address_space_exhausted, vl_err);
VL_DECLARE_ERR(vl_err_address_space_assigned, vl_err);
VL_DECLARE_ERR(vl_err_database_is_deleted, vl_err);
VL_DECLARE_ERR(vl_err_database_needs_recovery, vl_err);
VL_DECLARE_ERR(vl_err_database_recovery, vl_err);
VL_DECLARE_ERR(vl_err_invalid_root_value, vl_err);
VL_DECLARE_ERR(vl_err_not_a_database, vl_err);
VL_DECLARE_ERR(vl_err_illegal_pointer, vl_err);
VL_DECLARE_ERR(vl_err_version_mismatch, vl_err);
VL_DECLARE_ERR(vl_err_database_transient, vl_err);
VL_DECLARE_ERR(vl_err_deref_transient_pointer, vl_err);
VL_DECLARE_ERR(vl_err_err_invalid_root_value, vl_err);
VL_DECLARE_ERR(vl_err_invalid_pathname, vl_err);
VL_DECLARE_ERR(vl_err_database_log, vl_err);
VL_DECLARE_ERR(vl_err_recursive_fault_detected, vl_err);
VL_DECLARE_ERR(vl_err_database_not_found, vl_err);
VL_DECLARE_ERR(vl_err_database_is_locked, vl_err);
VL_DECLARE_ERR(vl_err_write_permission_denied, vl_err);
VL_DECLARE_ERR(vl_err_operator_new_args, vl_err);
VL_DECLARE_ERR(vl_err_file, vl_err);
VL_DECLARE_ERR(vl_err_cant_open_file, vl_err_file);
VL_DECLARE_ERR(vl_err_cant_write_to_file, vl_err_file);
VL_DECLARE_ERR(vl_err_cant_read_from_file, vl_err_file);
VL_DECLARE_ERR(vl_err_trans, vl_err);
VL_DECLARE_ERR(vl_err_trans_wrong_type, vl_err_trans);
VL_DECLARE_ERR(vl_err_misc, vl_err);
VL_DECLARE_ERR(vl_err_out_of_virtual_memory, vl_err);
VL_DECLARE_ERR(vl_err_alloc, vl_err);
VL_DECLARE_ERR(vl_err_heap_corruption, vl_err);
VL_DECLARE_ERR(vl_err_relocation, vl_err);
VL_DECLARE_ERR(vl_err_root_type_mismatch, vl_err);
VL_DECLARE_ERR(vl_err_unmarked_type, vl_err);
VL_DECLARE_ERR(vl_err_cursor_at_end, vl_err);
VL_DECLARE_ERR(vl_err_cursor_not_at_object, vl_err);

#undef VL_DECLARE_ERR

// Set while the engine resolves a page fault; failed checks then say so in their report.
extern volatile int vl_handling_page_fault;

// The text of the thread's last Win32 error: "(%d) %s", the code and the system's
// description. Kept in one process-wide buffer that the next call overwrites; used
// under the engine lock.
const char* system_error_text();
// The same for a given Win32 error code.
const char* system_error_text(unsigned long code);

// A failed system call of the address-space and page layer: vl_err_internal with
// "message - description\n (code)\n" for the Win32 error code.
[[noreturn]] void vl_system_failure(unsigned long code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace vl_vlt

// A failed internal check: throws vl_err_internal
// "Assertion \"expr\" failed [during fault handler ]at line N of file STEM".
extern "C" [[noreturn]] unsigned _VKR_assertion_violation(const char* expression, const char* file, int line);

#define VL_ASSERT(expr) ((expr) ? (void)0 : (void)_VKR_assertion_violation(#expr, __FILE__, __LINE__))
