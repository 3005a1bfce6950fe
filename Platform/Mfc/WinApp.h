// CWinApp: the application object stand-in, its names and its profile in the registry.
#pragma once
#include <vector>

#include "Platform/Mfc/CmdTarget.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/Object.h"

// The string resource holding the application's title, which names its profile.
#define AFX_IDS_APP_TITLE 0xE000

class CWnd;
class CCommandLineInfo;
struct MSG;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // The object becomes the application of the application's module state.
  explicit CWinApp(LPCSTR appName = nullptr);
  // The application object of a library's own module state (a control library's), not the program's.
  CWinApp(AFX_MODULE_STATE* module, LPCSTR appName);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // The message loop: OnIdle while the queue is empty, PreTranslateMessage for each message,
  // ExitInstance after WM_QUIT. Without the window layer it only runs ExitInstance.
  virtual int Run();
  // TRUE while more idle work is wanted; count 0 updates the main window's command states.
  virtual BOOL OnIdle(LONG count);
  // Walks from the message's window up to the main window, then the application's own filters.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Takes one message (waiting for it), pre-translates and dispatches it; FALSE when it was WM_QUIT.
  virtual BOOL PumpMessage();
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  // The recent-file list (section "Recent File List", entries File1 …) and the preview page count.
  void LoadStdProfileSettings(UINT maxRecentFiles = 4);
  void SaveStdProfileSettings();
  virtual void AddToRecentFileList(LPCSTR pathName);
  // Each argument of the command line goes to info.ParseParam.
  void ParseCommandLine(CCommandLineInfo& info);
  // Arguments for ParseCommandLine; the program's start sets them (else /proc/self/cmdline).
  static void SetCommandLineArguments(int argc, char** argv);

  // Templates are owned by the application and deleted with it.
  void AddDocTemplate(CCmdTarget* docTemplate);
  const std::vector<CCmdTarget*>& DocTemplates() const { return m_templates; }

  // Profile in "HKEY_CURRENT_USER\Software\<key>\<profile>", the profile being the
  // application's name (string AFX_IDS_APP_TITLE unless given to the constructor).
  void SetRegistryKey(LPCSTR registryKey);
  void SetRegistryKey(UINT registryKeyId);
  // Opened keys the caller closes with RegCloseKey; null when there is no registry key.
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCSTR section);

  UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
  BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
  CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
  // A null entry removes the section, a null value removes the entry.
  BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
  // The caller frees *data with delete[].
  BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE* data, UINT* bytes);
  BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes);

  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  LPCSTR m_pszProfileName = nullptr;
  LPCSTR m_pszExeName = nullptr;
  LPCSTR m_pszHelpFilePath = nullptr;
  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;
  int m_nCmdShow = 1;  // SW_SHOWNORMAL
  UINT m_nNumPreviewPages = 0;
  UINT m_nMaxRecentFiles = 0;
  std::vector<CString> m_recentFiles;  // most recent first

 private:
  std::vector<CCmdTarget*> m_templates;
  AFX_MODULE_STATE* m_pOwnState = nullptr;  // the module state this object is the application of
  void EnsureNames();
  static LPCSTR Duplicate(LPCSTR text);
};

// What the command line asks for; ParseParam sees each argument, flags without their "-" or "/".
class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
  CCommandLineInfo() = default;
  ~CCommandLineInfo() override = default;
  virtual void ParseParam(LPCSTR param, BOOL flag, BOOL last);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;
};

namespace tomelo::mfc {
// The window layer's message loop and idle work for CWinApp::Run and OnIdle.
struct AppLoop {
  int (*run)(CWinApp* app) = nullptr;
  BOOL (*idle)(CWinApp* app, LONG count) = nullptr;
  BOOL (*preTranslate)(CWinApp* app, MSG* msg) = nullptr;
  BOOL (*pump)(CWinApp* app) = nullptr;
};
void SetAppLoop(const AppLoop& loop);
}  // namespace tomelo::mfc
