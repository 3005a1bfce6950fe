// Binding the zip engines: by bare name from the program folder, else by a search of the program's tree.
//
// The search starts two levels above this library's folder, as installations lay the engines
// out beside the program. It never leaves the program folder: a file of that name anywhere
// else above the program (a download folder, another user's tree) would be code from
// wherever someone put it, so only a file inside the program folder is loaded.
#include "Data/Exchange/TUnZipManager.h"

#include <cstring>
#include <string>

#include "Os/Utils/TErr.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPath.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/ShellPath.h"
#include "Resources/ResourceIds.h"

DUNZIP_PROC TUnZipManager::DUnZip_proc = nullptr;
HMODULE TUnZipManager::s_module = nullptr;
DZIP_PROC TZipManager::DZip_proc = nullptr;
HMODULE TZipManager::s_module = nullptr;

namespace {

bool isInside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// Where the tree search may look: the part of the tree two levels above this library that
// lies inside the program folder; empty when the two do not meet.
std::string searchRoot() {
  HMODULE self = nullptr;
  if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&searchRoot), &self))
    return std::string();
  char file[MAX_PATH + 1] = {};
  if (GetModuleFileName(self, file, MAX_PATH) == 0) return std::string();
  CString folder(file);
  TPath::RemoveFileSpec(folder);
  TPath::AddPath(folder, "../..");
  char canonical[MAX_PATH + 1] = {};
  if (!PathCanonicalizeA(canonical, folder)) return std::string();
  const std::string tree(canonical);
  const std::string program = tomelo::win32::ProgramFolder();
  if (isInside(program, tree)) return program;
  if (isInside(tree, program)) return tree;
  return std::string();
}

HMODULE loadEngine(LPCSTR name) {
  if (HMODULE module = LoadLibrary(name)) return module;
  const std::string root = searchRoot();
  CString found;
  if (root.empty() || !TPath::SearchFilePath(root.c_str(), name, found)) return nullptr;
  if (!tomelo::win32::IsFileInsideFolder(std::string(found), tomelo::win32::ProgramFolder())) return nullptr;
  return LoadLibrary(found);
}

template <class Proc>
bool bind(LPCSTR name, LPCSTR entry, Proc& proc, HMODULE& module, void (*report)(LPCSTR)) {
  if (proc) return true;
  HMODULE loaded = loadEngine(name);
  if (!loaded) {
    report(name);
    return false;
  }
  FARPROC found = GetProcAddress(loaded, entry);
  if (!found) {
    FreeLibrary(loaded);
    return false;
  }
  if (module) FreeLibrary(module);
  module = loaded;
  proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(found));
  return true;
}

void unload(HMODULE& module) {
  if (module) FreeLibrary(module);
  module = nullptr;
}

// The language pack's text when a pack can be had; the built-in text otherwise.
void reportMissing(LPCSTR libraryName) {
  CString pack;
  HMODULE packModule = nullptr;
  if (AfxGetApp() && TLanguage::GetCurrentLanguageDllPath(pack) && !pack.IsEmpty()) {
    if (pack[0] != '/') {
      CString folder(tomelo::win32::ProgramFolder().c_str());
      TPath::AddPath(folder, pack);
      pack = folder;
    }
    packModule = LoadLibraryEx(pack, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  if (packModule) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT | TErr::D_BOX, TErr::G_FAT, IDM_LIBRARY_MISSING, libraryName);
    FreeLibrary(packModule);
    return;
  }
  TL_TRACE(TErr::D_LOG | TErr::D_OUT | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID,
           "Unable to load the following library :\n%1\nPlease try again and if the error still occurs reinstall "
           "the software or contact the product support.",
           libraryName);
}

}  // namespace

bool TUnZipManager::initDynaZip32_UNZIP() {
  return bind("DUNZIP32.DLL", "dunzip", DUnZip_proc, s_module, &reportLoadFailure);
}

void TUnZipManager::initUNZIPCmdStruct(UNZIPCMDSTRUCT* command) {
  if (!command) return;
  std::memset(command, 0, sizeof *command);
  command->structSize = sizeof *command;
  command->option14 = -1;
  command->option30 = 1;
  command->option34 = 1;
  command->option38 = 1;
}

void TUnZipManager::unloadLibrary() { unload(s_module); }
void TUnZipManager::reportLoadFailure(LPCSTR libraryName) { reportMissing(libraryName); }

bool TZipManager::initDynaZip32_ZIP() { return bind("DZIP32.DLL", "dzip", DZip_proc, s_module, &reportLoadFailure); }

void TZipManager::initZIPCmdStruct(ZIPCMDSTRUCT* command) {
  if (!command) return;
  std::memset(command, 0, sizeof *command);
  command->structSize = sizeof *command;
  command->compression = 5;
}

void TZipManager::unloadLibrary() { unload(s_module); }
void TZipManager::reportLoadFailure(LPCSTR libraryName) { reportMissing(libraryName); }
