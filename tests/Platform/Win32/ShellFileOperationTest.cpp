// The shell's copy of files: patterns, names without a dot, renaming on collision, replacing without it, and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Win32/ShellFileOperation.h"
#include "tests/support/TestHome.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// A file that can't be opened reads as an empty string, the same as an empty file, so the tests
// compare with text that isn't empty.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sorted because a directory iterator gives no fixed order. Subfolders and links are listed too,
// so one copied by mistake would show up in the comparison.
Names names(const std::string& folder) {
  Names out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs one operation on a single source entry. The push_back adds one zero and c_str() supplies
// the one after it, which together end the list. The result is 0 on success, else an error code.
int shellCopy(const std::string& from, const std::string& to, FILEOP_FLAGS flags, UINT operation = FO_COPY) {
  std::string list = from;
  list.push_back('\0');  // the list ends with a second zero
  SHFILEOPSTRUCT op = {};
  op.wFunc = operation;
  op.pFrom = list.c_str();
  op.pTo = to.c_str();
  op.fFlags = flags;
  return SHFileOperation(&op);
}

// The source folder holds four regular files plus a subfolder and a symbolic link, which a pattern
// must pass over. The target starts empty.
class ShellCopy : public testing::Test {
 protected:
  ShellCopy() {
    std::ofstream(source + "/a.txt") << "a";
    std::ofstream(source + "/noext") << "n";
    std::ofstream(source + "/.hidden") << "h";
    std::ofstream(source + "/b.jpg") << "b";
    fs::create_directory(source + "/folder");
    std::ofstream(source + "/folder/inside.txt") << "i";
    fs::create_symlink(source + "/a.txt", source + "/link.txt");
  }
  // These initializers run before the constructor's body, which already writes into the source
  // folder.
  std::string source = tomelo::test::makeTempDir("from");
  std::string target = tomelo::test::makeTempDir("to");
  static constexpr FILEOP_FLAGS kQuiet = 0x61C;
};

// The pattern also takes "noext" and ".hidden", while "folder" and "link.txt" stay behind.
TEST_F(ShellCopy, StarDotStarTakesEveryRegularFileWithOrWithoutADot) {
  EXPECT_EQ(shellCopy(source + "/*.*", target, kQuiet), 0);
  EXPECT_EQ(names(target), (Names{".hidden", "a.txt", "b.jpg", "noext"}));
  EXPECT_EQ(readAll(target + "/noext"), "n");
}

TEST_F(ShellCopy, APatternOrANameSelectsFiles) {
  EXPECT_EQ(shellCopy(source + "/*.jpg", target, kQuiet), 0);
  EXPECT_EQ(shellCopy(source + "/a.txt", target, kQuiet), 0);
  EXPECT_EQ(names(target), (Names{"a.txt", "b.jpg"}));
}

// In the first round only a.txt and noext are taken, so they become "a (2).txt" and "noext (2)".
// In the second round all four names are taken and each moves to its next free number. The number
// goes before the extension, but ".hidden" counts as a name without one and gets it at the end.
TEST_F(ShellCopy, NamesTakenGetTheNextFreeNumberAndNothingIsReplaced) {
  std::ofstream(target + "/a.txt") << "mine";
  std::ofstream(target + "/noext") << "mine";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(shellCopy(source + "/*.*", target, kQuiet), 0);
  EXPECT_EQ(names(target), (Names{".hidden", ".hidden (2)", "a (2).txt", "a (3).txt", "a.txt", "b (2).jpg", "b.jpg",
                                  "noext", "noext (2)", "noext (3)"}));
  EXPECT_EQ(readAll(target + "/a.txt"), "mine");
  EXPECT_EQ(readAll(target + "/a (3).txt"), "a");
}

// The flags leave out renaming, so the file already in the target is overwritten.
TEST_F(ShellCopy, WithoutRenamingATakenNameIsReplaced) {
  std::ofstream(target + "/a.txt") << "mine";
  EXPECT_EQ(shellCopy(source + "/a.txt", target, FOF_SILENT | FOF_NOCONFIRMATION), 0);
  EXPECT_EQ(readAll(target + "/a.txt"), "a");
}

// The target doesn't exist but its parent folder does, so its last part is taken as the new file
// name.
TEST_F(ShellCopy, OneFileToANameThatIsNoFolderIsCopiedUnderThatName) {
  EXPECT_EQ(shellCopy(source + "/a.txt", target + "/Letter.doc", kQuiet), 0);
  EXPECT_EQ(names(target), (Names{"Letter.doc"}));
  EXPECT_EQ(readAll(target + "/Letter.doc"), "a");
}

// A named file that is missing is an error, while a pattern over a missing folder matches nothing
// and still returns 0. A pattern can't be copied to a single new name, since it may select several
// files.
TEST_F(ShellCopy, RefusesWhatItCannotDo) {
  struct Case {
    const char* what;
    std::string from, to;
    UINT operation;
    int result;
  } cases[] = {{"another operation", source + "/a.txt", target, FO_MOVE, ERROR_INVALID_PARAMETER},
               {"a missing target folder", source + "/a.txt", target + "/none/a.txt", FO_COPY, ERROR_PATH_NOT_FOUND},
               {"a pattern to a name", source + "/*.txt", target + "/none", FO_COPY, ERROR_PATH_NOT_FOUND},
               {"a missing source file", source + "/none.txt", target, FO_COPY, ERROR_FILE_NOT_FOUND},
               {"a pattern of a missing folder", source + "/none/*.*", target, FO_COPY, 0}};
  for (const Case& c : cases) EXPECT_EQ(shellCopy(c.from, c.to, kQuiet, c.operation), c.result) << c.what;
  // Checked after all rows: no refusal may leave a file or a new folder behind.
  EXPECT_TRUE(names(target).empty());
  EXPECT_EQ(SHFileOperation(nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
