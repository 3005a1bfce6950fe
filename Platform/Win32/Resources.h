// Resources of modules and packs: finding, loading, string tables, icon and bitmap data, and res: URLs.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Win32/WinTypes.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINCLUDE MAKEINTRESOURCE(17)
#define RT_ANICURSOR MAKEINTRESOURCE(21)
#define RT_ANIICON MAKEINTRESOURCE(22)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01

// Types and names are integer resources (MAKEINTRESOURCE), "#<number>" texts, or names
// compared without regard to case. A null module is the executable.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

// Copies string `id` as UTF-8, cut to size - 1 bytes and terminated, and returns its length
// in bytes; 0 (with an empty buffer) when the string is missing or empty. A cut string
// always fills the buffer, so a length of size - 1 tells the caller to try a larger one.
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size);
inline int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  return LoadString(module, id, buffer, size);
}

// The handles give the raw resource data (ResourcePictureOf); drawing is the GDI layer's.
// They live as long as the module and need no release. A null module (the system's own
// pictures) has none yet.
HICON LoadIcon(HINSTANCE module, LPCSTR name);
// The icons of a file: a .ico or .png file holds one (index 0); a module or pack holds its icon groups in
// their order (index n), or by identifier (index -id). Large and small are the same icon here. The number of
// icons given; with no output and index -1, the number the file holds.
UINT ExtractIconEx(LPCSTR file, int index, HICON* large, HICON* small, UINT count);
#define ExtractIconExA ExtractIconEx
// An icon from a file goes; one from a module stays with the module.
BOOL DestroyIcon(HICON icon);
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name);
HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);

namespace tomelo::win32 {

// The data behind a handle of LoadIcon, LoadCursor or LoadBitmap.
struct ResourcePicture {
  enum class Kind { Icon, Cursor, Bitmap };
  struct Image {
    int width = 0;
    int height = 0;     // of the picture, not of the DIB that holds its masks
    int bitCount = 0;
    int hotspotX = 0;   // cursors only
    int hotspotY = 0;
    const BYTE* data = nullptr;  // a DIB (header, colours, bits) or a PNG image; no file header
    DWORD size = 0;
  };
  Kind kind = Kind::Bitmap;
  std::vector<Image> images;  // an icon or cursor group's images in their order; a bitmap has one
};

// Null for a handle that none of those calls gave.
const ResourcePicture* ResourcePictureOf(const void* handle);

// A res: URL split into its module and resource: "res:///opt/tomelo/Skins/HiTech.plr/23/10015"
// is module "/opt/tomelo/Skins/HiTech.plr", type "#23", name "#10015". The module part of an
// absolute path ends after its first component that is an existing file; a relative one is
// its first component (a bare module name, for LoadLibrary to look up). Numbers become
// "#<number>" and a missing type is RT_HTML, so type and name go straight to FindResource;
// what follows a '#' inside a component is the fragment.
struct ResUrl {
  std::string module;
  std::string type;
  std::string name;
  std::string fragment;
};
bool SplitResUrl(std::string_view url, ResUrl& out);
// The length of the module part of an absolute res: path ("/opt/tomelo/Skins/HiTech.plr/23/10015" gives the
// length of "/opt/tomelo/Skins/HiTech.plr") as written, escapes kept: up to the end of the first component
// that names an existing file; npos when none does or the path is not absolute.
size_t ResModulePathLength(std::string_view path);

}  // namespace tomelo::win32
