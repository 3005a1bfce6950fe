// SHFileOperation: the shell's copy of files, silent and renaming what collides.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_MULTIDESTFILES 0x0001
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400

typedef WORD FILEOP_FLAGS;

struct SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;  // names, each ended by a zero, the list by a second zero
  LPCSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
};
typedef SHFILEOPSTRUCTA SHFILEOPSTRUCT;
typedef SHFILEOPSTRUCTA* LPSHFILEOPSTRUCTA;
typedef SHFILEOPSTRUCTA* LPSHFILEOPSTRUCT;

// FO_COPY of every source into the folder pTo, which must exist; one source (no pattern) with a pTo that is
// no folder is copied to that name, in a folder that must exist. A source whose last part holds "*" or
// "?" names the regular files of its folder that match ("*.*" and "*" every one, with or without a dot);
// folders and links are not copied. A name taken in the target becomes "name (2).ext", then "(3)" and so
// on, with FOF_RENAMEONCOLLISION; without it the file is replaced. Nothing is ever asked or shown: there
// is no progress or error window here. 0 when every file was copied, else the first error code (also
// ERROR_INVALID_PARAMETER for another operation than FO_COPY).
int SHFileOperationA(LPSHFILEOPSTRUCTA operation);
inline int SHFileOperation(LPSHFILEOPSTRUCT operation) { return SHFileOperationA(operation); }
