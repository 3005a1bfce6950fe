// The registry clean-up tool: the program's keys deleted in a fixed order, then file types handed back.
#include "Tools/regclean/TRegCleanApp.h"

#include <string>

namespace {

// Names the registry hands out while walking the classes.
constexpr DWORD kClassNameRoom = 260;
// The value that holds an extension's former default; it is deleted once that default is back in
// place.
constexpr const char kSwapValue[] = "Tomelo Swap";

// Closes an opened key when the scope ends.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    // The handle stays null when the open failed, and then there is nothing to close.
    if (key_) RegCloseKey(key_);
  }
  // A copy would close the same handle a second time.
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  // Meant for one open per object: a second would overwrite the first handle without closing it.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

constexpr const char* kUserKeys[] = {
    "Software\\Tomelo\\Tomelo\\Clips",           "Software\\Tomelo\\Tomelo\\Discover",
    "Software\\Tomelo\\Tomelo\\HtmlHelp",        "Software\\Tomelo\\Tomelo\\Indexer",
    "Software\\Tomelo\\Tomelo\\Interface",       "Software\\Tomelo\\Tomelo\\InternetSession",
    "Software\\Tomelo\\Tomelo\\Profile",         "Software\\Tomelo\\Tomelo\\Settings",
    "Software\\Tomelo\\Tomelo\\Stretcher",
};

constexpr const char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tomelo.exe";
// Only the protocol value below is removed from this key; the key itself stays.
constexpr const char kProgramKey[] = "Software\\Tomelo\\Tomelo";
constexpr const char kProtocolSyntax[] = "Protocol Syntax";

// Paths below HKEY_CLASSES_ROOT, each deleted with its subkeys.
constexpr const char* kClassKeys[] = {
    "TypeLib\\{3BBADF52-6732-11D2-B5BF-0060979B3B2D}",
    "TypeLib\\{3B02F5A4-EFAC-11D1-82FD-0060979B3BF2}",
    "TypeLib\\{053C4226-041F-11D2-830C-0060979B3BF2}",
    "TSIMPLEIMGVWR.TSimpleImgVwrCtrl.1",
    "Tomelo.Pagelet.WebBrowser",
    "Tomelo.Pagelet.Property",
    "Tomelo.Pagelet.Index",
    "Tomelo.Pagelet.Chapter",
    "Tomelo.NetLib.Cache.Network.1",
    "Tomelo.NetLib.Cache.Network",
    "Tomelo.NetLib.Cache.Filter.1",
    "Tomelo.NetLib.Cache.Filter",
    "Tomelo.Tomelo.WebBrowser.External.1",
    "Tomelo.Tomelo.WebBrowser.External",
    "Tomelo.Library",
    "Tomelo.Tomelo.Document",
    "Tomelo.Tomelo.Document.1",
    "Tomelo.Net.MimeFilter.default",
    "Tomelo.Net.MimeFilter.default.1",
    "Tomelo.NetLib.MimeFilter",
    "Tomelo.NetLib.MimeFilter.1",
    "Tomelo.NetLib.NetStatus",
    "Tomelo.NetLib.NetStatus.1",
    "CLSID\\{7E00A301-CA0B-11D1-829E-0060979B3BF2}",
    "CLSID\\{7E00A300-CA0B-11D1-829E-0060979B3BF2}",
    "CLSID\\{3BBADF56-6732-11D2-B5BF-0060979B3B2D}",
    "CLSID\\{3BBADF55-6732-11D2-B5BF-0060979B3B2D}",
    "CLSID\\{354D0830-61B4-11d2-B7DB-0060979B3BF2}",
    "CLSID\\{7E00A100-7777-7777-829E-0060979B3BF2}",
    "CLSID\\{7E00A200-CA0B-11D1-829E-0060979B3BF2}",
    "CLSID\\{C5382625-AEB6-11D2-8AF7-00A0244E2DEF}",
    "Software\\Tomelo\\TomeloPad",
    ".plx",
};

// The saved former default of an extension key, when it holds one as text.
bool ReadSwap(HKEY key, std::string& text) {
  DWORD longest = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The extra byte keeps the buffer non-empty even when the longest value has no data.
  std::string buffer(longest + 1, '\0');
  DWORD type = 0;
  DWORD size = longest;
  if (RegQueryValueEx(key, kSwapValue, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // For "htmlfile" stored with its terminator the size is 9; the cut at the terminator then leaves
  // 8 characters.
  buffer.resize(size);
  text.assign(buffer.c_str());  // up to the stored terminator, if any
  return true;
}

}  // namespace

// Walks the subkeys of the machine's classes and takes up those whose name begins with a dot:
// ".htm" is examined, "CLSID" is passed over. An extension without a readable saved default is
// left as it is.
void RestoreSwappedFileTypes() {
  OpenKey classes;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", 0, KEY_READ, classes.out()) != ERROR_SUCCESS) return;
  // The index stays valid during the walk because only values are changed here, while no subkey is
  // added or removed.
  for (DWORD index = 0;; ++index) {
    char name[kClassNameRoom + 1];
    // Set anew on each turn, since RegEnumKeyEx replaces it with the length of the name it found.
    DWORD room = sizeof name;
    LSTATUS found = RegEnumKeyEx(classes.get(), index, name, &room, nullptr, nullptr, nullptr, nullptr);
    if (found == ERROR_NO_MORE_ITEMS) return;
    if (found != ERROR_SUCCESS || name[0] != '.') continue;
    OpenKey extension;
    if (RegOpenKeyEx(classes.get(), name, 0, KEY_READ | KEY_WRITE, extension.out()) != ERROR_SUCCESS) return;
    std::string former;
    if (!ReadSwap(extension.get(), former)) continue;
    // The null name addresses the key's default value. The saved copy is deleted only after this
    // write succeeded, so a failed write keeps the former default for another run.
    if (RegSetValueEx(extension.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(former.c_str()),
                      static_cast<DWORD>(former.size() + 1)) == ERROR_SUCCESS)
      RegDeleteValue(extension.get(), kSwapValue);
  }
}

// Works from the user's settings to the machine's keys and then the classes. Results of the
// deletions are ignored, so one that fails does not stop those after it.
BOOL TRegCleanApp::InitInstance() {
  // The toolkit draws its controls with the 3-D look only, so there is nothing to enable first.
  // Failures are not reported: a key that is not there simply has nothing to remove.
  for (const char* key : kUserKeys) RegDeleteTree(HKEY_CURRENT_USER, key);
  RegDeleteTree(HKEY_LOCAL_MACHINE, kAppPathsKey);
  {
    OpenKey program;
    // Opened rather than created, so a missing program key is not brought into being just to
    // delete a value from it.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProgramKey, 0, KEY_WRITE, program.out()) == ERROR_SUCCESS)
      RegDeleteValue(program.get(), kProtocolSyntax);
  }
  for (const char* key : kClassKeys) RegDeleteTree(HKEY_CLASSES_ROOT, key);
  // Runs after the class keys are deleted, so an extension key removed there, such as ".plx", is
  // no longer met by the walk.
  RestoreSwappedFileTypes();
  return FALSE;
}
