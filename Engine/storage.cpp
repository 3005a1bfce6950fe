// Database and log files on the platform's file handles, and databases in a stream of a compound storage.
/*
** A STORAGE FILE
**
** STATES
**
**   empty --open_file--> file   --close/remove--> empty
**   empty --open_stream--> stream --close--> empty; --remove--> storage only (the element
**        destroyed) --reset--> empty
**
** INVARIANTS
**
**   1. At most one of file and stream is in use; a file never has a wide name.
**   2. A stream object owns one reference to its storage and one to its stream, unless it
**      is a borrowed copy, which owns nothing.
**   3. A stream's sync is its commit, and a commit the storage refused is a write error.
*/
#include "Engine/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/process_support.h"
#include "Platform/Com/Storage.h"
#include "Platform/Win32/Text.h"
#include "Engine/vl_err.h"
#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Handles.h"
#include "Platform/Win32/LastError.h"

namespace vl_vlt {

namespace {

// Gives the database one read, write, seek and flush interface over either a platform file handle
// or a stream in a compound storage. Opening fills the members, storage_ then picks the branch in
// the other operations, and reset drops what the object owns. Failed opens come back as a kind and
// a text, while failed file reads, writes and syncs throw. These counters and the kept writes are
// shared by all storage_file objects; they let tests fail a chosen write, or end the process at a
// chosen flush with unsynced file writes undone.
int gFailWriteIn = 0;
int gFailWriteErrno = 0;
// Counts down to the flush that ends the process: 1 means the next one, 0 means off.
int gStopAtFlushIn = 0;
int gStopExitStatus = 0;
unsigned long gFlushes = 0;

// What a write overwrote, kept until its file is synced (test mode only).
struct kept_bytes {
  HANDLE file;
  DWORD offset;
  DWORD old_size;  // the file's size before the write
  // Holds only bytes that existed before the write, so it is empty for a plain append; growth is
  // undone through old_size instead.
  std::vector<char> old;
};
bool gDropUnsynced = false;
std::vector<kept_bytes>* gKept = nullptr;

// Must run before the write, while the old bytes can still be read. For a write of 50 bytes at
// offset 80 in a file of 100, it keeps bytes 80 to 99 and the size 100.
void keep_overwritten(HANDLE file, DWORD count) {
  DWORD position = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
  kept_bytes kept{file, position, GetFileSize(file, nullptr), {}};
  if (position < kept.old_size) {
    kept.old.resize(std::min<DWORD>(count, kept.old_size - position));
    DWORD got = 0;
    ReadFile(file, kept.old.data(), DWORD(kept.old.size()), &got, nullptr);
    kept.old.resize(got);
    // The read moved the file position, and the caller's write has to land where it was.
    SetFilePointer(file, LONG(position), nullptr, FILE_BEGIN);
  }
  if (!gKept) gKept = new std::vector<kept_bytes>;
  gKept->push_back(std::move(kept));
}

void put_back_unsynced() {
  if (!gKept) return;
  // Newest first: where writes overlap, the oldest saved bytes go in last, which restores the
  // contents as of the last sync.
  for (auto k = gKept->rbegin(); k != gKept->rend(); ++k) {
    DWORD done = 0;
    SetFilePointer(k->file, LONG(k->offset), nullptr, FILE_BEGIN);
    if (!k->old.empty()) WriteFile(k->file, k->old.data(), DWORD(k->old.size()), &done, nullptr);
    // The write had extended the file, so it is cut back to its former size.
    if (GetFileSize(k->file, nullptr) > k->old_size) {
      SetFilePointer(k->file, LONG(k->old_size), nullptr, FILE_BEGIN);
      SetEndOfFile(k->file);
    }
  }
  gKept->clear();
}

// Once a file is synced its earlier writes count as durable and must no longer be undone; entries
// of other files stay.
void forget_kept(HANDLE file) {
  if (!gKept) return;
  std::erase_if(*gKept, [file](const kept_bytes& k) { return k.file == file; });
}

char* copy_text(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(checked_malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

bool is_device_path(const char* path) {
  return std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "//./", 4) == 0;
}

DWORD access_of(int flags) {
  switch (flags & 3) {
    case storage_read: return GENERIC_READ;
    case storage_write: return GENERIC_WRITE;
    case storage_read_write: return GENERIC_READ | GENERIC_WRITE;
    default: return 0;
  }
}

DWORD disposition_of(const char* path, int flags) {
  // A device cannot be created or truncated, so those flags are ignored for it.
  if (is_device_path(path)) return OPEN_EXISTING;
  bool create = flags & storage_create;
  bool truncate = flags & storage_truncate;
  if (create && truncate) return CREATE_ALWAYS;
  if (create) return OPEN_ALWAYS;
  // TRUNCATE_EXISTING requires write access; a read-only open with the truncate flag therefore
  // falls through and leaves the contents alone.
  if (truncate && (access_of(flags) & GENERIC_WRITE)) return TRUNCATE_EXISTING;
  return OPEN_EXISTING;
}

// The kernel does not fault on a page the engine has not fetched: it answers EFAULT.
// Such buffers are copied through a transient one, so the copy faults and fetches.
constexpr DWORD kBounceSize = 64 * 1024;

// Goes on from *done, which the caller hands over from its direct attempt. A count of 150000
// starting at 0 is read as 65536, 65536 and 18928 bytes.
BOOL read_bounced(HANDLE file, char* buffer, DWORD count, DWORD* done) {
  std::vector<char> bounce(std::min(count, kBounceSize));
  while (*done < count) {
    DWORD chunk = std::min<DWORD>(count - *done, kBounceSize);
    DWORD got = 0;
    if (!ReadFile(file, bounce.data(), chunk, &got, nullptr)) return FALSE;
    std::memcpy(buffer + *done, bounce.data(), got);
    *done += got;
    // A short chunk means the end of the file; without this stop the loop would repeat empty reads
    // for ever.
    if (got < chunk) break;
  }
  return TRUE;
}

BOOL write_bounced(HANDLE file, const char* buffer, DWORD count, DWORD* done) {
  std::vector<char> bounce(std::min(count, kBounceSize));
  while (*done < count) {
    DWORD chunk = std::min<DWORD>(count - *done, kBounceSize);
    std::memcpy(bounce.data(), buffer + *done, chunk);
    DWORD put = 0;
    BOOL ok = WriteFile(file, bounce.data(), chunk, &put, nullptr);
    *done += put;
    // The bytes that did go out are already added, so when the disk fills up the caller can still
    // return the true short count.
    if (!ok) return FALSE;
  }
  return TRUE;
}

// True when the test hook says this write fails; counts the write.
bool write_hook_fires() {
  // With nth set to 3, two writes pass and the third fails; the counter then rests at 0 and the
  // hook is off. File and stream writes share this one count.
  if (gFailWriteIn <= 0) return false;
  return --gFailWriteIn == 0;
}

}  // namespace

int storage_kind_of(DWORD code, int err) {
  switch (code) {
    case ERROR_PATH_NOT_FOUND:
      // The errno value splits one platform code in two: ENOTDIR means that some part of the path
      // is not a folder, as opposed to a part that does not exist.
      if (err == ENOTDIR) return storage_invalid_folder;
      return storage_not_found;
    case ERROR_FILE_NOT_FOUND: return storage_not_found;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_MORE_FILES: return storage_too_many_files;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DRIVE_LOCKED:
    case ERROR_DIRECT_ACCESS_HANDLE:
    case ERROR_FILE_INVALID:
    case 1126:
    case 1127:
    case 1128:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT: return storage_denied;
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return storage_invalid_folder;
    // A failing device (EIO) is a write fault as far as the database can tell.
    case ERROR_GEN_FAILURE:
    case ERROR_WRITE_PROTECT:
    case ERROR_WRITE_FAULT:
    case ERROR_OPEN_FAILED: return storage_write_protected;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return storage_disk_full;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return storage_exists;
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return storage_invalid_name;
    default: return storage_other;
  }
}

// Drops references and names through reset, which forgets a file handle without closing it;
// CloseHandle is called in close.
storage_file::~storage_file() { reset(); }

bool storage_file::open_file(const char* path, int flags, int mode, int* kind, char* error_text, size_t error_size) {
  VL_ASSERT(wide_name_ == 0);
  VL_ASSERT(file_ == 0);
  VL_ASSERT(path != nullptr);
  // Only an open with no flags at all lets others read the file at the same time; any other flags
  // ask for exclusive use.
  DWORD share = flags == 0 ? FILE_SHARE_READ : 0;
  HANDLE h = CreateFileA(path, access_of(flags), share, nullptr, disposition_of(path, flags), FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved first, before another call can overwrite errno, since storage_kind_of needs it.
    int err = errno;
    DWORD code = GetLastError();
    if (error_text && error_size > 0) {
      std::strncpy(error_text, system_error_text(code), error_size - 1);
      // strncpy writes no terminator when the text fills the buffer.
      error_text[error_size - 1] = '\0';
    }
    if (kind) *kind = storage_kind_of(code, err);
    return false;
  }
  // Members change only after the open succeeded, so a failed open leaves the object as it was.
  reset();
  file_ = h;
  name_ = copy_text(path);
  if (kind) *kind = storage_opened;
  return true;
}

namespace {

struct storage_code {
  HRESULT code;
  const char* name;
  int kind;
};

// The storage's answers the database tells apart; any other failure is unexpected.
constexpr storage_code k_stream_codes[] = {
    {STG_E_INVALIDFUNCTION, "STG_E_INVALIDFUNCTION", storage_denied},
    {STG_E_FILENOTFOUND, "STG_E_FILENOTFOUND", storage_not_found},
    {STG_E_TOOMANYOPENFILES, "STG_E_TOOMANYOPENFILES", storage_too_many_files},
    {STG_E_ACCESSDENIED, "STG_E_ACCESSDENIED", storage_denied},
    {STG_E_INSUFFICIENTMEMORY, "STG_E_INSUFFICIENTMEMORY", storage_denied},
    {STG_E_INVALIDPOINTER, "STG_E_INVALIDPOINTER", storage_denied},
    {STG_E_FILEALREADYEXISTS, "STG_E_FILEALREADYEXISTS", storage_exists},
    {STG_E_INVALIDPARAMETER, "STG_E_INVALIDPARAMETER", storage_denied},
    {STG_E_INVALIDNAME, "STG_E_INVALIDNAME", storage_denied},
    {STG_E_INVALIDFLAG, "STG_E_INVALIDFLAG", storage_other},
    {STG_E_REVERTED, "STG_E_REVERTED", storage_denied},
};

void stream_open_failed(HRESULT hr, const char* name, int* kind, char* error_text, size_t error_size) {
  // These defaults stand for a code missing from the table, such as the E_UNEXPECTED that
  // open_stream passes for a null stream; a match replaces both kind and text.
  int k = storage_other;
  char text[1200];
  std::snprintf(text, sizeof text, "Unexpected error while creating or opening stream %s", name);
  for (const storage_code& c : k_stream_codes) {
    if (c.code != hr) continue;
    k = c.kind;
    std::snprintf(text, sizeof text, "%s when creating or opening stream %s", c.name, name);
  }
  if (kind) *kind = k;
  if (error_text && error_size > 0) {
    std::strncpy(error_text, text, error_size - 1);
    error_text[error_size - 1] = '\0';
  }
}

WCHAR* copy_wide(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  auto* copy = static_cast<WCHAR*>(checked_malloc((n + 1) * sizeof(WCHAR)));
  std::memcpy(copy, text, (n + 1) * sizeof(WCHAR));
  return copy;
}

// Two references name one object when they answer the same identity.
bool same_object(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  IUnknown* ia = nullptr;
  IUnknown* ib = nullptr;
  bool same = a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia)) == S_OK &&
              b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib)) == S_OK && ia == ib;
  // Each successful QueryInterface added a reference, which has to go back even if the other query
  // failed or the identities differ.
  if (ia) ia->Release();
  if (ib) ib->Release();
  return same;
}

}  // namespace

// Returns the byte count including the terminator in both modes. With length -1 the conversion
// writes the terminator itself; with an explicit length it does not, so one is added here. Five
// single-byte characters thus need a size of at least 6 and give 6.
int vl_narrow(const WCHAR* text, int length, char* out, int size) {
  int n = WideCharToMultiByte(CP_ACP, 0, text, length, out, size, nullptr, nullptr);
  if (n <= 0) throw vl_err_file("Converting wide-char to multi-byte failed: %s", system_error_text());
  if (length >= 0) {
    if (n >= size) throw vl_err_file("Converting wide-char to multi-byte failed: %s",
                                     system_error_text(ERROR_INSUFFICIENT_BUFFER));
    out[n++] = '\0';
  }
  return n;
}

int vl_widen(const char* text, WCHAR* out, int size) {
  int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, out, size);
  if (n <= 0) throw vl_err_file("Converting multi-byte to wide-char failed: %s", system_error_text());
  return n;
}

// The storage reference and the names are taken before the stream is opened. After a failure they
// stay set with stream_ null until close or reset drops them, and opening a stream again before
// that trips the first assertion.
bool storage_file::open_stream(IStorage* storage, const WCHAR* wide_name, const char* narrow_name, DWORD storage_mode,
                               int create, int* kind, char* error_text, size_t error_size) {
  VL_ASSERT(storage_ == 0);
  VL_ASSERT(stream_ == 0);
  VL_ASSERT(file_ == 0);
  VL_ASSERT(storage != nullptr && wide_name != nullptr);
  reset();
  // Paired with the Release in reset.
  storage->AddRef();
  storage_ = storage;
  wide_name_ = copy_wide(wide_name);
  if (narrow_name) {
    name_ = copy_text(narrow_name);
  } else {
    char narrow[1024];
    vl_narrow(wide_name, -1, narrow, sizeof narrow);
    name_ = copy_text(narrow);
  }
  IStream* stream = nullptr;
  HRESULT hr = create ? storage->CreateStream(wide_name, storage_mode, 0, 0, &stream)
                      : storage->OpenStream(wide_name, nullptr, storage_mode, 0, &stream);
  if (FAILED(hr) || !stream) {
    if (stream) stream->Release();
    // A success code without a stream is still a failure, so it is reported as E_UNEXPECTED.
    stream_open_failed(FAILED(hr) ? hr : E_UNEXPECTED, name_, kind, error_text, error_size);
    return false;
  }
  stream_ = stream;
  if (kind) *kind = storage_opened;
  return true;
}

DWORD storage_file::read(void* buffer, DWORD count) {
  if (storage_) {
    VL_ASSERT(stream_);
    ULONG done = 0;
    stream_->Read(buffer, count, &done);
    return done;
  }
  VL_ASSERT(file_ != nullptr);
  DWORD done = 0;
  if (ReadFile(file_, buffer, count, &done, nullptr)) return done;
  // ERROR_NOACCESS is the platform's form of the EFAULT described at the bounce helpers. If the
  // second attempt fails too, the next test looks at that attempt's error.
  if (GetLastError() == ERROR_NOACCESS && read_bounced(file_, static_cast<char*>(buffer), count, &done)) return done;
  // Running out of data is no error: the caller gets the count read so far.
  if (GetLastError() == ERROR_NO_DATA_DETECTED) return done;
  throw vl_err_cant_read_from_file("ReadFile failed: %s", system_error_text());
}

DWORD storage_file::write(const void* buffer, DWORD count) {
  if (storage_) {
    VL_ASSERT(stream_);
    ULONG done = 0;
    if (write_hook_fires()) {
      // Any errno but ENOSPC throws without writing. ENOSPC plays a full disk: half the bytes are
      // written, 4096 of 8192, and the short count is returned.
      if (gFailWriteErrno != ENOSPC)
        throw vl_err_cant_write_to_file("WriteFile failed: %s",
                                        system_error_text(tomelo::win32::Win32ErrorFromErrno(gFailWriteErrno)));
      stream_->Write(buffer, count / 2, &done);
      return done;
    }
    stream_->Write(buffer, count, &done);
    return done;
  }
  VL_ASSERT(file_ != nullptr);
  DWORD done = 0;
  if (write_hook_fires()) {
    if (gFailWriteErrno != ENOSPC)
      throw vl_err_cant_write_to_file("WriteFile failed: %s",
                                      system_error_text(tomelo::win32::Win32ErrorFromErrno(gFailWriteErrno)));
    WriteFile(file_, buffer, count / 2, &done, nullptr);
    return done;
  }
  // Only file writes are kept; a stream write has returned above and is not undone at a stop.
  if (gDropUnsynced) keep_overwritten(file_, count);
  if (WriteFile(file_, buffer, count, &done, nullptr)) return done;
  if (GetLastError() == ERROR_NOACCESS && write_bounced(file_, static_cast<const char*>(buffer), count, &done))
    return done;
  // When the bounced attempt ran, this is its error rather than that of the direct write.
  DWORD code = GetLastError();
  // A full disk is not an error here: the caller sees the short count.
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return done;
  throw vl_err_cant_write_to_file("WriteFile failed: %s", system_error_text(code));
}

DWORD storage_file::seek(LONG offset, int whence) {
  if (storage_) {
    VL_ASSERT(stream_);
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER position;
    position.QuadPart = 0;
    // For a stream any whence other than 0 and 2 means the current position, whereas a file throws
    // on it below.
    stream_->Seek(move, whence == 0 ? STREAM_SEEK_SET : whence == 2 ? STREAM_SEEK_END : STREAM_SEEK_CUR, &position);
    return DWORD(position.QuadPart);
  }
  VL_ASSERT(file_ != nullptr);
  if (whence != 0 && whence != 2) throw vl_err_file("SetFilePointer failed: Invalid whence - %d", whence);
  // INVALID_SET_FILE_POINTER is also the low half of a possible position, so only the last error
  // tells a failure apart, and a stale one must be cleared first.
  SetLastError(NO_ERROR);
  DWORD position = SetFilePointer(file_, offset, nullptr, whence == 0 ? FILE_BEGIN : FILE_END);
  if (position == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
    throw vl_err_file("SetFilePointer failed: %s", system_error_text());
  return position;
}

int storage_file::flush() {
  VL_ASSERT(file_ != nullptr || stream_ != nullptr);
  // Stops before the sync, so this flush makes nothing durable. _exit skips exit handlers and
  // buffered output, much like a sudden end of the process.
  if (gStopAtFlushIn > 0 && --gStopAtFlushIn == 0) {
    put_back_unsynced();
    _exit(gStopExitStatus);
  }
  if (storage_) {
    // A commit that did not reach the storage must not pass for a sync: the commit
    // protocol would go on as if its step were durable.
    HRESULT hr = stream_->Commit(STGC_DEFAULT);
    if (FAILED(hr)) throw vl_err_cant_write_to_file("IStream::Commit failed: (0x%08x) %s", unsigned(hr), name_);
    ++gFlushes;
    return 0;
  }
  // The data and what reading it back needs (the size), as the commit's steps require;
  // a change of times alone is not waited for.
  const int fd = tomelo::win32::FileDescriptorOf(file_);
  // Without a descriptor behind the handle, the platform's own flush does the work.
  if (fd < 0 ? !FlushFileBuffers(file_) : ::fdatasync(fd) != 0) {
    // fdatasync reports through errno, but system_error_text below reads the platform's last
    // error, so the code is carried over.
    if (fd >= 0) SetLastError(tomelo::win32::Win32ErrorFromErrno(errno));
    throw vl_err_cant_write_to_file("FlushFileBuffers failed: %s", system_error_text());
  }
  ++gFlushes;
  // Reached only after a successful sync; a failed one throws above and its writes can still be
  // undone.
  forget_kept(file_);
  return 0;
}

void storage_file::close() {
  if (file_) CloseHandle(file_);
  file_ = nullptr;
  reset();
}

bool storage_file::remove() {
  if (storage_) {
    VL_ASSERT(stream_);
    // The stream is let go before its element is destroyed. storage_ and the names stay set
    // afterwards, so the object needs a reset before its next use.
    if (!borrowed_) stream_->Release();
    stream_ = nullptr;
    return storage_->DestroyElement(wide_name_) == S_OK;
  }
  // close frees name_ through reset, so the name is taken out of the object first. A borrowed
  // object does not own its name and works on a duplicate.
  char* name = borrowed_ ? copy_text(name_) : name_;
  if (!borrowed_) name_ = nullptr;
  // The handle is closed before the file is deleted.
  close();
  bool removed = name && DeleteFileA(name);
  checked_free(name);
  return removed;
}

bool storage_file::same_file(const char* name, IStorage* storage) const {
  if (!name || !name_) return false;
  // True when just one side has a storage: a plain file never matches a stream, even under the
  // same name.
  if (!storage_ != !storage) return false;
  if (storage_ && !same_object(storage_, storage)) return false;
  // The names are compared byte by byte, so two spellings of one path count as different files.
  return std::strcmp(name, name_) == 0;
}

void storage_file::copy(const storage_file& other, bool borrowed) {
  reset();
  // The handle is shared, not duplicated, in either kind of copy: closing it through one object
  // makes it invalid for the others.
  file_ = other.file_;
  storage_ = other.storage_;
  stream_ = other.stream_;
  borrowed_ = borrowed;
  if (borrowed) {
    // A borrowed copy points at the other object's own strings, so it must not be used after that
    // object is reset or opened anew.
    name_ = other.name_;
    wide_name_ = other.wide_name_;
    return;
  }
  name_ = copy_text(other.name_);
  if (other.wide_name_) wide_name_ = copy_wide(other.wide_name_);
  // A full copy takes references of its own, which its reset later releases.
  if (stream_) stream_->AddRef();
  if (storage_) storage_->AddRef();
}

void storage_file::reset() {
  // A borrowed copy skips the releases, because its references and names belong to the object it
  // was copied from.
  if (!borrowed_) {
    if (stream_) stream_->Release();
    if (storage_) storage_->Release();
    checked_free(name_);
    checked_free(wide_name_);
  }
  name_ = nullptr;
  wide_name_ = nullptr;
  file_ = nullptr;
  storage_ = nullptr;
  stream_ = nullptr;
  // An emptied object counts as an owner again, so whatever the next open stores in it is released
  // properly.
  borrowed_ = false;
}

void storage_test_fail_write(int nth, int err) {
  gFailWriteIn = nth;
  gFailWriteErrno = err;
}

void storage_test_stop_at_flush(int nth, int exit_status) {
  gStopAtFlushIn = nth;
  gStopExitStatus = exit_status;
}

void storage_test_drop_unsynced(bool on) {
  gDropUnsynced = on;
  // Drops the saved bytes, so a later stop cannot put back contents from before the mode was
  // turned off.
  if (!on && gKept) gKept->clear();
}

// Syncs the folder that holds path, since syncing a file does not make its entry in the folder
// durable.
void storage_sync_folder(const char* path) {
  std::string folder(path);
  size_t slash = folder.rfind('/');
  // "a/b" gives "a", "/b" gives "/" and a bare "b" gives the current folder.
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // nothing to sync through: the file's own sync is all there is
  ::fsync(fd);
  ::close(fd);
}

// Counts completed syncs and commits; one that threw is not included.
unsigned long storage_flush_count() { return gFlushes; }

}  // namespace vl_vlt
