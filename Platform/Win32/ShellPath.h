// The shell's path functions on POSIX paths: "/" separates, "/" is the only root, there are
// no drives or shares, and names keep their case.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Functions that edit a path in place expect a buffer of MAX_PATH characters and refuse a
// result that would not fit in it.
BOOL PathAppendA(LPSTR path, LPCSTR more);  // joins, then resolves "." and ".."
LPSTR PathCombineA(LPSTR destination, LPCSTR folder, LPCSTR file);
BOOL PathCanonicalizeA(LPSTR destination, LPCSTR path);
LPSTR PathAddBackslashA(LPSTR path);     // adds "/"; the end of the text, or null when full
LPSTR PathRemoveBackslashA(LPSTR path);  // "/" keeps its slash
BOOL PathAddExtensionA(LPSTR path, LPCSTR extension);  // only when there is none; null means ".exe"
void PathRemoveExtensionA(LPSTR path);
LPSTR PathFindExtensionA(LPCSTR path);  // the last component's ".ext", or the end of the text
BOOL PathRemoveFileSpecA(LPSTR path);
LPSTR PathFindFileNameA(LPCSTR path);
void PathStripPathA(LPSTR path);
LPSTR PathGetArgsA(LPCSTR path);
void PathRemoveArgsA(LPSTR path);
LPCSTR PathSkipRootA(LPCSTR path);  // null for a relative path
BOOL PathIsRelativeA(LPCSTR path);
BOOL PathIsRootA(LPCSTR path);
BOOL PathIsFileSpecA(LPCSTR path);
BOOL PathIsUNCA(LPCSTR path);  // never: there are no shares
BOOL PathIsURLA(LPCSTR path);
BOOL PathFileExistsA(LPCSTR path);
BOOL PathIsDirectoryA(LPCSTR path);  // FILE_ATTRIBUTE_DIRECTORY (16) for a folder, else 0
int PathGetDriveNumberA(LPCSTR path);  // -1: there are no drives
LPSTR PathBuildRootA(LPSTR root, int drive);  // "/" for any drive number 0 to 25
// "./name", "../name" …; false unless both paths are absolute.
BOOL PathRelativePathToA(LPSTR path, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD toAttributes);

// The drive part is always empty; the folder keeps its final "/".
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);

inline BOOL PathAppend(LPSTR path, LPCSTR more) { return PathAppendA(path, more); }
inline LPSTR PathCombine(LPSTR destination, LPCSTR folder, LPCSTR file) {
  return PathCombineA(destination, folder, file);
}
inline BOOL PathCanonicalize(LPSTR destination, LPCSTR path) { return PathCanonicalizeA(destination, path); }
inline LPSTR PathAddBackslash(LPSTR path) { return PathAddBackslashA(path); }
inline LPSTR PathRemoveBackslash(LPSTR path) { return PathRemoveBackslashA(path); }
inline BOOL PathAddExtension(LPSTR path, LPCSTR extension) { return PathAddExtensionA(path, extension); }
inline void PathRemoveExtension(LPSTR path) { PathRemoveExtensionA(path); }
inline LPSTR PathFindExtension(LPCSTR path) { return PathFindExtensionA(path); }
inline BOOL PathRemoveFileSpec(LPSTR path) { return PathRemoveFileSpecA(path); }
inline LPSTR PathFindFileName(LPCSTR path) { return PathFindFileNameA(path); }
inline void PathStripPath(LPSTR path) { PathStripPathA(path); }
inline LPSTR PathGetArgs(LPCSTR path) { return PathGetArgsA(path); }
inline void PathRemoveArgs(LPSTR path) { PathRemoveArgsA(path); }
inline LPCSTR PathSkipRoot(LPCSTR path) { return PathSkipRootA(path); }
inline BOOL PathIsRelative(LPCSTR path) { return PathIsRelativeA(path); }
inline BOOL PathIsRoot(LPCSTR path) { return PathIsRootA(path); }
inline BOOL PathIsFileSpec(LPCSTR path) { return PathIsFileSpecA(path); }
inline BOOL PathIsUNC(LPCSTR path) { return PathIsUNCA(path); }
inline BOOL PathIsURL(LPCSTR path) { return PathIsURLA(path); }
inline BOOL PathFileExists(LPCSTR path) { return PathFileExistsA(path); }
inline BOOL PathIsDirectory(LPCSTR path) { return PathIsDirectoryA(path); }
inline int PathGetDriveNumber(LPCSTR path) { return PathGetDriveNumberA(path); }
inline LPSTR PathBuildRoot(LPSTR root, int drive) { return PathBuildRootA(root, drive); }
inline BOOL PathRelativePathTo(LPSTR path, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD toAttributes) {
  return PathRelativePathToA(path, from, fromAttributes, to, toAttributes);
}
