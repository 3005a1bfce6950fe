// File handles, attributes, moves and copies, folders and temporary names on POSIX calls.
//
// Share modes: a Windows open states what it lets others do; POSIX has no such thing, so each
// open of a regular file takes an open-file-description lock over the whole file, never
// waiting: a shared lock for a read-only open that lets others read, an exclusive lock for
// any other open. A conflict is ERROR_SHARING_VIOLATION, also between processes, and the lock
// goes with the handle's last descriptor.
#include "Platform/Win32/Files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Time.h"

namespace tomelo::win32 {
namespace {

// The state behind one file handle. CreateFileA fills it, and every later call borrows it through
// a shared_ptr, so a handle closed meanwhile keeps its descriptors open until that call returns.
// Destruction is the single place that releases them, also for an open that fails after its
// descriptor was obtained.
class FileObject : public KernelObject {
 public:
  int fd = -1;
  int lockFd = -1;  // a read-write reopening that carries the exclusive lock of a read-only handle
  bool canRead = false;
  bool canWrite = false;
  // Decides whether share locks and truncation apply and whether ReadFile keeps reading until the
  // request is filled.
  bool regular = false;
  // Absolute path to unlink at the end, empty when nothing is to be deleted; being absolute, it
  // survives a later change of the current folder.
  std::string deleteOnClose;

  // The name goes first, while the share lock is still held; closing the descriptors then lets the
  // lock go.
  ~FileObject() override {
    if (!deleteOnClose.empty()) unlink(deleteOnClose.c_str());
    if (lockFd >= 0) close(lockFd);
    if (fd >= 0) close(fd);
  }
};

// Sets the last error itself, so a caller that gets null only has to return its failure value.
std::shared_ptr<FileObject> fileOf(HANDLE h) {
  auto f = FindHandleOf<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

BOOL failErrno(int err) {
  SetLastErrorFromErrno(err);
  return FALSE;
}

BOOL failPath(int err, const char* path) {
  SetLastErrorForPath(err, path);
  return FALSE;
}

// 0, or EAGAIN when another open file description holds a conflicting lock. A file system
// that offers no such locks (some network and user-space ones) opens without share checks
// rather than not at all.
int setLock(int fd, short type) {
  // Zeroed start and length with SEEK_SET cover the whole file, however far it grows later.
  // Open-file-description locks also require l_pid to be 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  return errno == EACCES || errno == EAGAIN ? EAGAIN : 0;
}

// Opening this path reaches the same file even after its name was moved or reused, and yields a
// separate open file description with its own access mode.
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Returns 0 or EAGAIN. A write lock needs a writable descriptor and a read lock a readable one,
// hence the three cases: shared on fd, exclusive on fd, or exclusive on a second descriptor when a
// read-only handle does not share reading.
int lockForSharing(FileObject& f, bool shared) {
  if (shared) return setLock(f.fd, F_RDLCK);
  if (f.canWrite) return setLock(f.fd, F_WRLCK);
  // An exclusive lock needs a descriptor open for writing: reopen the same file for it alone.
  int lfd = open(procPath(f.fd).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (lfd < 0) return setLock(f.fd, F_RDLCK);  // not writable by us: still keeps writers out
  int err = setLock(lfd, F_WRLCK);
  if (err != 0) {
    // lfd is not yet owned by f, so the destructor would not close it.
    close(lfd);
    return err;
  }
  // The descriptor has to stay open as long as the handle: closing it would drop the lock it
  // carries.
  f.lockFd = lfd;
  return 0;
}

// Returns 0 or an errno. A read-only handle can get here through CREATE_ALWAYS; ftruncate needs
// write access, so the file is reopened for that one step. Closing wfd leaves the share lock
// alone, because that belongs to another open file description.
int truncateToZero(const FileObject& f) {
  if (f.canWrite) return ftruncate(f.fd, 0) == 0 ? 0 : errno;
  int wfd = open(procPath(f.fd).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (wfd < 0) return errno;
  int err = ftruncate(wfd, 0) == 0 ? 0 : errno;
  close(wfd);
  return err;
}

// Opens name per the disposition; *existed tells whether the file was there before.
int openForDisposition(const char* name, int flags, mode_t mode, DWORD disposition, bool* existed) {
  *existed = true;
  // Without O_CREAT a missing file fails with ENOENT. TRUNCATE_EXISTING is not emptied here, since
  // no lock is held yet.
  if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return open(name, flags);
  if (disposition == CREATE_NEW) {
    *existed = false;
    return open(name, flags | O_CREAT | O_EXCL, mode);
  }
  // Create-or-open, told apart exactly so that the caller can report ERROR_ALREADY_EXISTS.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // O_EXCL succeeds only for the call that really creates the file, which makes *existed exact
    // even when others create the same name at the same moment.
    int fd = open(name, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      *existed = false;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = open(name, flags);
    // ENOENT here means the name vanished between the two opens, so creation is tried again. A
    // dangling symbolic link gives EEXIST and then ENOENT every time; the limit on attempts ends
    // that loop.
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

timespec statTime(const struct statx_timestamp& t) {
  timespec ts{};
  ts.tv_sec = t.tv_sec;
  ts.tv_nsec = t.tv_nsec;
  return ts;
}

}  // namespace

// The shared_ptr is gone on return, so the number stays valid only while the handle is open.
int FileDescriptorOf(HANDLE h) {
  auto f = FindHandleOf<FileObject>(h);
  return f ? f->fd : -1;
}

// Builds the result one component at a time. "/a/./b/../c//" grows to "/a", then "/a/b", falls
// back to "/a", becomes "/a/c" and ends as "/a/c/"; "../x" gives "x" and "a/.." gives an empty
// string.
std::string CleanPath(std::string_view path) {
  bool absolute = !path.empty() && path.front() == '/';
  std::string out;
  size_t depth = 0;  // components in out that a ".." may take away
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (depth > 0) {
        size_t cut = out.rfind('/');
        // No slash left means that out held a single relative component, so it becomes empty.
        out.resize(cut == std::string::npos ? 0 : cut);
        --depth;
      }
    } else if (!part.empty() && part != ".") {
      // The first component of a relative path gets no slash before it, or the path would turn
      // absolute.
      if (!out.empty() || absolute) out += '/';
      out.append(part);
      ++depth;
    }
    i = j + 1;
  }
  if (absolute && out.empty()) return "/";
  // An emptied relative path such as "a/../" must stay empty; adding the final slash would turn it
  // into the root.
  if (!out.empty() && path.back() == '/') out += '/';
  return out;
}

// An empty name gives the current folder with a final slash, for example "/home/" when that folder
// is "/home".
std::string FullPath(std::string_view name) {
  std::string whole;
  if (name.empty() || name.front() != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) whole = cwd;
    whole += '/';
  }
  whole.append(name);
  return CleanPath(whole);
}

}  // namespace tomelo::win32

using namespace tomelo::win32;

// The order matters: open, check the type, take the share lock, truncate, and only then hand out a
// handle. Each early return drops f, whose destructor closes what was opened and releases the
// lock.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (name == nullptr || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (*name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Only the generic bits tested here grant access; a request with none of them yields a handle
  // that can neither read nor write.
  bool r = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
  bool w = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  if (disposition == TRUNCATE_EXISTING && !w) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // O_PATH, set below, makes open ignore O_CREAT, so a handle without access keeps O_RDONLY
  // whenever the disposition may create the file.
  int flags = r && w ? O_RDWR : w ? O_WRONLY : O_RDONLY;
  // A handle without access only answers questions about the file: it needs no read right.
  if (!r && !w && disposition == OPEN_EXISTING) flags = O_PATH;
  flags |= O_CLOEXEC | O_NOCTTY;
  if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  // Applies only to a file created by this call. The mode governs later opens, so a new file of
  // mode 0400 can still be written through this handle.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600;

  bool existed = true;
  auto f = std::make_shared<FileObject>();
  f->fd = openForDisposition(name, flags, mode, disposition, &existed);
  if (f->fd < 0) {
    SetLastErrorForPath(errno, name);
    return INVALID_HANDLE_VALUE;
  }
  f->canRead = r;
  f->canWrite = w;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastErrorFromErrno(EISDIR);
    return INVALID_HANDLE_VALUE;
  }
  f->regular = S_ISREG(st.st_mode);
  if (f->regular && (r || w)) {
    // Only a read-only open with FILE_SHARE_READ gets the shared lock; FILE_SHARE_WRITE is not
    // consulted, so two writers conflict even if both offer it. Handles without access take no
    // lock and cannot collide.
    int err = lockForSharing(*f, r && !w && (share & FILE_SHARE_READ));
    if (err != 0) {
      SetLastErrorFromErrno(err);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Truncation waits for the lock: a refused open must not empty someone else's file.
  if (existed && f->regular && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    int err = truncateToZero(*f);
    if (err != 0) {
      SetLastErrorFromErrno(err);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Set only after every check has passed, so that a refused open does not delete the file when f
  // is destroyed.
  if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) f->deleteOnClose = FullPath(name);
  HANDLE h = AddHandle(f);
  // The open has succeeded either way; the code only tells the caller whether the file was already
  // there. It is set after AddHandle so that this value is the one left behind.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return h;
}

// Reaching the end of the file is a success with a smaller count: asking for 16 bytes of a 10-byte
// file reads 10, then 0, and returns TRUE with *read at 10.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto f = fileOf(h);
  if (!f) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && toRead != 0)) return fail(ERROR_INVALID_PARAMETER);
  if (!f->canRead) return fail(ERROR_ACCESS_DENIED);
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < toRead) {
    ssize_t n = ::read(f->fd, p + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes that arrived before the error are in the buffer and have moved the file position, so
      // they are counted.
      if (read) *read = DWORD(done);
      return errno == EIO ? fail(ERROR_READ_FAULT) : failErrno(errno);
    }
    if (n == 0) break;
    done += size_t(n);
    if (!f->regular) break;  // a pipe or terminal answers what it has
  }
  if (read) *read = DWORD(done);
  return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = fileOf(h);
  if (!f) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && toWrite != 0)) return fail(ERROR_INVALID_PARAMETER);
  if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  // write may take only part of the data, so the rest is offered again. Unlike ReadFile, this
  // holds for pipes and terminals too.
  while (done < toWrite) {
    ssize_t n = ::write(f->fd, p + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk reports the bytes that did reach the file.
      if (written) *written = DWORD(done);
      return errno == EIO ? fail(ERROR_WRITE_FAULT) : failErrno(errno);
    }
    done += size_t(n);
  }
  if (written) *written = DWORD(done);
  return TRUE;
}

// Moves the one file position that ReadFile, WriteFile and SetEndOfFile use as well.
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return fail(ERROR_INVALID_PARAMETER);
  off_t pos = lseek(f->fd, off_t(distance.QuadPart), whence);
  // With whence already checked, EINVAL is taken as a target before the start of the file.
  if (pos < 0) return errno == EINVAL ? fail(ERROR_NEGATIVE_SEEK) : failErrno(errno);
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
  LARGE_INTEGER d, now;
  // With a high part, both halves are joined as unsigned so that the low half does not spread its
  // sign: high 1 and low -1 give 0x1FFFFFFFF. Without one, distance keeps its sign and -1 moves
  // back one byte.
  d.QuadPart = distanceHigh ? LONGLONG((ULONGLONG(DWORD(*distanceHigh)) << 32) | DWORD(distance)) : distance;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER before;
  // Only the 32-bit form can end at a position it cannot return, so only it remembers where to go
  // back to.
  if (!distanceHigh && !SetFilePointerEx(h, zero, &before, FILE_CURRENT)) return INVALID_SET_FILE_POINTER;
  if (!SetFilePointerEx(h, d, &now, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) {
    *distanceHigh = LONG(now.QuadPart >> 32);
  } else if (now.QuadPart > 0xFFFFFFFELL) {
    // The position cannot be told through 32 bits: stay where we were rather than lie.
    SetFilePointerEx(h, before, nullptr, FILE_BEGIN);
    // Set after the seek back, so that this code is the one the caller sees. The highest position
    // allowed is 0xFFFFFFFE, because 0xFFFFFFFF is INVALID_SET_FILE_POINTER.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part, a valid low half may equal INVALID_SET_FILE_POINTER, as for position
  // 0x1FFFFFFFF; NO_ERROR is what marks that as success.
  SetLastError(NO_ERROR);
  return DWORD(now.QuadPart & 0xFFFFFFFFu);
}

// Cuts the file at the current position or extends it to there; added bytes read as zero. The
// position itself does not move.
BOOL SetEndOfFile(HANDLE h) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return failErrno(errno);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  if (size == nullptr) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return failErrno(errno);
  size->QuadPart = st.st_size;
  return TRUE;
}

// A file of 5 GiB, 0x140000000 bytes, returns 0x40000000 with 1 in *sizeHigh. NO_ERROR separates a
// low half of 0xFFFFFFFF from INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = DWORD(ULONGLONG(size.QuadPart) >> 32);
  SetLastError(NO_ERROR);
  return DWORD(size.QuadPart & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  if (fsync(f->fd) != 0) return failErrno(errno);
  return TRUE;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  struct statx sx;
  // AT_EMPTY_PATH makes statx answer for the descriptor itself, which also works for one opened
  // with O_PATH.
  if (statx(f->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return failErrno(errno);
  // Not every file system records a birth time; the mask tells, and the modification time is
  // reported when it is absent.
  timespec born = statTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  if (creation) *creation = FileTimeFromTimespec(born);
  if (lastAccess) *lastAccess = FileTimeFromTimespec(statTime(sx.stx_atime));
  if (lastWrite) *lastWrite = FileTimeFromTimespec(statTime(sx.stx_mtime));
  return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
  // The birth time of a POSIX file cannot be set; the other two can.
  timespec times[2];
  // UTIME_OMIT leaves that timestamp as it is, so a null argument changes nothing.
  times[0] = lastAccess ? TimespecFromFileTime(*lastAccess) : timespec{0, UTIME_OMIT};
  times[1] = lastWrite ? TimespecFromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
  if (futimens(f->fd, times) != 0) return failErrno(errno);
  return TRUE;
}

namespace tomelo::win32 {
// FILE_ATTRIBUTE_NORMAL appears only alone: mode 0644 of a regular file gives it, 0444 gives
// READONLY, and a folder of mode 0555 gives DIRECTORY and READONLY together.
DWORD AttributesOfMode(unsigned int mode) {
  DWORD a = 0;
  if (S_ISDIR(mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}
}  // namespace tomelo::win32

// stat follows symbolic links, so a link answers with its target's attributes and a dangling one
// fails.
DWORD GetFileAttributesA(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(name, &st) != 0) {
    SetLastErrorForPath(errno, name);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOfMode(st.st_mode);
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (stat(name, &st) != 0) return failPath(errno, name);
  if (S_ISDIR(st.st_mode)) return TRUE;  // read-only means nothing for a folder
  mode_t mode = st.st_mode & 07777;
  // Setting read-only takes every write bit away, but clearing it gives back only the owner's:
  // 0664 becomes 0444 and then 0644. Other attribute bits have no effect.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode_t(mode & ~0222) : mode_t(mode | S_IWUSR);
  if (chmod(name, mode) != 0) return failErrno(errno);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (lstat(name, &st) != 0) return failPath(errno, name);
  // As on Windows, neither a folder nor a read-only file is deleted by this call.
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  // unlink asks for rights on the folder, not on the file, so the read-only rule must be checked
  // here. A link's own mode says nothing about that; the link is removed and its target stays.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return fail(ERROR_ACCESS_DENIED);
  if (unlink(name) != 0) return failPath(errno, name);
  return TRUE;
}

namespace {

// Copies the bytes of src into dst from the start; 0 or an errno.
int copyContents(int src, int dst) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(src, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    // A short write leaves the rest of the block, which must go out before buf is filled again.
    for (ssize_t off = 0; off < n;) {
      ssize_t m = write(dst, buf + off, size_t(n - off));
      if (m < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      off += m;
    }
  }
}

// The copy behind CopyFile and a move across file systems: the target keeps the source's
// modification time; a copy that fails half-way leaves no target it created.
BOOL copyFile(const char* from, const char* to, bool failIfExists) {
  int src = open(from, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (src < 0) return failPath(errno, from);
  struct stat sst;
  if (fstat(src, &sst) != 0) {
    // close may overwrite errno, so the error is saved first.
    int err = errno;
    close(src);
    return failErrno(err);
  }
  if (S_ISDIR(sst.st_mode)) {
    close(src);
    return fail(ERROR_ACCESS_DENIED);
  }
  // Held until src is closed, this keeps out opens that want an exclusive lock during the copy,
  // and fails if such a lock exists already.
  int err = S_ISREG(sst.st_mode) ? setLock(src, F_RDLCK) : 0;
  if (err != 0) {
    close(src);
    return failErrno(err);
  }
  // Used only when the target is created; an existing target keeps its mode.
  mode_t mode = (sst.st_mode & S_IWUSR) ? 0600 : 0400;
  bool created = true;
  // Creating with O_EXCL first shows whether the target is ours, which later decides if a failed
  // copy may remove it.
  int dst = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  if (dst < 0 && errno == EEXIST && !failIfExists) {
    created = false;
    // Opened without O_TRUNC: the contents must survive until the target is known to be another
    // file and its lock is held.
    dst = open(to, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  }
  if (dst < 0) {
    err = errno;
    close(src);
    return failPath(err, to);
  }
  struct stat dst_st;
  err = fstat(dst, &dst_st) != 0 ? errno : 0;
  // Device and inode also recognise a hard link or a different spelling of the path. Truncating
  // then would destroy the source before it was read.
  if (err == 0 && dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) err = EAGAIN;  // onto itself
  if (err == 0 && S_ISREG(dst_st.st_mode)) err = setLock(dst, F_WRLCK);
  if (err == 0 && !created && S_ISREG(dst_st.st_mode) && ftruncate(dst, 0) != 0) err = errno;
  if (err == 0) err = copyContents(src, dst);
  if (err == 0) {
    timespec times[2] = {sst.st_atim, sst.st_mtim};
    // Comes after the last write, which would otherwise renew the modification time. A failure
    // here does not fail the copy.
    futimens(dst, times);
  }
  // Some file systems report a failed write only at close, so that counts as a failed copy too.
  if (close(dst) != 0 && err == 0) err = errno;
  close(src);
  if (err != 0) {
    if (created) unlink(to);
    return failErrno(err);
  }
  return TRUE;
}

}  // namespace

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (from == nullptr || to == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return copyFile(from, to, failIfExists != FALSE);
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (from == nullptr || to == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return fail(ERROR_NOT_SUPPORTED);
  struct stat sst;
  // lstat looks at the link itself: a symbolic link is renamed as a link, and its target is not
  // touched.
  if (lstat(from, &sst) != 0) return failPath(errno, from);
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat tst;
  bool targetExists = lstat(to, &tst) == 0;
  if (targetExists && replace) {
    // Replacing never takes a folder or a read-only file away.
    if (S_ISDIR(tst.st_mode) || (!S_ISLNK(tst.st_mode) && !(tst.st_mode & S_IWUSR)))
      return fail(ERROR_ACCESS_DENIED);
  }
  int rc;
  if (replace) {
    rc = rename(from, to);
  } else {
    // The kernel checks and renames in one step, so a target appearing at the last moment is not
    // overwritten.
    rc = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: check, then rename.
      if (lstat(to, &tst) == 0) return fail(ERROR_ALREADY_EXISTS);
      rc = rename(from, to);
    }
  }
  if (rc == 0) return TRUE;
  if (errno == EEXIST || errno == ENOTEMPTY) return fail(ERROR_ALREADY_EXISTS);
  if (errno != EXDEV) return failPath(errno, to);
  // From here on the two names lie on different file systems. Only regular files are copied
  // across; folders, links and devices are refused.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(sst.st_mode)) return fail(ERROR_NOT_SAME_DEVICE);
  if (!copyFile(from, to, !replace)) {
    // Gives an existing target the same code as the rename path does.
    if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // The source goes only after a complete copy. If its removal fails, the call reports failure and
  // both files remain.
  if (unlink(from) != 0) return failErrno(errno);
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (*name == '\0') return fail(ERROR_PATH_NOT_FOUND);
  if (mkdir(name, 0700) == 0) return TRUE;
  if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
  if (errno == ENOENT) return fail(ERROR_PATH_NOT_FOUND);
  return failErrno(errno);
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (chdir(name) == 0) return TRUE;
  if (errno == ENOENT || errno == ENOTDIR) return fail(ERROR_PATH_NOT_FOUND);
  return failErrno(errno);
}

// For "/tmp" a size of 4 returns 5, the room needed with the terminating zero, and leaves the
// buffer alone; a size of 5 copies and returns 4. Callers compare the result with size to tell the
// cases apart.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char here[4096];
  if (!getcwd(here, sizeof here)) return 0;
  const DWORD n = DWORD(strlen(here));
  if (!buffer || size <= n) return n + 1;
  memcpy(buffer, here, n + 1);
  return n;
}

BOOL RemoveDirectoryA(LPCSTR name) {
  if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (rmdir(name) == 0) return TRUE;
  // ENOTDIR can concern name itself or a component before it. If stat finds name, it exists but is
  // no folder; otherwise the path leading to it is wrong.
  if (errno == ENOTDIR) {
    struct stat st;
    return stat(name, &st) == 0 ? fail(ERROR_DIRECTORY) : fail(ERROR_PATH_NOT_FOUND);
  }
  // POSIX allows either error for a folder that still has entries.
  if (errno == ENOTEMPTY || errno == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
  return failPath(errno, name);
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  const char* env = getenv("TMPDIR");
  std::string path = env != nullptr && env[0] == '/' ? env : "/tmp";
  if (path.back() != '/') path += '/';
  // The result counts the terminating zero only when the buffer is missing or too small: "/tmp/"
  // needs 6 and returns 5 once copied.
  if (buffer == nullptr || size <= path.size()) return DWORD(path.size() + 1);
  memcpy(buffer, path.c_str(), path.size() + 1);
  return DWORD(path.size());
}

namespace {

// The first three characters of prefix, never cutting a UTF-8 sequence.
std::string tempPrefix(const char* prefix) {
  std::string out;
  if (prefix == nullptr) return out;
  int chars = 0;
  for (const char* p = prefix; *p; ++p) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "éabc" gives "éab",
    // three characters in four bytes.
    bool lead = (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    if (lead && ++chars > 3) break;
    out += *p;
  }
  return out;
}

// Only spreads the starting points of the search, so a weaker number from clock and process id
// will do; O_EXCL is what makes the name unique.
UINT startNumber() {
  unsigned short n = 0;
  if (getrandom(&n, sizeof n, GRND_NONBLOCK) != sizeof n) n = static_cast<unsigned short>(time(nullptr) ^ getpid());
  return n;
}

}  // namespace

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (folder == nullptr || tempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  base += tempPrefix(prefix);
  auto nameFor = [&](UINT n) {
    char hex[16];
    // Only the low 16 bits enter the name, without padding: 0x1A gives "1A.tmp".
    snprintf(hex, sizeof hex, "%X.tmp", n & 0xFFFFu);
    return base + hex;
  };
  if (unique != 0) {
    std::string name = nameFor(unique);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique;
  }
  // Checked once for the longest possible number, so names built in the loop need no check of
  // their own.
  if (base.size() + 9 >= MAX_PATH) {  // "FFFF.tmp" and the terminating zero
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  UINT start = startNumber();
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFFu;
    // 0 is the failure result and cannot be a file's number. Starting at 0xFFFF, the search wraps
    // to 0, skips it and goes on with 1.
    if (n == 0) continue;
    std::string name = nameFor(n);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      close(fd);
      memcpy(tempFileName, name.c_str(), name.size() + 1);
      SetLastError(NO_ERROR);
      return n;
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno == EEXIST) continue;
    if (errno == ENOENT || errno == ENOTDIR) SetLastError(ERROR_DIRECTORY);
    else SetLastErrorFromErrno(errno);
    return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full = FullPath(name);
  if (buffer == nullptr || size <= full.size()) return DWORD(full.size() + 1);
  memcpy(buffer, full.c_str(), full.size() + 1);
  // Points into the caller's buffer at the last component, "b" for "/a/b", and stays null when the
  // path ends in a slash. A full path begins with a slash, so rfind finds one.
  if (filePart && full.back() != '/') *filePart = buffer + full.rfind('/') + 1;
  return DWORD(full.size());
}
