// TGlobals: the program-wide start-up before the main window exists and the shut-down after it is gone.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

class CFont;
class TMainSplashScreen;

class TGlobals {
 public:
  // Every step in its fixed order; false when a fatal step failed (it reported why).
  static bool init(int* safeMode);
  // Safe after an init that stopped at any step, or none.
  static void exit();

  // Start-up steps, in the order init runs them.
  static void emptyTempFolder();
  static TMainSplashScreen* createSplashScreen();
  static void initDefaultPreferences();
  static bool initLanguage();
  static void initDefaultFolders();
  static void initHelp();
  static bool initLookAndFeel();
  static bool initSoundAndFeel();
  static void initHelpStyle();
  static bool initComAndControls();
  static bool registerComServers();
  static bool initNetwork();
  static bool initDb();
  static bool checkLibraryRoot();
  static void updateLibraryContent();
  static bool createFirstContent();
  static void initGlobalListeners();
  static void initGlobalContext(int* safeMode);
  static bool initShellNewInfos();
  static void copyFirstRunPictures();
  static void populateDB();
  static void runStartupScripts();

  // Shut-down steps, in the order exit runs them.
  static void exitNetwork();
  static void freeResourceLibraries();
  static void exitGlobalListeners();
  static void exitDatabaseEngines();
  static void exitResourceInfos();

  // Resource packs: kind 1 the neutral language or the sound, 2 the preferred language, 3 the look.
  static HINSTANCE loadLanguage(const CString& mnemonic, int kind);
  static HINSTANCE loadResourceLibrary(const CString& path, int kind);

  // Shows a start-up text in the splash screen's status area (nothing without a splash screen).
  static void announce(UINT stringId);
  static void hideSplash();
  static void showSplash();
  static void destroySplash();

  static TMainSplashScreen* splashScreen() { return fSplash; }
  static const CString& languageCode() { return fLanguage; }
  static bool lookLoaded() { return fLookLoaded; }
  static bool newLibrary() { return fNewLibrary; }
  static void setNewLibrary(bool created) { fNewLibrary = created; }

  // Brings the program-wide state of this class back to before any start, for a new start in one process.
  static void reset();

 private:
  static bool runSteps(int* safeMode);
  static TMainSplashScreen* fSplash;
  static CFont* fStatusFont;
  static bool fLookLoaded;
  static bool fNewLibrary;
  static CString fLanguage;
};
