// The shell's special folders on the XDG folders of the user, the program folder, and the
// program's private temporary folder.
#pragma once
#include <string>

#include "Platform/Win32/WinTypes.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_INTERNET 0x0001
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_CONTROLS 0x0003
#define CSIDL_PRINTERS 0x0004
#define CSIDL_PERSONAL 0x0005
#define CSIDL_FAVORITES 0x0006
#define CSIDL_BITBUCKET 0x000a
#define CSIDL_MYDOCUMENTS 0x000c
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_DRIVES 0x0011
#define CSIDL_NETWORK 0x0012
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_INTERNET_CACHE 0x0020
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000

struct SHITEMID {
  USHORT cb;  // size of this item with cb itself; 0 ends the list
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

namespace tomelo::win32 {

// The folder of the running executable (from /proc/self/exe), without a final "/"; never
// the current folder. Empty when the system cannot tell.
std::string ProgramFolder();

// True when path names an existing file that, symbolic links and ".." resolved, lies in folder
// or below it: where the program may load code from a name it was given.
bool IsFileInsideFolder(const std::string& path, const std::string& folder);

// The file-system folder behind a shell folder number, or false for a folder that has none
// (the printers, the network …) or a number not known here:
//   desktop, desktop directory   $XDG_DESKTOP_DIR, else ~/Desktop when it exists, else home
//   personal, my documents       $XDG_DOCUMENTS_DIR, else home
//   templates                    $XDG_TEMPLATES_DIR, else ~/Templates
//   application data (all three) $XDG_DATA_HOME, else ~/.local/share
//   favourites                   the application data folder's Tomelo/Favorites
//   Internet cache               $XDG_CACHE_HOME, else ~/.cache
//   profile                      home
//   program files                the program folder
// The XDG_*_DIR names come from the environment, else from user-dirs.dirs.
bool SpecialFolderPath(int csidl, std::string* path);

// Creates path and its missing parents with mode 0700; true when it exists as a folder.
bool CreateFolderTree(const std::string& path);

// The program's private temporary folder, one per user: "Tomelo" in $XDG_RUNTIME_DIR when
// that is set, else "tomelo-<uid>" in the temporary folder. Made with mode 0700 without
// following a symbolic link, and refused when what is there is not a folder of ours that
// only we may use.
bool PrivateTempFolder(std::string* path);

}  // namespace tomelo::win32

// The list is one block from malloc: ILFree, CoTaskMemFree and the shell allocator free it.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* list);
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
void ILFree(LPITEMIDLIST list);
// The list of a file-system path (null for an empty or too long one).
LPITEMIDLIST ILCreateFromPathA(LPCSTR path);
inline LPITEMIDLIST ILCreateFromPath(LPCSTR path) { return ILCreateFromPathA(path); }

inline BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path) { return SHGetPathFromIDListA(list, path); }
inline BOOL SHGetSpecialFolderPath(HWND owner, LPSTR path, int csidl, BOOL create) {
  return SHGetSpecialFolderPathA(owner, path, csidl, create);
}
