// Path building, checking and folder trees on POSIX paths.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Os/Utils/TPath.h"
#include "Os/Utils/TRandomString.h"
#include "Os/Utils/TSystemInfo.h"
#include "tests/support/TestHome.h"

namespace {

// Creates the file, or replaces its contents. The temporary stream is closed at the end of the
// statement, so the text is on disk before the next check.
void touch(const std::string& path, const char* text = "x") { std::ofstream(path) << text; }

TEST(TPath, SyntaxAndForbiddenCharacters) {
  // The two answers are independent: "/a//b" is bad syntax without a forbidden character, while
  // "/a:b" fails both. "/nowhere/x" passes, so a path need not exist to be correct.
  struct Case {
    const char* path;
    int syntax;
    int forbidden;
  } cases[] = {
      {"relative/name.htm", 1, 0}, {"/a//b", 0, 0},     {"/a/b*c", 0, 1}, {"/a:b", 0, 1},
      {"/ab", 1, 0},               {"/nowhere/x", 1, 0}, {"a?b", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TPath::IsPathSyntaxCorrect(c.path), c.syntax) << c.path;
    EXPECT_EQ(TPath::HasForbiddenChars(c.path), c.forbidden) << c.path;
  }
}

TEST(TPath, ForbiddenCharactersInFileNamesAreReplaced) {
  CString name("a?b/c");
  // The slash is replaced too, because the text is a single file name and not a path.
  TPath::ReplaceForbiddenCharsInFileName(name, "_");
  EXPECT_STREQ((LPCSTR)name, "a_b_c");
  name = "a?b/c";
  // An empty replacement removes the characters, so the name gets shorter.
  TPath::ReplaceForbiddenCharsInFileName(name, "");
  EXPECT_STREQ((LPCSTR)name, "abc");
}

TEST(TPath, BuildingAndTakingApart) {
  CString p("/home/ann");
  // The object edits the CString it was given, so results are read from `p`, which must live as
  // long as `path`.
  TPath path(p);
  // The ".." is resolved in the text alone: Books disappears although no such folder is needed on
  // disk.
  path.AddPath("Books/../Pages");
  EXPECT_STREQ((LPCSTR)p, "/home/ann/Pages");
  path.AddExtension(".htm");
  CString ext, file, root;
  EXPECT_TRUE(path.FindExtension(ext));
  EXPECT_STREQ((LPCSTR)ext, ".htm");
  EXPECT_TRUE(path.FindFileName(file));
  EXPECT_STREQ((LPCSTR)file, "Pages.htm");
  EXPECT_TRUE(path.FindPathRoot(root));
  EXPECT_STREQ((LPCSTR)root, "/");
  // The dot belongs to the folder "a.b" and the last part has none, so there is no extension. A
  // relative path has no root either.
  CString rel("a.b/c");
  EXPECT_FALSE(TPath::FindExtension(rel, ext));
  EXPECT_FALSE(TPath::FindPathRoot(rel, root));
  // A path past the platform's limit is never cut: a shortening edit works on all of it, a lengthening one is
  // refused with the path kept.
  const std::string longFolder = "/" + std::string(300, 'f');
  CString longPath((longFolder + "/name.plx").c_str());
  TPath::RemoveExtension(longPath);
  EXPECT_EQ(std::string(longPath), longFolder + "/name");
  TPath::RemoveFileSpec(longPath);
  EXPECT_EQ(std::string(longPath), longFolder);
  EXPECT_FALSE(TPath::AddPath(longPath, "more"));
  EXPECT_EQ(std::string(longPath), longFolder);
}

TEST(TPath, CreateAndRemoveTrees) {
  std::string base = tomelo::test::makeTempDir("tree");
  std::string deep = base + "/a/b/c";
  EXPECT_TRUE(TPath::CreateDirectoryA(deep.c_str()));
  // Creating a tree that already exists counts as success, and so does the root, which always
  // exists.
  EXPECT_TRUE(TPath::CreateDirectoryA(deep.c_str()));
  EXPECT_TRUE(TPath::CreateDirectoryA("/"));
  touch(base + "/a/b/file.txt", "12345");
  int32_t total = 0;
  EXPECT_TRUE(TPath::GetDirectorySize((base + "/a").c_str(), 1, total));
  // The five bytes lie in the subfolder b, so subfolders are searched, and the folders' own sizes
  // are not added.
  EXPECT_EQ(total, 5);
  // Starts at 7 so that the check proves a failed call resets the total. It fails because the path
  // is a file, not a folder.
  total = 7;
  EXPECT_FALSE(TPath::GetDirectorySize((base + "/a/b/file.txt").c_str(), 1, total));
  EXPECT_EQ(total, 0);

  CString found;
  EXPECT_TRUE(TPath::SearchFilePath(base.c_str(), "file.txt", found));
  EXPECT_EQ(std::string((LPCSTR)found), base + "/a/b/file.txt");

  EXPECT_TRUE(TPath::RemoveDirectoryA((base + "/a").c_str()));
  EXPECT_NE(access((base + "/a").c_str(), F_OK), 0);
}

TEST(TPath, RemovalRefusesReadOnlyFilesAndNeverFollowsLinks) {
  std::string base = tomelo::test::makeTempDir("tree");
  std::string outside = tomelo::test::makeTempDir("outside");
  touch(outside + "/keep.txt");
  mkdir((base + "/t").c_str(), 0700);
  touch(base + "/t/locked.txt");
  // On POSIX, deleting a file depends on the rights of its folder, not of the file. The system
  // would allow this removal, so the refusal has to come from RemoveDirectoryA.
  chmod((base + "/t/locked.txt").c_str(), 0444);
  touch(base + "/t/plain.txt");
  ASSERT_EQ(symlink(outside.c_str(), (base + "/t/link").c_str()), 0);

  // The result is false, yet the removal is not all or nothing: what can be deleted is gone and
  // the read-only file remains.
  EXPECT_FALSE(TPath::RemoveDirectoryA((base + "/t").c_str()));
  EXPECT_EQ(access((base + "/t/locked.txt").c_str(), F_OK), 0);
  EXPECT_NE(access((base + "/t/plain.txt").c_str(), F_OK), 0);
  EXPECT_NE(access((base + "/t/link").c_str(), F_OK), 0) << "the link itself goes";
  EXPECT_EQ(access((outside + "/keep.txt").c_str(), F_OK), 0) << "what it points to stays";
}

TEST(TPath, RandomFilePathAvoidsExistingNames) {
  std::string base = tomelo::test::makeTempDir("rand");
  CString path;
  ASSERT_TRUE(TPath::CreateRandomFilePath(base.c_str(), ".htm", path));
  EXPECT_EQ(std::string((LPCSTR)path).rfind(base + "/", 0), 0u);
  // After the folder come one slash, a drawn name of six characters and the four of ".htm".
  EXPECT_EQ(std::string((LPCSTR)path).size(), base.size() + 1 + 6 + 4);
  // The call only finds a free name and creates no file, so the caller still has to make it.
  EXPECT_NE(access(path, F_OK), 0);
}

// Names drawn from a seed are the same from one version to the next: a table of drawn names, and of each
// name's next with a second seed.
TEST(TRandomString, DrawsTheNamesItDrewBefore) {
  // The rows cover several lengths, a negative seed and the largest 32-bit one. A change to the
  // drawing that alters one character fails here.
  struct Case {
    int length;
    long seed, nextSeed;
    const char *drawn, *next;
  } cases[] = {
      {6, 1, 1, "MQAAAA", "A7t7uQ"},
      {6, 12345, 9, "f_uSAw", "Ttrm9A"},
      {6, -7, 3, "BAYAAA", "Ip2_ng"},
      {10, 77, 1, "TgcAAAFQoA", "iSnntg0Gm_"},
      {12, 2147483647, 5, "rsViGgrxrS_w", "HB00aQG90PAA"},
      {13, 990001, 77, "U6UYiQ_QIsAAp", "fsJuOAsx5EAA4"},
  };
  for (const Case& c : cases) {
    TRandomString name(c.length, c.seed);
    EXPECT_STREQ((LPCSTR)name, c.drawn) << c.seed;
    name.next(c.nextSeed);
    EXPECT_STREQ((LPCSTR)name, c.next) << c.seed;
  }
}

TEST(TRandomString, SameSeedSameNameOnlyNameCharacters) {
  EXPECT_STREQ((LPCSTR)TRandomString(6, 12345), (LPCSTR)TRandomString(6, 12345));
  EXPECT_EQ(TRandomString(0, 5).GetLength(), 0);
  TRandomString ten(10, 77);
  EXPECT_EQ(ten.GetLength(), 10);
  // With the same seed a longer name begins with the shorter one, so the length decides where
  // drawing stops and not what is drawn.
  EXPECT_EQ(std::string((LPCSTR)ten).substr(0, 6), std::string((LPCSTR)TRandomString(6, 77)));
  // Multiplying by 7919 spreads the 299 seeds from 7919 to 2367781. The three characters are those
  // of ordinary base64 that cause trouble in file names or web addresses.
  for (long seed = 1; seed < 300; ++seed) {
    TRandomString s(12, seed * 7919);
    EXPECT_EQ(s.FindOneOf("+/="), -1) << (LPCSTR)s;
  }
  // Both names start out equal, so a difference after next can only come from the second seed.
  TRandomString a(6, 42), b(6, 42);
  a.next(9);
  b.next(10);
  EXPECT_EQ(a.GetLength(), 6);
  EXPECT_STRNE((LPCSTR)a, (LPCSTR)b);
  // An array and not a pointer to a literal, because StringReplace changes the text in place. It
  // returns the number of characters replaced.
  char text[] = "a/b/c";
  EXPECT_EQ(StringReplace(text, '/', '_'), 2u);
  EXPECT_STREQ(text, "a_b_c");
}

TEST(TSystemInfo, TemporaryFolderIsPrivateAndStable) {
  CString first = TSystemInfo::GetTempPathA();
  EXPECT_EQ(first, TSystemInfo::GetTempPathA());
  struct stat info;
  // lstat looks at the entry itself, so a link to a folder would fail the check below where stat
  // would accept it.
  ASSERT_EQ(lstat(first, &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits and leaves the permissions: all rights for the owner, none
  // for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(TSystemInfo::GetFreeSystemResources(1), 99);
  EXPECT_TRUE(TSystemInfo::IsWin32NT());
}

TEST(TSystemInfo, ASharedNameTakenByALinkIsNotUsed) {
  std::string tmp = getenv("TMPDIR");
  std::string outside = tomelo::test::makeTempDir("planted");
  // symlink fails when the name already exists, so the folder has to go first.
  tomelo::test::removeTree(tmp + "/_Tomelo_");  // made by an earlier test of this process
  ASSERT_EQ(symlink(outside.c_str(), (tmp + "/_Tomelo_").c_str()), 0);
  CString path = TSystemInfo::GetTempPathA();
  // The link leads to a real folder, so a check that followed links would accept it. A different
  // path must come back, and the checks below hold it to the same rules: a real folder with rights
  // for its owner alone.
  EXPECT_NE(std::string((LPCSTR)path), tmp + "/_Tomelo_");
  struct stat info;
  ASSERT_EQ(lstat(path, &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
