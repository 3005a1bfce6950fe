// Office documents through the office suite's headless converter, run as a program of its own that cannot harm.
//
// The converter is started from an argument vector (never a shell) in a process group of its own, with a
// private profile where macros are off and links are never updated; it sees only a copy of the source under a
// fixed name in a private empty folder, so no file name of the user's becomes an option, and only the plain files
// it writes there are read back. At the time bound the whole group is killed and the conversion fails.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Platform/Convert/KitParts.h"
#include "Platform/Win32/Registry.h"

extern char** environ;

namespace tomelo::convert {
namespace {

const char kSettingsKey[] = "Software\\Tomelo\\Extra\\Convert";
constexpr size_t kMaxSource = 256u << 20;
constexpr size_t kMaxPage = 64u << 20;
constexpr size_t kMaxPicture = 64u << 20;

// Writer's link mode "never" is 0, Calc's is 1.
const char kProfileSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"DisableMacrosExecution\" "
    "oor:op=\"fuse\"><value>true</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" "
    "oor:op=\"fuse\"><value>3</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"BlockUntrustedRefererLinks\" "
    "oor:op=\"fuse\"><value>true</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Writer/Content/Update\"><prop oor:name=\"Link\" "
    "oor:op=\"fuse\"><value>0</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Calc/Content/Update\"><prop oor:name=\"Link\" "
    "oor:op=\"fuse\"><value>1</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"UseLocking\" "
    "oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "</oor:items>\n";

bool isExecutable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string readSetting(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char text[1024] = {};
  DWORD type = 0, size = sizeof(text) - 1;
  LSTATUS st = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (st != ERROR_SUCCESS) return "";
  if (type == REG_DWORD && size == 4) {
    DWORD v = 0;
    std::memcpy(&v, text, 4);
    return std::to_string(v);
  }
  return type == REG_SZ ? std::string(text) : std::string();
}

bool readSource(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxSource;
  close(fd);
  return ok && readPlainFile(path, out, kMaxSource);
}

// The converter's own names are plain: anything else is not followed.
bool isPlainName(const std::string& ref) {
  if (ref.empty() || ref[0] == '.' || ref.size() > 255) return false;
  for (char c : ref)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// Runs the converter; false when it cannot start, fails or outlives the bound (then its group is killed).
bool runConverter(const OfficeSettings& settings, const std::string& profile, const std::string& work,
                  const std::string& source) {
  std::string install = "-env:UserInstallation=file://" + profile;
  std::vector<std::string> args = {settings.program, "--headless", "--invisible", "--nologo", "--norestore",
                                   "--nodefault", "--nolockcheck", install, "--convert-to", "html",
                                   "--outdir", work, source};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&files, work.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, settings.program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.timeoutMs);
  int status = 0;
  bool ended = false;
  while (!ended) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // What the converter left running goes with its group, also after a normal end.
  killpg(pid, SIGKILL);
  if (!ended) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

OfficeSettings officeSettings() {
  OfficeSettings s;
  std::string program = readSetting("Converter");
  if (!program.empty() && program[0] == '/') {
    s.program = program;
  } else {
    for (const char* p : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice", "/usr/local/bin/soffice"})
      if (isExecutable(p)) {
        s.program = p;
        break;
      }
  }
  std::string timeout = readSetting("Timeout");
  if (!timeout.empty()) {
    long ms = std::strtol(timeout.c_str(), nullptr, 10);
    if (ms > 0 && ms <= 60000) s.timeoutMs = int(ms);
  }
  return s;
}

bool makeOfficeProfile(const std::string& profile) {
  std::string user = profile + "/user";
  if (mkdir(user.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return writeFileBytes(user + "/registrymodifications.xcu", kProfileSettings);
}

bool convertOffice(const OfficeSettings& settings, const std::string& profile, const std::string& source,
                   SourceKind kind, const std::string& head, Content& out) {
  if (settings.program.empty() || !isExecutable(settings.program) || profile.empty()) return false;
  std::string bytes;
  if (!readSource(source, bytes)) return false;
  std::string work = makePrivateFolder("tomelo-convert-");
  if (work.empty()) return false;
  std::string copy = work + "/document" + officeExtension(kind, head);
  bool ok = writeFileBytes(copy, bytes) && runConverter(settings, profile, work, copy);
  std::string page;
  ok = ok && readPlainFile(work + "/document.html", page, kMaxPage);
  if (ok) {
    takeApartPage(page, out, [&](const std::string& ref, std::string& picture) {
      return isPlainName(ref) && readPlainFile(work + "/" + ref, picture, kMaxPicture);
    });
  }
  removeTree(work);
  return ok;
}

}  // namespace tomelo::convert
