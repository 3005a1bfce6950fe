// TGlobals: the program-wide start-up before the main window exists and the shut-down after it is gone.
#pragma once
#include "Data/Utils/TGlobalsDB.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

class CFont;
class TBookModel;
class TMainSplashScreen;
class TMediaLibraryModel;
class TObjectModel;
struct IChapterControler;
struct IInternetStatus;
struct INetworkInit;
class TGlobalContentsListener;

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
  // The marked servers of that folder (registerComServers: the program folder).
  static void registerComServers(const CString& folder);
  static void registerComServer(const CString& path, const CString& fileName);
  static bool initNetwork();
  static bool initDb();
  static bool checkLibraryRoot();
  static void updateLibraryContent();
  static bool refreshPageTitle(TBookModel* book, LPCSTR identifier, UINT stringId);
  static bool refreshPageContent(TBookModel* book, LPCSTR identifier, const CString& url);
  static void removeSystemPage(TBookModel* book, LPCSTR identifier);
  static bool createFirstContent();
  static bool initCatalogBook(TMediaLibraryModel* library);
  static bool initSurfBook(TMediaLibraryModel* library);
  static bool initPreferencesBook(TMediaLibraryModel* library);
  static void initAuthorProperties(TObjectModel* book);
  static void addPreferencePage(TBookModel* book, IChapterControler* controler, LPCSTR identifier, UINT title,
                                const CString& url);
  static HRESULT addBehaviour(TObjectModel* model, LONG flags);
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
  static INetworkInit* networkInit() { return fNetworkInit; }
  static IInternetStatus* internetStatus() { return fInternetStatus; }
  static TGlobalContentsListener* contentsListener() { return fContentsListener; }

  // The library database's services as the database steps call them; tests put others in their place
  // to reach the results a real file seldom gives. reset() brings back TGlobalsDB's.
  struct DatabaseCalls {
    E_GLOBALS_INIT_DB_RESULT (*initDB)();
    E_GLOBALS_CHECK_DB_RESULT (*checkDB)();
    bool (*destroyDB)();
  };
  static DatabaseCalls fDatabase;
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
  static INetworkInit* fNetworkInit;
  static IInternetStatus* fInternetStatus;
  static TGlobalContentsListener* fContentsListener;
};
