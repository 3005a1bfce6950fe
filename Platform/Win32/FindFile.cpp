// Finding files: FindFirstFile/FindNextFile over a folder, with the wildcard rules of Windows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Time.h"

namespace tomelo::win32 {
namespace {

// Pattern elements after the translation Windows applies to a find pattern: a "*" before a
// dot stops at the name's last dot, every "?" may match nothing before a dot or the end, and
// a dot before a wildcard or at the end may match the end of the name.
enum Kind : char { kLiteral, kStar, kDosStar, kDosQuestion, kDosDot };
// Only kLiteral reads c when matching. The other kinds carry their pattern character along without
// using it.
struct Element {
  Kind kind;
  char c;
};

// Each element depends on one character and the one after it. "a*.tx?" becomes literal a,
// kDosStar, literal dot, literal t, literal x, kDosQuestion. "*." becomes kDosStar and kDosDot,
// which accepts "readme" but not "a.b".
std::vector<Element> translate(std::string_view p) {
  std::vector<Element> out;
  if (p == "*.*") p = "*";
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    char next = i + 1 < p.size() ? p[i + 1] : '\0';
    if (c == '*') out.push_back({next == '.' ? kDosStar : kStar, c});
    else if (c == '?') out.push_back({kDosQuestion, c});
    else if (c == '.' && (next == '*' || next == '?' || next == '\0')) out.push_back({kDosDot, c});
    else out.push_back({kLiteral, c});
  }
  return out;
}

class Matcher {
 public:
  // The table has one row and one column more than the lengths, because both positions may stand
  // just past the end. -1 means not worked out yet. Without a dot lastDot_ is npos, which no
  // position equals, so kDosStar may then run to the end. Pattern and name are referenced, not
  // copied, and must outlive the matcher.
  Matcher(const std::vector<Element>& p, std::string_view n)
      : p_(p), n_(n), lastDot_(n.rfind('.')), memo_((p.size() + 1) * (n.size() + 1), -1) {}

  // Tells whether the pattern from pi on matches the name from ni on. Each pair of positions is
  // computed once, so several stars cost at most pattern length times name length instead of
  // growing exponentially. The recursion ends because each step advances pi, ni or both.
  bool match(size_t pi, size_t ni) {
    signed char& m = memo_[pi * (n_.size() + 1) + ni];
    if (m < 0) m = compute(pi, ni) ? 1 : 0;
    return m == 1;
  }

 private:
  bool compute(size_t pi, size_t ni) {
    // The whole name has to be used up; a matching beginning is not enough.
    if (pi == p_.size()) return ni == n_.size();
    bool more = ni < n_.size();
    switch (p_[pi].kind) {
      case kLiteral: return more && n_[ni] == p_[pi].c && match(pi + 1, ni + 1);
      case kStar: return match(pi + 1, ni) || (more && match(pi, ni + 1));
      // For "*.c" and "a.b.c" the last dot is at 3: the star may take "a.b", earlier dot included,
      // but has to leave the dot at 3 to the next element.
      case kDosStar: return match(pi + 1, ni) || (more && ni != lastDot_ && match(pi, ni + 1));
      case kDosQuestion:
        if (!more || n_[ni] == '.') return match(pi + 1, ni);
        return match(pi + 1, ni + 1);
      case kDosDot:
        // This lets "readme.*" match "readme": the dot matches nothing at the end, and so does the
        // star after it.
        if (!more) return match(pi + 1, ni);
        return n_[ni] == '.' && match(pi + 1, ni + 1);
    }
    return false;
  }

  const std::vector<Element>& p_;
  std::string_view n_;
  size_t lastDot_;
  std::vector<signed char> memo_;
};

// A snapshot of all matches, taken when the search starts; later changes in the folder do not
// show. next is the index of the entry FindNextFileA hands out next.
class FindObject : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

// Names beginning with a dot are the hidden ones here; devices, pipes and sockets are the system's.
DWORD AttributesOfEntry(const char* name, unsigned int ownMode, unsigned int mode) {
  DWORD a = AttributesOfMode(mode);
  DWORD extra = 0;
  if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) extra |= FILE_ATTRIBUTE_HIDDEN;
  if (S_ISLNK(ownMode)) extra |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!S_ISDIR(mode) && !S_ISREG(mode) && !S_ISLNK(mode)) extra |= FILE_ATTRIBUTE_SYSTEM;
  // FILE_ATTRIBUTE_NORMAL is only meaningful alone, so it gives way once another attribute is
  // added.
  if (extra && a == FILE_ATTRIBUTE_NORMAL) a = 0;
  return a | extra;
}

// Describes one name relative to the open folder. False means the name is too long or can no
// longer be examined, and the callers then leave the entry out.
bool fill(int dirFd, const char* name, WIN32_FIND_DATAA* d) {
  size_t len = strlen(name);
  if (len >= MAX_PATH) return false;
  struct stat st, own;
  if (fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link is described by what it leads to (itself when dangling), and marked as a link.
  if (!S_ISLNK(own.st_mode) || fstatat(dirFd, name, &st, 0) != 0) st = own;
  memset(d, 0, sizeof *d);
  d->dwFileAttributes = AttributesOfEntry(name, own.st_mode, st.st_mode);
  // struct stat holds no creation time, so the modification time is used for both.
  d->ftCreationTime = FileTimeFromTimespec(st.st_mtim);
  d->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  d->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
  // A file of 5 GiB is 0x140000000 bytes: the high half is 1, the low half 0x40000000.
  d->nFileSizeHigh = DWORD(size >> 32);
  d->nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  memcpy(d->cFileName, name, len + 1);
  return true;
}

}  // namespace

bool MatchesWildcard(const char* pattern, const char* name) {
  // The elements need a variable of their own, since Matcher keeps a reference to them.
  std::vector<Element> p = translate(pattern);
  return Matcher(p, name).match(0, 0);
}

}  // namespace tomelo::win32

using namespace tomelo::win32;

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string whole = pattern;
  size_t slash = whole.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
  std::string spec = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (spec.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  WIN32_FIND_DATAA entry;
  // A plain name needs no listing: it is looked up directly and gives at most one entry.
  if (spec.find_first_of("*?") == std::string::npos) {
    if (fill(dirFd, spec.c_str(), &entry)) find->entries.push_back(entry);
    close(dirFd);
  } else {
    // On success the stream owns dirFd and closedir closes it; only on failure must it be closed
    // separately.
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
      close(dirFd);
      SetLastErrorFromErrno(errno);
      return INVALID_HANDLE_VALUE;
    }
    std::vector<Element> p = translate(spec);
    while (dirent* e = readdir(dir)) {
      // Matching first spares a stat call for names that do not fit. An entry deleted since it was
      // read fails in fill and is skipped.
      if (Matcher(p, e->d_name).match(0, 0) && fill(dirfd(dir), e->d_name, &entry)) find->entries.push_back(entry);
    }
    closedir(dir);
    // In name order, as the listing of a folder reads the same on every run.
    std::sort(find->entries.begin(), find->entries.end(),
              [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) { return strcmp(a.cFileName, b.cFileName) < 0; });
  }
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = find->entries[0];
  // Entry 0 has just been delivered, so the next call continues at 1.
  find->next = 1;
  return AddHandle(find);
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  // A handle to another kind of object gives null here. The shared pointer keeps the list alive
  // even if the handle is closed during the call.
  auto find = FindHandleOf<FindObject>(h);
  if (!find || data == nullptr) {
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  // The type is checked before removal, so a handle of another kind is refused and stays open.
  if (!FindHandleOf<FindObject>(h) || !RemoveHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
