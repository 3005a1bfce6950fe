// Starting the program from a test in a home of its own.
#include "tests/support/ProgramRun.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/TestHome.h"

namespace tomelo::test {

// Starts programs, or a piece of work in a forked child, with an environment pointing at a home
// made for the test. makeProgramHome() creates the folders that programEnvironment() names, so the
// two lists must agree; the result goes to spawnProgram(), spawnFile() or answerOfChild(). The
// spawn functions return at once and leave waiting to the caller, while answerOfChild() waits for
// its child.
std::string makeProgramHome() {
  const std::string home = makeTempDir("home");
  for (const char* sub : {"/data", "/config", "/run", "/documents", "/tmp", "/registry"})
    std::filesystem::create_directories(home + sub);
  chmod((home + "/run").c_str(), 0700);
  return home;
}

// This is the whole environment of a spawned program: apart from PATH, nothing of the caller's is
// passed on.
std::vector<std::string> programEnvironment(const std::string& home) {
  const char* path = std::getenv("PATH");
  return {"HOME=" + home,
          "XDG_DATA_HOME=" + home + "/data",
          "XDG_CONFIG_HOME=" + home + "/config",
          "XDG_RUNTIME_DIR=" + home + "/run",
          "XDG_DOCUMENTS_DIR=" + home + "/documents",
          "TMPDIR=" + home + "/tmp",
          "TOMELO_HOME=" + home + "/registry",
          std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
}

pid_t spawnFile(const std::string& file, const std::vector<std::string>& environment,
                const std::vector<std::string>& arguments) {
  std::string program = file;
  std::vector<std::string> env = environment, args = arguments;
  std::vector<char*> envp, argv{program.data()};
  // The arrays point into the local copies, which must not change before the spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

pid_t spawnProgram(const std::vector<std::string>& environment, const std::vector<std::string>& arguments) {
  return spawnFile(binDir() + "/tomelo", environment, arguments);
}

std::string answerOfChild(const std::vector<std::string>& environment, const std::function<std::string()>& work) {
  int out[2];
  if (pipe(out) != 0) return "<no pipe>";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    for (const std::string& variable : environment) {
      // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without one is skipped.
      const size_t equals = variable.find('=');
      if (equals != std::string::npos) setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
    }
    const std::string text = work();
    const ssize_t written = write(out[1], text.data(), text.size());
    // _exit keeps the child from running the test process's exit handlers or flushing its copied
    // buffers.
    _exit(written == ssize_t(text.size()) ? 0 : 1);
  }
  // While the parent held the write end open, the read loop would never see the end.
  close(out[1]);
  std::string text;
  char buffer[512];
  // Read before waiting: a child with more text than the pipe holds would block in write and never
  // exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

}  // namespace tomelo::test
