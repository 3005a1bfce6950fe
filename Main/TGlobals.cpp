// TGlobals: the order of the start-up steps, their announcements, what a failure does, and the shut-down.
#include "Main/TGlobals.h"

#include <ctime>

#include "Data/Models/TContextModel.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Main/TMainSplashScreen.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Com/ComApi.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "Platform/Win32/CRuntime.h"
#include "Resources/ResourceIds.h"

namespace {
// Runs the start-up as one sequence of static steps and takes it down again. init wraps runSteps,
// which returns at the first fatal failure, so that the splash screen and its font go whatever the
// result. The steps share static state: fNewLibrary chooses between updating a library and filling
// a new one, and fLookLoaded tells exit whether there is a look to close.
constexpr int kFatal = TErr::D_LOG | TErr::D_BOX;
}  // namespace

TMainSplashScreen* TGlobals::fSplash = nullptr;
CFont* TGlobals::fStatusFont = nullptr;
bool TGlobals::fLookLoaded = false;
bool TGlobals::fNewLibrary = false;
CString TGlobals::fLanguage;
INetworkInit* TGlobals::fNetworkInit = nullptr;
IInternetStatus* TGlobals::fInternetStatus = nullptr;
TGlobalContentsListener* TGlobals::fContentsListener = nullptr;
TGlobals::DatabaseCalls TGlobals::fDatabase = {&TGlobalsDB::initDB, &TGlobalsDB::checkDB, &TGlobalsDB::destroyDB};

CFont* TMainSplashScreen::makeFont() {
  auto* font = new CFont;
  font->CreateFont(12, 0, 0, 0, 400, FALSE, FALSE, FALSE, 1, 4, 0, 4, 4, "Arial");
  return font;
}

bool TGlobals::init(int* safeMode) {
  const bool ok = runSteps(safeMode);
  // announce hands the font to the splash screen, so the font is deleted only once the screen is
  // gone.
  destroySplash();
  delete fStatusFont;
  fStatusFont = nullptr;
  return ok;
}

bool TGlobals::runSteps(int* safeMode) {
  emptyTempFolder();
  // Made before the first announce, which passes it on with each text.
  fStatusFont = TMainSplashScreen::makeFont();
  WinSrand(static_cast<unsigned int>(time(nullptr)));
  createSplashScreen();

  announce(IDS_INIT_PREFERENCES);
  initDefaultPreferences();
  announce(IDS_INIT_LANGUAGE);
  if (!initLanguage()) return false;
  initDefaultFolders();
  announce(IDS_START_HELP);
  initHelp();
  announce(IDS_START_LOOK);
  if (!initLookAndFeel()) return false;
  // Set only after the look has loaded: a start that stops earlier leaves it false, and exit then
  // skips the look's own shut-down.
  fLookLoaded = true;
  announce(IDS_START_SOUND);
  initSoundAndFeel();  // reports its own failure; the program goes on without sounds
  announce(IDS_START_COMPONENTS);
  initHelpStyle();
  initComAndControls();
  registerComServers();
  announce(IDS_START_NETWORK);
  if (!initNetwork()) return false;
  announce(IDS_START_LIBRARY);
  if (!initDb()) return false;

  if (!fNewLibrary) {
    if (checkLibraryRoot()) {
      updateLibraryContent();
    } else {
      // A library without its fixed structure is made again, with its first content, in this start.
      TL_TRACE(kFatal, TErr::G_FAT, IDM_LIBRARY_REBUILT);
      // The old library has to be gone before initDb runs again; if it cannot be removed, the
      // start ends here.
      if (!fDatabase.destroyDB()) {
        TL_TRACE(kFatal, TErr::G_FAT, IDM_LIBRARY_NOT_DESTROYED);
        return false;
      }
      if (!initDb()) return false;
    }
  }
  // A test of its own and not an else of the one above, so that a library made again by the
  // rebuild branch gets its first content too.
  if (fNewLibrary && !createFirstContent()) {
    hideSplash();
    TL_TRACE(kFatal, TErr::G_FAT, IDM_FIRST_CONTENT_FAILED);
    // Removed so that the next start does not find a library with only part of its first content.
    if (!fDatabase.destroyDB()) TL_TRACE(kFatal, TErr::G_FAT, IDM_LIBRARY_NOT_DESTROYED);
    return false;
  }
  showSplash();
  initGlobalListeners();
  initGlobalContext(safeMode);
  announce(IDS_START_TEMPLATES);
  announce(IDS_START_DOCUMENT_TYPES);
  initShellNewInfos();
  announce(IDS_START_PICTURES);
  // These two run only for a library made in this start, and before the start-up scripts, which
  // run for old and new libraries alike.
  if (fNewLibrary) {
    copyFirstRunPictures();
    populateDB();
  }
  runStartupScripts();
  announce(IDS_START_DONE);
  return true;
}

void TGlobals::exit() {
  exitNetwork();
  if (fLookLoaded) {
    TLookAndFeelRes::exit();
    // Cleared so that a second exit does not close the look twice.
    fLookLoaded = false;
  }
  freeResourceLibraries();
  // RunMainProgram makes the same call after the application returns, so a run that passes through
  // here makes it twice.
  TContextModel::exitGlobalContext();
  exitGlobalListeners();
  exitDatabaseEngines();
  exitResourceInfos();
  CoUninitialize();
}

void TGlobals::emptyTempFolder() { TPath::RemoveDirectoryA(TSystemInfo::GetTempPathA()); }

void TGlobals::announce(UINT stringId) {
  if (!fSplash) return;
  CString text;
  text.LoadString(stringId);
  fSplash->ShowText("topArea", text, RGB(0, 0, 0), 1, 1, fStatusFont, TMainSplashScreen::statusFilter());
}

void TGlobals::hideSplash() {
  if (fSplash) fSplash->ShowWindow(SW_HIDE);
}

void TGlobals::showSplash() {
  if (fSplash) fSplash->ShowWindow(SW_SHOW);
}

void TGlobals::destroySplash() {
  if (!fSplash) return;
  fSplash->Destroy();
  // With the pointer null, later calls of announce, hideSplash and showSplash do nothing, and init
  // and reset can both come here.
  fSplash = nullptr;
}

void TGlobals::exitResourceInfos() {
  TPreferences::Purge();
  TLooksInfo().Clear();
  TLanguagesInfo().Clear();
}

// This forgets state and shuts nothing down: fLookLoaded is cleared without closing the look, so
// exit has to run before it, or exit would skip that step.
void TGlobals::reset() {
  destroySplash();
  delete fStatusFont;
  fStatusFont = nullptr;
  fLookLoaded = false;
  fNewLibrary = false;
  fLanguage.Empty();
  fDatabase = {&TGlobalsDB::initDB, &TGlobalsDB::checkDB, &TGlobalsDB::destroyDB};
}
