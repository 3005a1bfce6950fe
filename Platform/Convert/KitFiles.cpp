// The kit's private folders and its careful file reads and writes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Platform/Convert/KitParts.h"

namespace tomelo::convert {

// Makes and removes temporary folders, reads and writes whole files, and prepares text and picture
// markers for the page. Reads and writes refuse a path that ends in a symbolic link, and deletion
// removes a link rather than what it names. Failure shows as an empty folder name or as false,
// while removal reports nothing.
std::string makePrivateFolder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/" + prefix + "XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a zero.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return "";  // mode 0700
  return buf.data();
}

namespace {

// Deletes depth first, since AT_REMOVEDIR works only on an empty directory. A plain file or a link
// fails the directory open and is unlinked by name.
void removeAt(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* dir = fdopendir(fd)) {
      while (dirent* e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        removeAt(dirfd(dir), e->d_name);
      }
      // closedir also closes fd, so close is needed only where fdopendir failed.
      closedir(dir);
    } else {
      close(fd);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
    return;
  }
  unlinkat(parent, name, 0);
}

}  // namespace

void removeTree(const std::string& folder) {
  if (folder.empty() || folder == "/") return;
  removeAt(AT_FDCWD, folder.c_str());
}

bool readPlainFile(const std::string& path, std::string& out, size_t limit) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; the check after fstat
  // then rejects it.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > limit) {
    close(fd);
    return false;
  }
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return n == 0;
    }
    out.append(buf, size_t(n));
    // The file may grow after fstat, so the limit is checked again on the bytes really read.
    if (out.size() > limit) {
      close(fd);
      return false;
    }
  }
}

bool writeFileBytes(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == bytes.size();
  // close stands first so that it runs even after a failed write, and its own error counts as a
  // failure too.
  return close(fd) == 0 && ok;
}

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Numbers start at 0, as the indexes of Content::pictures do.
std::string pictureMarker(size_t n) { return "kit-picture:" + std::to_string(n); }

}  // namespace tomelo::convert
