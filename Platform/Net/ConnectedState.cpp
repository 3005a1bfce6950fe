// Whether the machine is on a network, and the offline mode the user chose, shared by the user's processes.
#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <cstring>

#include "Platform/Net/WinInet.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Registry.h"

namespace {

// Combines two independent facts: whether the machine has a usable network interface, and an
// offline flag stored as a registry value of the current user. The first comes from an installed
// source when there is one, else from the system's interface list. InternetSetOptionA writes the
// flag and both query functions read it again on every call, so a change made by another process
// shows at the next query. The option functions fail with FALSE and a last error.
const char kSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kOfflineValue[] = "GlobalUserOffline";

// Null means interfacesUp decides. InternetGetConnectedState loads it once into a local, so a
// change between the test and the call has no effect.
std::atomic<tomelo::net::ConnectedStateSource> source{nullptr};

BOOL interfacesUp(LPDWORD flags) {
  if (flags) *flags = 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return FALSE;
  bool up = false;
  // Loopback is left out because it is up even on a machine without a network; the first other
  // interface that is up and running settles it.
  for (ifaddrs* a = list; a && !up; a = a->ifa_next)
    up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
  freeifaddrs(list);
  if (up && flags) *flags = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
  return up ? TRUE : FALSE;
}

bool offlineByUser() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, type = 0, size = sizeof value;
  LSTATUS st = RegQueryValueEx(key, kOfflineValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // A missing value, or one of another type, counts as online.
  return st == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

bool setOfflineByUser(bool offline) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  DWORD value = offline ? 1 : 0;
  LSTATUS st = RegSetValueEx(key, kOfflineValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return st == ERROR_SUCCESS;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

namespace tomelo::net {
void SetConnectedStateSource(ConnectedStateSource s) { source = s; }
}  // namespace tomelo::net

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
  tomelo::net::ConnectedStateSource s = source;
  DWORD found = 0;
  BOOL connected = s ? s(&found) : interfacesUp(&found);
  // The flag does not change the return value: a connected machine in offline mode still answers
  // TRUE.
  if (offlineByUser()) found |= INTERNET_CONNECTION_OFFLINE;
  if (flags) *flags = found;
  return connected;
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length) {
  if (handle || option != INTERNET_OPTION_CONNECTED_STATE) return fail(ERROR_INTERNET_INVALID_OPTION);
  if (!length) return fail(ERROR_INVALID_PARAMETER);
  if (!buffer || *length < sizeof(INTERNET_CONNECTED_INFO)) {
    *length = sizeof(INTERNET_CONNECTED_INFO);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  // Only the user's choice is reported here; the interfaces are not consulted.
  INTERNET_CONNECTED_INFO info{offlineByUser() ? DWORD(INTERNET_STATE_DISCONNECTED_BY_USER) : DWORD(INTERNET_STATE_CONNECTED),
                               0};
  std::memcpy(buffer, &info, sizeof info);
  *length = sizeof info;
  return TRUE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  if (handle || option != INTERNET_OPTION_CONNECTED_STATE) return fail(ERROR_INTERNET_INVALID_OPTION);
  if (!buffer || length < sizeof(INTERNET_CONNECTED_INFO)) return fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
  INTERNET_CONNECTED_INFO info;
  std::memcpy(&info, buffer, sizeof info);
  bool offline = (info.dwConnectedState & INTERNET_STATE_DISCONNECTED_BY_USER) != 0;
  // With both bits set, offline wins; with neither, the request is refused.
  if (!offline && !(info.dwConnectedState & INTERNET_STATE_CONNECTED)) return fail(ERROR_INVALID_PARAMETER);
  return setOfflineByUser(offline) ? TRUE : fail(ERROR_ACCESS_DENIED);
}
