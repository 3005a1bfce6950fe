// A mounted Web root (file: addresses): files copied in place of an upload, folders made, under the root only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "Platform/Publish/Transport.h"
#include "Platform/Publish/WebPost.h"

namespace tomelo::publish {
namespace {

// Publishes into a local directory tree. login checks that the root can be used; putFile and
// makeFolder then compare a target with the root's segments, make the missing folders level by
// level and, for a file, copy it in. Paths are built from the decoded segments, not from the
// target's URL. The object keeps only a reference to the site's context, which must outlive it,
// and failures leave as HRESULTs.
HRESULT fromErrno(int error) {
  switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case ENOSPC:
    case EDQUOT: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case ENAMETOOLONG: return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    case ENOMEM: return E_OUTOFMEMORY;
    default: return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }
}

class FolderTransport : public Transport {
 public:
  explicit FolderTransport(SiteContext& context) : context_(context) {}

  HRESULT login() override {
    std::string root = pathOf(context_.address.segments.size(), context_.address.segments);
    struct stat st;
    if (stat(root.c_str(), &st) != 0) return fromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    // Making an entry in a directory takes search permission as well as write permission, so W_OK
    // alone would not be enough.
    return access(root.c_str(), W_OK | X_OK) == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }

  HRESULT putFile(const std::string& localPath, const PostTarget& target) override {
    if (target.segments.empty()) return WEBPOST_E_INVALID_URL;
    if (!underRoot(target, false)) return WEBPOST_E_OTHER_SERVER;
    // The last segment is the file's own name, so only the size() - 1 levels before it are made as
    // folders.
    if (HRESULT hr = makeFolders(target.segments.size() - 1, target.segments); FAILED(hr)) return hr;
    std::string destination = pathOf(target.segments.size(), target.segments);
    if (destination.size() >= PATH_MAX) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return copy(localPath, destination);
  }

  HRESULT makeFolder(const PostTarget& target) override {
    if (!underRoot(target, true)) return WEBPOST_E_OTHER_SERVER;
    return makeFolders(target.segments.size(), target.segments);
  }

 private:
  // The site's folder is its whole server: nothing is written beside or above it.
  bool underRoot(const PostTarget& target, bool rootItself) const {
    const auto& root = context_.address.segments;
    // A file needs one segment more than the root, while a folder may be the root itself: with a
    // root of 2 segments a file's target needs at least 3, a folder's 2. This test must come
    // first, since std::equal reads root.size() segments of the target.
    if (target.segments.size() < root.size() + (rootItself ? 0 : 1)) return false;
    return std::equal(root.begin(), root.end(), target.segments.begin());
  }

  static std::string pathOf(size_t depth, const std::vector<std::string>& segments) {
    std::string path;
    for (size_t i = 0; i < depth; ++i) path += "/" + segments[i];
    // No segments stand for the file system's root, where the loop alone would leave an empty
    // path.
    return path.empty() ? "/" : path;
  }

  HRESULT makeFolders(size_t depth, const std::vector<std::string>& segments) {
    for (size_t i = 1; i <= depth; ++i) {
      std::string path = pathOf(i, segments);
      if (path.size() >= PATH_MAX) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
      if (mkdir(path.c_str(), 0777) == 0) continue;
      struct stat st;
      // A directory that is there already is as good as a new one. For anything else of that name
      // stat succeeds and errno stays EEXIST; for a dangling link stat fails and its own ENOENT is
      // what gets reported.
      if (errno != EEXIST || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return errno == EEXIST ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : fromErrno(errno);
    }
    return S_OK;
  }

  // Into a new file beside the destination, renamed over it once whole: a link there is replaced,
  // never followed.
  static HRESULT copy(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    std::string temporary = to + ".tomelo-part";
    // A part file left by an interrupted copy would make the O_EXCL open below fail.
    unlink(temporary.c_str());
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
      // Saved before close, which may change errno.
      int error = errno;
      close(in);
      return fromErrno(error);
    }
    HRESULT hr = S_OK;
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = read(in, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        hr = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
        break;
      }
      // write may take fewer bytes than it was given, so the rest is offered again from `done` on.
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, buffer + done, size_t(n - done));
        if (w < 0) {
          hr = fromErrno(errno);
          break;
        }
        done += w;
      }
      if (FAILED(hr)) break;
    }
    close(in);
    // close can report a write error that was held back, so it is checked before the rename; an
    // error found earlier is kept.
    if (close(out) != 0 && SUCCEEDED(hr)) hr = fromErrno(errno);
    if (SUCCEEDED(hr) && rename(temporary.c_str(), to.c_str()) != 0) hr = fromErrno(errno);
    if (FAILED(hr)) unlink(temporary.c_str());
    return hr;
  }

  SiteContext& context_;
};

}  // namespace

std::unique_ptr<Transport> MakeFolderTransport(SiteContext& context) {
  return std::make_unique<FolderTransport>(context);
}

}  // namespace tomelo::publish
