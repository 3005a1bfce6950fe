// The resource chain: the loaded packs, searched in the order they were added, and the lookups along it.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

// A light handle on the one program-wide chain. Each library added is also registered with
// the class library, whose own loading (CString::LoadString, dialogs, menus) then finds it.
class TGlobalResource {
 public:
  // The chain does not own the library: the caller frees it after RemoveLibrary.
  HINSTANCE AddLibrary(HINSTANCE library);
  // Later registrations move up by one; answers the library's module handle.
  HINSTANCE RemoveLibrary(long index);
  long GetLibraryCount();
  HINSTANCE GetLibraryModule(long index);
  HINSTANCE GetLibraryResource(long index);
};

// The first library of the chain holding the resource; else the application's resource handle.
HINSTANCE TLFindResourceHandle(const char* name, const char* type);
// The length copied (cut to capacity - 1, terminated); 0 and an empty text when no library
// of the chain has a non-empty string. The program's own resources are not searched.
long TLLoadString(unsigned int id, char* buffer, unsigned int capacity);
// Non-zero when found and not empty; the text is whole whatever its length.
int TLLoadString(unsigned int id, CString& text);
// From the chain, else from the application's resources; null when neither has it.
HICON TLLoadIcon(unsigned int id);
