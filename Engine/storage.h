// The engine's files: one storage_file per open database or log, and the open error kinds.
#pragma once
#include <cstddef>

#include "Platform/Win32/WinTypes.h"

struct IStorage;
struct IStream;

namespace vl_vlt {

// Why an open failed; the database object turns each into its exception.
enum storage_open_kind {
  storage_opened = 0,
  storage_denied = 1,          // access denied, locked or damaged
  storage_exists = 3,
  storage_other = 6,
  storage_too_many_files = 7,
  storage_invalid_name = 8,
  storage_not_found = 9,
  storage_disk_full = 10,
  storage_invalid_folder = 11,
  storage_write_protected = 12,
};

// Open flags as the database object passes them: the two low bits choose the access.
enum : int {
  storage_read = 0,
  storage_write = 1,
  storage_read_write = 2,
  storage_no_access = 3,
  storage_create = 0x200,
  storage_truncate = 0x400,
};

// The kind of a Win32 error code of a failed open; errno tells a file met on the way
// to the name (ENOTDIR) from a missing folder, which the code alone does not.
int storage_kind_of(DWORD code, int err);

// A file of the engine, or a stream of a compound file. A plain read open of a file lets
// others read; every other open is exclusive, also against other processes. Reads,
// writes, seeks and flushes of a file throw the file exceptions; a stream's read, write
// and seek answer short counts instead, and its flush (the stream's commit) throws as a
// file's does. Opens report a kind and a text. Copies share the handle: the owner closes
// it (close or remove), never the destructor; an owning copy holds its own references
// on the storage and the stream.
class storage_file {
 public:
  storage_file() = default;
  ~storage_file();
  storage_file(const storage_file&) = delete;
  storage_file& operator=(const storage_file&) = delete;

  // False with *kind and the system error text in error_text on failure.
  bool open_file(const char* path, int flags, int mode, int* kind, char* error_text, size_t error_size);
  // The stream wide_name of storage, created (create non-zero) or opened with the
  // storage's mode flags; narrow_name, when given, is the name kept (else the wide name
  // in the narrow code page). False with *kind and "<code> when creating or opening
  // stream <name>" in error_text when the storage refuses.
  bool open_stream(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, DWORD storage_mode,
                   int create, int* kind, char* error_text, size_t error_size);

  // Bytes moved. A write that fills the disk returns the short count.
  DWORD read(void* buffer, DWORD count);
  DWORD write(const void* buffer, DWORD count);
  // whence 0 from the start, 2 from the end (a stream: any other from the current
  // position); the new position.
  DWORD seek(LONG offset, int whence);
  // Everything written reaches the disk (fdatasync: the data and the size); 0.
  int flush();
  void close();
  // Closes and deletes the file; true when deleted. A stream is released and its element
  // destroyed in the storage, whose reference and the names stay until reset.
  bool remove();
  // True for the same path, byte for byte, and no storage on either side; or for the
  // same storage object (by identity) and the same stream name.
  bool same_file(const char* name, IStorage* storage) const;
  // Takes the other's handle; a borrowed copy shares its name instead of owning one.
  void copy(const storage_file& other, bool borrowed);
  // Forgets everything without closing the handle; an owning stream object releases its
  // stream and storage.
  void reset();

  const char* name() const { return name_; }
  const WCHAR* wide_name() const { return wide_name_; }
  IStorage* storage() const { return storage_; }
  bool is_open() const { return file_ != nullptr || stream_ != nullptr; }

 private:
  char* name_ = nullptr;
  HANDLE file_ = nullptr;
  IStorage* storage_ = nullptr;
  IStream* stream_ = nullptr;
  WCHAR* wide_name_ = nullptr;
  bool borrowed_ = false;
};

// Test hooks for crash tests. The nth write from now fails: with ENOSPC it stores half
// its bytes and returns the short count, with another errno it throws as a write fault.
// The nth flush from now ends the process with exit_status before it syncs anything.
// 0 switches a hook off.
void storage_test_fail_write(int nth, int err);
void storage_test_stop_at_flush(int nth, int exit_status);
// With on, every write first keeps what it overwrites; a sync forgets that file's kept
// bytes, and the stop of storage_test_stop_at_flush puts all kept bytes back before it
// ends the process, as a power cut would lose what never reached the disk.
void storage_test_drop_unsynced(bool on);

// The narrow code page's form of a wide text (length -1: up to its zero) in out, the
// bytes written with the zero; vl_err_file "Converting wide-char to multi-byte failed: %s"
// when it does not fit. widen is the reverse, in characters.
int vl_narrow(const WCHAR* text, int length, char* out, int size);
int vl_widen(const char* text, WCHAR* out, int size);

// Syncs the folder that holds path, so that a file created there survives a crash.
void storage_sync_folder(const char* path);
// Syncs of files (not folders) made by this process.
unsigned long storage_flush_count();

}  // namespace vl_vlt
