// Browser presence read from the registry and, for the bookmarks file of a profile, from its preference file.
#include "Os/Utils/TBrowserPresence.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/ShellPath.h"

// Answers which of two browsers is there and where its favourites or bookmarks lie, accepting a
// location only once it exists on disk. IsPresent and the first GetPath both run detect, which
// tries the sources of the chosen browser in turn and stores the outcome in the static arrays.
// These are shared by the whole process and indexed by browser number, so that number must be 0 or
// 1. Release clears them, after which GetPath detects again.
bool TBrowserPresence::s_detected[2] = {false, false};
bool TBrowserPresence::s_present[2] = {false, false};
CString TBrowserPresence::s_path[2];
CString TBrowserPresence::s_explorerProgram;

namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

bool readText(HKEY root, LPCSTR path, LPCSTR name, CString& text, REGSAM access = KEY_QUERY_VALUE) {
  TRegKey key;
  return key.Open(root, path, access) == ERROR_SUCCESS && key.QueryValue(text, name) == ERROR_SUCCESS;
}

bool hasValue(HKEY root, LPCSTR path, LPCSTR name) {
  TRegKey key;
  if (key.Open(root, path, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // A null data pointer asks only for the size, so a value of whatever type counts, even an empty
  // one.
  return RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

// Doubled backslashes and slashes, as a preference file writes them, become single.
std::string undouble(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Skipping the twin makes pairs collapse, not whole runs: three backslashes in a row become
    // two. A backslash followed by a slash is kept as it is.
    if ((text[i] == '\\' || text[i] == '/') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
  }
  return out;
}

// The bookmarks file a profile folder names in its prefs.js, else its bookmark.htm. A location
// longer than a path may be is cut to 259 characters.
CString bookmarkLocation(const CString& folder) {
  std::ifstream prefs(std::string(folder) + "/prefs.js");
  std::string line;
  // A prefs.js that cannot be opened skips the loop and leads to the default name below.
  while (prefs && std::getline(prefs, line)) {
    char location[260];
    // The text must start the line, and the first match wins. The width of 259 leaves room for the
    // closing zero in location. An empty quoted value does not match, so the search goes on.
    if (std::sscanf(line.c_str(), "user_pref(\"browser.bookmark_location\", \"%259[^\"]", location) == 1)
      return CString(undouble(location).c_str());
  }
  return folder + "/bookmark.htm";
}

}  // namespace

bool TBrowserPresence::IsPresent(int browser) { return detect(browser); }

CString& TBrowserPresence::GetPath(int browser) {
  // The flag is set after a failed detection too, so a browser that was not found is not looked
  // for again here; IsPresent or Release changes that.
  if (!s_detected[browser]) detect(browser);
  return s_path[browser];
}

CString& TBrowserPresence::GetMicrosoftFullPath() {
  if (!s_explorerProgram.IsEmpty()) return s_explorerProgram;
  TRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\IE4\\SETUP", KEY_QUERY_VALUE) != ERROR_SUCCESS)
    return s_explorerProgram;
  CString folder;
  if (key.QueryValue(folder, "Path") != ERROR_SUCCESS) folder.Empty();
  s_explorerProgram = folder + "/IExplore.exe";
  return s_explorerProgram;
}

void TBrowserPresence::Release() {
  for (int i = 0; i < 2; ++i) {
    s_detected[i] = s_present[i] = false;
    s_path[i].Empty();
  }
  s_explorerProgram.Empty();
}

bool TBrowserPresence::detect(int browser) {
  CString path;
  // Every number other than kInternetExplorer takes the Navigator branch.
  bool found = browser == kInternetExplorer ? detectExplorer(path) : detectNetscape(path);
  s_detected[browser] = true;
  s_present[browser] = found;
  if (found) s_path[browser] = path;
  return found;
}

bool TBrowserPresence::detectExplorer(CString& path) {
  CString favourites;
  if (hasValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", "Version") &&
      readText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders",
               "Favorites", favourites) &&
      PathFileExists(favourites)) {
    path = favourites;
    return true;
  }
  // Without that browser, the favourites are the program's own folder of Internet shortcuts, once it exists.
  char folder[MAX_PATH] = "";
  // FALSE asks for the folder's path without creating it.
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_FAVORITES, FALSE) || !PathFileExists(folder)) return false;
  path = folder;
  return true;
}

// The older layout is tried only when the profile gives nothing. Both write path only on success,
// so a failed first attempt leaves no trace in it.
bool TBrowserPresence::detectNetscape(CString& path) { return detectNetscapeProfile(path) || detectNetscapeOlder(path); }

bool TBrowserPresence::detectNetscapeProfile(CString& path) {
  const char kUsers[] = "SOFTWARE\\Netscape\\Netscape Navigator\\Users";
  TRegKey users;
  if (users.Open(HKEY_LOCAL_MACHINE, kUsers, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  CString user, folder;
  if (users.QueryValue(user, "CurrentUser") == ERROR_SUCCESS) {
    // A current user without DirRoot ends this attempt; the installation's defaults serve only
    // when no current user is named.
    if (!readText(HKEY_LOCAL_MACHINE, CString(kUsers) + "\\" + user, "DirRoot", folder)) return false;
  } else {
    const char kNavigator[] = "SOFTWARE\\Netscape\\Netscape Navigator";
    CString version, install;
    // The version names the next key: with "4.7", the install directory is read from the subkey
    // 4.7\Main.
    if (!readText(HKEY_LOCAL_MACHINE, kNavigator, "CurrentVersion", version, kReadWrite) ||
        !readText(HKEY_LOCAL_MACHINE, CString(kNavigator) + "\\" + version + "\\Main", "Install Directory", install,
                  kReadWrite))
      return false;
    folder = install + "/Program/Defaults";
  }
  CString location = bookmarkLocation(folder);
  if (!PathFileExists(location)) return false;
  path = location;
  return true;
}

bool TBrowserPresence::detectNetscapeOlder(CString& path) {
  const char kNavigator[] = "Software\\Netscape\\Netscape Navigator";
  TRegKey key;
  if (key.Open(HKEY_CURRENT_USER, kNavigator, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  CString location;
  if (key.QueryValue(location, "Bookmarks Address book") == ERROR_SUCCESS) {
    // The name is appended without a separator, so the value is expected to end with one. The
    // other source, File Location, names the complete file.
    location += "Bookmark.htm";
  } else if (!readText(HKEY_CURRENT_USER, CString(kNavigator) + "\\Bookmark List", "File Location", location)) {
    return false;
  }
  if (!PathFileExists(location)) return false;
  path = location;
  return true;
}
