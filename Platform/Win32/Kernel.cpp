// Environment variables, debug output, process, user and computer names, the system version.
#include "Platform/Win32/Kernel.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/Win32/LastError.h"

namespace {

// getenv and setenv are not safe against each other; our own calls at least take turns.
std::mutex gEnvMutex;

// A result below size means the text was copied; otherwise nothing was written and the result is
// the size needed. "abc" with size 4 is copied and gives 3; with size 3 it gives 4.
DWORD copyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size <= text.size()) return DWORD(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

// The caller must hold gEnvMutex. The value is copied at once because a later setenv may
// invalidate the pointer from getenv.
bool lookUp(const std::string& name, std::string* value) {
  const char* v = getenv(name.c_str());
  if (v == nullptr) return false;
  *value = v;
  return true;
}

}  // namespace

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  std::string value;
  {
    std::lock_guard<std::mutex> lock(gEnvMutex);
    // A variable that is set but empty also yields 0 when a buffer is given, but then the last
    // error is not touched.
    if (name == nullptr || !lookUp(name, &value)) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
  }
  return copyOut(value, buffer, size);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (name == nullptr || *name == '\0' || strchr(name, '=') != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(gEnvMutex);
  int rc = value ? setenv(name, value, 1) : unsetenv(name);
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  {
    // Held for the whole expansion, so SetEnvironmentVariableA cannot change a value halfway
    // through.
    std::lock_guard<std::mutex> lock(gEnvMutex);
    const char* p = source;
    while (*p) {
      if (*p != '%') {
        out += *p++;
        continue;
      }
      const char* close = strchr(p + 1, '%');
      std::string value;
      // An inserted value is not scanned again, so percent signs inside it stay. "%%" encloses no
      // name and is kept as both signs.
      if (close != nullptr && close > p + 1 && lookUp(std::string(p + 1, close), &value)) {
        out += value;
        p = close + 1;
      } else if (close != nullptr) {
        out.append(p, close + 1);  // not a variable: "%NAME%" stays as written
        // The closing sign is used up and cannot open the next name: with only B set, "%A%B%"
        // comes out unchanged.
        p = close + 1;
      } else {
        // No further percent sign follows, so the rest is copied as it is.
        out += p;
        break;
      }
    }
  }
  // A destination that is too small is left untouched; the caller learns that from the returned
  // size.
  if (destination != nullptr && size > out.size()) memcpy(destination, out.c_str(), out.size() + 1);
  return DWORD(out.size() + 1);
}

void OutputDebugStringA(LPCSTR text) {
  const char* debug = getenv("TOMELO_DEBUG");
  if (text == nullptr || debug == nullptr || *debug == '\0') return;
  fputs(text, stderr);
  fflush(stderr);
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  char pwbuf[4096];
  struct passwd pw, *found = nullptr;
  // The name comes from the effective user's account entry, then from USER, or LOGNAME if USER is
  // unset, and finally from the numeric user id, so it does not end up empty.
  if (getpwuid_r(geteuid(), &pw, pwbuf, sizeof pwbuf, &found) == 0 && found != nullptr) name = found->pw_name;
  if (name.empty()) {
    const char* env = getenv("USER");
    if (env == nullptr) env = getenv("LOGNAME");
    if (env != nullptr) name = env;
  }
  if (name.empty()) name = std::to_string(geteuid());
  // The size must leave room for the zero. On success this function counts the zero and
  // GetComputerNameA does not: "tom" gives 4 here and 3 there.
  if (buffer == nullptr || *size <= name.size()) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size() + 1);
  return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  // One byte is held back because gethostname may cut a long name without ending it; the last byte
  // of the cleared array stays zero.
  if (gethostname(host, sizeof host - 1) != 0) strcpy(host, "localhost");
  std::string name = host;
  if (buffer == nullptr || *size <= name.size()) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size());
  return TRUE;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The caller has to set dwOSVersionInfoSize beforehand, as it alone tells which of the two
  // structures was passed.
  if (info == nullptr ||
      (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = '\0';
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
    // The cast relies on both structures starting with the same fields in the same order. The
    // extra fields are written only when the stated size covers them.
    auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}
