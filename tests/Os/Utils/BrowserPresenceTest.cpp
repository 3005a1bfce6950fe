// Browser presence: the registry keys of each browser, the bookmarks file of a profile, and when detection runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Os/Utils/TBrowserPresence.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/ShellFolders.h"
#include "tests/support/TestHome.h"

namespace {

// ASSERT_EQ returns from this helper alone, so after a failure the calling test still runs on,
// with the value unset. Create makes the key when it is missing, and callers need not prepare it.
void setText(HKEY root, const char* path, const char* name, const std::string& value) {
  TRegKey key;
  ASSERT_EQ(key.Create(root, path), ERROR_SUCCESS) << path;
  // SetValue takes the value first and the name second, the reverse of this helper's own
  // parameters.
  ASSERT_EQ(key.SetValue(value.c_str(), name), ERROR_SUCCESS) << path;
}

std::string makeFile(const std::string& path, const std::string& text = "<html></html>") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
  // is complete before detection looks for it. An existing file is overwritten, which the prefs.js
  // cases rely on.
  std::ofstream(path) << text;
  return path;
}

// CurrentUser under this key names a subkey, and that subkey's DirRoot is the profile folder:
// "ann" leads to Users\ann.
const char kUsers[] = "SOFTWARE\\Netscape\\Netscape Navigator\\Users";

class BrowserPresence : public testing::Test {
 protected:
  // The browsers' keys are the process's registry: the next test starts with no browser.
  ~BrowserPresence() override {
    // Detected paths are kept between calls, so without this the next test's GetPath could answer
    // with a path found here.
    TBrowserPresence::Release();
    // The tests write Netscape keys under both roots: profiles and install folder under the
    // machine, the older bookmark values under the user.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      TRegKey software;
      if (software.Open(root, "SOFTWARE") == ERROR_SUCCESS) software.RecurseDeleteKey("Netscape");
    }
    TRegKey microsoft;
    if (microsoft.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft") == ERROR_SUCCESS) microsoft.RecurseDeleteKey("IE4");
    TRegKey explorer;
    // Here and for the shell folders just the value is deleted; the key itself stays.
    if (explorer.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer") == ERROR_SUCCESS)
      explorer.DeleteValue("Version");
    TRegKey folders;
    if (folders.Open(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders") ==
        ERROR_SUCCESS)
      folders.DeleteValue("Favorites");
  }
  std::string dir_ = tomelo::test::makeTempDir("browsers");
};

}  // namespace

TEST_F(BrowserPresence, WithoutTheirKeysBothBrowsersAreAbsent) {
  // Browser 0 is Internet Explorer and 1 is Netscape.
  for (int browser : {0, 1}) {
    EXPECT_FALSE(TBrowserPresence::IsPresent(browser)) << browser;
    // EXPECT_STREQ tells an empty string from a null pointer, so a path that was not found must
    // still be a readable string.
    EXPECT_STREQ(TBrowserPresence::GetPath(browser), "") << browser;
  }
  EXPECT_STREQ(TBrowserPresence::GetMicrosoftFullPath(), "");
}

TEST_F(BrowserPresence, ExplorerNeedsItsVersionAndAnExistingFavouritesFolder) {
  std::string favourites = dir_ + "/Favorites";
  setText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders", "Favorites",
          favourites);
  // The folder is named and on disk before the first check, so what is lacking there is the
  // version. The program's own favourites folder must be absent too, since the next test shows it
  // is accepted without a version.
  std::filesystem::create_directory(favourites);
  EXPECT_FALSE(TBrowserPresence::IsPresent(0));  // no version yet
  setText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", "Version", "5.0");
  EXPECT_TRUE(TBrowserPresence::IsPresent(0));
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(0)), favourites);
  // The registry stays as it was; the answer changes because each IsPresent looks at the disk
  // again.
  std::filesystem::remove(favourites);
  EXPECT_FALSE(TBrowserPresence::IsPresent(0));
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(0)), favourites);  // a failed detection keeps the path

  // The SETUP key now exists but has no Path value, so the folder part is empty and just the
  // separator and program name are left. With no key at all the first test gets an empty string.
  setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\IE4\\SETUP", "Other", "x");
  EXPECT_STREQ(TBrowserPresence::GetMicrosoftFullPath(), "/IExplore.exe");
}

TEST_F(BrowserPresence, WithoutExplorerTheProgramsOwnFavouritesFolderIsTheFavourites) {
  char folder[MAX_PATH] = "";
  // FALSE asks for the path without creating the folder, so the next check can still find it
  // missing.
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_FAVORITES, FALSE));
  EXPECT_FALSE(TBrowserPresence::IsPresent(0)) << "not made yet";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(TBrowserPresence::IsPresent(0));
  EXPECT_STREQ(TBrowserPresence::GetPath(0), folder);
  // The fixture cleans up the registry, not this folder; left on disk it would make browser 0
  // present in the following tests.
  std::filesystem::remove(folder);
}

TEST_F(BrowserPresence, ExplorerProgramPathIsKeptOnceFound) {
  setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\IE4\\SETUP", "Path", "/opt/ie");
  EXPECT_STREQ(TBrowserPresence::GetMicrosoftFullPath(), "/opt/ie/IExplore.exe");
  setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\IE4\\SETUP", "Path", "/elsewhere");
  EXPECT_STREQ(TBrowserPresence::GetMicrosoftFullPath(), "/opt/ie/IExplore.exe");
}

TEST_F(BrowserPresence, NetscapeProfileBookmarks) {
  std::string profile = dir_ + "/profile";
  setText(HKEY_LOCAL_MACHINE, kUsers, "CurrentUser", "ann");
  setText(HKEY_LOCAL_MACHINE, (std::string(kUsers) + "\\ann").c_str(), "DirRoot", profile);
  // On disk the name is a\b.htm, where the backslash is an ordinary character of the file name.
  // The first case writes it in prefs.js as //data//a\\b.htm, and both kinds of doubled separator
  // must shrink to one to reach this file.
  std::string named = makeFile(profile + "/data/a\\b.htm");
  // In the second case the value has no closing quote and ends with the line. The last two name no
  // location and fall back to bookmark.htm in the profile folder.
  struct Case {
    const char* what;
    std::string prefs;  // empty: no prefs.js
    std::string expected;
  } cases[] = {
      {"named location, doubled separators",
       "user_pref(\"other\", 1);\nuser_pref(\"browser.bookmark_location\", \"" + profile + "//data//a\\\\b.htm\");\n",
       named},
      {"no blank after the comma, no closing", "user_pref(\"browser.bookmark_location\",\"" + named + "\n", named},
      {"no such line", "user_pref(\"browser.other\", \"x\");\n", profile + "/bookmark.htm"},
      {"no prefs.js", "", profile + "/bookmark.htm"},
  };
  // The fallback file exists during all the cases, so the first two also prove that a named
  // location goes before it.
  makeFile(profile + "/bookmark.htm");
  for (const Case& c : cases) {
    // Removing a missing file is no error, so the first round passes here; the last case needs the
    // previous prefs.js gone.
    std::filesystem::remove(profile + "/prefs.js");
    if (!c.prefs.empty()) makeFile(profile + "/prefs.js", c.prefs);
    EXPECT_TRUE(TBrowserPresence::IsPresent(1)) << c.what;
    // IsPresent must come first: it detects anew, while GetPath alone would return the path kept
    // from the previous case.
    EXPECT_EQ(std::string(TBrowserPresence::GetPath(1)), c.expected) << c.what;
  }
  // A named file that does not exist: absent, and the older keys are not there either.
  makeFile(profile + "/prefs.js", "user_pref(\"browser.bookmark_location\", \"" + profile + "/gone.htm\");\n");
  // The profile's bookmark.htm is still there, so this also shows that a named but missing file is
  // not replaced by the fallback.
  EXPECT_FALSE(TBrowserPresence::IsPresent(1));
}

TEST_F(BrowserPresence, NetscapeInstallFolderWhenNoCurrentUser) {
  // The Users key exists but has no CurrentUser, which sends detection on to the install folder.
  // CurrentVersion then names the subkey to read: "4.7 (en)" leads to 4.7 (en)\Main.
  setText(HKEY_LOCAL_MACHINE, kUsers, "Other", "x");
  setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator", "CurrentVersion", "4.7 (en)");
  setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator\\4.7 (en)\\Main", "Install Directory",
          dir_ + "/nav");
  EXPECT_FALSE(TBrowserPresence::IsPresent(1));  // registry entries but no bookmarks file anywhere
  EXPECT_STREQ(TBrowserPresence::GetPath(1), "");
  std::string file = makeFile(dir_ + "/nav/Program/Defaults/bookmark.htm");
  EXPECT_TRUE(TBrowserPresence::IsPresent(1));
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(1)), file);
}

TEST_F(BrowserPresence, NetscapeOlderKeys) {
  // Registry key names ignore case, so the fixture's cleanup through "SOFTWARE" reaches this key
  // too.
  const char kOld[] = "Software\\Netscape\\Netscape Navigator";
  std::string list = makeFile(dir_ + "/list/bm.htm");
  setText(HKEY_CURRENT_USER, (std::string(kOld) + "\\Bookmark List").c_str(), "File Location", list);
  EXPECT_TRUE(TBrowserPresence::IsPresent(1));
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(1)), list);
  // The address-book value wins, with "Bookmark.htm" appended as it is.
  std::string book = makeFile(dir_ + "/bookBookmark.htm");
  // The File Location value and its file are still in place, so the result shows which of the two
  // goes first.
  setText(HKEY_CURRENT_USER, kOld, "Bookmarks Address book", dir_ + "/book");
  EXPECT_TRUE(TBrowserPresence::IsPresent(1));
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(1)), book);
}

TEST_F(BrowserPresence, GetPathDetectsOnlyOnceAndIsPresentAlways) {
  const char kOld[] = "Software\\Netscape\\Netscape Navigator\\Bookmark List";
  std::string file = makeFile(dir_ + "/bm.htm");
  setText(HKEY_CURRENT_USER, kOld, "File Location", file);
  // No IsPresent call is needed before this: GetPath runs the detection itself when nothing has
  // been detected.
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(1)), file);
  std::string moved = makeFile(dir_ + "/moved.htm");
  // Both files exist, so the path returned next depends on whether detection runs again, not on
  // what is on disk.
  setText(HKEY_CURRENT_USER, kOld, "File Location", moved);
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(1)), file);  // not detected again
  EXPECT_TRUE(TBrowserPresence::IsPresent(1));
  EXPECT_EQ(std::string(TBrowserPresence::GetPath(1)), moved);
}
