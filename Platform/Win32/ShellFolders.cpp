// Special folders from the XDG rules (base folders from the environment, user folders through GLib), the program folder, item lists and the private temporary folder.
#include "Platform/Win32/ShellFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <glib.h>

#include "Platform/Win32/Files.h"
#include "Platform/Win32/LastError.h"

namespace tomelo::win32 {
namespace {

std::string absoluteEnv(const char* name) {
  const char* v = getenv(name);
  return v != nullptr && v[0] == '/' ? CleanPath(v) : std::string();
}

std::string home() {
  std::string h = absoluteEnv("HOME");
  if (!h.empty()) return h;
  char buf[4096];
  struct passwd pw, *found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/";
}

std::string withoutFinalSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// An XDG user folder: the environment first, then the user's user-dirs.dirs as GLib reads it (read again at
// each call: the user may have moved a folder since the start).
std::string userDir(const char* key, GUserDirectory directory) {
  std::string fromEnv = absoluteEnv(key);
  if (!fromEnv.empty()) return withoutFinalSlash(fromEnv);
  static std::mutex reload;
  std::lock_guard<std::mutex> lock(reload);
  g_reload_user_special_dirs_cache();  // earlier answers are leaked, never freed: callers may still hold them
  const char* found = g_get_user_special_dir(directory);
  return found && found[0] == '/' ? withoutFinalSlash(CleanPath(found)) : std::string();
}

std::string dataHome() {
  std::string d = absoluteEnv("XDG_DATA_HOME");
  return withoutFinalSlash(d.empty() ? home() + "/.local/share" : d);
}

bool isFolder(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isVirtualFolder(int csidl) {
  switch (csidl) {
    case CSIDL_INTERNET:
    case CSIDL_CONTROLS:
    case CSIDL_PRINTERS:
    case CSIDL_BITBUCKET:
    case CSIDL_DRIVES:
    case CSIDL_NETWORK: return true;
    default: return false;
  }
}

// Item lists made here: one item holding a mark, then the path (empty for a folder that has
// no path), then the terminating zero item.
constexpr char kMark[4] = {'T', 'L', 'S', 'F'};

LPITEMIDLIST makeList(const std::string& path) {
  size_t item = 2 + sizeof kMark + path.size() + 1;
  auto* block = static_cast<BYTE*>(malloc(item + 2));
  if (block == nullptr) return nullptr;
  USHORT cb = USHORT(item);
  memcpy(block, &cb, 2);
  memcpy(block + 2, kMark, sizeof kMark);
  memcpy(block + 2 + sizeof kMark, path.c_str(), path.size() + 1);
  memset(block + item, 0, 2);
  return reinterpret_cast<LPITEMIDLIST>(block);
}

}  // namespace

std::string ProgramFolder() {
  // Tests run from a folder of their own and point the program folder at the build's bin.
  const char* over = std::getenv("TOMELO_PROGRAM_DIR");
  if (over && over[0] == '/') {
    std::string folder(over);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, size_t(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

bool IsFileInsideFolder(const std::string& path, const std::string& folder) {
  char* file = realpath(path.c_str(), nullptr);
  char* dir = realpath(folder.c_str(), nullptr);
  std::string resolved = file ? file : "", inside = dir ? dir : "";
  free(file);
  free(dir);
  if (resolved.empty() || inside.empty()) return false;
  if (inside != "/") inside += '/';
  struct stat st;
  return resolved.compare(0, inside.size(), inside) == 0 && stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SpecialFolderPath(int csidl, std::string* path) {
  std::string p;
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      // Without a configured one GLib names ~/Desktop, which need not exist: then the home.
      p = userDir("XDG_DESKTOP_DIR", G_USER_DIRECTORY_DESKTOP);
      if (p.empty()) p = home() + "/Desktop";
      if (p == home() + "/Desktop" && !isFolder(p)) p = home();
      break;
    case CSIDL_PERSONAL:
    case CSIDL_MYDOCUMENTS:
      p = userDir("XDG_DOCUMENTS_DIR", G_USER_DIRECTORY_DOCUMENTS);
      if (p.empty()) p = home();
      break;
    case CSIDL_TEMPLATES:
      p = userDir("XDG_TEMPLATES_DIR", G_USER_DIRECTORY_TEMPLATES);
      if (p.empty()) p = home() + "/Templates";
      break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: p = dataHome(); break;
    case CSIDL_FAVORITES: p = dataHome() + "/Tomelo/Favorites"; break;
    case CSIDL_INTERNET_CACHE:
      p = absoluteEnv("XDG_CACHE_HOME");
      if (p.empty()) p = home() + "/.cache";
      break;
    case CSIDL_PROFILE: p = home(); break;
    case CSIDL_PROGRAM_FILES: p = ProgramFolder(); break;
    default: return false;
  }
  if (p.empty()) return false;
  *path = withoutFinalSlash(p);
  return true;
}

bool CreateFolderTree(const std::string& path) {
  if (path.empty()) return false;
  for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1)) {
    std::string parent = path.substr(0, i);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isFolder(path);
}

bool PrivateTempFolder(std::string* path) {
  std::string folder = absoluteEnv("XDG_RUNTIME_DIR");
  if (!folder.empty()) {
    folder = withoutFinalSlash(folder) + "/Tomelo";
  } else {
    char tmp[MAX_PATH];
    if (GetTempPathA(MAX_PATH, tmp) >= MAX_PATH) return false;
    folder = withoutFinalSlash(tmp) + "/tomelo-" + std::to_string(geteuid());
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Whatever is there must be our own folder, reached without a link, and closed to others.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
            ((st.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
  close(fd);
  if (!ok) return false;
  *path = folder;
  return true;
}

}  // namespace tomelo::win32

using namespace tomelo::win32;

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* list) {
  if (list == nullptr) return E_INVALIDARG;
  *list = nullptr;
  std::string path;
  if (!isVirtualFolder(csidl) && !SpecialFolderPath(csidl, &path)) return E_INVALIDARG;
  if (path.size() >= MAX_PATH) return E_FAIL;
  *list = makeList(path);
  return *list ? S_OK : E_OUTOFMEMORY;
}

LPITEMIDLIST ILCreateFromPathA(LPCSTR path) {
  if (!path || !*path || strlen(path) >= MAX_PATH) return nullptr;
  return makeList(path);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (path != nullptr) path[0] = '\0';
  if (list == nullptr || path == nullptr) return FALSE;
  const auto* block = reinterpret_cast<const BYTE*>(list);
  USHORT cb;
  memcpy(&cb, block, 2);
  if (cb < 2 + sizeof kMark + 1 || memcmp(block + 2, kMark, sizeof kMark) != 0) return FALSE;
  const char* text = reinterpret_cast<const char*>(block + 2 + sizeof kMark);
  size_t n = strnlen(text, cb - 2 - sizeof kMark);
  if (n == 0 || n >= MAX_PATH) return FALSE;  // a folder without a file-system path
  memcpy(path, text, n);
  path[n] = '\0';
  return TRUE;
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
  std::string folder;
  if (path == nullptr || !SpecialFolderPath(csidl, &folder) || folder.size() >= MAX_PATH) return FALSE;
  if ((create || (csidl & CSIDL_FLAG_CREATE)) && !CreateFolderTree(folder)) return FALSE;
  memcpy(path, folder.c_str(), folder.size() + 1);
  return TRUE;
}

void ILFree(LPITEMIDLIST list) { free(list); }
