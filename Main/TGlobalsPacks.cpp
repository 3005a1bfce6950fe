// TGlobals: the resource packs of the start-up (languages, look, sound), the help names and the help file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Interface/Utils/TLookAndFeelRes.h"
#include "Main/TGlobals.h"
#include "Main/TMainApp.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSoundAndFeel.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/ShellPath.h"
#include "Resources/ResourceIds.h"

namespace {
constexpr int kFatalShown = TErr::D_LOG | TErr::D_OUT | TErr::D_BOX;
constexpr int kLogged = TErr::D_LOG | TErr::D_OUT;
constexpr DWORD kHelpPiece = 4096;

bool fileExists(const CString& path) { return TPath::IsFileExists(path) != 0; }

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A text of the program's own string table, unless a pack of the chain gives its own: the preferred
// language's pack is the resource handle, so the class library's lookup no longer reaches the program.
CString ownString(UINT id) {
  CString text;
  if (TLLoadString(id, text)) return text;
  char buffer[512] = "";
  ::LoadString(nullptr, id, buffer, sizeof buffer);
  return CString(buffer);
}

// The program's own strings (the pack extension, the help names ...) stay found once the preferred
// language's pack has taken the program's place as the resource handle: they are searched last.
AFX_EXTENSION_MODULE gProgramResources;

void keepProgramResources() {
  if (gProgramResources.bInitialized) return;
  AfxInitExtensionModule(gProgramResources, AfxGetResourceHandle());
  new CDynLinkLibrary(gProgramResources, TRUE);  // owned by the class library's list
}
}  // namespace

HINSTANCE TGlobals::loadResourceLibrary(const CString& path, int kind) {
  HINSTANCE library = LoadLibrary(path);
  if (library) {
    TL_TRACE(kLogged, TErr::G_INF, TErr::NO_ID, "Library (%1) loaded", (LPCSTR)path);
    if (kind == 2) {
      keepProgramResources();
      AfxSetResourceHandle(library);
    }
    TGlobalResource().AddLibrary(library);
    return library;
  }
  CString message = "Unable to load the library (%1).";
  if (GetLastError() == ERROR_MOD_NOT_FOUND) {
    message = "Library %1 not found.";
    if (kind == 2) message += "\nPlease reinstall your prefered language.";
  }
  TL_TRACE(kFatalShown, TErr::G_FAT, TErr::NO_ID, (LPCSTR)message, (LPCSTR)path);
  return nullptr;
}

HINSTANCE TGlobals::loadLanguage(const CString& mnemonic, int kind) {
  CString path;
  if (!TLanguage::GetLanguageDllPathFromMnemo(mnemonic, path) || path.IsEmpty()) return nullptr;
  return loadResourceLibrary(path, kind);
}

bool TGlobals::initLanguage() {
  if (!loadLanguage("neu", 1)) {
    destroySplash();
    TL_TRACE(kFatalShown, TErr::G_FAT, IDM_NEUTRAL_LANGUAGE);
    return false;
  }
  if (!TLanguage::GetPreferedUserMnemoLanguage(fLanguage)) {
    destroySplash();
    TL_TRACE(kFatalShown, TErr::G_FAT, IDM_NO_PREFERRED_LANGUAGE);
    return false;
  }
  CString path;
  if (!TLanguage::GetCurrentLanguageDllPath(path) || !loadResourceLibrary(path, 2)) {
    destroySplash();
    TL_TRACE(kFatalShown, TErr::G_FAT, IDM_PREFERRED_LANGUAGE_PACK, (LPCSTR)path);
    return false;
  }
  if (TLanguage::IsOnEmergencyMode()) {
    CString preferred;
    TLanguage::GetPreferedUserLanguage(preferred);
    TL_TRACE(kFatalShown, TErr::G_WAR, IDM_LANGUAGE_EMERGENCY, (LPCSTR)TLanguage::GetUnsafeLanguage(),
             (LPCSTR)preferred);
  }
  return true;
}

bool TGlobals::initLookAndFeel() {
  CString relative;
  if (!TLookAndFeel::GetCurrentLookAndFeelDllPath(relative)) {
    destroySplash();
    TL_TRACE(kFatalShown, TErr::G_FAT, TErr::NO_ID, "Unable to find Look And Feels location");
    return false;
  }
  if (TLookAndFeel::IsOnEmergencyMode()) {
    CString preferred;
    TLookAndFeel::GetPreferedUserLookAndFeel(preferred);
    TL_TRACE(kFatalShown, TErr::G_WAR, IDM_LOOK_EMERGENCY, (LPCSTR)TLookAndFeel::GetUnsafeLook(), (LPCSTR)preferred);
  }
  const CString folder = TAppInfo().GetPath();
  if (folder.IsEmpty()) {
    destroySplash();
    TL_TRACE(kFatalShown, TErr::G_FAT, TErr::NO_ID, "Unable to get application path");
    return false;
  }
  // The catalogue may already give the pack's full path; a relative one is below the program folder.
  CString full = relative;
  if (full.IsEmpty() || full[0] != '/') {
    full = folder;
    TPath::AddPath(full, relative);
  }
  if (!fileExists(full)) {
    destroySplash();
    TL_TRACE(kFatalShown, TErr::G_FAT, TErr::NO_ID, "Unable to find Skin Dll : %1!s!", (LPCSTR)relative);
    return false;
  }
  HINSTANCE look = loadResourceLibrary(full, 3);
  if (!look) return false;
  // The look's start-up records; a missing or short one has been reported as fatal.
  if (TLookAndFeelRes::init(look)) return true;
  TLookAndFeelRes::exit();
  destroySplash();
  return false;
}

bool TGlobals::initSoundAndFeel() {
  CString path;
  if (!TSoundAndFeel::GetSoundAndFeelDllPath(path)) {
    TL_TRACE(kFatalShown, TErr::G_FAT, TErr::NO_ID, "Unable to find Sound And Feels location");
    return false;
  }
  if (!fileExists(path)) {
    TL_TRACE(kFatalShown, TErr::G_FAT, TErr::NO_ID, "Unable to find Sound And Feels Dll : %1!s!", (LPCSTR)path);
    return false;
  }
  return loadResourceLibrary(path, 1) != nullptr;
}

void TGlobals::initHelp() {
  CWinApp* app = AfxGetApp();
  TMainApp* main = GetMainApp();
  if (!app || !app->m_pszHelpFilePath) return;
  char drive[MAX_PATH] = "", dir[MAX_PATH] = "", name[MAX_PATH] = "", ext[MAX_PATH] = "";
  _splitpath(app->m_pszHelpFilePath, drive, dir, name, ext);
  const CString folder = CString(drive) + dir;
  CString helpName;
  helpName.Format("%s%s%s", (LPCSTR)ownString(IDS_APP_TITLE), (LPCSTR)ownString(IDS_HELP_SUFFIX), (LPCSTR)fLanguage);
  const CString helpPath = folder + helpName + ".chm";
  if (!fileExists(helpPath)) TL_TRACE(kFatalShown, TErr::G_WAR, IDM_HELP_FILE_MISSING, (LPCSTR)helpPath);
  free(const_cast<char*>(app->m_pszHelpFilePath));
  app->m_pszHelpFilePath = strdup(helpPath);
  if (!main) return;
  main->helpPath = helpPath;
  CString topics;
  topics.Format("%s::/%s%s.txt", (LPCSTR)helpPath, (LPCSTR)ownString(IDS_TOPICS_SUFFIX), (LPCSTR)fLanguage);
  free(main->topicsPopupPath);
  main->topicsPopupPath = strdup(topics);
  main->gettingStartedPath = folder + ownString(IDS_GETTING_STARTED) + fLanguage + ".chm";
}

void TGlobals::initHelpStyle() {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  TPreferences prefs("HtmlHelp");
  CString style, look;
  const bool hasLook = TLookAndFeel::GetPreferedUserLookAndFeel(look);
  bool changed = false;
  if (prefs.GetString("CurrentStyle", style) != 0) {
    if (hasLook) prefs.SetString("CurrentStyle", look);
    changed = true;
  } else if (hasLook && style.CompareNoCase(look) != 0) {
    prefs.SetString("CurrentStyle", look);
    changed = true;
  }
  // The help file's name comes from the packs: a bare file name only, so that it stays in the folder.
  const CString fileName = loaded(IDS_HELP_FILE);
  if (fileName.IsEmpty() || fileName.Find('/') >= 0 || fileName == "." || fileName == "..") return;
  char program[MAX_PATH] = "";
  if (GetModuleFileName(nullptr, program, sizeof program) == 0) return;
  CString target(program);
  TPath::RemoveFileSpec(target);
  TPath::AddPath(target, fileName);

  HINSTANCE pack = TLFindResourceHandle(MAKEINTRESOURCE(IDR_HELP_FILE_DATA), "CHM_DATA");
  HRSRC found = pack ? FindResource(pack, MAKEINTRESOURCE(IDR_HELP_FILE_DATA), "CHM_DATA") : nullptr;
  HGLOBAL data = found ? LoadResource(pack, found) : nullptr;
  const BYTE* bytes = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
  if (!bytes) return;
  const DWORD size = SizeofResource(pack, found);
  FILE* existing = fopen(target, "rb");
  if (existing) fclose(existing);
  if (changed || !existing) {
    // Written beside it and renamed over it: a reader of the help file, in this process or another one that
    // starts from the same folder, never finds it cut short.
    const std::string partial = std::string(target) + "." + std::to_string(getpid()) + ".partial";
    if (FILE* out = fopen(partial.c_str(), "wb")) {
      DWORD done = 0;
      while (size - done >= kHelpPiece && fwrite(bytes + done, 1, kHelpPiece, out) == kHelpPiece) done += kHelpPiece;
      if (size - done < kHelpPiece && fwrite(bytes + done, 1, size - done, out) == size - done) done = size;
      const bool whole = fclose(out) == 0 && done == size;
      if (!whole || std::rename(partial.c_str(), target) != 0) std::remove(partial.c_str());
    }
  }
  FreeResource(data);
}

void TGlobals::freeResourceLibraries() {
  TGlobalResource chain;
  for (long i = chain.GetLibraryCount() - 1; i >= 0; i--) {
    HINSTANCE library = chain.RemoveLibrary(i);
    char name[512] = "";
    GetModuleFileName(library, name, sizeof name - 1);
    if (AfxGetResourceHandle() == library) AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(library);
    TL_TRACE(kLogged, TErr::G_INF, TErr::NO_ID, "free Library (%1)", name);
  }
  if (gProgramResources.bInitialized) {
    AfxTermExtensionModule(gProgramResources, TRUE);
    gProgramResources = AFX_EXTENSION_MODULE{};
  }
}
