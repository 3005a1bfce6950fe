// Module handles: the executable, shared libraries and modules loaded with dlopen, and resource packs as data.
#pragma once
#include "Platform/Win32/WinTypes.h"

#define LOAD_LIBRARY_DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

// Reasons handed to a module's DllMain.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
typedef BOOL (*LPDLLMAIN)(HINSTANCE module, DWORD reason, LPVOID reserved);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// A bare name is looked up in the program folder (the folder of the running executable)
// and then in its pack folders Languages, Skins and Sounds; a name without an extension
// may also name "<name>.so" or "lib<name>.so"; a relative path is taken below the program
// folder, an absolute one as given; the current folder is never searched. A resource pack
// (a ".plr" file, or any file holding a .res image) gives a data-only handle: it is read,
// never loaded as code. Loading the same file again gives the same handle, counted.
// A code module that this call brings into the process and that exports "DllMain" is called
// with DLL_PROCESS_ATTACH once it is loaded; a FALSE answer is called back with
// DLL_PROCESS_DETACH, unloads the module and fails the load with ERROR_DLL_INIT_FAILED. The
// FreeLibrary that gives back its last load calls it with DLL_PROCESS_DETACH before unloading.
HMODULE LoadLibrary(LPCSTR name);
// LOAD_LIBRARY_AS_DATAFILE (or LOAD_LIBRARY_AS_IMAGE_RESOURCE) reads the resources of a
// library file without running any of its code.
HMODULE LoadLibraryEx(LPCSTR name, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Null gives the executable; a name matches a loaded module's file name (with the same
// extension rules as LoadLibrary). The handle is not counted.
HMODULE GetModuleHandle(LPCSTR name);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, the module holding the address; that is how
// a library finds its own handle, having no start-up call that hands it over.
BOOL GetModuleHandleEx(DWORD flags, LPCSTR name, HMODULE* module);
// The full path of the module's file (null: the executable); a path longer than the buffer
// is cut, terminated, and answered with the buffer size and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);

inline HMODULE LoadLibraryA(LPCSTR name) { return LoadLibrary(name); }
inline HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) { return LoadLibraryEx(name, file, flags); }
inline HMODULE GetModuleHandleA(LPCSTR name) { return GetModuleHandle(name); }
inline DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  return GetModuleFileName(module, buffer, size);
}
