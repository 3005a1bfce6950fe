// Self-registration of a COM server module of the program folder through its registration entries.
#include "Os/Utils/AutoRegisterDLL.h"

#include <string>

#include "Os/Utils/TAppInfo.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

// Only a module inside the program folder is loaded: the name is not searched for elsewhere,
// so a caller's name can never make the program run code from another folder.
HRESULT callEntry(const CString& name, const char* entryName) {
  std::string folder(TAppInfo().GetPath());
  std::string path = folder + "/" + std::string(name);
  if (!tomelo::win32::IsFileInsideFolder(path, folder)) return S_FALSE;
  std::u16string wide = tomelo::com::toUtf16(path);
  HINSTANCE module = CoLoadLibrary(wide.data(), FALSE);
  if (!module) return S_FALSE;
  auto entry = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(module, entryName)));
  if (!entry) {
    CoFreeLibrary(module);
    return S_FALSE;
  }
  HRESULT result = entry();
  CoFreeLibrary(module);
  return FAILED(result) ? result : S_OK;
}

}  // namespace

HRESULT AutoRegisterDLL(CString name) { return callEntry(name, "DllRegisterServer"); }

HRESULT AutoUnRegisterDLL(CString name) { return callEntry(name, "DllUnregisterServer"); }
