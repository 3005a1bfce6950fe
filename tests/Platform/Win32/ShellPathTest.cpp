// Shell path functions on POSIX paths, shell folders and the narrow string functions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "Platform/Win32/Files.h"
#include "Platform/Win32/NarrowStrings.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/DriveType.h"
#include "Platform/Win32/ShellPath.h"
#include "tests/support/TestHome.h"

namespace {

// One in-place edit: the function, its input, the text after it, and its result as an int.
struct EditCase {
  // Only labels the row in a failure message; several rows share one.
  const char* name;
  // Edits the buffer it is given and folds the function's own result into an int. Functions that
  // return nothing report 1.
  std::function<int(char*)> call;
  const char* in;
  const char* out;
  int result;
};

// The small factories below bind the extra argument of a function, so that each row needs only a
// call on one buffer. The text left in the buffer and the returned value are checked separately,
// because a function can leave the text alone and still report success, as adding a slash to "/a/"
// does.
TEST(ShellPath, InPlaceEdits) {
  auto append = [](const char* more) { return [more](char* p) { return int(PathAppendA(p, more)); }; };
  auto addExt = [](const char* ext) { return [ext](char* p) { return int(PathAddExtensionA(p, ext)); }; };
  // The returned pointer shows what happened. After "/a/" it stands on the terminator that
  // replaced the slash, giving 1. For "/a" it stands on the last letter, and for "/" on the slash
  // that was kept, both giving 0. An empty text has only its terminator, so it gives 1 as well.
  auto removeSlash = [](char* p) { return int(*PathRemoveBackslashA(p) == '\0'); };
  auto addSlash = [](char* p) { return int(PathAddBackslashA(p) != nullptr); };
  // The comma runs the void function first and then yields 1, the result its rows expect.
  auto removeExt = [](char* p) { return (PathRemoveExtensionA(p), 1); };
  auto removeSpec = [](char* p) { return int(PathRemoveFileSpecA(p)); };
  auto strip = [](char* p) { return (PathStripPathA(p), 1); };
  auto removeArgs = [](char* p) { return (PathRemoveArgsA(p), 1); };
  const EditCase cases[] = {
      {"append", append("c"), "/a/b", "/a/b/c", 1},
      {"append", append("c"), "/a/b/", "/a/b/c", 1},
      {"append", append("/c"), "/a", "/a/c", 1},  // what is appended stays below
      {"append", append("../c"), "/a/b", "/a/c", 1},
      {"append", append("./c/."), "/a", "/a/c", 1},
      {"append", append("../../../x"), "/a", "/x", 1},  // ".." past the root stays at "/"
      {"append", append(".."), "/", "/", 1},
      {"append", append("b"), "", "b", 1},
      {"append", append("b/"), "a", "a/b/", 1},
      {"append", append("Name.DB"), "/Data", "/Data/Name.DB", 1},
      {"add slash", addSlash, "/a", "/a/", 1},
      {"add slash", addSlash, "/a/", "/a/", 1},
      {"add slash", addSlash, "", "", 1},
      {"remove slash", removeSlash, "/a/", "/a", 1},
      {"remove slash", removeSlash, "/a", "/a", 0},
      {"remove slash", removeSlash, "/", "/", 0},  // the root keeps its slash
      {"remove slash", removeSlash, "", "", 1},
      {"add extension", addExt(".txt"), "/a/b", "/a/b.txt", 1},
      {"add extension", addExt(".txt"), "/a/b.doc", "/a/b.doc", 1},
      {"add extension", addExt(".txt"), "/a.b/c", "/a.b/c.txt", 1},
      {"add extension", addExt(nullptr), "run", "run.exe", 1},
      {"remove extension", removeExt, "/a/b.tar.gz", "/a/b.tar", 1},
      {"remove extension", removeExt, "/a.b/c", "/a.b/c", 1},
      {"remove file spec", removeSpec, "/a/b/c", "/a/b", 1},
      {"remove file spec", removeSpec, "/a", "/", 1},
      {"remove file spec", removeSpec, "/", "/", 0},
      {"remove file spec", removeSpec, "name", "", 1},
      {"remove file spec", removeSpec, "", "", 0},
      {"remove file spec", removeSpec, "/a/b/", "/a/b", 1},
      {"strip path", strip, "/a/b/c.txt", "c.txt", 1},
      {"strip path", strip, "/a/b/", "b/", 1},
      {"strip path", strip, "name", "name", 1},
      {"remove args", removeArgs, "prog -x -y", "prog", 1},
      {"remove args", removeArgs, "\"/my prog\" -x", "\"/my prog\"", 1},
      {"remove args", removeArgs, "prog", "prog", 1},
  };
  for (const EditCase& c : cases) {
    // The functions are given no length, so each text is copied into a writable buffer of the full
    // path limit, which leaves room for what they add.
    char buf[MAX_PATH];
    strcpy(buf, c.in);
    int result = c.call(buf);
    EXPECT_STREQ(buf, c.out) << c.name << " of \"" << c.in << "\"";
    EXPECT_EQ(result, c.result) << c.name << " of \"" << c.in << "\"";
  }
}

// Each row puts one path through all the query functions. A path counts as absolute only when it
// starts with "/", so addresses and "c:/x" are relative. "res:/x" passes as an address but "c:/x"
// does not, although both have a colon. The dot in "a.b/c" belongs to the folder, so that path has
// no extension. The empty path is relative and also a bare file name.
TEST(ShellPath, Queries) {
  struct Case {
    const char* path;
    const char* extension;
    const char* fileName;
    const char* afterRoot;  // null for a relative path
    bool relative, root, fileSpec, url;
  } cases[] = {
      {"/a/b.txt", ".txt", "b.txt", "a/b.txt", false, false, false, false},
      {"a.b/c", "", "c", nullptr, true, false, false, false},
      {"/a/b/", "", "b/", "a/b/", false, false, false, false},
      {"/", "", "/", "", false, true, false, false},
      {"", "", "", nullptr, true, false, true, false},
      {"name.DB", ".DB", "name.DB", nullptr, true, false, true, false},
      {"a.my file", "", "a.my file", nullptr, true, false, true, false},  // no space in an extension
      {".profile", ".profile", ".profile", nullptr, true, false, true, false},
      {"http://host/x.html", ".html", "x.html", nullptr, true, false, false, true},
      {"res:/x", "", "x", nullptr, true, false, false, true},
      {"c:/x", "", "x", nullptr, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(PathFindExtensionA(c.path), c.extension);
    EXPECT_STREQ(PathFindFileNameA(c.path), c.fileName);
    if (c.afterRoot) {
      EXPECT_STREQ(PathSkipRootA(c.path), c.afterRoot);
    } else {
      // A relative path has no root to skip, which is reported as null and not as an empty text.
      // The root alone does give an empty text.
      EXPECT_EQ(PathSkipRootA(c.path), nullptr);
    }
    EXPECT_EQ(bool(PathIsRelativeA(c.path)), c.relative);
    EXPECT_EQ(bool(PathIsRootA(c.path)), c.root);
    EXPECT_EQ(bool(PathIsFileSpecA(c.path)), c.fileSpec);
    EXPECT_EQ(bool(PathIsURLA(c.path)), c.url);
    EXPECT_FALSE(PathIsUNCA(c.path));
  }
  // The arguments are returned as they stand in the command line, with their quotes still on.
  EXPECT_STREQ(PathGetArgsA("prog -x \"a b\""), "-x \"a b\"");
  // No drive letter is reported as -1, because 0 would be the number of drive A.
  EXPECT_EQ(PathGetDriveNumberA("/a"), -1);
  // "/" is the one fixed drive; nothing else is a drive root, not even a path below it or a drive letter.
  for (auto [root, type] : {std::pair{"/", DRIVE_FIXED}, std::pair{static_cast<const char*>(nullptr), DRIVE_FIXED},
                            std::pair{"", DRIVE_NO_ROOT_DIR}, std::pair{"/home", DRIVE_NO_ROOT_DIR},
                            std::pair{"//", DRIVE_NO_ROOT_DIR}, std::pair{"c:\\", DRIVE_NO_ROOT_DIR},
                            std::pair{"c:/", DRIVE_NO_ROOT_DIR}})
    EXPECT_EQ(GetDriveTypeA(root), UINT(type)) << (root ? root : "null");
}

// Covers cleaning a path, joining two and finding the way from one to another, with the length
// limit checked at its exact edge.
TEST(ShellPath, CanonicalizeCombineAndRelative) {
  struct Case {
    const char* in;
    const char* out;
  } canonical[] = {{"/a/./b/../c", "/a/c"}, {"/a//b", "/a/b"}, {"/..", "/"}, {"a/../..", ""}, {"../x", "x"},
                   {"/a/b/", "/a/b/"},      {"/A/b", "/A/b"}};
  // In "/a/./b/../c" the "." is dropped and ".." takes "b" away, leaving "/a/c". A relative path
  // can't climb above its start, so "a/../.." ends empty and "../x" becomes "x". A closing slash
  // and the case of letters are kept.
  for (const Case& c : canonical) {
    char buf[MAX_PATH];
    ASSERT_TRUE(PathCanonicalizeA(buf, c.in)) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char buf[MAX_PATH];
  // The limit of 260 counts the terminator, so 259 characters are the longest path that fits and
  // 260 are one too many.
  std::string long259(259, 'x'), long260(260, 'x');
  long259[0] = '/';
  long260[0] = '/';
  EXPECT_TRUE(PathCanonicalizeA(buf, long259.c_str()));
  EXPECT_FALSE(PathCanonicalizeA(buf, long260.c_str()));  // past the platform's path limit
  strcpy(buf, long259.c_str());
  // The buffer is already full at 259 characters, and the append would need two more, a slash and
  // the letter.
  EXPECT_FALSE(PathAppendA(buf, "y"));
  EXPECT_EQ(std::string(buf), long259);  // a refused append leaves the path alone

  // A relative second part is joined and cleaned, an absolute one replaces the first, and a null
  // on either side leaves the other part alone.
  EXPECT_STREQ(PathCombineA(buf, "/a/b", "../c"), "/a/c");
  EXPECT_STREQ(PathCombineA(buf, "/a/b", "/abs"), "/abs");
  EXPECT_STREQ(PathCombineA(buf, "/a/b", nullptr), "/a/b");
  EXPECT_STREQ(PathCombineA(buf, nullptr, "x/y"), "x/y");

  // The attribute says whether "from" is a folder. With 0 its last part is a file and is left out
  // before counting, so "/a/b/file.htm" starts at "/a/b". The folder "/a/b/c" counts in full and
  // needs three steps up to reach "/x.htm".
  struct Rel {
    const char* from;
    DWORD fromAttr;
    const char* to;
    const char* out;
  } rel[] = {
      {"/a/b/file.htm", 0, "/a/b/other.htm", "./other.htm"},
      {"/a/b", FILE_ATTRIBUTE_DIRECTORY, "/a/b/c/d.htm", "./c/d.htm"},
      {"/a/b/file.htm", 0, "/a/c/d.htm", "../c/d.htm"},
      {"/a/b/c", FILE_ATTRIBUTE_DIRECTORY, "/x.htm", "../../../x.htm"},
  };
  for (const Rel& r : rel) {
    ASSERT_TRUE(PathRelativePathToA(buf, r.from, r.fromAttr, r.to, 0)) << r.from;
    EXPECT_STREQ(buf, r.out) << r.from << " -> " << r.to;
  }
  // A relative start and an absolute goal share no root, so there is no way between them to write
  // down.
  EXPECT_FALSE(PathRelativePathToA(buf, "a/b", 0, "/c", 0));
}

// Splits each path and joins the pieces again, which must give back the same text.
TEST(ShellPath, SplitAndMakePath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* fname;
    const char* ext;
  } cases[] = {{"/a/b/c.tar.gz", "/a/b/", "c.tar", ".gz"},
               {"name", "", "name", ""},
               {"/a.b/c", "/a.b/", "c", ""},
               {"/a/", "/a/", "", ""}};
  for (const Case& c : cases) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    // Only the last dot starts the extension, so "c.tar.gz" gives "c.tar" and ".gz". The dot in
    // "/a.b/" is part of the folder, and "c" below it has no extension.
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, "") << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
    char joined[_MAX_PATH];
    _makepath(joined, drive, dir, fname, ext);
    // The folder piece keeps its closing slash and the extension its dot, so joining must not add
    // a second one.
    EXPECT_STREQ(joined, c.path);
  }
  char out[_MAX_PATH];
  // Here the folder comes without a slash and the extension without a dot, and both are filled in.
  // A null drive is accepted like an empty one.
  _makepath(out, nullptr, "/books", "Guide", "htm");
  EXPECT_STREQ(out, "/books/Guide.htm");
}

TEST(ShellPath, ExistenceTests) {
  std::string dir = tomelo::test::makeTempDir();
  std::string file = dir + "/f";
  std::ofstream(file) << "x";
  EXPECT_TRUE(PathFileExistsA(file.c_str()));
  EXPECT_TRUE(PathFileExistsA(dir.c_str()));
  EXPECT_FALSE(PathFileExistsA((dir + "/none").c_str()));
  // A folder is reported by its attribute bit and not by 1, so the result is compared with that
  // bit. Callers should test it for nonzero, not against TRUE.
  EXPECT_EQ(PathIsDirectoryA(dir.c_str()), BOOL(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(PathIsDirectoryA(file.c_str()), FALSE);
}

std::string specialFolder(int csidl) {
  char buf[MAX_PATH];
  return SHGetSpecialFolderPathA(nullptr, buf, csidl, FALSE) ? buf : "<none>";
}

// The steps build on each other: each one removes or adds a source in the environment or on disk,
// so that the next one in line has to answer. Moving a step changes what the later ones see.
TEST(ShellFolders, MapToTheXdgFolders) {
  // HOME and the XDG variables must already be set when the test starts, since a string can't be
  // built from a null pointer.
  std::string home = getenv("HOME");
  std::string data = getenv("XDG_DATA_HOME");
  setenv("XDG_DOCUMENTS_DIR", (home + "/Docs").c_str(), 1);
  EXPECT_EQ(specialFolder(CSIDL_APPDATA), data);
  EXPECT_EQ(specialFolder(CSIDL_LOCAL_APPDATA), data);
  EXPECT_EQ(specialFolder(CSIDL_PERSONAL), home + "/Docs");
  EXPECT_EQ(specialFolder(CSIDL_PROFILE), home);
  EXPECT_EQ(specialFolder(CSIDL_PROGRAM_FILES), tomelo::win32::ProgramFolder());
  EXPECT_EQ(specialFolder(CSIDL_PRINTERS), "<none>");

  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(specialFolder(CSIDL_PERSONAL), home);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(specialFolder(CSIDL_APPDATA), home + "/.local/share");

  // The desktop from the user's user-dirs.dirs, then from ~/Desktop, then the home.
  unsetenv("XDG_DESKTOP_DIR");
  std::string config = getenv("XDG_CONFIG_HOME");
  mkdir(config.c_str(), 0700);
  // With no variable, no user-dirs.dirs and no Desktop folder yet, only the home is left. The next
  // steps add the better sources one at a time.
  EXPECT_EQ(specialFolder(CSIDL_DESKTOPDIRECTORY), home);
  mkdir((home + "/Desktop").c_str(), 0700);
  EXPECT_EQ(specialFolder(CSIDL_DESKTOPDIRECTORY), home + "/Desktop");
  std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
  // The entry wins over the existing ~/Desktop, even though no Bureau folder has been made, and
  // the $HOME inside it is expanded.
  EXPECT_EQ(specialFolder(CSIDL_DESKTOPDIRECTORY), home + "/Bureau");
  EXPECT_EQ(specialFolder(CSIDL_DESKTOP), home + "/Bureau");

  char buf[MAX_PATH];
  // The last argument asks for the folder to be created, so it must be on disk afterwards, open to
  // its owner only.
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_FAVORITES, TRUE));
  struct stat st;
  ASSERT_EQ(stat(buf, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each list that is handed out belongs to the caller, who gives it back with ILFree.
TEST(ShellFolders, ItemLists) {
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list), S_OK);
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(list, path));
  EXPECT_EQ(std::string(path), specialFolder(CSIDL_APPDATA));
  ILFree(list);
  // A virtual folder has a list but no file-system path.
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &list), S_OK);
  EXPECT_FALSE(SHGetPathFromIDListA(list, path));
  ILFree(list);
  // The variable still holds the pointer freed just above. An unknown folder number must overwrite
  // it with null, so that a caller who ignores the result doesn't use or free it again.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7777, &list), E_INVALIDARG);
  EXPECT_EQ(list, nullptr);
}

TEST(ShellFolders, ProgramFolderIsTheExecutablesFolder) {
  std::string folder = tomelo::win32::ProgramFolder();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working folder is moved away and back again, because it belongs to the whole process and
  // later tests may use relative paths.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(tomelo::win32::ProgramFolder(), folder);  // not the current folder
  ASSERT_EQ(chdir(cwd), 0);
  // Ties the test to the name of its executable: renaming the test program means changing this
  // line too.
  EXPECT_TRUE(PathFileExistsA((folder + "/test_platform_win32").c_str()));
}

TEST(ShellFolders, PrivateTempFolderIsOursAlone) {
  // Without a runtime folder the function falls back to one below TMPDIR, named with the user's
  // number so that two users don't share it.
  unsetenv("XDG_RUNTIME_DIR");
  std::string tmp = getenv("TMPDIR");
  // A slash is added only where TMPDIR doesn't already end in one. TMPDIR has to be set and not
  // empty here.
  std::string expected = tmp + (tmp.back() == '/' ? "" : "/") + "tomelo-" + std::to_string(geteuid());
  std::string path;
  ASSERT_TRUE(tomelo::win32::PrivateTempFolder(&path));
  EXPECT_EQ(path, expected);
  struct stat st;
  // lstat looks at the entry itself, so a link to a private folder would not pass for the folder.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  chmod(path.c_str(), 0777);  // opened up: closed again
  ASSERT_TRUE(tomelo::win32::PrivateTempFolder(&path));
  lstat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted in its place is refused, not followed.
  rmdir(path.c_str());
  std::string elsewhere = tomelo::test::makeTempDir();
  // The link points to a folder that really exists, so the refusal comes from its being a link and
  // not from a missing goal.
  ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
  EXPECT_FALSE(tomelo::win32::PrivateTempFolder(&path));
}

// A null text counts as empty, both for its length and in a comparison.
TEST(NarrowStrings, LengthsCopiesAndComparisons) {
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("abc"), 3);
  char buf[8];
  // The size counts the terminator: of ten letters, seven are copied and the eighth byte ends the
  // text.
  lstrcpynA(buf, "abcdefghij", sizeof buf);
  EXPECT_STREQ(buf, "abcdefg");
  lstrcpyA(buf, "ab");
  lstrcatA(buf, "cd");
  EXPECT_STREQ(buf, "abcd");
  struct Case {
    const char* a;
    const char* b;
    int cmp, cmpi;
  } cases[] = {{"abc", "abc", 0, 0}, {"ABC", "abc", -1, 0}, {"abc", "abd", -1, -1},
               {"b", "A", 1, 1},     {"", nullptr, 0, 0},   {"/Data/Name.db", "/data/name.DB", -1, 0}};
  // Results are exactly -1, 0 or 1. "ABC" comes before "abc" because capitals have the lower byte
  // values, and the two are equal once case is ignored.
  for (const Case& c : cases) {
    EXPECT_EQ(lstrcmpA(c.a, c.b), c.cmp) << c.a;
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.cmpi) << c.a;
    // The null row is left out for _mbsicmp, which is only tested with real texts.
    if (c.b) {
      EXPECT_EQ(_mbsicmp(reinterpret_cast<const unsigned char*>(c.a), reinterpret_cast<const unsigned char*>(c.b)),
                c.cmpi);
    }
  }
}

}  // namespace
