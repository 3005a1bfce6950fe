// Compound files on libgsf: StgCreateDocfile, StgOpenStorage, StgIsStorageFile and the storages and streams of a file.
/*
** A COMPOUND FILE
**
** STATES (of one file, held by its root storage)
**
**   clean --change--> changed --commit--> clean
**   clean/changed --I/O error--> failed: every later change and commit answers the error
**        (sticky); a transacted Revert goes back to the last commit, which is whole on disk
**   any --last release of the root--> closed (in direct mode a changed file is committed
**        first; with STGM_DELETEONRELEASE the file is deleted); its other objects answer
**        STG_E_REVERTED from then on
**
** INVARIANTS
**
**   1. The file on disk changes only by a commit: a whole new compound file is written
**      beside it (same folder), synced, renamed over it, and the folder synced. A crash
**      at any moment leaves the old file or the new one, never a torn one.
**   2. The bytes of a stream changed since the file was read live in a private spill file
**      of that stream (unnamed, gone with the process); an unchanged stream is read from
**      the file as it was opened, whose inode stays readable after a rename.
**   3. An element is open through one object at a time (and that object's clones).
**   4. An opener's access and share modes hold against every other opener of the same
**      file, in this process and in others: shared byte-range locks for what it does and
**      what it denies, checked and taken together under an exclusive flock.
**   5. The objects of an element that was destroyed, or of a tree that was reverted or
**      closed, answer STG_E_REVERTED.
*/
#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Storage.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Text.h"

namespace {

// Serves storages and streams from an in-memory tree of nodes that the objects of one file share
// through its File, together with its mutex and its share locks. Opening builds the tree with
// libgsf but leaves stream bytes on disk; the first change to a stream copies them into a spill
// file. Tree edits and stream writes first pass File::changing, which marks the file changed or
// refuses with the sticky error. File::commit then has File::write produce the whole file anew,
// and the destructor of the root Storage closes it for all other objects.
constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kKnownFlags = kAccessMask | kShareMask | STGM_TRANSACTED | STGM_CREATE | STGM_DELETEONRELEASE |
                              STGM_PRIORITY | STGM_NOSCRATCH | STGM_NOSNAPSHOT;
// Stream data is moved in pieces of at most this size, so memory use does not grow with the length
// of a stream.
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kMaxNameChars = 31;  // a directory entry holds 32 UTF-16 units with the final zero
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// When not zero, File::write ends the process with this status once the new file is synced but not
// yet renamed, which imitates a crash at that point: the old file must still be whole under its
// name.
int gStopBeforeRename = 0;

// The access modes are values and not bits: 0 reads, 1 writes, 2 does both. Each test therefore
// excludes the one mode that lacks the ability. The value 3 would pass both tests, so the flag
// checks refuse it beforehand.
bool readsOf(DWORD mode) { return (mode & kAccessMask) != STGM_WRITE; }
bool writesOf(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }
DWORD shareOf(DWORD mode) { return mode & kShareMask; }

HRESULT hresultOfErrno(int err, HRESULT otherwise) {
  switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENAMETOOLONG: return STG_E_INVALIDNAME;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    // This also answers for errno 0, which File::write passes when libgsf reported a failure but
    // the final flush set no error.
    default: return otherwise;
  }
}

// The mode's flags make sense for a root storage: known bits, one access, one share mode.
HRESULT checkRootFlags(DWORD mode) {
  if (mode & ~kKnownFlags) return STG_E_INVALIDFLAG;
  // Share modes are values in steps of 0x10 up to STGM_SHARE_DENY_NONE at 0x40, so 0x50 to 0x70
  // name no mode although their bits lie inside the mask.
  if ((mode & kAccessMask) == kAccessMask || shareOf(mode) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  // A direct writer must keep others from writing under it.
  if (!(mode & STGM_TRANSACTED) && writesOf(mode) && shareOf(mode) != STGM_SHARE_EXCLUSIVE &&
      shareOf(mode) != STGM_SHARE_DENY_WRITE)
    return STG_E_INVALIDFLAG;
  return S_OK;
}

// Names of elements: 1 to 31 characters, none of them '/', '\', ':' or '!'.
HRESULT checkName(const OLECHAR* name) {
  if (!name) return STG_E_INVALIDPOINTER;
  size_t n = 0;
  for (const OLECHAR* p = name; *p; ++p, ++n)
    if (*p == u'/' || *p == u'\\' || *p == u':' || *p == u'!') return STG_E_INVALIDNAME;
  // The length is counted in UTF-16 units, so a character outside the basic plane takes two of the
  // 31.
  if (n == 0 || n > kMaxNameChars) return STG_E_INVALIDNAME;
  return S_OK;
}

// Folds a to z alone; other characters compare as they are.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// Element names compare without regard to case, as the directory of a compound file orders them.
bool sameName(const std::u16string& a, const OLECHAR* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  // The loop stops at the end of the shorter name, so both must end there: "Data" against "Data1"
  // stops at 4 with a '1' left over and is no match.
  return i == a.size() && b[i] == 0;
}

// The copy belongs to whoever receives it and is released with CoTaskMemFree. Null means that
// memory ran out.
OLECHAR* taskCopy(const std::u16string& text) {
  auto* copy = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return copy;
}

std::string folderOf(const std::string& path) {
  // "a.cfb" gives ".", "/a.cfb" gives "/" and "/d/a.cfb" gives "/d".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& path) {
  int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures are not reported, because the rename has already put the new file in place by the
  // time this runs.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// ---- share modes between openers ----

enum : off_t { kAccessRead = 1, kAccessWrite = 2, kDenyRead = 3, kDenyWrite = 4 };

bool heldByOthers(int fd, off_t byte) {
  // Asking whether an exclusive lock would fit finds shared locks too. Locks of the caller's own
  // open file description do not conflict, so only other openers are seen, even those in the same
  // process.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool takeShared(int fd, off_t byte) {
  struct flock fl {};
  // Shared, so that several compatible openers can hold the same byte. An exclusive lock would
  // make two plain readers refuse each other; conflicts are found by heldByOthers instead.
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The locks of an opener with mode on fd; false when another opener's locks refuse it.
bool takeShareLocks(int fd, DWORD mode) {
  const bool reads = readsOf(mode), writes = writesOf(mode);
  const DWORD share = shareOf(mode);
  const bool denyRead = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
  const bool denyWrite = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
  // Keeps checking and taking in one piece. Without it two openers could both find no conflict and
  // then both take their locks.
  if (flock(fd, LOCK_EX) != 0) return false;
  // Each ability is checked against the matching denial of others, and each denial against their
  // ability. If the first opener reads and denies writing, it holds bytes 1 and 4; a second one
  // asking for STGM_READWRITE then finds byte 4 held and is refused.
  bool refused = (reads && heldByOthers(fd, kDenyRead)) || (writes && heldByOthers(fd, kDenyWrite)) ||
                 (denyRead && heldByOthers(fd, kAccessRead)) || (denyWrite && heldByOthers(fd, kAccessWrite));
  if (!refused)
    refused = (reads && !takeShared(fd, kAccessRead)) || (writes && !takeShared(fd, kAccessWrite)) ||
              (denyRead && !takeShared(fd, kDenyRead)) || (denyWrite && !takeShared(fd, kDenyWrite));
  // Only the flock ends here. The byte locks last until the final descriptor of this open file
  // description is closed, so callers must close fd after a refusal, which also drops a set that
  // was taken only in part.
  flock(fd, LOCK_UN);
  return !refused;
}

// ---- the tree ----

struct Node {
  std::u16string name;
  bool isStorage = false;
  std::vector<std::shared_ptr<Node>> children;
  CLSID clsid{};
  DWORD stateBits = 0;
  // An owned reference. makeSpill gives it up when the spill file takes over, so at most one of
  // the two is in use; a newly created stream has neither until its first change.
  GsfInput* source = nullptr;  // the unchanged bytes of a stream, in the file as it was read
  int spill = -1;              // the changed bytes of a stream
  // The length of the stream as its users see it. Reads are cut to it before they reach readBytes,
  // and once there is a spill file the two lengths are kept equal.
  uint64_t size = 0;
  // Not zero refuses a second open, a rename, a move and a replacement through STGM_CREATE.
  // DestroyElement does not ask for it: it marks the node gone instead.
  int opens = 0;               // objects (and clones) holding the element
  bool gone = false;

  Node() = default;
  // A node owns a descriptor and a libgsf reference, which a copy would release a second time.
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (source) g_object_unref(source);
    if (spill >= 0) ::close(spill);
  }

  std::shared_ptr<Node> find(const OLECHAR* wanted) const {
    for (const auto& child : children)
      if (sameName(child->name, wanted)) return child;
    return nullptr;
  }
  void forget(const Node* child) {
    // This drops only the tree's reference. Objects still open on the child keep the node alive
    // and answer by its gone flag.
    std::erase_if(children, [child](const std::shared_ptr<Node>& c) { return c.get() == child; });
  }
  // The element and everything below it answer STG_E_REVERTED from now on.
  void markGone() {
    gone = true;
    // The walk goes all the way down because an open object looks only at the flag of its own
    // node, not at its parents.
    for (const auto& child : children) child->markGone();
  }
};

int newSpillFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  // O_TMPFILE gives a file without a name. Where the file system does not support it, the fallback
  // below creates a named file and unlinks it at once; the descriptor keeps the bytes until it is
  // closed.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.stgspillXXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Bytes of a stream from offset into buffer (through a transient chunk: a caller's buffer
// may be memory that only a touch makes readable, which a system call would refuse).
HRESULT readBytes(Node& node, uint64_t offset, char* buffer, size_t count) {
  // Offset and count must lie within node.size, which the callers ensure. Either the full count is
  // delivered or an error is returned, though a failing call may have filled the front of the
  // buffer already.
  std::vector<char> chunk(std::min(count, kChunk));
  size_t done = 0;
  while (done < count) {
    size_t n = std::min(count - done, kChunk);
    if (node.spill >= 0) {
      ssize_t got = ::pread(node.spill, chunk.data(), n, off_t(offset + done));
      if (got < 0) return hresultOfErrno(errno, STG_E_READFAULT);
      // The end of the file before count bytes means the spill file is shorter than node.size
      // says, so it is an error and not a short read.
      if (got == 0) return STG_E_READFAULT;
      n = size_t(got);
    } else if (node.source) {
      // The two calls report failure in opposite ways: gsf_input_seek returns TRUE, gsf_input_read
      // returns null.
      if (gsf_input_seek(node.source, gsf_off_t(offset + done), G_SEEK_SET) ||
          !gsf_input_read(node.source, n, reinterpret_cast<guint8*>(chunk.data())))
        return STG_E_READFAULT;
    } else {
      std::memset(chunk.data(), 0, n);
    }
    std::memcpy(buffer + done, chunk.data(), n);
    done += n;
  }
  return S_OK;
}

HRESULT writeSpill(int fd, uint64_t offset, const char* bytes, size_t count) {
  // The bytes go through a chunk for the same reason as in readBytes. An offset past the end of
  // the file is allowed; the gap then reads as zeros.
  std::vector<char> chunk(std::min(count, kChunk));
  size_t done = 0;
  while (done < count) {
    size_t n = std::min(count - done, kChunk);
    std::memcpy(chunk.data(), bytes + done, n);
    ssize_t put = ::pwrite(fd, chunk.data(), n, off_t(offset + done));
    if (put < 0) return hresultOfErrno(errno, STG_E_WRITEFAULT);
    // A write that makes no progress would repeat forever, so it is taken as a full disk.
    if (put == 0) return STG_E_MEDIUMFULL;
    done += size_t(put);
  }
  return S_OK;
}

// A stream about to change gets its spill file, holding its present bytes.
HRESULT makeSpill(Node& node) {
  // Once a stream has its spill file, further changes go straight to it.
  if (node.spill >= 0) return S_OK;
  int fd = newSpillFile();
  if (fd < 0) return hresultOfErrno(errno, STG_E_WRITEFAULT);
  std::vector<char> chunk(kChunk);
  // Copies the old bytes in full even if the caller is about to overwrite them, since a write may
  // cover only part of the stream. A new stream has no source and skips the loop.
  for (uint64_t at = 0; at < node.size && node.source;) {
    size_t n = size_t(std::min<uint64_t>(kChunk, node.size - at));
    HRESULT hr = readBytes(node, at, chunk.data(), n);
    if (SUCCEEDED(hr)) hr = writeSpill(fd, at, chunk.data(), n);
    if (FAILED(hr)) {
      ::close(fd);
      return hr;
    }
    at += n;
  }
  if (::ftruncate(fd, off_t(node.size)) != 0) {
    // Saved first, because close may set errno itself.
    int err = errno;
    ::close(fd);
    return hresultOfErrno(err, STG_E_WRITEFAULT);
  }
  // The node switches over only after the copy is complete, so any failure above leaves it reading
  // from its unchanged source.
  node.spill = fd;
  if (node.source) {
    g_object_unref(node.source);
    node.source = nullptr;
  }
  return S_OK;
}

void loadChildren(GsfInfile* dir, Node& node) {
  int n = gsf_infile_num_children(dir);
  for (int i = 0; i < n; ++i) {
    const char* name = gsf_infile_name_by_index(dir, i);
    GsfInput* child = gsf_infile_child_by_index(dir, i);
    if (!name || !child) {
      if (child) g_object_unref(child);
      continue;
    }
    auto element = std::make_shared<Node>();
    element->name = tomelo::Utf8ToUtf16(name);
    auto* sub = GSF_INFILE(child);
    // A negative count marks a stream. An empty storage has count 0 and so is still recognized as
    // a storage.
    if (gsf_infile_num_children(sub) >= 0) {
      element->isStorage = true;
      gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child), reinterpret_cast<guint8*>(&element->clsid));
      loadChildren(sub, *element);
      g_object_unref(child);
    } else {
      // The node takes over the reference and releases it in its destructor, while for a storage
      // it is dropped above as soon as its children are loaded.
      element->source = child;
      element->size = uint64_t(gsf_input_size(child));
    }
    node.children.push_back(std::move(element));
  }
}

bool writeChildren(GsfOutfile* dir, Node& node) {
  std::vector<char> chunk(kChunk);
  for (const auto& child : node.children) {
    std::string name = tomelo::Utf16ToUtf8(child->name);
    GsfOutput* out = gsf_outfile_new_child(dir, name.c_str(), child->isStorage);
    if (!out) return false;
    bool ok = true;
    if (child->isStorage) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), reinterpret_cast<const guint8*>(&child->clsid));
      ok = writeChildren(GSF_OUTFILE(out), *child);
    } else {
      for (uint64_t at = 0; ok && at < child->size;) {
        size_t n = size_t(std::min<uint64_t>(kChunk, child->size - at));
        // readBytes picks the spill file or the old file for each stream, so unchanged streams are
        // copied out of the file that is being replaced. That file must stay readable until the
        // new one is finished.
        ok = SUCCEEDED(readBytes(*child, at, chunk.data(), n)) &&
             gsf_output_write(out, n, reinterpret_cast<const guint8*>(chunk.data()));
        at += n;
      }
    }
    // The close stands first so that it runs even after a failed write; a failure of either one
    // counts.
    ok = gsf_output_close(out) && ok;
    g_object_unref(out);
    if (!ok) return false;
  }
  return true;
}

// One compound file: its path, its opener's locks, its tree.
struct File {
  // Guards the tree and the flags below. The methods of File do not take it themselves; the
  // methods of Stream and Storage hold it around their calls.
  std::recursive_mutex lock;
  std::string path;
  DWORD mode = 0;
  int lockFd = -1;  // the inode named by path; its byte-range locks are this opener's
  std::shared_ptr<Node> root;
  // Set by changing before the change is made. A commit or a transacted revert clears it.
  bool changed = false;
  bool closed = false;
  // The first error of a commit or of a spill file. It stays until a transacted revert succeeds,
  // because after it the tree may no longer match what the caller believes was written.
  HRESULT failed = S_OK;

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    // Serves openings that fail before a root Storage exists. The root's destructor closes the
    // descriptor itself and sets it to -1, so it is not closed twice.
    if (lockFd >= 0) ::close(lockFd);
  }

  bool transacted() const { return mode & STGM_TRANSACTED; }

  // The tree as the file on disk holds it; the old tree's objects are reverted.
  HRESULT load() {
    // Opening through the descriptor reaches the locked inode whatever path names by now. It also
    // makes a separate open file description, so the streams stay readable after lockFd is closed.
    std::string self = "/proc/self/fd/" + std::to_string(lockFd);
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(self.c_str(), &error);
    if (error) g_error_free(error);
    if (!input) return STG_E_READFAULT;
    error = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    // The infile holds its own reference to the input, so the local one can go whether or not the
    // parsing worked.
    g_object_unref(input);
    if (error) g_error_free(error);
    if (!ole) return STG_E_FILEALREADYEXISTS;
    auto tree = std::make_shared<Node>();
    tree->isStorage = true;
    tree->name = tomelo::Utf8ToUtf16(path);
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole), reinterpret_cast<guint8*>(&tree->clsid));
    loadChildren(GSF_INFILE(ole), *tree);
    g_object_unref(ole);
    // True only for a revert. The new tree is complete by now, so a load that failed earlier has
    // left the old tree and its objects untouched.
    if (root) {
      root->markGone();
      // The bits are not in the file, so the root's would be lost here without this copy.
      tree->stateBits = root->stateBits;
    }
    root = std::move(tree);
    return S_OK;
  }

  // Invariant 1: a new file beside the old one, synced, renamed over it, the folder synced.
  HRESULT write() {
    // The same folder means the same file system, without which rename could not replace the file
    // in one step.
    std::string temp = folderOf(path) + "/.stg" + std::to_string(getpid()) + "XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return hresultOfErrno(errno, STG_E_WRITEFAULT);
    // Closing fd also gives up the new file's locks. The old file, lockFd and the tree are
    // untouched at this point, so the file is as it was before the attempt.
    auto fail = [&](HRESULT hr) {
      ::close(fd);
      ::unlink(temp.c_str());
      return hr;
    };
    struct stat old {};
    // mkostemp creates the file for its owner only, so the permission bits of the replaced file
    // are carried over.
    if (lockFd >= 0 && fstat(lockFd, &old) == 0) fchmod(fd, old.st_mode & 07777);
    // The locks must be on the new inode before the rename makes it visible, or another opener
    // could get in between the rename and the locking.
    if (!takeShareLocks(fd, mode)) return fail(STG_E_LOCKVIOLATION);
    // The stdio stream gets its own descriptor, so closing it leaves fd open. Both share one open
    // file description, and its locks survive as long as fd does.
    int copy = ::dup(fd);
    FILE* out = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (!out) {
      if (copy >= 0) ::close(copy);
      return fail(STG_E_INSUFFICIENTMEMORY);
    }
    // TRUE keeps out open when the sink closes, since it is flushed, checked and closed by hand
    // below.
    GsfOutput* sink = gsf_output_stdio_new_FILE(temp.c_str(), out, TRUE);
    GsfOutfile* ole = sink ? gsf_outfile_msole_new(sink) : nullptr;
    bool ok = ole != nullptr;
    if (ok) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), reinterpret_cast<const guint8*>(&root->clsid));
      ok = writeChildren(ole, *root);
      ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
      g_object_unref(ole);
    }
    if (sink) {
      // Closing the outfile may have closed the sink already, so it is closed here only if it is
      // still open.
      ok = (gsf_output_is_closed(sink) || gsf_output_close(sink)) && ok;
      g_object_unref(sink);
    }
    // Cleared so that an old error code is not reported as the cause of this failure.
    errno = 0;
    // The flush runs even if libgsf has failed. ferror adds write errors from earlier that a
    // successful flush would hide.
    ok = std::fflush(out) == 0 && !std::ferror(out) && ok;
    int err = errno;
    std::fclose(out);
    if (!ok) return fail(hresultOfErrno(err, STG_E_WRITEFAULT));
    // Must come before the rename; otherwise a crash could leave the name pointing at a file whose
    // bytes never reached the disk.
    if (::fsync(fd) != 0) return fail(hresultOfErrno(errno, STG_E_WRITEFAULT));
    if (gStopBeforeRename) _exit(gStopBeforeRename);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(hresultOfErrno(errno, STG_E_WRITEFAULT));
    syncFolder(path);
    // The old locks are given up only after the new file is in place with its own, so the opener's
    // share mode holds without a gap. The streams that still read from the old inode have their
    // own descriptor.
    if (lockFd >= 0) ::close(lockFd);
    lockFd = fd;
    return S_OK;
  }

  HRESULT usable() const {
    if (closed) return STG_E_REVERTED;
    return S_OK;
  }

  HRESULT commit() {
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    if (FAILED(failed)) return failed;
    if (!writesOf(mode)) return STG_E_ACCESSDENIED;
    // Without changes nothing is written, and path keeps naming the same inode.
    if (!changed) return S_OK;
    HRESULT hr = write();
    if (FAILED(hr)) {
      // The changed flag stays set, but another commit answers this error without trying to write
      // again.
      failed = hr;
      return hr;
    }
    changed = false;
    return S_OK;
  }

  HRESULT revert() {
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    // In direct mode there is no earlier state to return to, so this succeeds and does nothing.
    if (!transacted()) return S_OK;
    // lockFd refers to the last committed file, as write replaces it only after a successful
    // rename. Only a load that worked clears the sticky error.
    HRESULT hr = load();
    if (FAILED(hr)) return hr;
    changed = false;
    failed = S_OK;
    return S_OK;
  }

  // A change is about to be made; the sticky failure refuses it.
  HRESULT changing() {
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    if (FAILED(failed)) return failed;
    changed = true;
    return S_OK;
  }

  // After a change: in direct mode nothing waits for a commit but the file itself.
  HRESULT fail(HRESULT hr) {
    // Records an error as sticky and hands the result through, so a call can be wrapped in place.
    // Success does not clear an earlier failure.
    if (FAILED(hr)) failed = hr;
    return hr;
  }
};

// ---- objects ----

// The reference count and the identities of an object of one interface; the last release deletes it.
template <class Self, class Itf, const IID&... ids>
class Counted : public Itf {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Expands to one comparison for each identity in ids. A Stream answers to ISequentialStream as
    // well as IStream, and one pointer serves both because IStream derives from the other.
    if (riid == IID_IUnknown || ((riid == ids) || ...)) {
      *ppv = static_cast<Itf*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    // Deletes through Self because the derived destructors are private, with Counted as their
    // friend. That leaves Release as the way to end an object.
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 private:
  // Starts at 1: the object is born with the reference its creator hands to the caller.
  std::atomic<ULONG> refs_{1};
};

// A snapshot of a storage's elements; each STATSTG handed out carries its own copy of the name.
class EnumElements final : public Counted<EnumElements, IEnumSTATSTG, IID_IEnumSTATSTG> {
 public:
  struct Item {
    STATSTG stat;
    std::u16string name;
  };
  explicit EnumElements(std::vector<Item> items, size_t at = 0) : items_(std::move(items)), at_(at) {}

  STDMETHODIMP Next(ULONG count, STATSTG* out, ULONG* fetched) override {
    if (!out) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    // The cursor moves with each item handed out, so the next call goes on from there. The caller
    // frees each name with CoTaskMemFree.
    for (; n < count && at_ < items_.size(); ++n, ++at_) {
      out[n] = items_[at_].stat;
      out[n].pwcsName = taskCopy(items_[at_].name);
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    size_t left = items_.size() - at_;
    // With 3 items and the cursor at 1, Skip(5) finds 2 left, moves to 3 and answers S_FALSE.
    at_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumSTATSTG** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    *clone = new EnumElements(items_, at_);
    return S_OK;
  }

 private:
  friend Counted;
  ~EnumElements() = default;
  std::vector<Item> items_;
  size_t at_;
};

void fillStat(const Node& node, DWORD mode, STATSTG* stat) {
  // Leaves the name null and the times zero; callers that want the name add a copy of their own.
  std::memset(stat, 0, sizeof *stat);
  stat->type = node.isStorage ? STGTY_STORAGE : STGTY_STREAM;
  stat->cbSize.QuadPart = node.isStorage ? 0 : node.size;
  stat->grfMode = mode;
  stat->clsid = node.clsid;
  stat->grfStateBits = node.stateBits;
}

class Stream final : public Counted<Stream, IStream, IID_ISequentialStream, IID_IStream> {
 public:
  Stream(std::shared_ptr<File> file, std::shared_ptr<Node> node, DWORD mode, uint64_t position = 0)
      : file_(std::move(file)), node_(std::move(node)), mode_(mode), position_(position) {
    // Counts clones too, so an element stays closed to others until the last of them is released.
    ++node_->opens;
  }


  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override {
    if (read) *read = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    if (!readsOf(mode_)) return STG_E_ACCESSDENIED;
    uint64_t size = node_->size;
    // At or past the end this gives 0 bytes with S_OK. With size 100 and position 90, a request
    // for 20 bytes reads 10.
    ULONG n = position_ >= size ? 0 : ULONG(std::min<uint64_t>(cb, size - position_));
    if (n) {
      if (HRESULT hr = readBytes(*node_, position_, static_cast<char*>(pv), n); FAILED(hr)) return hr;
    }
    position_ += n;
    if (read) *read = n;
    return S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override {
    if (written) *written = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    if (cb == 0) return S_OK;
    // A failure from here on is sticky for the whole file, because the content of the stream is no
    // longer certain.
    if (HRESULT hr = file_->fail(makeSpill(*node_)); FAILED(hr)) return hr;
    if (HRESULT hr = file_->fail(writeSpill(node_->spill, position_, static_cast<const char*>(pv), cb)); FAILED(hr))
      return hr;
    position_ += cb;
    // Writing inside the stream keeps its size. If the size is 10 and the position 100, writing 5
    // bytes gives size 105, and bytes 10 to 99 read as zeros.
    node_->size = std::max(node_->size, position_);
    if (written) *written = cb;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = int64_t(position_); break;
      case STREAM_SEEK_END: base = int64_t(node_->size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    int64_t target;
    // Moving past the end is allowed and does not change the size. A sum that overflows or lies
    // before the start is refused, and the position stays.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = uint64_t(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    if (size.QuadPart > uint64_t(INT64_MAX)) return STG_E_MEDIUMFULL;
    if (HRESULT hr = file_->fail(makeSpill(*node_)); FAILED(hr)) return hr;
    // Growing adds zeros and shrinking drops the tail. The position is left alone, so it may then
    // lie past the end.
    if (::ftruncate(node_->spill, off_t(size.QuadPart)) != 0)
      return file_->fail(hresultOfErrno(errno, STG_E_WRITEFAULT));
    node_->size = size.QuadPart;
    return S_OK;
  }

  STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* readOut, ULARGE_INTEGER* writtenOut) override {
    if (!to) return STG_E_INVALIDPOINTER;
    uint64_t total = 0, totalWritten = 0;
    std::vector<char> chunk(kChunk);
    HRESULT hr = S_OK;
    // No lock is held across the loop; Read and Write take their own. The target may belong to
    // another file, and two copies in opposite directions cannot block each other by holding both
    // mutexes.
    while (total < cb.QuadPart) {
      ULONG got = 0, put = 0;
      hr = Read(chunk.data(), ULONG(std::min<uint64_t>(kChunk, cb.QuadPart - total)), &got);
      // The end of the source ends the copy with success even if cb is larger, which is why
      // callers pass ~0ull to copy everything.
      if (FAILED(hr) || got == 0) break;
      total += got;
      hr = to->Write(chunk.data(), got, &put);
      totalWritten += put;
      if (FAILED(hr)) break;
    }
    if (readOut) readOut->QuadPart = total;
    if (writtenOut) writtenOut->QuadPart = totalWritten;
    return hr;
  }

  // A stream has no transaction of its own: in direct mode its commit writes the file.
  STDMETHODIMP Commit(DWORD) override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    // Reported even in transacted mode, where the commit would otherwise do nothing, so that the
    // caller hears of a write that was lost.
    if (FAILED(file_->failed)) return file_->failed;
    if (file_->transacted() || !writesOf(mode_)) return S_OK;
    return file_->commit();
  }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    fillStat(*node_, mode_, stat);
    if (!(flags & STATFLAG_NONAME)) stat->pwcsName = taskCopy(node_->name);
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    *clone = new Stream(file_, node_, mode_, position_);
    return S_OK;
  }

 private:
  friend Counted;
  ~Stream() {
    // The guard ends with this body, before the member file_ is released, so the mutex still
    // exists when it is unlocked.
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    --node_->opens;
  }
  HRESULT alive() const {
    if (file_->closed || node_->gone) return STG_E_REVERTED;
    return S_OK;
  }
  HRESULT writable() {
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    if (!writesOf(mode_)) return STG_E_ACCESSDENIED;
    // This also marks the file changed, unlike Storage::writable, whose callers do that themselves
    // once their other checks have passed.
    return file_->changing();
  }

  std::shared_ptr<File> file_;
  std::shared_ptr<Node> node_;
  DWORD mode_;
  uint64_t position_;
};

HRESULT copyStorage(IStorage* from, IStorage* to, DWORD excludeCount, const IID* excludeIids, SNB exclude);

class Storage final : public Counted<Storage, IStorage, IID_IStorage> {
 public:
  Storage(std::shared_ptr<File> file, std::shared_ptr<Node> node, DWORD mode, bool isRoot)
      : file_(std::move(file)), node_(std::move(node)), mode_(mode), isRoot_(isRoot) {
    ++node_->opens;
  }


  STDMETHODIMP CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    std::shared_ptr<Node> element;
    if (HRESULT hr = create(name, mode, false, &element); FAILED(hr)) return hr;
    *stream = new Stream(file_, element, mode);
    return S_OK;
  }

  STDMETHODIMP OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (reserved1) return STG_E_INVALIDPARAMETER;
    std::shared_ptr<Node> element;
    if (HRESULT hr = open(name, mode, false, &element); FAILED(hr)) return hr;
    *stream = new Stream(file_, element, mode);
    return S_OK;
  }

  STDMETHODIMP CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    std::shared_ptr<Node> element;
    if (HRESULT hr = create(name, mode, true, &element); FAILED(hr)) return hr;
    *storage = new Storage(file_, element, mode, false);
    return S_OK;
  }

  STDMETHODIMP OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                           IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (priority || exclude) return STG_E_INVALIDPARAMETER;
    std::shared_ptr<Node> element;
    if (HRESULT hr = open(name, mode, true, &element); FAILED(hr)) return hr;
    *storage = new Storage(file_, element, mode, false);
    return S_OK;
  }

  STDMETHODIMP CopyTo(DWORD excludeCount, const IID* excludeIids, SNB exclude, IStorage* to) override {
    if (!to) return STG_E_INVALIDPOINTER;
    return copyStorage(this, to, excludeCount, excludeIids, exclude);
  }

  STDMETHODIMP MoveElementTo(const OLECHAR* name, IStorage* to, const OLECHAR* newName, DWORD flags) override {
    if (!to) return STG_E_INVALIDPOINTER;
    if (HRESULT hr = checkName(name); FAILED(hr)) return hr;
    if (HRESULT hr = checkName(newName); FAILED(hr)) return hr;
    if (flags > STGMOVE_COPY) return STG_E_INVALIDFLAG;
    std::shared_ptr<Node> element;
    {
      // Held only for the checks. The copy runs through the public methods without it, because the
      // target may belong to another file with its own mutex.
      std::lock_guard<std::recursive_mutex> hold(file_->lock);
      if (HRESULT hr = alive(); FAILED(hr)) return hr;
      element = node_->find(name);
      if (!element) return STG_E_FILENOTFOUND;
      if (element->opens) return STG_E_ACCESSDENIED;
    }
    const DWORD exclusive = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    HRESULT hr;
    if (element->isStorage) {
      IStorage* from = nullptr;
      IStorage* target = nullptr;
      hr = OpenStorage(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &from);
      // STGM_CREATE replaces an element that already has the new name. Moving an element onto
      // itself fails here, since it is open as the source and create refuses to replace an open
      // element.
      if (SUCCEEDED(hr)) hr = to->CreateStorage(newName, exclusive | STGM_CREATE, 0, 0, &target);
      if (SUCCEEDED(hr)) hr = from->CopyTo(0, nullptr, nullptr, target);
      if (target) target->Release();
      if (from) from->Release();
    } else {
      IStream* from = nullptr;
      IStream* target = nullptr;
      hr = OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &from);
      if (SUCCEEDED(hr)) hr = to->CreateStream(newName, exclusive | STGM_CREATE, 0, 0, &target);
      ULARGE_INTEGER all;
      all.QuadPart = ~0ull;
      if (SUCCEEDED(hr)) hr = from->CopyTo(target, all, nullptr, nullptr);
      if (target) target->Release();
      if (from) from->Release();
    }
    // The original goes only after the whole copy has worked. After a failure it is still there,
    // possibly beside a partial copy in the target.
    if (SUCCEEDED(hr) && flags == STGMOVE_MOVE) hr = DestroyElement(name);
    return hr;
  }

  STDMETHODIMP Commit(DWORD) override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    // Inside a transacted file only the root's commit reaches the disk. In direct mode any
    // writable storage goes on and writes the whole file.
    if (!isRoot_ && file_->transacted()) return S_OK;
    if (!writesOf(mode_)) return isRoot_ ? STG_E_ACCESSDENIED : S_OK;
    return file_->commit();
  }

  STDMETHODIMP Revert() override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    if (!isRoot_) return S_OK;
    HRESULT hr = file_->revert();
    if (SUCCEEDED(hr)) {
      // The load marked the old root gone, so this object has to move to the new one or it would
      // answer STG_E_REVERTED itself. Objects below the root are not moved and must be opened
      // again.
      node_ = file_->root;
      ++node_->opens;
    }
    return hr;
  }

  STDMETHODIMP EnumElements(DWORD, void* reserved2, DWORD, IEnumSTATSTG** items) override {
    if (!items) return STG_E_INVALIDPOINTER;
    *items = nullptr;
    if (reserved2) return STG_E_INVALIDPARAMETER;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    // Copied under the lock, so later changes to the storage neither disturb the enumeration nor
    // show up in it.
    std::vector<::EnumElements::Item> all;
    for (const auto& child : node_->children) {
      ::EnumElements::Item item{{}, child->name};
      fillStat(*child, 0, &item.stat);
      all.push_back(std::move(item));
    }
    *items = new ::EnumElements(std::move(all));
    return S_OK;
  }

  STDMETHODIMP DestroyElement(const OLECHAR* name) override {
    if (HRESULT hr = checkName(name); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    std::shared_ptr<Node> element = node_->find(name);
    if (!element) return STG_E_FILENOTFOUND;
    if (HRESULT hr = file_->changing(); FAILED(hr)) return hr;
    // Works on open elements too: their objects hold the node and answer STG_E_REVERTED
    // afterwards. The local pointer keeps the node alive while the tree forgets it.
    element->markGone();
    node_->forget(element.get());
    return S_OK;
  }

  STDMETHODIMP RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override {
    if (HRESULT hr = checkName(oldName); FAILED(hr)) return hr;
    if (HRESULT hr = checkName(newName); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    std::shared_ptr<Node> element = node_->find(oldName);
    if (!element) return STG_E_FILENOTFOUND;
    std::shared_ptr<Node> other = node_->find(newName);
    // Finding the element itself is allowed, so a change of case alone, such as "Data" to "DATA",
    // goes through.
    if (other && other != element) return STG_E_FILEALREADYEXISTS;
    if (element->opens) return STG_E_ACCESSDENIED;
    if (HRESULT hr = file_->changing(); FAILED(hr)) return hr;
    element->name = newName;
    return S_OK;
  }

  // Element times are not kept in the files written here.
  STDMETHODIMP SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    return writable();
  }

  STDMETHODIMP SetClass(REFCLSID clsid) override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    if (HRESULT hr = file_->changing(); FAILED(hr)) return hr;
    node_->clsid = clsid;
    return S_OK;
  }

  // The state bits live as long as the storage: the file format written here has no room for them.
  STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    // Only bits inside the mask change: 0x10 with bits 0x0F and mask 0x03 becomes 0x13. The file
    // is not marked changed, as a commit would not store them.
    node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
    return S_OK;
  }

  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    fillStat(*node_, mode_, stat);
    if (!(flags & STATFLAG_NONAME)) stat->pwcsName = taskCopy(node_->name);
    return S_OK;
  }

 private:
  friend Counted;
  ~Storage() {
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    --node_->opens;
    if (!isRoot_) return;
    // The last release of the root: a direct file keeps its changes, then the file closes.
    if (!file_->transacted() && file_->changed && !file_->closed) file_->commit();
    // Must follow the commit, which refuses a closed file. Changes of a transacted file that were
    // not committed end here with the tree.
    file_->closed = true;
    if (file_->lockFd >= 0) ::close(file_->lockFd);
    file_->lockFd = -1;
    if (mode_ & STGM_DELETEONRELEASE) ::unlink(file_->path.c_str());
    file_->root->markGone();
  }

  HRESULT alive() const {
    if (file_->closed || node_->gone) return STG_E_REVERTED;
    return S_OK;
  }
  HRESULT writable() const {
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    if (!writesOf(mode_)) return STG_E_ACCESSDENIED;
    return S_OK;
  }

  // Elements inside a storage are opened exclusively, never with the root's own flags.
  static HRESULT checkElementFlags(DWORD mode, bool isStorage, bool creating) {
    if (mode & ~kKnownFlags) return STG_E_INVALIDFLAG;
    if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
    if (shareOf(mode) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
    if (mode & STGM_DELETEONRELEASE) return STG_E_INVALIDFUNCTION;
    if (!isStorage && (mode & STGM_TRANSACTED)) return STG_E_INVALIDFUNCTION;
    if (!creating && (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
    return S_OK;
  }

  HRESULT create(const OLECHAR* name, DWORD mode, bool isStorage, std::shared_ptr<Node>* out) {
    if (HRESULT hr = checkName(name); FAILED(hr)) return hr;
    if (HRESULT hr = checkElementFlags(mode, isStorage, true); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    if (!writesOf(mode)) return STG_E_ACCESSDENIED;
    if (std::shared_ptr<Node> old = node_->find(name)) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      if (old->opens) return STG_E_ACCESSDENIED;
      // Asked before the old element is removed, so a sticky failure leaves it in place.
      if (HRESULT hr = file_->changing(); FAILED(hr)) return hr;
      old->markGone();
      node_->forget(old.get());
    }
    if (HRESULT hr = file_->changing(); FAILED(hr)) return hr;
    auto element = std::make_shared<Node>();
    element->name = name;
    element->isStorage = isStorage;
    node_->children.push_back(element);
    *out = std::move(element);
    return S_OK;
  }

  HRESULT open(const OLECHAR* name, DWORD mode, bool isStorage, std::shared_ptr<Node>* out) {
    if (HRESULT hr = checkName(name); FAILED(hr)) return hr;
    if (HRESULT hr = checkElementFlags(mode, isStorage, false); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> hold(file_->lock);
    if (HRESULT hr = alive(); FAILED(hr)) return hr;
    // A storage opened for reading cannot hand out a writable element.
    if (writesOf(mode) && !writesOf(mode_)) return STG_E_ACCESSDENIED;
    std::shared_ptr<Node> element = node_->find(name);
    // An element of the other kind counts as not found, so a stream cannot be opened as a storage.
    if (!element || element->isStorage != isStorage) return STG_E_FILENOTFOUND;
    if (element->opens) return STG_E_ACCESSDENIED;
    *out = std::move(element);
    return S_OK;
  }

  std::shared_ptr<File> file_;
  std::shared_ptr<Node> node_;
  DWORD mode_;
  bool isRoot_;
};

bool excluded(const OLECHAR* name, DWORD type, DWORD excludeCount, const IID* excludeIids, SNB exclude) {
  // An interface identifier leaves out a whole kind of element, while the name list leaves out
  // single ones. Both may be null, and neither loop runs then.
  for (DWORD i = 0; excludeIids && i < excludeCount; ++i) {
    if (type == STGTY_STREAM && excludeIids[i] == IID_IStream) return true;
    if (type == STGTY_STORAGE && excludeIids[i] == IID_IStorage) return true;
  }
  for (SNB n = exclude; n && *n; ++n)
    if (sameName(*n, name)) return true;
  return false;
}

HRESULT copyStorage(IStorage* from, IStorage* to, DWORD excludeCount, const IID* excludeIids, SNB exclude) {
  IEnumSTATSTG* items = nullptr;
  HRESULT hr = from->EnumElements(0, nullptr, 0, &items);
  if (FAILED(hr)) return hr;
  const DWORD create = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
  STATSTG st;
  // Ends at the first error or when no element is left. Elements copied before an error stay in
  // the target.
  while (SUCCEEDED(hr) && items->Next(1, &st, nullptr) == S_OK) {
    if (!excluded(st.pwcsName, st.type, excludeCount, excludeIids, exclude)) {
      if (st.type == STGTY_STORAGE) {
        IStorage* source = nullptr;
        IStorage* target = nullptr;
        hr = from->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &source);
        if (SUCCEEDED(hr)) hr = to->CreateStorage(st.pwcsName, create, 0, 0, &target);
        if (SUCCEEDED(hr)) hr = target->SetClass(st.clsid);
        // The exclusions are not passed down: they apply to the direct children of the storage
        // that is copied, and what lies below is copied whole.
        if (SUCCEEDED(hr)) hr = copyStorage(source, target, 0, nullptr, nullptr);
        if (target) target->Release();
        if (source) source->Release();
      } else {
        IStream* source = nullptr;
        IStream* target = nullptr;
        hr = from->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &source);
        if (SUCCEEDED(hr)) hr = to->CreateStream(st.pwcsName, create, 0, 0, &target);
        ULARGE_INTEGER all;
        all.QuadPart = ~0ull;
        if (SUCCEEDED(hr)) hr = source->CopyTo(target, all, nullptr, nullptr);
        if (target) target->Release();
        if (source) source->Release();
      }
    }
    // Runs after each item, whether it was skipped, copied or failed, because Next gave this name
    // away.
    CoTaskMemFree(st.pwcsName);
  }
  items->Release();
  return hr;
}

void startGsf() {
  // Shared by the whole process, so threads opening their first files together still initialize
  // libgsf once, and the others wait until it is done.
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

std::string utf8Path(const OLECHAR* name) { return tomelo::Utf16ToUtf8(std::u16string_view(name)); }

// The opener's descriptor on path with its share locks, checked to name the file path names now
// (a commit of another opener may have renamed a new file over the one opened).
HRESULT openLocked(const std::string& path, DWORD mode, int* fdOut) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    // A mode that only writes still opens for reading as well, since a shared byte lock needs a
    // readable descriptor.
    int fd = ::open(path.c_str(), (writesOf(mode) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && access(folderOf(path).c_str(), F_OK) != 0) return STG_E_PATHNOTFOUND;
    if (fd < 0) return hresultOfErrno(errno, STG_E_ACCESSDENIED);
    if (!takeShareLocks(fd, mode)) {
      ::close(fd);
      return STG_E_SHAREVIOLATION;
    }
    struct stat held {}, named {};
    // If another opener renamed a new file into place between the open and the locking, these
    // locks sit on an inode that path no longer names and would guard nothing. The descriptor is
    // then dropped and the path opened again.
    if (fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      if (!S_ISREG(held.st_mode)) {
        ::close(fd);
        return STG_E_ACCESSDENIED;
      }
      *fdOut = fd;
      return S_OK;
    }
    ::close(fd);
  }
  // The file was replaced during each attempt, so it is reported as in use and not retried without
  // end.
  return STG_E_SHAREVIOLATION;
}

}  // namespace

extern "C" {

HRESULT StgCreateDocfile(const OLECHAR* name, DWORD mode, DWORD, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (HRESULT hr = checkRootFlags(mode); FAILED(hr)) return hr;
  if (!writesOf(mode)) return STG_E_INVALIDFLAG;
  startGsf();
  auto file = std::make_shared<File>();
  file->mode = mode;
  if (name) {
    file->path = utf8Path(name);
    if (file->path.empty()) return STG_E_INVALIDNAME;
    struct stat st {};
    if (::stat(file->path.c_str(), &st) == 0) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      // The file is replaced, which its other openers' share modes may refuse.
      int fd = -1;
      if (HRESULT hr = openLocked(file->path, mode, &fd); FAILED(hr)) return hr;
      // write takes the permission bits from this descriptor and closes it after the rename, so
      // the old file stays locked until it is replaced.
      file->lockFd = fd;
    } else if (errno != ENOENT) {
      return hresultOfErrno(errno, STG_E_ACCESSDENIED);
    }
  } else {
    char folder[MAX_PATH];
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    // GetTempFileNameA creates the file as it picks the name, so the name is reserved. write then
    // renames over it, and a failure there has to remove it.
    if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "~DF", 0, temp)) return STG_E_ACCESSDENIED;
    file->path = temp;
  }
  if (access(folderOf(file->path).c_str(), F_OK) != 0) return STG_E_PATHNOTFOUND;
  file->root = std::make_shared<Node>();
  file->root->isStorage = true;
  file->root->name = tomelo::Utf8ToUtf16(file->path);
  // The new file exists at once, empty, as a transacted file's revert needs it.
  if (HRESULT hr = file->write(); FAILED(hr)) {
    if (!name) ::unlink(file->path.c_str());
    return hr;
  }
  *storage = new Storage(file, file->root, mode, true);
  return S_OK;
}

HRESULT StgOpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                       IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (!name) return STG_E_INVALIDNAME;
  if (priority || exclude) return STG_E_INVALIDPARAMETER;
  if (mode & STGM_DELETEONRELEASE) return STG_E_INVALIDFUNCTION;
  if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
  if (HRESULT hr = checkRootFlags(mode); FAILED(hr)) return hr;
  startGsf();
  auto file = std::make_shared<File>();
  file->mode = mode;
  file->path = utf8Path(name);
  if (file->path.empty()) return STG_E_INVALIDNAME;
  if (HRESULT hr = openLocked(file->path, mode, &file->lockFd); FAILED(hr)) return hr;
  unsigned char first[sizeof kSignature] = {};
  // Checked before libgsf sees the file. A file shorter than 8 bytes fails as well, and on return
  // the destructor of File closes the descriptor with its locks.
  if (::pread(file->lockFd, first, sizeof first, 0) != ssize_t(sizeof first) ||
      std::memcmp(first, kSignature, sizeof first) != 0)
    return STG_E_FILEALREADYEXISTS;
  if (HRESULT hr = file->load(); FAILED(hr)) return hr;
  *storage = new Storage(file, file->root, mode, true);
  return S_OK;
}

HRESULT StgIsStorageFile(const OLECHAR* name) {
  if (!name) return STG_E_INVALIDNAME;
  int fd = ::open(utf8Path(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return hresultOfErrno(errno, STG_E_ACCESSDENIED);
  unsigned char first[sizeof kSignature] = {};
  ssize_t n = ::pread(fd, first, sizeof first, 0);
  ::close(fd);
  // A file that is too short or has another signature is a valid answer, S_FALSE; errors are kept
  // for files that cannot be opened.
  return n == ssize_t(sizeof first) && std::memcmp(first, kSignature, sizeof first) == 0 ? S_OK : S_FALSE;
}

}  // extern "C"

namespace tomelo::com {
// Zero switches the stop off again, so an exit status of 0 cannot be asked for.
void StorageTestStopBeforeRename(int exit_status) { gStopBeforeRename = exit_status; }
}  // namespace tomelo::com
