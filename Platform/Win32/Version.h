// Version blocks of files: the executable, libraries, modules and resource packs.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The file is read, never loaded: a pack (.res image) or an ELF file with an embedded image.
// A relative name is looked up as LoadLibrary does. 0 when the file has no version block.
DWORD GetFileVersionInfoSize(LPCSTR path, LPDWORD handle);
// A buffer smaller than the size above receives the block cut to the buffer.
BOOL GetFileVersionInfo(LPCSTR path, DWORD handle, DWORD size, LPVOID data);
// "\\" gives the VS_FIXEDFILEINFO, "\\VarFileInfo\\Translation" the translation pairs (language,
// code page) and "\\StringFileInfo\\<language><code page>\\<name>" a text, answered in UTF-8;
// keys compare without regard to case. For a text the length counts its terminating zero.
BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);

inline DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) { return GetFileVersionInfoSize(path, handle); }
inline BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data) {
  return GetFileVersionInfo(path, handle, size, data);
}
inline BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
  return VerQueryValue(block, subBlock, buffer, length);
}
