// File handles, share modes, attributes, moves, copies, folders, find and temporary names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/LastError.h"
#include "tests/support/TestHome.h"

namespace {

using tomelo::test::makeTempDir;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller goes on. Opening this way also empties an existing file, which
// CopyFile uses to turn "content" into "newer".
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as an empty string, so callers that care about the difference
// also ask exists.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so a symbolic link counts as present even if its target is gone.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The path must exist, as the result of stat is not looked at. The mask drops the file type and
// keeps the nine permission bits.
unsigned modeOf(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// The caller owns the returned handle and closes it. The default disposition requires the file to
// be there already.
HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The second open is tried on the same path while the first handle is still held. The first open
// has to succeed in every row.
struct ShareCase {
  DWORD access1, share1, access2, share2;
  bool secondOpens;
};

// Each side's access is weighed against the other side's sharing. In the third row the first
// handle shares reading only and the second wants GENERIC_WRITE, so it is refused. The W/SRW pair
// is refused although both sides share writing: a writer shuts out other openers whatever its
// share flags say.
const ShareCase kShareCases[] = {
    {R, SR, R, SR, true},     // two plain readers
    {R, SRW, R, SR, true},    //
    {R, SR, RW, SR, false},   // a reader that denies writing keeps writers out
    {RW, SR, R, SR, false},   // a writer is exclusive
    {RW, 0, R, SRW, false},   //
    {W, SRW, W, SRW, false},  //
    {R, 0, R, SR, false},     // a reader that shares nothing is exclusive
    {0, 0, RW, 0, true},      // a handle without access takes no part
};

TEST(Files, ShareModesOfTwoOpensInOneProcess) {
  std::string path = makeTempDir() + "/shared.db";
  writeText(path, "data");
  for (const ShareCase& c : kShareCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                    << c.share2);
    HANDLE first = openFile(path, c.access1, c.share1);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = openFile(path, c.access2, c.share2);
    if (c.secondOpens) {
      EXPECT_NE(second, INVALID_HANDLE_VALUE);
      CloseHandle(second);
    } else {
      EXPECT_EQ(second, INVALID_HANDLE_VALUE);
      // The code is read before the first handle is closed, so it belongs to the refused open.
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    // All rows use one file, so a handle left open here would change the result of the next row.
    CloseHandle(first);
  }
}

TEST(Files, DenyWriteOpenIsRefusedInAnotherProcessAndFreedOnClose) {
  std::string path = makeTempDir() + "/locked.db";
  writeText(path, "keep me");
  HANDLE held = openFile(path, RW, SR);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Runs the open in a forked child and returns its error code, or 0 if it succeeded. The answer
  // travels as an exit status, which keeps only eight bits, so this works for codes below 256 such
  // as ERROR_SHARING_VIOLATION (32).
  auto childOpen = [&](DWORD disposition) {
    pid_t pid = fork();
    if (pid == 0) {
      HANDLE h = openFile(path, RW, SR, disposition);
      // _exit ends the child without running exit handlers or the rest of the test program. A
      // handle it did open is released by the end of the process.
      _exit(h == INVALID_HANDLE_VALUE ? int(GetLastError()) : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(childOpen(OPEN_EXISTING), ERROR_SHARING_VIOLATION);
  // A refused create-always must not have emptied the holder's file.
  EXPECT_EQ(childOpen(CREATE_ALWAYS), ERROR_SHARING_VIOLATION);
  // The second refusal came after the first child had ended, so a child's exit does not release
  // the lock the parent holds.
  EXPECT_EQ(readText(path), "keep me");
  CloseHandle(held);
  EXPECT_EQ(childOpen(OPEN_EXISTING), 0);
}

// contentAfter is compared only if the file exists after the call, so it has no effect in the rows
// where nothing was created.
struct DispositionCase {
  DWORD disposition;
  bool existsBefore;
  bool opens;
  DWORD lastError;  // after the call
  std::string contentAfter;
};

// Tries each disposition on a missing and on an existing file. Two successful rows still expect
// ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there before. The other
// successes expect 0, so the open must clear an older code: the third row runs right after one
// that left ERROR_FILE_EXISTS.
TEST(Files, Dispositions) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, 0, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, 0, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {OPEN_EXISTING, true, true, 0, "old"},
      {OPEN_ALWAYS, false, true, 0, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, true, true, 0, ""},
  };
  std::string dir = makeTempDir();
  int n = 0;
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.existsBefore);
    // A new name for each row keeps the file of one case from being the "existing" file of the
    // next.
    std::string path = dir + "/f" + std::to_string(n++);
    if (c.existsBefore) writeText(path, "old");
    HANDLE h = openFile(path, RW, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    // Has to come before CloseHandle, which may set a last error of its own.
    EXPECT_EQ(GetLastError(), c.lastError);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // A refused open must neither create a file nor remove one. CREATE_NEW on an existing file
    // fails and leaves it there, while OPEN_EXISTING on a missing one leaves nothing.
    EXPECT_EQ(exists(path), c.opens || c.existsBefore);
    if (exists(path)) {
      EXPECT_EQ(readText(path), c.contentAfter);
    }
  }
  // f0 comes from the first row, where CREATE_NEW made the file, so this is the mode CreateFileA
  // gives and not that of writeText. Keep a row that creates its file in first place.
  EXPECT_EQ(modeOf(dir + "/f0"), 0600u);
}

// The same errno, ENOENT, must lead to two codes: ERROR_FILE_NOT_FOUND if only the last part is
// missing, ERROR_PATH_NOT_FOUND if the folder above it is missing too. A plain POSIX open of a
// folder for reading succeeds, so the EISDIR row needs a check beyond that.
TEST(Files, OpenErrors) {
  std::string dir = makeTempDir();
  writeText(dir + "/file", "x");
  struct Case {
    std::string path;
    DWORD disposition;
    DWORD error;
    int err;  // what errno tells after the call, 0 for not checked
  } cases[] = {
      {dir + "/missing", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, ENOENT},
      {dir + "/nofolder/missing", OPEN_EXISTING, ERROR_PATH_NOT_FOUND, ENOENT},
      {dir + "/nofolder/new", CREATE_NEW, ERROR_PATH_NOT_FOUND, ENOENT},
      {dir + "/file/below", OPEN_EXISTING, ERROR_PATH_NOT_FOUND, ENOTDIR},
      {dir, OPEN_EXISTING, ERROR_ACCESS_DENIED, EISDIR},  // a folder is not a file
      {"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so that a value left by the previous row cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(openFile(c.path, R, SR, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.err) {
      EXPECT_EQ(errno, c.err);
    }
  }
}

TEST(Files, ErrnoMapping) {
  using tomelo::win32::Win32ErrorFromErrno;
  // The expected codes are plain numbers, so a wrong constant in the headers would show here. The
  // function sees only errno, so ENOENT gives 2; telling a missing folder (3) from a missing file,
  // as OpenErrors expects, takes knowledge of the path. EAGAIN, the answer of a lock that does not
  // wait, becomes the sharing violation 32.
  struct Case {
    int err;
    DWORD code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},  {EACCES, 5},   {EROFS, 19},
               {ENOSPC, 112}, {EDQUOT, 112}, {EEXIST, 80}, {ENAMETOOLONG, 206}, {EAGAIN, 32}};
  for (const Case& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.err), c.code) << c.err;
}

TEST(Files, ReadWriteSeekSizeAndTruncate) {
  std::string path = makeTempDir() + "/rw";
  HANDLE h = openFile(path, RW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  // Ten bytes were written, so four back from the end is offset 6. The read that follows asks for
  // 16 bytes, gets the 4 that are left and still succeeds.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  // The high half is both input and output: 1 and 3 together mean offset 4294967299. The call
  // returns the low half, 3, and writes the high half back.
  LONG high = 1;  // 4 GiB + 3 past the start
  EXPECT_EQ(SetFilePointer(h, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 1);
  // Returns to offset 3 before the cut, because SetEndOfFile uses the current position. From the
  // offset above it would make the file grow past 4 GiB instead of shrinking it to 3 bytes.
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 3);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  // No handle was opened since the first close, so the old value cannot have been given out again
  // and must be refused.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  h = openFile(path, R, SR);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

// Only the last-write time is set and read; the null pointers leave out the other two. An exact
// match needs a file system that stores times at least as finely as 100 ns.
TEST(Files, FileTimesRoundTrip) {
  std::string path = makeTempDir() + "/timed";
  HANDLE h = openFile(path, RW, 0, CREATE_NEW);
  FILETIME set{};
  set.dwHighDateTime = 0x01D00000;  // some day in 2014
  set.dwLowDateTime = 0x12345670;   // whole 100 ns units survive
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
  FILETIME got{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  EXPECT_EQ(got.dwHighDateTime, set.dwHighDateTime);
  EXPECT_EQ(got.dwLowDateTime, set.dwLowDateTime);
  CloseHandle(h);
}

TEST(Files, AttributesAndDeletingReadOnlyFiles) {
  std::string dir = makeTempDir();
  std::string path = dir + "/ro";
  writeText(path, "x");
  EXPECT_EQ(GetFileAttributesA(path.c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(dir.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA((dir + "/none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
  // POSIX unlink looks at the permissions of the folder, not of the file, so this refusal has to
  // come from the read-only attribute itself. Clearing the attribute below makes the same call
  // succeed.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(exists(path));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA(dir.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(Files, MoveFileNeverReplacesButMoveFileExCan) {
  std::string dir = makeTempDir();
  std::string a = dir + "/a", b = dir + "/b";
  writeText(a, "A");
  writeText(b, "B");
  // POSIX rename would replace b without a word. Both files are read afterwards to show that the
  // refused move touched neither.
  EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(readText(a), "A");
  EXPECT_EQ(readText(b), "B");
  EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(exists(a));
  EXPECT_EQ(readText(b), "A");
  EXPECT_TRUE(MoveFileA(b.c_str(), (dir + "/c").c_str()));
  EXPECT_FALSE(MoveFileA((dir + "/none").c_str(), (dir + "/d").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Files, CopyFile) {
  std::string dir = makeTempDir();
  std::string a = dir + "/a", b = dir + "/b";
  writeText(a, "content");
  // TRUE in the last argument means fail if the target exists. The first copy succeeds because b
  // is not there yet.
  ASSERT_TRUE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(readText(b), "content");
  // The copy is private to its owner, whatever mode the source got from writeText.
  EXPECT_EQ(modeOf(b), 0600u);
  // Changing the source first makes a wrong overwrite visible: b must still read "content" after
  // the refusal.
  writeText(a, "newer");
  EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(readText(b), "content");
  EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(readText(b), "newer");
  // A copy onto itself fails and leaves the file whole.
  EXPECT_FALSE(CopyFileA(a.c_str(), a.c_str(), FALSE));
  EXPECT_EQ(readText(a), "newer");
  // A source another opener holds exclusively cannot be read.
  HANDLE held = openFile(a, RW, 0);
  EXPECT_FALSE(CopyFileA(a.c_str(), (dir + "/c").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // The failure must leave no empty or partial target behind.
  EXPECT_FALSE(exists(dir + "/c"));
  CloseHandle(held);
}

TEST(Files, Folders) {
  std::string dir = makeTempDir();
  std::string sub = dir + "/sub";
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_EQ(modeOf(sub), 0700u);
  EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Only the last folder of a path is created, so the missing x makes this fail.
  EXPECT_FALSE(CreateDirectoryA((dir + "/x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  writeText(sub + "/f", "x");
  EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryA((sub + "/f").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  // Removes the file with the system call, so the folder is empty without relying on DeleteFileA.
  unlink((sub + "/f").c_str());
  EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
  EXPECT_FALSE(exists(sub));
}

// A final ".*" also accepts a name without a dot, as in "a.*" and "a", and "*." selects names that
// have none. A question mark may match nothing at the end or before a dot, so "file?.txt" accepts
// "file.txt". Case counts, unlike on Windows.
TEST(Files, WildcardTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "a", true},           {"*.*", "noext", true},     {"*.*", "a.b", true},
      {"*.txt", "a.txt", true},   {"*.txt", "a.b.txt", true}, {"*.txt", "a.txt.bak", false},
      {"*.txt", "a.TXT", false},  {"*.", "noext", true},      {"*.", "a.b", false},
      {"a.*", "a", true},         {"a.*", "a.b", true},       {"a.*", "ab", false},
      {"a?", "a", true},          {"a?", "ab", true},         {"a?", "abc", false},
      {"file?.txt", "file.txt", true}, {"file?.txt", "file1.txt", true}, {"file?.txt", "file12.txt", false},
      {"*b*", "abc", true},       {"*b*", "ac", false},       {"Name.DB", "name.db", false},
      {"*.db", "x.db", true},     {"??.db", "x.db", true},    {"?.db", "xy.db", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tomelo::win32::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

// Collects names in a set, so order and repeats are not seen here; the name-order test below
// checks those. FindFirstFileA already delivers the first entry, hence the loop that inserts
// before it asks for more. No match gives an empty set, with the last error left for the caller.
std::set<std::string> findAll(const std::string& pattern) {
  std::set<std::string> names;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(pattern.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.insert(d.cFileName);
  while (FindNextFileA(h, &d));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST(Files, FindEnumeratesWithWildcards) {
  std::string dir = makeTempDir();
  // Each file holds five bytes, the size that nFileSizeLow is compared with below.
  for (const char* n : {"a.txt", "b.TXT", "c.db", "noext"}) writeText(dir + "/" + n, "12345");
  mkdir((dir + "/sub").c_str(), 0700);
  using S = std::set<std::string>;
  EXPECT_EQ(findAll(dir + "/*.*"), (S{".", "..", "a.txt", "b.TXT", "c.db", "noext", "sub"}));
  EXPECT_EQ(findAll(dir + "/*.txt"), (S{"a.txt"}));
  EXPECT_EQ(findAll(dir + "/*."), (S{".", "..", "noext", "sub"}));
  EXPECT_EQ(findAll(dir + "/c.db"), (S{"c.db"}));
  // Without a wildcard the folder itself is the match, not what it contains.
  EXPECT_EQ(findAll(dir + "/sub"), (S{"sub"}));

  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((dir + "/c.db").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.nFileSizeLow, 5u);
  EXPECT_EQ(d.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
  FindClose(h);
  h = FindFirstFileA((dir + "/sub").c_str(), &d);
  EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);

  // A failed search returns no handle, so there is nothing to close. A pattern without a match and
  // a missing folder give different codes.
  EXPECT_EQ(FindFirstFileA((dir + "/*.none").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA((dir + "/missing/*.*").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// A folder reads in name order; dot names are hidden, links marked, pipes the system's.
TEST(Files, FindListsInNameOrderWithHiddenSystemAndLinkAttributes) {
  std::string dir = makeTempDir();
  // The files are made out of name order, so a listing in creation order would fail.
  for (const char* n : {"zeta", "Alpha", "beta", ".hidden"}) writeText(dir + "/" + n, "x");
  mkdir((dir + "/folder").c_str(), 0700);
  ASSERT_EQ(symlink("zeta", (dir + "/link").c_str()), 0);
  ASSERT_EQ(symlink("folder", (dir + "/folderlink").c_str()), 0);
  // This target does not exist, yet the entry must be listed. Compare folderlink, whose target is
  // looked at to add the directory flag.
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  // A vector keeps the order and any repeated entry, which the set in findAll would hide.
  std::vector<std::pair<std::string, DWORD>> seen;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((dir + "/*").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do seen.emplace_back(d.cFileName, d.dwFileAttributes);
  while (FindNextFileA(h, &d));
  FindClose(h);
  const DWORD dirA = FILE_ATTRIBUTE_DIRECTORY, link = FILE_ATTRIBUTE_REPARSE_POINT;
  const std::vector<std::pair<std::string, DWORD>> expected{
      {".", dirA},
      {"..", dirA},
      {".hidden", FILE_ATTRIBUTE_HIDDEN},
      {"Alpha", FILE_ATTRIBUTE_NORMAL},
      {"beta", FILE_ATTRIBUTE_NORMAL},
      {"dangling", link},
      {"folder", dirA},
      {"folderlink", dirA | link},
      {"link", link},
      {"pipe", FILE_ATTRIBUTE_SYSTEM},
      {"zeta", FILE_ATTRIBUTE_NORMAL},
  };
  EXPECT_EQ(seen, expected);
}

TEST(Files, TempPathAndTempFileNames) {
  char buf[MAX_PATH];
  // TMPDIR must be set, since a string cannot be built from a null pointer.
  std::string tmp = getenv("TMPDIR");
  DWORD n = GetTempPathA(MAX_PATH, buf);
  EXPECT_EQ(std::string(buf), tmp.back() == '/' ? tmp : tmp + "/");
  EXPECT_EQ(n, strlen(buf));
  // On success the length leaves out the terminating null; a buffer that is too small gets the
  // size with it, hence n + 1.
  EXPECT_EQ(GetTempPathA(2, buf), n + 1);  // too small: the size needed

  std::string dir = makeTempDir();
  char a[MAX_PATH], b[MAX_PATH];
  // The number 0 asks for a free one to be chosen and the file to be created. Only three
  // characters of the prefix are used, so "vlxyz" gives "/vlx", the returned number in upper-case
  // hex and ".tmp".
  UINT ua = GetTempFileNameA(dir.c_str(), "vlxyz", 0, a);
  UINT ub = GetTempFileNameA((dir + "/").c_str(), "vlxyz", 0, b);
  ASSERT_NE(ua, 0u);
  ASSERT_NE(ub, 0u);
  EXPECT_NE(std::string(a), std::string(b));
  char expect[64];
  snprintf(expect, sizeof expect, "/vlx%X.tmp", ua);
  EXPECT_EQ(std::string(a), dir + expect);
  EXPECT_TRUE(exists(a));
  EXPECT_EQ(modeOf(a), 0600u);
  // A given number only builds the name.
  EXPECT_EQ(GetTempFileNameA(dir.c_str(), "p", 0xABC, a), 0xABCu);
  EXPECT_EQ(std::string(a), dir + "/pABC.tmp");
  EXPECT_FALSE(exists(a));
  EXPECT_EQ(GetTempFileNameA((dir + "/missing").c_str(), "p", 0, a), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

// The paths are resolved as text, so they need not exist. Going above the root stays at "/", and a
// final slash is kept while a final "/." is dropped. For the ".." row, a working folder such as
// "/home" has an empty text before its last slash, which stands for "/".
TEST(Files, FullPathNames) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string here = cwd;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/a/b/../c", "/a/c"},      {"/a/./b//c", "/a/b/c"},   {"/../..", "/"},
      {"/a/b/", "/a/b/"},         {"/a/b/.", "/a/b"},        {"rel/Name.DB", here + "/rel/Name.DB"},
      {"..", here.substr(0, here.rfind('/')).empty() ? "/" : here.substr(0, here.rfind('/'))},
  };
  for (const Case& c : cases) {
    char buf[MAX_PATH];
    LPSTR part = nullptr;
    DWORD n = GetFullPathNameA(c.in.c_str(), MAX_PATH, buf, &part);
    EXPECT_EQ(std::string(buf), c.out) << c.in;
    EXPECT_EQ(n, c.out.size());
    // A result that ends in a slash has no file name to point at; otherwise part points at the
    // last component inside buf.
    if (c.out.back() == '/') {
      EXPECT_EQ(part, nullptr);
    } else {
      EXPECT_EQ(std::string(part), c.out.substr(c.out.rfind('/') + 1));
    }
  }
  char small[4];
  // Seven characters and the terminating null make 8, more than the four bytes given.
  EXPECT_EQ(GetFullPathNameA("/abcdef", sizeof small, small, nullptr), 8u);
}

}  // namespace
