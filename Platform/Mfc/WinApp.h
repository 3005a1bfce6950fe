// CWinApp: the application object stand-in, its names and its profile in the registry.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/Object.h"

// The string resource holding the application's title, which names its profile.
#define AFX_IDS_APP_TITLE 0xE000

class CWinApp : public CObject {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // The object becomes the application of the application's module state.
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }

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

 private:
  void EnsureNames();
  static LPCSTR Duplicate(LPCSTR text);
};
