// Reports of the engine's exceptions, the assertion report and the system error texts.
#include "Engine/vl_err.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/env_util.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Text.h"

namespace vl_vlt {

// Read by _VKR_assertion_violation, which mentions the fault handler in its message when this is
// not 0. volatile makes each read go to memory but gives no ordering between threads.
volatile int vl_handling_page_fault = 0;

namespace {

// One more than the longest report, for the terminating zero; longer reports are cut.
constexpr size_t kReportBuffer = vl_err_report_max + 1;

// The copy comes from malloc because report_ is released with free. Null text or failed allocation
// gives null instead of an exception, so copying an exception cannot throw; the copy merely lacks
// its report.
char* copy_text(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Thrown when even the report buffer cannot be had: an exception without report.
struct out_of_memory_without_report : vl_err_out_of_virtual_memory {
  // Avoids the formatting constructor, which would call setup_msg and ask for the missing buffer
  // again.
  out_of_memory_without_report() = default;
};

[[noreturn]] void throw_out_of_memory() {
  out_of_memory_without_report e;
  // The cast makes the thrown object a plain vl_err_out_of_virtual_memory, so the local type never
  // leaves this file.
  throw static_cast<vl_err_out_of_virtual_memory&>(e);
}

}  // namespace

vl_err::vl_err(const char* format, ...) {
  va_list args;
  va_start(args, format);
  setup_msg("vl_err", format, args);
  va_end(args);
}

vl_err::vl_err(const vl_err& other) : report_(copy_text(other.report_)) {}

vl_err& vl_err::operator=(const vl_err& other) {
  // Without this test, self-assignment would free the text and then copy from it.
  if (this == &other) return *this;
  std::free(report_);
  report_ = copy_text(other.report_);
  return *this;
}

vl_err::~vl_err() { std::free(report_); }

// Builds "class - message" in a new buffer that the exception owns. For vl_err_misc the prefix
// takes 14 characters, so the message starts at buffer + 14. A null format leaves the prefix
// alone.
void vl_err::setup_msg(const char* class_name, const char* format, va_list args) {
  char* buffer = static_cast<char*>(std::malloc(kReportBuffer));
  // This replaces the exception being built: a vl_err_file would reach the handlers as
  // vl_err_out_of_virtual_memory.
  if (!buffer) throw_out_of_memory();
  int used = std::snprintf(buffer, kReportBuffer, "%s - ", class_name);
  // snprintf returns the length it wanted, or a negative value on error. Without both tests the
  // remaining size could wrap to a huge number.
  if (format && used >= 0 && static_cast<size_t>(used) < kReportBuffer)
    std::vsnprintf(buffer + used, kReportBuffer - used, format, args);
  // Freed only after formatting, so arguments pointing into the old report stay valid until then.
  std::free(report_);
  report_ = buffer;
  // Stops a debugger where the exception is constructed, with the report already set. Without a
  // debugger or handler, SIGTRAP ends the process.
  if (_VKR_getenv("VL_VLT_DEF_BREAK_ACTION")) std::raise(SIGTRAP);
}

void vl_err::print() const {
  const char* report = report_ ? report_ : "";
  std::fprintf(stderr, "Vaultine unhandled exception:\n  %s\n", report);
  std::fflush(stderr);
}

// Each class needs its own variadic constructor, as "..." cannot be passed on to a base. #name
// puts the class name in front of the report.
#define VL_DEFINE_ERR(name)                  \
  name::name(const char* format, ...) {      \
    va_list args;                            \
    va_start(args, format);                  \
    setup_msg(#name, format, args);          \
    va_end(args);                            \
  }

// A class declared with this constructor but missing from the list fails only at link time, once
// something uses it.
VL_DEFINE_ERR(vl_err_internal)
VL_DEFINE_ERR(vl_err_not_supported)
VL_DEFINE_ERR(vl_err_opened_read_only)
VL_DEFINE_ERR(vl_err_database_exists)
VL_DEFINE_ERR(vl_err_database_in_use)
VL_DEFINE_ERR(vl_err_root_exists)
VL_DEFINE_ERR(vl_err_database_not_open)
VL_DEFINE_ERR(vl_err_address_space_exhausted)
VL_DEFINE_ERR(vl_err_address_space_assigned)
VL_DEFINE_ERR(vl_err_database_is_deleted)
VL_DEFINE_ERR(vl_err_database_needs_recovery)
VL_DEFINE_ERR(vl_err_database_recovery)
VL_DEFINE_ERR(vl_err_invalid_root_value)
VL_DEFINE_ERR(vl_err_not_a_database)
VL_DEFINE_ERR(vl_err_illegal_pointer)
VL_DEFINE_ERR(vl_err_version_mismatch)
VL_DEFINE_ERR(vl_err_database_transient)
VL_DEFINE_ERR(vl_err_deref_transient_pointer)
VL_DEFINE_ERR(vl_err_err_invalid_root_value)
VL_DEFINE_ERR(vl_err_invalid_pathname)
VL_DEFINE_ERR(vl_err_database_log)
VL_DEFINE_ERR(vl_err_recursive_fault_detected)
VL_DEFINE_ERR(vl_err_database_not_found)
VL_DEFINE_ERR(vl_err_database_is_locked)
VL_DEFINE_ERR(vl_err_write_permission_denied)
VL_DEFINE_ERR(vl_err_operator_new_args)
VL_DEFINE_ERR(vl_err_file)
VL_DEFINE_ERR(vl_err_cant_open_file)
VL_DEFINE_ERR(vl_err_cant_write_to_file)
VL_DEFINE_ERR(vl_err_cant_read_from_file)
VL_DEFINE_ERR(vl_err_trans)
VL_DEFINE_ERR(vl_err_trans_wrong_type)
VL_DEFINE_ERR(vl_err_misc)
VL_DEFINE_ERR(vl_err_out_of_virtual_memory)
VL_DEFINE_ERR(vl_err_alloc)
VL_DEFINE_ERR(vl_err_heap_corruption)
VL_DEFINE_ERR(vl_err_relocation)
VL_DEFINE_ERR(vl_err_root_type_mismatch)
VL_DEFINE_ERR(vl_err_unmarked_type)
VL_DEFINE_ERR(vl_err_cursor_at_end)
VL_DEFINE_ERR(vl_err_cursor_not_at_object)

#undef VL_DEFINE_ERR

namespace {

// One buffer for all callers: a returned text holds until the next call of system_error_text.
char gSystemErrorText[512];

std::string description_of(unsigned long code) {
  std::string text = tomelo::SystemErrorText(static_cast<DWORD>(code));
  return text.empty() ? "Unknown error." : text;
}

}  // namespace

const char* system_error_text(unsigned long code) {
  // Code 5 gives "(5) " and its description, cut to 511 characters if longer.
  std::snprintf(gSystemErrorText, sizeof gSystemErrorText, "(%lu) %s", code, description_of(code).c_str());
  return gSystemErrorText;
}

// Call it directly after the failing call, since later system calls may change the last error.
const char* system_error_text() { return system_error_text(GetLastError()); }

// Always throws. The caller passes the code, so formatting the message cannot disturb it.
void vl_system_failure(unsigned long code, const char* format, ...) {
  char message[kReportBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The finished message goes in as an argument, not as the format, so a percent sign in it stays
  // plain text.
  throw vl_err_internal("%s - %s\n%s (%lu)\n", message, description_of(code).c_str(), "", code);
}

}  // namespace vl_vlt

namespace {

// The module stem of a source file: its name without folders and extension.
void module_stem(const char* file, char* out, size_t size) {
  const char* name = file ? file : "";
  // The folders go first, so that a dot in a folder name is not taken for the extension.
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  size_t n = std::strlen(name);
  // Cuts at the last dot: "Engine/vl_err.cpp" gives "vl_err", "a.b.cpp" gives "a.b".
  if (const char* dot = std::strrchr(name, '.')) n = static_cast<size_t>(dot - name);
  // Keeps room for the terminating zero; size must be at least 1.
  if (n >= size) n = size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

}  // namespace

extern "C" unsigned _VKR_assertion_violation(const char* expression, const char* file, int line) {
  char stem[256];
  module_stem(file, stem, sizeof stem);
  const char* during = vl_vlt::vl_handling_page_fault ? "during fault handler " : "";
  throw vl_vlt::vl_err_internal("Assertion \"%s\" failed %sat line %d of file %s", expression, during, line, stem);
}
