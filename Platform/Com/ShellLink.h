// Shell shortcuts: the ShellLink object over symbolic links, the InternetShortcut object over ".url" and ".desktop" link files.
#pragma once
#include "Platform/Com/Storage.h"
#include "Platform/Win32/Files.h"

TOMELO_GUID(CLSID_ShellLink, "00021401-0000-0000-C000-000000000046");
TOMELO_GUID(CLSID_InternetShortcut, "FBF23B40-E3F0-101B-8488-00AA003E56F8");

#define SLGP_SHORTPATH 0x1
#define SLGP_UNCPRIORITY 0x2
#define SLGP_RAWPATH 0x4

TOMELO_INTERFACE_IID(IPersistFile, "0000010B-0000-0000-C000-000000000046");
struct IPersistFile : IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(LPCOLESTR fileName, DWORD mode) PURE;
  STDMETHOD(Save)(LPCOLESTR fileName, BOOL remember) PURE;
  STDMETHOD(SaveCompleted)(LPCOLESTR fileName) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR* fileName) PURE;
};

// A shortcut here is a symbolic link, of any name: a ".lnk" file made on another system names no path
// of this one, and Load refuses it (E_FAIL). Save writes a desktop entry of Type=Link (mode 0700) whose
// URL is the file: address of the path set, with the icon set; such an entry is written, not read.
TOMELO_INTERFACE_IID(IShellLinkA, "000214EE-0000-0000-C000-000000000046");
struct IShellLinkA : IUnknown {
  // The link's final target, every link on the way resolved; E_FAIL for a dangling link or before a
  // Load, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when the path does not fit (nothing is cut).
  STDMETHOD(GetPath)(LPSTR file, int capacity, WIN32_FIND_DATAA* data, DWORD flags) PURE;
  // The target and icon of the entry Save writes; GetPath keeps answering for the loaded link.
  STDMETHOD(SetPath)(LPCSTR file) PURE;
  STDMETHOD(SetIconLocation)(LPCSTR iconPath, int index) PURE;
};
#define IShellLink IShellLinkA

// Reads "[InternetShortcut]" URL= of a ".url" file, or URL= of a "[Desktop Entry]" of Type=Link; Load
// refuses a file holding neither (E_FAIL).
TOMELO_INTERFACE_IID(IUniformResourceLocatorA, "FBF23B80-E3F0-101B-8488-00AA003E56F8");
struct IUniformResourceLocatorA : IUnknown {
  // The address in memory of CoTaskMemAlloc; S_FALSE and null when the shortcut names none.
  STDMETHOD(GetURL)(LPSTR* url) PURE;
};
#define IUniformResourceLocator IUniformResourceLocatorA

namespace tomelo::com {
// Enters the two classes in the process's class table; every user of the platform has them.
void RegisterShellLinkClasses();
}  // namespace tomelo::com
