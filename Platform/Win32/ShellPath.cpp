// Shell path functions: lexical work on "/"-separated text, with the buffer rules of Windows.
#include "Platform/Win32/ShellPath.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Win32/DriveType.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/LastError.h"

using tomelo::win32::CleanPath;

namespace {

// Copies text into a MAX_PATH buffer; false, leaving the buffer alone, when it does not fit.
bool store(LPSTR destination, const std::string& text) {
  // The limit counts the ending zero: 259 characters fit, 260 are refused.
  if (text.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  memcpy(destination, text.c_str(), text.size() + 1);
  return true;
}

// Splits at "/" and drops empty parts, so "//a/b/" gives "a", "b". The leading slash is lost, so
// absolute and relative paths look the same in the result.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

BOOL PathCanonicalizeA(LPSTR destination, LPCSTR path) {
  if (destination == nullptr || path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The length is checked before cleaning, so an overlong input is refused even when its cleaned
  // form would fit.
  if (strlen(path) >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  return store(destination, CleanPath(path));
}

BOOL PathAppendA(LPSTR path, LPCSTR more) {
  if (path == nullptr || more == nullptr) return FALSE;
  while (*more == '/') ++more;  // what is appended is always below the path
  // The join is built in a string of its own, so path stays unchanged when store refuses the
  // result. An empty path gets no slash and the result stays relative.
  std::string joined = path;
  if (!joined.empty() && *more != '\0' && joined.back() != '/') joined += '/';
  joined += more;
  return store(path, CleanPath(joined));
}

LPSTR PathCombineA(LPSTR destination, LPCSTR folder, LPCSTR file) {
  if (destination == nullptr || (folder == nullptr && file == nullptr)) return nullptr;
  std::string joined;
  if (file == nullptr || *file == '\0') {
    // An absolute file replaces the folder altogether; an empty file leaves just the folder.
    joined = folder;
  } else if (folder == nullptr || *folder == '\0' || *file == '/') {
    joined = file;
  } else {
    joined = folder;
    if (joined.back() != '/') joined += '/';
    joined += file;
  }
  if (!store(destination, CleanPath(joined))) {
    // Unlike PathAppendA, a failure here empties the destination, so its old text can't be taken
    // for a result.
    destination[0] = '\0';
    return nullptr;
  }
  return destination;
}

LPSTR PathAddBackslashA(LPSTR path) {
  if (path == nullptr) return nullptr;
  size_t n = strlen(path);
  if (n == 0 || path[n - 1] == '/') return path + n;
  // Both the slash and the ending zero need room: at 258 characters they take the last two places,
  // at 259 the call fails. A path that already ends in "/" returned earlier, whatever its length.
  if (n + 1 >= MAX_PATH) return nullptr;
  path[n] = '/';
  path[n + 1] = '\0';
  return path + n + 1;
}

LPSTR PathRemoveBackslashA(LPSTR path) {
  if (path == nullptr) return nullptr;
  size_t n = strlen(path);
  if (n == 0) return path;
  if (path[n - 1] == '/' && !PathIsRootA(path)) path[n - 1] = '\0';
  // After a cut this points at the new ending zero ("/a/" gives path + 2), otherwise at the last
  // character, which tells the caller whether a slash was removed.
  return path + n - 1;
}

// The scan keeps the latest dot and forgets it at each slash, so "/a.d/b" has no extension. With
// none found, the result is the ending zero, never null for a non-null path; the two functions
// below write or test there without another check.
LPSTR PathFindExtensionA(LPCSTR path) {
  if (path == nullptr) return nullptr;
  const char* dot = nullptr;
  const char* p = path;
  for (; *p; ++p) {
    if (*p == '.') dot = p;
    else if (*p == '/' || *p == ' ') dot = nullptr;  // an extension holds no space
  }
  return const_cast<LPSTR>(dot ? dot : p);
}

BOOL PathAddExtensionA(LPSTR path, LPCSTR extension) {
  if (path == nullptr) return FALSE;
  if (*PathFindExtensionA(path) != '\0') return TRUE;
  std::string with = path;
  with += extension ? extension : ".exe";
  return store(path, with);
}

void PathRemoveExtensionA(LPSTR path) {
  if (path != nullptr) *PathFindExtensionA(path) = '\0';
}

BOOL PathRemoveFileSpecA(LPSTR path) {
  if (path == nullptr || *path == '\0') return FALSE;
  char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    path[0] = '\0';
    return TRUE;
  }
  // The root keeps its slash: "/a" becomes "/", while "/a/b" becomes "/a" and "/a/" also becomes
  // "/a".
  if (slash == path || PathIsRootA(std::string(path, size_t(slash - path) + 1).c_str())) {
    if (slash[1] == '\0') return FALSE;  // the root itself
    slash[1] = '\0';
    return TRUE;
  }
  *slash = '\0';
  return TRUE;
}

LPSTR PathFindFileNameA(LPCSTR path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    // A slash starts a new name only when a name character follows, so a final slash stays with
    // the last component: "/a/b/" gives "b/".
    if (*p == '/' && p[1] != '\0' && p[1] != '/') name = p + 1;
  }
  return const_cast<LPSTR>(name);
}

void PathStripPathA(LPSTR path) {
  if (path == nullptr) return;
  char* name = PathFindFileNameA(path);
  // Source and target overlap in the same buffer, hence memmove; the extra byte carries the ending
  // zero.
  if (name != path) memmove(path, name, strlen(name) + 1);
}

// The arguments start after the first space outside double quotes: in "/opt/app" -x, quotes
// included, the result is "-x". Without such a space it is the end of the text.
LPSTR PathGetArgsA(LPCSTR path) {
  if (path == nullptr) return nullptr;
  bool quoted = false;
  const char* p = path;
  for (; *p; ++p) {
    if (*p == '"') quoted = !quoted;
    else if (*p == ' ' && !quoted) return const_cast<LPSTR>(p + 1);
  }
  return const_cast<LPSTR>(p);
}

void PathRemoveArgsA(LPSTR path) {
  if (path == nullptr) return;
  char* args = PathGetArgsA(path);
  if (*args != '\0') {
    // PathGetArgsA returned the place just after the separating space, so args[-1] is that space.
    // The branch below handles a space with nothing after it.
    args[-1] = '\0';
  } else if (args > path && args[-1] == ' ') {
    args[-1] = '\0';
  }
}

LPCSTR PathSkipRootA(LPCSTR path) {
  if (path == nullptr || *path != '/') return nullptr;
  while (*path == '/') ++path;
  return path;
}

BOOL PathIsRelativeA(LPCSTR path) { return path == nullptr || *path != '/'; }

BOOL PathIsRootA(LPCSTR path) {
  if (path == nullptr || *path == '\0') return FALSE;
  // Any run of slashes counts as the root, "//" included; an empty text does not.
  return strspn(path, "/") == strlen(path);
}

BOOL PathIsFileSpecA(LPCSTR path) { return path != nullptr && strchr(path, '/') == nullptr; }

BOOL PathIsUNCA(LPCSTR) { return FALSE; }

BOOL PathIsURLA(LPCSTR path) {
  if (path == nullptr || !isalpha(static_cast<unsigned char>(path[0]))) return FALSE;
  size_t n = 1;
  while (isalnum(static_cast<unsigned char>(path[n])) || path[n] == '+' || path[n] == '-' || path[n] == '.') ++n;
  return n >= 2 && path[n] == ':';  // one letter before a colon would be a drive
}

BOOL PathFileExistsA(LPCSTR path) {
  struct stat st;
  // stat follows symbolic links: a folder counts as existing, a link whose target is gone does
  // not.
  return path != nullptr && stat(path, &st) == 0;
}

BOOL PathIsDirectoryA(LPCSTR path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
  return FILE_ATTRIBUTE_DIRECTORY;
}

int PathGetDriveNumberA(LPCSTR) { return -1; }

UINT GetDriveTypeA(LPCSTR root) { return root == nullptr || strcmp(root, "/") == 0 ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR; }

LPSTR PathBuildRootA(LPSTR root, int drive) {
  if (root == nullptr) return nullptr;
  // Writes at most two bytes; a number out of range gives an empty text, still with a non-null
  // return.
  strcpy(root, drive >= 0 && drive < 26 ? "/" : "");
  return root;
}

BOOL PathRelativePathToA(LPSTR path, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD) {
  if (path == nullptr || from == nullptr || to == nullptr || *from != '/' || *to != '/') return FALSE;
  std::string fromFolder = CleanPath(from);
  // Without the directory attribute, from names a file and the route starts at its parent. The
  // caller's attribute decides this; the disk is not consulted.
  if (!(fromAttributes & FILE_ATTRIBUTE_DIRECTORY)) fromFolder = CleanPath(fromFolder + "/..");
  std::vector<std::string> a = components(fromFolder), b = components(CleanPath(to));
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  // One ".." climbs out of each folder not shared, then the rest of the target follows. From file
  // "/a/b/c.txt" to "/a/d/e" only "a" is shared, giving "../d/e"; from folder "/a/b" to "/a/b/c"
  // it is "./c".
  for (size_t i = common; i < a.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < b.size(); ++i) out += (out.empty() ? "./" : "/") + b[i];
  if (out.empty()) out = ".";
  if (!store(path, out)) return FALSE;
  return TRUE;
}

namespace {
// Cuts a part that is too long to size - 1 characters and always ends it with a zero; a null out
// skips a part the caller doesn't want.
void copyPart(char* out, size_t size, const std::string& part) {
  if (out == nullptr) return;
  size_t n = part.size() < size ? part.size() : size - 1;
  memcpy(out, part.data(), n);
  out[n] = '\0';
}
}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  std::string p = path ? path : "";
  size_t slash = p.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = p.rfind('.');
  // A dot before the name belongs to a folder. "/a.d/b" has no extension, while "/a.d/b.c" splits
  // into "/a.d/", "b" and ".c".
  if (dot == std::string::npos || dot < nameStart) dot = p.size();
  copyPart(drive, _MAX_DRIVE, "");
  copyPart(dir, _MAX_DIR, p.substr(0, nameStart));
  copyPart(fname, _MAX_FNAME, p.substr(nameStart, dot - nameStart));
  copyPart(ext, _MAX_EXT, p.substr(dot));
}

void _makepath(char* path, const char*, const char* dir, const char* fname, const char* ext) {
  if (path == nullptr) return;
  std::string out;
  if (dir != nullptr && *dir != '\0') {
    out = dir;
    if (out.back() != '/') out += '/';
  }
  if (fname != nullptr) out += fname;
  if (ext != nullptr && *ext != '\0') {
    if (*ext != '.') out += '.';
    out += ext;
  }
  // A result over 259 characters is cut short here, not refused as store would do.
  copyPart(path, _MAX_PATH, out);
}
