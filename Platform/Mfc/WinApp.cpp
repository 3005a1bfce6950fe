// CWinApp: names from the resources and the executable, and the registry profile.
#include "Platform/Mfc/WinApp.h"

#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Gives a program its names, its stored settings, its command line and its recent file list. The
// constructor enters the object in a module state, and names not given are filled in later from
// the resources and the executable's path. Settings live under a registry path built from the
// registry key and the profile name, so SetRegistryKey must come before any profile call that is
// to reach the registry. The message loop is supplied from outside as a set of hooks, and the loop
// methods fall back to simple defaults without them.
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

LPCSTR CWinApp::Duplicate(LPCSTR text) { return text ? strdup(text) : nullptr; }

CWinApp::CWinApp(LPCSTR appName) : CWinApp(AfxGetAppModuleState(), appName) {}

// The state is remembered because the destructor must clear the same one, whatever state the
// thread is in by then. A null name is allowed and left for EnsureNames.
CWinApp::CWinApp(AFX_MODULE_STATE* state, LPCSTR appName) : m_pszAppName(Duplicate(appName)), m_pOwnState(state) {
  state->m_pCurrentWinApp = this;
  m_hInstance = state->m_hCurrentInstanceHandle;
  // The help file sits beside the program file, with its name and the help extension.
  char path[4096] = "";
  if (GetModuleFileName(nullptr, path, sizeof path) > 0) {
    std::string help = path;
    const size_t slash = help.rfind('/');
    const size_t dot = help.rfind('.');
    // The dot must lie past the first character of the file name: "/opt/app/viewer.bin" gives
    // "/opt/app/viewer.HLP", while in "/opt/app.d/viewer" the dot at 8 is not above 11, so the
    // folder stays whole and the extension is just appended. Without a slash, npos + 1 wraps to 0
    // and the test still works.
    if (dot != std::string::npos && dot > slash + 1) help.erase(dot);
    m_pszHelpFilePath = Duplicate((help + ".HLP").c_str());
  }
}

CWinApp::~CWinApp() {
  AFX_MODULE_STATE* state = m_pOwnState;
  // A later application object may have taken over the state, so it is cleared only if it still
  // points here.
  if (state->m_pCurrentWinApp == this) state->m_pCurrentWinApp = nullptr;
  if (state->m_lpszCurrentAppName == m_pszAppName) state->m_lpszCurrentAppName = nullptr;
  for (CCmdTarget* t : m_templates) delete t;
  // These strings are released with free, so whatever is stored in the members must come from
  // Duplicate or another malloc-based copy, or be null.
  for (LPCSTR p : {m_pszAppName, m_pszRegistryKey, m_pszProfileName, m_pszExeName, m_pszHelpFilePath})
    free(const_cast<char*>(p));
}

// The executable's name without folder and extension; the title from the resources, else that name.
void CWinApp::EnsureNames() {
  // Only null names are filled, so names set earlier survive and repeated calls cost little. The
  // order matters: the executable name is the fallback for the title and the stem of the profile
  // name. "/opt/viewer.bin" gives "viewer" and "viewer.INI".
  if (!m_pszExeName) {
    char path[4096] = "";
    GetModuleFileName(nullptr, path, sizeof path);
    std::string name = path;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    // A dot in first place belongs to the name, so ".viewer" is not cut to nothing.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    m_pszExeName = Duplicate(name.c_str());
  }
  if (!m_pszAppName) {
    CString title;
    m_pszAppName = Duplicate(title.LoadString(AFX_IDS_APP_TITLE) ? static_cast<LPCSTR>(title) : m_pszExeName);
  }
  AfxGetAppModuleState()->m_lpszCurrentAppName = m_pszAppName;
  if (!m_pszProfileName) m_pszProfileName = Duplicate((std::string(m_pszExeName) + ".INI").c_str());
}

void CWinApp::SetRegistryKey(LPCSTR registryKey) {
  // The application name must exist first, since it replaces the ".INI" name as the last part of
  // the registry path.
  EnsureNames();
  free(const_cast<char*>(m_pszRegistryKey));
  m_pszRegistryKey = Duplicate(registryKey);
  free(const_cast<char*>(m_pszProfileName));
  m_pszProfileName = Duplicate(m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT registryKeyId) {
  CString key;
  key.LoadString(registryKeyId);
  SetRegistryKey(key);
}

HKEY CWinApp::GetAppRegistryKey() {
  // Without a registry key there is no place to store settings: reads then return their defaults
  // and writes return FALSE.
  if (!m_pszRegistryKey || !m_pszProfileName) return nullptr;
  const std::string path = std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszProfileName;
  HKEY key = nullptr;
  DWORD disposition;
  // Creates the key when it is absent, so even reading a setting can leave an empty key behind.
  // The caller closes the handle.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                     nullptr, &key, &disposition) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

HKEY CWinApp::GetSectionKey(LPCSTR section) {
  HKEY app = GetAppRegistryKey();
  if (!app) return nullptr;
  HKEY key = nullptr;
  DWORD disposition;
  const LSTATUS status = RegCreateKeyEx(app, section, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                        nullptr, &key, &disposition);
  // The section handle stays valid after its parent is closed, so the parent is closed on success
  // and failure alike.
  RegCloseKey(app);
  return status == ERROR_SUCCESS ? key : nullptr;
}

namespace {
// Closes a registry key at the end of the scope.
struct KeyCloser {
  HKEY key;
  ~KeyCloser() {
    if (key) RegCloseKey(key);
  }
};
}  // namespace

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
  KeyCloser k{GetSectionKey(section)};
  // A negative default passes through the unsigned result unchanged in its bits: -1 comes back as
  // 4294967295 and converts to -1 again.
  if (!k.key) return static_cast<UINT>(defaultValue);
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueEx(k.key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return static_cast<UINT>(defaultValue);
  return value;
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  KeyCloser k{GetSectionKey(section)};
  if (!k.key) return FALSE;
  const DWORD v = static_cast<DWORD>(value);
  return RegSetValueEx(k.key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  KeyCloser k{GetSectionKey(section)};
  if (!k.key) return CString(defaultValue);
  DWORD type = 0, size = 0;
  // The first query asks only for type and size; a value of another type counts as missing.
  if (RegQueryValueEx(k.key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return CString(defaultValue);
  CString value;
  LPSTR buffer = value.GetBuffer(static_cast<int>(size));
  if (RegQueryValueEx(k.key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS) {
    value.ReleaseBuffer(0);
    return CString(defaultValue);
  }
  // The stored size includes the terminator, so the length is taken from the text: "abc" is stored
  // in 4 bytes and gives length 3.
  value.ReleaseBuffer(-1);
  return value;
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  // A null entry deletes the whole section, which needs the parent key opened, not the section. A
  // null value further down deletes just that entry.
  if (!entry) {
    KeyCloser app{GetAppRegistryKey()};
    return app.key && RegDeleteKey(app.key, section) == ERROR_SUCCESS;
  }
  KeyCloser k{GetSectionKey(section)};
  if (!k.key) return FALSE;
  if (!value) return RegDeleteValue(k.key, entry) == ERROR_SUCCESS;
  return RegSetValueEx(k.key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(strlen(value) + 1)) == ERROR_SUCCESS;
}

BOOL CWinApp::GetProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE* data, UINT* bytes) {
  *data = nullptr;
  *bytes = 0;
  KeyCloser k{GetSectionKey(section)};
  if (!k.key) return FALSE;
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(k.key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY)
    return FALSE;
  // At least one byte is allocated, so an empty value still returns a non-null pointer with a
  // count of 0. On success the caller owns the buffer and frees it with delete[].
  auto* buffer = new BYTE[size ? size : 1];
  if (RegQueryValueEx(k.key, entry, nullptr, &type, buffer, &size) != ERROR_SUCCESS) {
    delete[] buffer;
    return FALSE;
  }
  *data = buffer;
  *bytes = size;
  return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes) {
  KeyCloser k{GetSectionKey(section)};
  if (!k.key) return FALSE;
  return RegSetValueEx(k.key, entry, 0, REG_BINARY, data, bytes) == ERROR_SUCCESS;
}

namespace {
tomelo::mfc::AppLoop& appLoop() {
  static tomelo::mfc::AppLoop loop;
  return loop;
}
std::vector<std::string>& commandLine() {
  static std::vector<std::string> args;
  return args;
}
// Tells "set, but with no arguments" from "not set", so a program started without arguments does
// not go on to read the process's command line.
bool& commandLineSet() {
  static bool set = false;
  return set;
}

std::vector<std::string> readOwnCommandLine() {
  std::vector<std::string> args;
  FILE* f = fopen("/proc/self/cmdline", "rb");
  if (!f) return args;
  std::string current;
  for (int c; (c = fgetc(f)) != EOF;) {
    // Each argument ends with a zero byte, so an empty argument is kept as an empty string.
    if (c) {
      current += static_cast<char>(c);
      continue;
    }
    args.push_back(current);
    current.clear();
  }
  fclose(f);
  // The first entry is the program itself.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// "-x" is a flag; "/x" too unless it looks like a path (a second "/", or an existing file),
// since on this system absolute paths start with "/".
bool isFlag(const std::string& arg) {
  // A lone "-" or "/" is passed on as an ordinary parameter.
  if (arg.size() < 2) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  if (arg.find('/', 1) != std::string::npos) return false;
  return access(arg.c_str(), F_OK) != 0;
}
}  // namespace

void tomelo::mfc::SetAppLoop(const AppLoop& loop) { appLoop() = loop; }

int CWinApp::Run() {
  // Without a loop hook the program goes straight to ExitInstance, and its result is returned.
  if (appLoop().run) return appLoop().run(this);
  return ExitInstance();
}

BOOL CWinApp::OnIdle(LONG count) { return appLoop().idle ? appLoop().idle(this, count) : FALSE; }

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  return appLoop().preTranslate ? appLoop().preTranslate(this, msg) : FALSE;
}

BOOL CWinApp::PumpMessage() { return appLoop().pump ? appLoop().pump(this) : FALSE; }

void CWinApp::SetCommandLineArguments(int argc, char** argv) {
  commandLine().clear();
  for (int i = 1; i < argc; ++i) commandLine().emplace_back(argv[i]);
  commandLineSet() = true;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  const std::vector<std::string> args = commandLineSet() ? commandLine() : readOwnCommandLine();
  for (size_t i = 0; i < args.size(); ++i) {
    const bool flag = isFlag(args[i]);
    // The leading "-" or "/" is stripped from flags only. "/pt a.txt lp1" yields "pt" as a flag,
    // then "a.txt", then "lp1" marked as last.
    info.ParseParam(flag ? args[i].c_str() + 1 : args[i].c_str(), flag, i + 1 == args.size());
  }
}

void CCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL /*last*/) {
  if (flag) {
    if (!strcasecmp(param, "pt")) m_nShellCommand = FilePrintTo;
    else if (!strcasecmp(param, "p")) m_nShellCommand = FilePrint;
    else if (!strcasecmp(param, "dde")) m_nShellCommand = FileDDE;
    else if (!strcasecmp(param, "Embedding")) {
      m_bRunEmbedded = TRUE;
      m_bShowSplash = FALSE;
    } else if (!strcasecmp(param, "Automation")) {
      m_bRunAutomated = TRUE;
      m_bShowSplash = FALSE;
    } else if (!strcasecmp(param, "Register") || !strcasecmp(param, "Regserver")) m_nShellCommand = AppRegister;
    else if (!strcasecmp(param, "Unregister") || !strcasecmp(param, "Unregserver")) m_nShellCommand = AppUnregister;
    return;
  }
  if (m_strFileName.IsEmpty()) {
    m_strFileName = param;
    // Only the plain new-file command turns into open, so a print or DDE flag given before the
    // name keeps its command, and the splash screen is then turned off.
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    m_bShowSplash = m_nShellCommand == FileOpen ? m_bShowSplash : FALSE;
  } else if (m_nShellCommand == FilePrintTo) {
    // After "pt", the names following the file fill printer, driver and port in that order;
    // further ones are ignored.
    if (m_strPrinterName.IsEmpty()) m_strPrinterName = param;
    else if (m_strDriverName.IsEmpty()) m_strDriverName = param;
    else if (m_strPortName.IsEmpty()) m_strPortName = param;
  }
}

void CWinApp::AddDocTemplate(CCmdTarget* docTemplate) {
  // The application takes ownership and deletes the template in its destructor, so it must come
  // from new and be added once.
  if (docTemplate) m_templates.push_back(docTemplate);
}

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles) {
  m_nMaxRecentFiles = maxRecentFiles;
  m_recentFiles.clear();
  for (UINT i = 1; i <= maxRecentFiles; ++i) {
    const std::string entry = "File" + std::to_string(i);
    CString path = GetProfileString("Recent File List", entry.c_str(), "");
    // Gaps close up: with only File1 and File3 stored, the list has two paths, and the next save
    // writes them as File1 and File2.
    if (!path.IsEmpty()) m_recentFiles.push_back(path);
  }
  m_nNumPreviewPages = GetProfileInt("Settings", "PreviewPages", 0);
}

void CWinApp::SaveStdProfileSettings() {
  // A limit of 0 skips the whole save, the preview page count included.
  if (m_nMaxRecentFiles == 0) return;
  // The section is deleted first; otherwise, after a list of five shrinks to three, File4 and
  // File5 would return at the next load.
  WriteProfileString("Recent File List", nullptr, nullptr);
  for (size_t i = 0; i < m_recentFiles.size() && i < m_nMaxRecentFiles; ++i) {
    const std::string entry = "File" + std::to_string(i + 1);
    WriteProfileString("Recent File List", entry.c_str(), m_recentFiles[i]);
  }
  if (m_nNumPreviewPages != 0) WriteProfileInt("Settings", "PreviewPages", static_cast<int>(m_nNumPreviewPages));
}

// Paths compare exactly: file names are case-sensitive here.
void CWinApp::AddToRecentFileList(LPCSTR pathName) {
  if (!pathName || !*pathName || m_nMaxRecentFiles == 0) return;
  for (auto it = m_recentFiles.begin(); it != m_recentFiles.end(); ++it) {
    if (*it == pathName) {
      m_recentFiles.erase(it);
      break;
    }
  }
  // The newest path goes first and the oldest drops off. With a limit of 3, adding b to a, b, c
  // gives b, a, c; adding d then gives d, b, a.
  m_recentFiles.insert(m_recentFiles.begin(), CString(pathName));
  if (m_recentFiles.size() > m_nMaxRecentFiles) m_recentFiles.resize(m_nMaxRecentFiles);
}
