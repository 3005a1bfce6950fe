// ShellExecute: programs started by argv, never through a shell; documents and addresses handed to the desktop's opener.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// "open" (or no verb) only. A program is an absolute path of an executable, its parameters split into words
// (double quotes group, and are removed); a file naming a whole command line is split the same way, its
// first word the program. A document or URL goes to xdg-open as one argument; the browser program
// "IEXPLORE.EXE" opens its parameter as an address in the desktop's browser, https when it has no scheme.
// Result above 32 on success. Without a display nothing starts and the answer is SE_ERR_NOASSOC.
HINSTANCE ShellExecute(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
#define ShellExecuteA ShellExecute

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

struct SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // the result ShellExecute would give
  HANDLE hProcess;     // with SEE_MASK_NOCLOSEPROCESS: the started process, closed by the caller; else null
};
typedef SHELLEXECUTEINFOA SHELLEXECUTEINFO;
typedef SHELLEXECUTEINFOA* LPSHELLEXECUTEINFOA;
typedef SHELLEXECUTEINFOA* LPSHELLEXECUTEINFO;

// ShellExecute's start, the process kept with SEE_MASK_NOCLOSEPROCESS (none when a test's launcher
// answers). FALSE when nothing started (hInstApp then holds the reason).
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);
#define ShellExecuteEx ShellExecuteExA
// STILL_ACTIVE while a process started here runs, else its exit status; FALSE for another handle.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD code);

namespace tomelo::shell {

struct Launch {
  std::string verb, file, parameters, directory;
  int show = 0;
  std::vector<std::string> argv;  // what is started; empty when the call was refused
  int result = 0;
};

// Every call since the last clear, oldest first.
std::vector<Launch> RecordedLaunches();
void ClearRecordedLaunches();

// Tests start nothing: the launcher gets the argv and the folder and gives the result. Null: the real start.
using Launcher = std::function<int(const std::vector<std::string>& argv, const std::string& directory)>;
void SetLauncher(Launcher launcher);

// Tests: the program that opens documents and addresses in place of xdg-open (started for real, also
// without a display); empty restores the desktop's opener.
void SetOpener(const std::string& program);

// The words of a command line: blanks separate, double quotes group (and are dropped).
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace tomelo::shell
