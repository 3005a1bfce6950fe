// TMainApp: the program's application object: start-up, shut-down, DDE server, idle scripts and keyboard shortcuts.
#pragma once
#include "Interface/Main/TGuiApplication.h"
#include "Platform/Gui/Dde.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/AfxOleDoc.h"

// The message by which an opened document's path reaches the main frame's active view; lParam is a
// BSTR that the view frees.
#define WM_OPEN_DOCUMENT_PATH (WM_USER + 470)

// Bit 0 Shift, bit 1 Ctrl, bit 2 Alt, each set while the key is down.
int GetModifierKeys();

class TMainCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(LPCSTR param, BOOL flag, BOOL last) override;

  bool REGSERVER = false;
  bool UNREGSERVER = false;
  bool SAFEMODE = false;
  bool EXPORTNOBRANDING = false;
  bool EXPORTNOAUTHORPHOTO = false;
};

// The class library's application, and the services the main-window library asks of it.
class TMainApp : public CWinApp, public TGuiApplication {
 public:
  TMainApp();
  ~TMainApp() override;

  BOOL InitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;
  // Posts WM_CLOSE to the main window.
  virtual void closeMainWindow();

  // Applies (true) or removes (false) the document type's registry script.
  void UpdateRegistry(bool doRegister);
  bool checkFirstInstance();
  // The main document's template, its frame and view, shown with the size of the frame's client
  // area as the view's logical space; true without a window when COM started the program.
  bool openMainWindow(const TMainCommandLineInfo& info);
  bool registerAppClass();
  bool registerPopClass();

  bool initDdeServer();
  bool exitDdeServer();
  void onDdeExecute(const char* command);
  static HDDEDATA CALLBACK DdeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                       ULONG_PTR data1, ULONG_PTR data2);

  // What the main window asks of the application.
  void CloseMainWindow() override { closeMainWindow(); }
  CString GetHelpFilePath() override { return helpPath; }
  CString GetSecondHelpFilePath() override { return gettingStartedPath; }
  CString GetPopupHelpPath() override { return CString(topicsPopupPath ? topicsPopupPath : ""); }
  bool IsShiftF1() override { return helpKeyPressed; }
  void ClearShiftF1() override { helpKeyPressed = false; }
  bool IsExportNoBranding() override { return exportNoBranding; }
  bool IsExportNoAuthorPhoto() override { return exportNoAuthorPhoto; }

  // Runs the program: initialisation, message loop, exit. 0 after the registration switches, a
  // hand-off to the running instance or a start run to its end; 1 when the start-up failed.
  int runProgram();

  // What the main-window library reads of the application.
  LPCSTR getTopicsPopupPath() const { return topicsPopupPath; }
  const CString& getHelpPath() const { return helpPath; }
  const CString& getGettingStartedPath() const { return gettingStartedPath; }
  bool getHelpKeyPressed() const { return helpKeyPressed; }
  void clearHelpKeyPressed() { helpKeyPressed = false; }
  bool getExportNoBranding() const { return exportNoBranding; }
  bool getExportNoAuthorPhoto() const { return exportNoAuthorPhoto; }
  bool safeModeOn() const { return safeMode != 0; }
  bool startupFailed() const { return startFailed; }

  // Heap text (malloc), freed at exit; null until the help step set it.
  char* topicsPopupPath = nullptr;
  CString gettingStartedPath;
  CString helpPath;
  COleTemplateServer templateServer;
  HWND consoleWindow = nullptr;
  bool appClassRegistered = false;
  bool popClassRegistered = false;
  bool helpKeyPressed = false;
  bool isFirstInstance = false;
  bool firstIdle = true;
  // Without a display nobody can close the main window: the start closes it once it is idle.
  bool closeWhenIdle = false;
  bool exportNoBranding = false;
  bool exportNoAuthorPhoto = false;
  DWORD ddeInstance = 0;
  HSZ ddeService = nullptr;
  HSZ ddeTopic = nullptr;

 private:
  // A second instance given a document sends it to the first one before it ends.
  void handOffDocument(const TMainCommandLineInfo& info);
  int safeMode = 0;
  bool startFailed = false;
};

// The program's application object, null when none was made.
TMainApp* GetMainApp();
