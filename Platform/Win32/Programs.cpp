// Finding a program on PATH and starting it with posix_spawn: the one place the program starts other programs.
#include "Platform/Win32/Programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Starts other programs straight from an argument list, with this process's environment. A bare
// name is first turned into an absolute path through PATH, then posix_spawn starts that file with
// the requested streams, folder and signal state. StartProgram leaves the child for its caller to
// wait for, while RunProgram builds on it, drains the output pipe and collects the exit status
// itself.
extern char** environ;

namespace tomelo::win32 {
namespace {

// stat follows links, so a link to a program counts. The regular-file test is needed because
// folders carry execute permission too.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::string();
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // Moved on before the entry is tested, so that the continue below cannot meet the same entry
    // again. For "/bin" end is 4 and start becomes 5, which ends the loop.
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

pid_t StartProgram(const std::vector<std::string>& argv, const ProgramStreams& streams) {
  if (argv.empty() || argv.front().empty()) return -1;
  const std::string program = argv.front()[0] == '/' ? argv.front() : FindProgram(argv.front());
  if (program.empty()) return -1;
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the spawn call. The child sees argv[0]
  // as the caller wrote it, even when program holds a longer path found on PATH.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams.detached) {
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  } else if (streams.output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.output, STDOUT_FILENO);
  }
  // program is absolute by now, so changing the folder in the child cannot change which file is
  // started.
  if (!streams.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, streams.directory.c_str());
  // The child starts with no signal blocked and SIGTERM and SIGINT at their defaults, whatever this
  // process does with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, ending;
  sigemptyset(&none);
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &ending);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno; zero means started.
  const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  int ends[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the child, apart from the copy that dup2 makes as
  // its standard output.
  if (output && ::pipe2(ends, O_CLOEXEC) != 0) return -1;
  ProgramStreams streams;
  streams.output = output ? ends[1] : -1;
  const pid_t pid = StartProgram(argv, streams);
  // This process's write end has to go first: while it is open, read would never report the end of
  // the output.
  if (output) {
    ::close(ends[1]);
    char buffer[4096];
    // The pipe is drained before waitpid, because a child blocked on a full pipe would never exit.
    // A failed start skips the reading.
    for (ssize_t n; pid > 0 && (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      output->append(buffer, size_t(n));
    }
    ::close(ends[0]);
  }
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tomelo::win32
