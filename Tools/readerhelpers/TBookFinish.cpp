// TBookFinish: the registry's book entry, the reader-variables script, the shortcuts and the opened book.
#include "Tools/readerhelpers/TBookFinish.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Os/Utils/IBrandingInfo.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/ShellLink.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/ShellExecute.h"
#include "Platform/Win32/ShellFolders.h"

using namespace readerhelpers;

namespace {

// The program's own strings.
constexpr const char* kDefaultDesktopName = "Web book";
constexpr const char* kScriptHeader =
    "/*\r\n  The reader's variables of this Web book, written when it was installed.\r\n*/";
constexpr const char* kDefaultOpenName = "Open the Web book";
// SW_SHOWNORMAL; the window system's header is not linked here.
constexpr int kShowNormal = 1;

// Backslash, double and single quote each get a backslash, as the export's script texts do.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"' || c == '\'') out += '\\';
    if (c == '\r' || c == '\n') {
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

// Uses lstat rather than stat, so a symbolic link whose target is gone still counts as present and
// its name is not taken for a new shortcut.
bool exists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}

// A relative path that stays inside the install folder.
bool staysInside(const std::string& relative) {
  if (relative.empty() || relative[0] == '/') return false;
  size_t begin = 0;
  // Checks one slash-separated segment per round. "a/../b" is refused at its second segment, while
  // "..a/b" passes because the whole segment must equal "..". With <=, a trailing slash yields one
  // last empty segment, and the loop then ends because begin moves past the size.
  while (begin <= relative.size()) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(begin, end - begin, "..") == 0 && end - begin == 2) return false;
    begin = end + 1;
  }
  return true;
}

// The branding object of the program whose file is registered for it, when that folder holds the program.
bool installedBranding(std::string& sku, std::string& partner) {
  HKEY key = nullptr;
  const std::string path = "CLSID\\{3EDD6A52-1081-11D3-AB6C-881C60B48610}\\InprocServer32";
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char module[1024] = {};
  // One byte less than the zeroed buffer is offered, so the text stays terminated even if the
  // stored value has no null of its own.
  DWORD size = sizeof module - 1, type = 0;
  const LSTATUS read = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(module), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return false;
  std::string folder = module;
  // Drops the file name: "/opt/x/lib.so" becomes "/opt/x". The folder counts only if it also holds
  // an entry named tomelo.
  folder = folder.substr(0, folder.find_last_of('/'));
  if (folder.empty() || !exists(folder + "/tomelo")) return false;
  // Set before the object is created, so that code running during creation can already read it. It
  // stays set for the rest of the process, even if creation fails.
  setenv("TOMELO_PROGRAM_DIR", folder.c_str(), 1);
  CComPtr<IBrandingInfo> branding;
  if (FAILED(CoCreateInstance(CLSID_TBrandingInfo, nullptr, CLSCTX_ALL, IID_IBrandingInfo,
                              reinterpret_cast<void**>(&branding))) ||
      !branding)
    return false;
  CComBSTR readerSku, readerPartner;
  // A getter that fails or yields null leaves its string as the caller passed it, and the function
  // still returns true.
  if (SUCCEEDED(branding->get_ReaderSKU(&readerSku)) && readerSku) sku = readerSku.ToUtf8();
  if (SUCCEEDED(branding->get_ReaderPartner(&readerPartner)) && readerPartner) partner = readerPartner.ToUtf8();
  return true;
}

TBookFinish::BrandingReader brandingReader = &installedBranding;

}  // namespace

// Replaces the function for the whole process, not for one object; null brings back
// installedBranding.
void TBookFinish::setBrandingReader(BrandingReader reader) { brandingReader = reader ? reader : &installedBranding; }

TBookFinish::TBookFinish()
    : values({{"desktopshortcutname", 260, true},
              {"openshortcutname", 260, true},
              {"targetfilepath", 260, true},
              {"shortcuticonpath", 260, true},
              {"readerJSpath", 260, true},
              {"autorunbookid", 1024, true},
              {"installdirectory", 1024, false},
              {"parametersfilepath", 1024, false},
              {"rtpfilename", 1024, false}}) {}

// An empty result is the signal to skip later work: without script no variables are written,
// without target there is no shortcut and nothing is opened, and without icon the link is saved
// with no icon location. Needs the parameters to have been read already.
void TBookFinish::makeDerivedPaths() {
  const std::string folder = values.get("installdirectory");
  auto derived = [&](const char* key) {
    const std::string relative = values.get(key);
    if (folder.empty() || !staysInside(relative)) return std::string();
    // Keeps at most 259 characters, one below the 260 given for these three keys in the
    // constructor.
    return (folder + "/" + relative).substr(0, 259);
  };
  icon = derived("shortcuticonpath");
  target = derived("targetfilepath");
  script = derived("readerJSpath");
}

// Only opens the book's key and never creates it, so a book without an entry under kReferrals is
// left unrecorded.
void TBookFinish::recordInstallDirectory() const {
  const std::string book = values.get("autorunbookid");
  if (book.empty() || !keyExists(kReferrals)) return;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kReferrals) + "\\" + book).c_str(), 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS)
    return;
  const std::string folder = values.get("installdirectory");
  // The size includes the terminating null, as REG_SZ data requires.
  RegSetValueEx(key, "Install Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                DWORD(folder.size() + 1));
  RegCloseKey(key);
}

void TBookFinish::writeReaderScript() const {
  if (script.empty()) return;
  const std::string bookKey = std::string(kReferrals) + "\\" + values.get("autorunbookid");
  unsigned long track = 1;
  // A missing or unreadable ReaderTrack counts as 1. Only a stored 0 takes the other branch, which
  // writes a fixed reader id and a count of 0 and leaves ReaderID unread.
  if (!readNumber(bookKey, "ReaderTrack", track)) track = 1;
  std::string user, sku, partner, reader = "{00000000-0000-0000-0000-000000000000}";
  readText(bookKey, "UserID", user);
  readText(bookKey, "TomeloSKU", sku);
  readText(bookKey, "PartnerID", partner);
  unsigned long count = 0;
  if (track != 0) {
    readText(kUserData, "ReaderID", reader);
    HKEY key = nullptr;
    DWORD subkeys = 0;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kReferrals, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS)
        count = subkeys;
      RegCloseKey(key);
    }
  } else {
    reader = "{00000000-0000-0000-0000-000000000001}";
  }
  std::string readerSku, readerPartner;
  // A reader may have filled one string before failing, so both are emptied to keep half a result
  // out of the script.
  if (!brandingReader(readerSku, readerPartner)) readerSku.clear(), readerPartner.clear();
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << kScriptHeader << "\r\n\r\n\r\n";
  auto line = [&](const char* name, const std::string& value) {
    // Text values pass through escaped() and stand in quotes; ReaderAutorunCount below is written
    // bare so that the script sees a number.
    out << "var " << name << " = \"" << escaped(value) << "\";\r\n";
  };
  line("AuthorUser", user);
  line("AuthorSKU", sku);
  line("AuthorPartner", partner);
  line("ReaderUser", reader);
  out << "var ReaderAutorunCount = " << count << ";\r\n";
  line("ReaderSKU", readerSku);
  line("ReaderPartner", readerPartner);
  line("WebBookID", values.get("autorunbookid"));
}

// Returns the path of the saved file, or an empty string if anything prevented it. An empty name
// falls back to the given default.
std::string TBookFinish::makeShortcut(const std::string& folder, const std::string& name, const char* fallback) const {
  if (target.empty() || folder.empty()) return {};
  const std::string stem = folder + "/" + (name.empty() ? std::string(fallback) : name);
  std::string file = stem + ".desktop";
  // An existing file is never overwritten: after "Web book.desktop" come "Web book (0).desktop",
  // then "Web book (1).desktop".
  for (int n = 0; exists(file); ++n) file = stem + " (" + std::to_string(n) + ").desktop";
  CComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))) ||
      !link)
    return {};
  link->SetPath(target.c_str());
  if (!icon.empty()) link->SetIconLocation(icon.c_str(), 0);
  CComPtr<IPersistFile> persist;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) || !persist) return {};
  return SUCCEEDED(persist->Save(tomelo::com::toUtf16(file).c_str(), TRUE)) ? file : std::string();
}

void TBookFinish::finish(const TFinishDialog& dialog) {
  if (dialog.desktopChecked) {
    // The name is stored and read back through values, so the shortcut uses the name as values
    // holds it.
    values.set("desktopshortcutname", dialog.editText);
    char desktop[1024] = {};
    if (!target.empty() && SHGetSpecialFolderPath(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE))
      makeShortcut(desktop, values.get("desktopshortcutname"), kDefaultDesktopName);
  }
  // Shown: the hidden show command of the original would open the book out of sight.
  if (dialog.openChecked && !target.empty()) ShellExecute(nullptr, "open", target.c_str(), nullptr, nullptr, kShowNormal);
}

// The order matters: COM must be up before any object is created, and the parameters must be read
// before the paths are derived, on which the script, shortcuts and opening depend. Returns 0 only
// when COM can't start; a later step that fails is passed over, and the result is still 1.
int TBookFinish::run() {
  if (FAILED(CoInitialize(nullptr))) return 0;
  tomelo::com::RegisterShellLinkClasses();
  values.readParameterFile();
  makeDerivedPaths();
  recordInstallDirectory();
  writeReaderScript();
  makeShortcut(values.get("installdirectory"), values.get("openshortcutname"), kDefaultOpenName);
  // Without a user the dialog ends as "Finish" would in its opening state.
  TFinishDialog dialog;
  dialog.editText = values.get("desktopshortcutname");
  finish(dialog);
  values.writeExitCode(0);
  // The COM pointers are locals of the functions called above, so they have been released by this
  // point.
  CoUninitialize();
  return 1;
}
