// View in browser: the address checked, the registry's open command split into words, the address handed over as one argument.
#include "Interface/Main/TViewInBrowser.h"

#include <string>
#include <vector>

#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/ShellExecute.h"

namespace {

// Starts a program on a page address that has passed a check. View works on a copy, which the
// check rewrites to its canonical form, so the launched address is the checked one and the
// caller's string stays as it was. A single failure pointer steers View: each step runs only while
// it is null, and the first text stored there is traced and makes the result false.
constexpr DWORD kSimpleCanonicalFlags = 0x12000000;

CString defaultValue(const CString& key) {
  TRegKey reg;
  CString text;
  // A key that cannot be opened leaves the text empty, which View takes as not found.
  if (reg.Open(HKEY_CLASSES_ROOT, key, KEY_READ) == ERROR_SUCCESS) reg.QueryValue(text, nullptr);
  return text;
}

// Words joined back so that ShellExecute splits them into the same words: every one quoted.
std::string quotedWords(const std::vector<std::string>& words) {
  // The words -x and a b become "-x" "a b"; quotes inside a word are not escaped.
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "\"" : " \"") + w + "\"";
  return line;
}

void traceFailure(LPCSTR failure, const CString& program, const CString& arguments, const CString& url) {
  TErr::trace(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, __FILE__, __LINE__,
              "ViewInBrowser Error: %1\n - command: %2 %3\n - url: %4", failure, (LPCSTR)program, (LPCSTR)arguments,
              (LPCSTR)url);
}

}  // namespace

bool TViewInBrowser::IsViewableInBrowser(CString& url) {
  TUrl parsed(url);
  CString scheme = parsed.getScheme();
  scheme.MakeLower();
  // Only addresses a browser reads as pages: never a command of the desktop's opener or an internal page.
  if (scheme != "http" && scheme != "https" && scheme != "file") return false;
  DWORD flags = 0;
  if (FAILED(CheckDocumentLocalAccessibility(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str(), &flags)) ||
      (flags & kDocInFilterCache))
    return false;
  const CString simple = TUrl::canonicalizedUrlString(parsed.simpleUrlString(), false, kSimpleCanonicalFlags);
  // A quote inside the address would end its quoted argument early when View builds the command
  // line.
  if (simple.IsEmpty() || simple.Find('"') >= 0) return false;
  // Local files must also exist; one without an extension passes on existence alone.
  if (flags & kDocLocalScheme) {
    TUrl file(simple);
    const CString path = file.getFile();
    if (path.IsEmpty() || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return false;
    const CString extension = file.getExtension();
    if (!extension.IsEmpty() && !TInternetExplorerMimeHelper().IsBrowsableExtension(extension)) return false;
  }
  // Assigned only after the last check, so a refused address is left unchanged.
  url = simple;
  return true;
}

bool TViewInBrowser::View(const CString& url) {
  CString program, arguments;
  CString target = url;
  LPCSTR failure = nullptr;
  if (url.IsEmpty()) failure = "No Current url";
  else if (!IsViewableInBrowser(target)) failure = "Cannot view in Browser";
  CString htmlClass, command;
  // Two lookups: the default value of .htm names a class, and that class's key holds the command.
  if (!failure && (htmlClass = defaultValue(".htm")).IsEmpty()) failure = ".htm not found";
  if (!failure && (command = defaultValue(htmlClass + "\\shell\\open\\command")).IsEmpty())
    failure = "Shell open command not found";
  if (!failure) {
    std::vector<std::string> words = tomelo::shell::SplitCommandLine(static_cast<LPCSTR>(command));
    if (words.empty()) {
      failure = "no command string";
    } else {
      program = words.front().c_str();
      words.erase(words.begin());
      bool replaced = false;
      for (std::string& w : words) {
        // With b.exe -x "%1", b.exe is the program and the arguments become "-x" and the address;
        // without a marker the address is appended.
        if (w.find("%1") == std::string::npos) continue;
        w = static_cast<LPCSTR>(target);
        replaced = true;
      }
      if (!replaced) words.emplace_back(static_cast<LPCSTR>(target));
      arguments = quotedWords(words).c_str();
      auto started = [](LPCSTR file, LPCSTR parameters) {
        // ShellExecute reports success as a value above 32; lower values are error codes.
        return reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", file, parameters, nullptr, SW_SHOWNORMAL)) > 32;
      };
      // The second program is tried only when the first fails to start, and gets the same
      // arguments.
      if (!started(program, arguments) && !started("IEXPLORE.EXE", arguments)) failure = "ShellExecute failed";
    }
  }
  if (failure) traceFailure(failure, program, arguments, target);
  return failure == nullptr;
}
