// The shell's drive types on POSIX paths: "/" is the one fixed drive, and no other text is the root of a drive.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// DRIVE_FIXED for "/" and for null (the current folder's root, which is "/"); DRIVE_NO_ROOT_DIR for anything else.
UINT GetDriveTypeA(LPCSTR root);
inline UINT GetDriveType(LPCSTR root) { return GetDriveTypeA(root); }
