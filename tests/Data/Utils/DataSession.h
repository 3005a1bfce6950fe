// What the tests of the database services add to the data library's session: file tests, a file held by another process, thrown pairs.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "Os/Utils/TException.h"
#include "tests/Data/DataSession.h"
#include "tests/support/TestHome.h"

// Failed comparisons show pairs as pairs.
inline void PrintTo(const TErrorCode& pair, std::ostream* out) { *out << "(" << pair.family << ", " << pair.code << ")"; }

namespace tomelo::test {

using DataSession = tldata::test::DataSession;

inline bool fileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline unsigned fileMode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Another process that holds a file as an open database holds it: an exclusive lock of an
// open file description, kept until the object goes.
class FileHolder {
 public:
  explicit FileHolder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      int fd = open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    held_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
  }
  ~FileHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// The pair of a thrown TException, which the helper frees; {0, 0} when nothing was thrown.
template <class Call>
TErrorCode pairOf(Call call, CString* text = nullptr) {
  try {
    call();
  } catch (TException* e) {
    TErrorCode pair = e->getErrorCode();
    if (text) *text = e->getText();
    delete e;
    return pair;
  }
  return {0, 0};
}

}  // namespace tomelo::test
