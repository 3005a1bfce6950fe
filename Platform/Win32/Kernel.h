// Environment, debug output and facts about the process, the user and the system.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 1u
#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
typedef OSVERSIONINFOA* LPOSVERSIONINFO;

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;
typedef OSVERSIONINFOEXA* LPOSVERSIONINFOEXA;

// Sizes returned follow Windows: the length copied without the terminating zero, or, when the
// buffer is too small, the size needed with it.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// Replaces each %NAME% of a set variable by its value; others stay as written. Returns the
// size of the result with its terminating zero, whether or not it fitted.
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
// Written to standard error only when TOMELO_DEBUG is set and not empty.
void OutputDebugStringA(LPCSTR text);
DWORD GetCurrentProcessId();
// *size: in, the buffer's size; out, the characters copied with the zero, or the size needed.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
// *size: in, the buffer's size; out, the characters copied without the zero, or the size needed.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
// An NT-family system (version 5.1, build 2600).
BOOL GetVersionExA(LPOSVERSIONINFOA info);

inline DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size) {
  return GetEnvironmentVariableA(name, buffer, size);
}
inline BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value) { return SetEnvironmentVariableA(name, value); }
inline DWORD ExpandEnvironmentStrings(LPCSTR source, LPSTR destination, DWORD size) {
  return ExpandEnvironmentStringsA(source, destination, size);
}
inline void OutputDebugString(LPCSTR text) { OutputDebugStringA(text); }
inline BOOL GetUserName(LPSTR buffer, LPDWORD size) { return GetUserNameA(buffer, size); }
inline BOOL GetComputerName(LPSTR buffer, LPDWORD size) { return GetComputerNameA(buffer, size); }
inline BOOL GetVersionEx(LPOSVERSIONINFOA info) { return GetVersionExA(info); }
