// The private temporary folder and the other system facts.
#include "Os/Utils/TSystemInfo.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Os/Utils/TPath.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/Module.h"

namespace {

// A folder of ours only when it is a real folder (not a link), owned by this user and
// closed to everybody else: anything else in the shared temporary folder could have been
// planted there by another user.
bool isPrivateFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
            (info.st_mode & 0777) == 0700;
  close(fd);
  return ok;
}

std::string privateFolder(const std::string& base) {
  std::string path = base + "/_Tomelo_";
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    if (isPrivateFolder(path)) return path;
  }
  // The shared name is taken by something that is not ours: use a fresh private folder.
  static std::string fallback;
  if (!fallback.empty() && isPrivateFolder(fallback)) return fallback;
  std::string tmpl = base + "/_Tomelo_" + std::to_string(geteuid()) + "_XXXXXX";
  if (mkdtemp(tmpl.data())) fallback = tmpl;
  return fallback.empty() ? path : fallback;
}

}  // namespace

CString TSystemInfo::GetTempPathA() {
  char buffer[MAX_PATH + 1] = {};
  std::string base;
  if (::GetTempPathA(MAX_PATH, buffer) > 0) {
    base = buffer;
  } else {
    char exe[MAX_PATH + 1] = {};
    if (GetModuleFileNameA(nullptr, exe, MAX_PATH) > 0) {
      CString folder(exe);
      TPath::RemoveFileSpec(folder);
      base = (LPCSTR)folder;
    }
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return CString(privateFolder(base).c_str());
}

uint16_t TSystemInfo::GetFreeSystemResources(uint16_t) { return 99; }

int TSystemInfo::IsWin32NT() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

TLocalTime::TLocalTime() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char buffer[127];
  if (strftime(buffer, sizeof buffer, "%Y/%m/%d-%H:%M:%S", &local)) m_time = buffer;
  if (strftime(buffer, sizeof buffer, "%Z", &local)) m_zone = buffer;
}
