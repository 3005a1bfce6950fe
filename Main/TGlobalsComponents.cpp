// TGlobals: COM and the program's own servers, then the last steps: shell templates, first pictures and start-up scripts.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Main/TGlobals.h"
#include "Interface/Main/TOccManager.h"
#include "Main/TVersionInfo.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TScripts.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellFileOperation.h"
#include "Platform/Win32/ShellPath.h"

namespace {

// Sets up COM and the control container, registers the marked server libraries of the program
// folder, and carries out the last start-up steps. Registration notes each server's path in the
// preferences, so later starts can pass over it. The picture and populate steps take their input
// from machine-wide registry keys, and runSteps calls them only for a new library; the start-up
// scripts follow them.
constexpr char kRegisteredServers[] = "Register\\COM Dll";
constexpr char kPicturesKey[] = "Software\\Tomelo\\Tomelo\\Pictures";
constexpr char kPopulateOccasion[] = "RunPopulate";
// The copy runs without progress window, question or error box, and a file whose name is taken in
// the target gets a new name instead of replacing the one there.
constexpr DWORD kPicturesCopyFlags = FOF_SILENT | FOF_RENAMEONCOLLISION | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR |
                                     FOF_NOERRORUI;  // 0x61C

// The names of the files of a folder that match a pattern, in name order so that every start registers
// in the same order.
std::vector<std::string> filesMatching(const CString& folder, LPCSTR pattern) {
  std::vector<std::string> names;
  CString search = folder;
  TPath::AddPath(search, pattern);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFile(search, &found);
  // A missing folder and a folder without a match both give an empty list.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
  } while (FindNextFile(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool TGlobals::initComAndControls() {
  INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), 0x4FF};
  InitCommonControlsEx(&controls);
  // One manager for the program's life: the class library never deletes it.
  static TOccManager* manager = new TOccManager;
  // The manager is a function static, so a second start in the same process hands over the same
  // one.
  AfxEnableControlContainer(manager);
  // S_FALSE, the answer when COM is already up on this thread, counts as success too; it also
  // needs the matching CoUninitialize, which exit makes.
  return SUCCEEDED(CoInitialize(nullptr));
}

bool TGlobals::registerComServers() {
  registerComServers(TAppInfo().GetPath());
  return true;
}

void TGlobals::registerComServers(const CString& folder) {
  for (const std::string& name : filesMatching(folder, "*.so")) {
    CString path = folder;
    TPath::AddPath(path, name.c_str());
    TVersionInfo version;
    CString marker;
    // Only the presence of the version string counts, its text is not looked at. The check comes
    // before any loading, so an unmarked library is not loaded here.
    if (version.load(path) && version.queryString("OLESelfRegister", marker)) registerComServer(path, name.c_str());
  }
}

void TGlobals::registerComServer(const CString& path, const CString& fileName) {
  TPreferences registered(kRegisteredServers);
  CString from;
  // The note is kept by file name and holds the full path: after the program moves from /opt/a to
  // /opt/b the paths differ and the server registers again, while a file replaced at the same path
  // does not.
  if (registered.GetString(fileName, from, false) == 0 && from == path) return;
  HMODULE module = LoadLibrary(path);
  if (!module) return;
  using RegisterServer = HRESULT (*)();
  // The path is noted only when the entry point reports success, so a server that fails or lacks
  // the entry is tried again at the next start.
  if (auto entry = reinterpret_cast<RegisterServer>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer"))))
    if (SUCCEEDED(entry())) registered.SetString(fileName, path);
  FreeLibrary(module);
}

bool TGlobals::initShellNewInfos() {
  auto* helper = new TExtensionToShellNewHelper;
  const bool ok = helper->init();
  if (!ok) TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "initShellNewInfos Failed\n");
  delete helper;  // the templates stay in the program-wide tables
  return ok;
}

void TGlobals::copyFirstRunPictures() {
  TAppInfo info;
  const CString photos = info.GetDefaultPhotoPath();
  if (photos.IsEmpty()) return;
  TRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kPicturesKey, KEY_READ) != ERROR_SUCCESS) return;
  char relative[512] = "";
  DWORD size = sizeof relative;
  // An empty value ends the step as well; otherwise the source could remain the program folder
  // itself.
  if (key.QueryValue(relative, "RelativePath", &size) != ERROR_SUCCESS || !relative[0]) return;
  CString source = info.GetPath();
  if (!TPath::AddPath(source, relative) || !PathIsDirectory(source)) return;
  // The target is made only once the source is known to exist, so a missing source leaves no new
  // folder behind.
  if (!TPath::CreateDirectoryA(photos)) return;
  TPath::AddPath(source, "*.*");
  // The shell's lists end with a second zero.
  std::string from(static_cast<LPCSTR>(source));
  // This adds one of the two closing zeros, c_str() supplies the other; both strings must live
  // until SHFileOperation returns, since the structure only points into them.
  from.push_back('\0');
  std::string to(static_cast<LPCSTR>(photos));
  to.push_back('\0');
  SHFILEOPSTRUCT copy = {};
  copy.wFunc = FO_COPY;
  copy.pFrom = from.c_str();
  copy.pTo = to.c_str();
  copy.fFlags = FILEOP_FLAGS(kPicturesCopyFlags);
  SHFileOperation(&copy);
}

void TGlobals::populateDB() {
  TRegKey machine;
  if (machine.Open(HKEY_LOCAL_MACHINE, CString(TL_SCRIPT_KEY) + kPopulateOccasion, KEY_READ | KEY_WRITE) ==
      ERROR_SUCCESS) {
    TPreferences user(CString("Script\\") + kPopulateOccasion);
    for (DWORD index = 0;; ++index) {
      CString name, data;
      const LONG result = machine.EnumValue(index, name, data);
      if (result == ERROR_NO_MORE_ITEMS) break;
      if (result != ERROR_SUCCESS) continue;
      // Any name that begins with "file" counts, such as "file1". With the program in /opt/t, its
      // relative value a/b.txt becomes /opt/t/a/b.txt; an absolute path stays as it is.
      if (std::strncmp(name, "file", 4) == 0 && PathIsRelative(data)) {
        CString joined = TAppInfo().GetPath();
        data = TPath::AddPath(joined, data) ? joined : CString();
      }
      // Drops values that were empty from the start and those whose path could not be joined
      // above.
      if (!data.IsEmpty()) user.SetString(name, data);
    }
    machine.Close();
  }
  // Outside the block above, so entries already in the user's preferences get their run even when
  // the machine key cannot be opened.
  RunScriptForKey(kPopulateOccasion, TRUE);
}

void TGlobals::runStartupScripts() {
  RunScriptForKey("Run", FALSE);
  RunScriptForKey("RunOnce", TRUE);
}
