// SHFileOperation: the copy of files by name or pattern, in the program's own code.
#include "Platform/Win32/ShellFileOperation.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Platform/Win32/ErrorCodes.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The first free name for a file copied into folder: the name itself, else "stem (n).ext" from 2 on.
std::string freeName(const std::string& folder, const std::string& name, bool rename) {
  std::string target = folder + "/" + name;
  if (!rename || !exists(target)) return target;
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  for (int n = 2;; ++n) {
    target = folder + "/" + stem + " (" + std::to_string(n) + ")" + extension;
    if (!exists(target)) return target;
  }
}

int errorOf(int error) { return int(tomelo::win32::Win32ErrorFromErrno(error)); }

// Copies one regular file; the copy gets the source's permission bits, without set-id bits.
int copyFile(const std::string& source, const std::string& target) {
  int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errorOf(errno);
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return ERROR_FILE_NOT_FOUND;
  }
  int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    int error = errorOf(errno);
    close(in);
    return error;
  }
  int result = 0;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errorOf(errno);
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        result = ERROR_WRITE_FAULT;
        break;
      }
      done += w;
    }
    if (result) break;
  }
  close(in);
  if (close(out) != 0 && !result) result = ERROR_WRITE_FAULT;
  if (result) unlink(target.c_str());
  return result;
}

bool isPattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The regular files a source names: itself, or the files of its folder matching its pattern.
std::vector<std::string> filesOf(const std::string& source) {
  std::vector<std::string> files;
  const size_t slash = source.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : source.substr(0, slash));
  const std::string last = slash == std::string::npos ? source : source.substr(slash + 1);
  if (!isPattern(last)) {
    files.push_back(source);
    return files;
  }
  // As on the shell, "*.*" asks for every name, those without a dot too.
  const std::string pattern = last == "*.*" ? "*" : last;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  closedir(dir);
  return files;
}

}  // namespace

int SHFileOperationA(LPSHFILEOPSTRUCTA operation) {
  if (!operation || operation->wFunc != FO_COPY || !operation->pFrom || !operation->pTo)
    return ERROR_INVALID_PARAMETER;
  operation->fAnyOperationsAborted = FALSE;
  std::string target = operation->pTo;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat st;
  const bool intoFolder = stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!intoFolder) {
    // One file named, and a target that is no folder: the target is the copy's own name, in a folder
    // that exists.
    const std::string source = operation->pFrom;
    const bool single = operation->pFrom[source.size() + 1] == '\0' && !isPattern(source);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    if (!single || target.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return ERROR_PATH_NOT_FOUND;
    return copyFile(source, target);
  }
  const bool rename = (operation->fFlags & FOF_RENAMEONCOLLISION) != 0;
  int first = 0;
  for (LPCSTR source = operation->pFrom; *source; source += std::char_traits<char>::length(source) + 1) {
    for (const std::string& file : filesOf(source)) {
      const size_t slash = file.rfind('/');
      const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
      const int result = copyFile(file, freeName(target, name, rename));
      if (result && !first) first = result;
    }
  }
  return first;
}
