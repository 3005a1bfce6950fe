// ShellExecute: the argv is built here, checked, recorded, and started without a shell.
#include "Platform/Win32/ShellExecute.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Platform/Win32/Handles.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Programs.h"
#include "Platform/Win32/Threads.h"

namespace tomelo::shell {
namespace {

// Guards the three globals below. start copies the launcher and opener under it, lets it go while
// the launch runs, and takes it again to record, so a launcher may itself call RecordedLaunches or
// SetLauncher; this mutex is not recursive, and holding it across the launch would deadlock there.
std::mutex gMutex;
std::vector<Launch> gLaunches;
Launcher gLauncher;
std::string gOpener;

// A started process: running until its reaper has seen it end.
class ProcessObject : public tomelo::win32::KernelObject {
 public:
  // Written by the reaper thread and read by GetExitCodeProcess. The status is stored before this
  // flag is set, so a reader that sees the flag true also sees the final status.
  std::atomic<bool> ended{false};
  std::atomic<int> status{0};
};

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // The regular-file test matters because directories usually pass X_OK as well. stat follows
  // symbolic links, so a link to a program counts.
  return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, so bytes above 127 must arrive as unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string baseName(const std::string& path) {
  // Both separators count, so a Windows path such as "C:\Web\IEXPLORE.EXE" also yields
  // "IEXPLORE.EXE".
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "name:" with letters, digits, '+', '-', '.' before the colon, and more than one letter (not a drive).
bool hasScheme(const std::string& s) {
  const size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The argv for the call, or empty with `error` set.
std::vector<std::string> argvFor(const std::string& file, const std::string& parameters, int& error) {
  error = 0;
  const std::vector<std::string> words = SplitCommandLine(parameters);
  // Tested before anything on disk, so the browser's name works whether or not such a file exists.
  // Only the first parameter word is used.
  if (lower(baseName(file)) == "iexplore.exe") {
    std::string address = words.empty() ? std::string() : words.front();
    if (address.empty()) return {"xdg-open", "about:blank"};
    if (!hasScheme(address)) address = "https://" + address;
    return {"xdg-open", address};
  }
  if (isExecutableFile(file)) {
    std::vector<std::string> argv{file};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
  }
  if (hasScheme(file) && !exists(file)) return {"xdg-open", file};
  if (!file.empty() && file[0] == '/' && exists(file)) return {"xdg-open", file};
  // A whole command line: its first word must be a program named by its absolute path.
  std::vector<std::string> line = SplitCommandLine(file);
  // A single word equal to file has already failed the tests above. A single word that differs had
  // quotes removed: "/opt/a b/run" in double quotes becomes one path with a blank, which is worth
  // testing again.
  if (line.size() > 1 || (line.size() == 1 && line.front() != file)) {
    if (!isExecutableFile(line.front())) {
      error = SE_ERR_FNF;
      return {};
    }
    // Words inside file come before the separate parameters: file "/bin/ls -l" with parameters
    // "/tmp" gives /bin/ls, -l, /tmp.
    line.insert(line.end(), words.begin(), words.end());
    return line;
  }
  error = SE_ERR_FNF;
  return {};
}

int spawn(const std::vector<std::string>& argv, const std::string& directory,
          std::shared_ptr<ProcessObject> process = nullptr) {
  // Only the desktop's opener is looked up on PATH; a program is always named by its absolute path.
  tomelo::win32::ProgramStreams streams;
  streams.directory = directory;
  const pid_t pid = tomelo::win32::StartProgram(argv, streams);
  if (pid < 0) return SE_ERR_FNF;
  // Waiting on a thread of its own keeps the caller from blocking and the ended child from staying
  // a zombie. The captured pointer keeps the process object alive even if the caller closes its
  // handle first.
  std::thread([pid, process] {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (process) {
      // A process ended by a signal has no exit status and is reported as 1.
      process->status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
      process->ended = true;
    }
  }).detach();
  return 42;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // any tells an empty quoted word from no word at all: a "" b gives three words, the second
  // empty, while a run of blanks adds none.
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      // Quotes may open and close inside a word, so --dir="a b"c becomes the one word --dir=a bc.
      // An unclosed quote runs to the end of the line.
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

std::vector<Launch> RecordedLaunches() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLaunches;
}

void ClearRecordedLaunches() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLaunches.clear();
}

void SetLauncher(Launcher launcher) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLauncher = std::move(launcher);
}

void SetOpener(const std::string& program) {
  std::lock_guard<std::mutex> lock(gMutex);
  gOpener = program;
}

namespace {

// The one start of both calls: the argv checked and recorded, started by the test's launcher, the test's
// opener or for real; process receives the started process when asked for.
int start(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show,
          std::shared_ptr<ProcessObject> process) {
  using namespace tomelo::shell;
  Launch launch;
  launch.verb = verb ? verb : "";
  launch.file = trimmed(file ? file : "");
  launch.parameters = parameters ? parameters : "";
  launch.directory = directory ? directory : "";
  launch.show = show;
  int error = 0;
  if (!launch.verb.empty() && lower(launch.verb) != "open") error = SE_ERR_NOASSOC;
  else if (launch.file.empty()) error = SE_ERR_FNF;
  else launch.argv = argvFor(launch.file, launch.parameters, error);
  Launcher launcher;
  std::string opener;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    launcher = gLauncher;
    opener = gOpener;
  }
  // front() needs a non-empty argv, which holds here because argvFor returns an empty one only
  // with error set. Programs named by their own path are left alone.
  if (!error && !opener.empty() && launch.argv.front() == "xdg-open") launch.argv.front() = opener;
  // The order decides: a refused call never reaches the launcher, a launcher answers even without
  // a display, and a set opener lifts the display check for programs too.
  if (error) launch.result = error;
  else if (launcher) launch.result = launcher(launch.argv, launch.directory);
  else if (opener.empty() && tomelo::headless::IsHeadless()) launch.result = SE_ERR_NOASSOC;
  else launch.result = spawn(launch.argv, launch.directory, process);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Refused calls are recorded as well, with their error as the result.
    gLaunches.push_back(launch);
  }
  return launch.result;
}

}  // namespace
}  // namespace tomelo::shell

HINSTANCE ShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
  const int result = tomelo::shell::start(verb, file, parameters, directory, show, nullptr);
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
}

BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
  using namespace tomelo::shell;
  if (!info) return FALSE;
  // Cleared before the start, so every later return without a kept process leaves it null.
  info->hProcess = nullptr;
  auto process = std::make_shared<ProcessObject>();
  const bool keep = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  // Without the flag the child is still reaped; its status is just not stored.
  const int result = start(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, info->nShow,
                           keep ? process : nullptr);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
  if (result <= 32) return FALSE;
  // A test's launcher starts no process of its own.
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // With a launcher no reaper would ever mark the object ended, so a handle to it would report
    // STILL_ACTIVE for good.
    if (gLauncher) return TRUE;
  }
  if (keep) info->hProcess = tomelo::win32::AddHandle(process);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD code) {
  // Exit statuses lie between 0 and 255, so none can be mistaken for STILL_ACTIVE, which is 259.
  auto process = tomelo::win32::FindHandleOf<tomelo::shell::ProcessObject>(handle);
  if (!process || !code) return FALSE;
  *code = process->ended ? DWORD(process->status.load()) : STILL_ACTIVE;
  return TRUE;
}
