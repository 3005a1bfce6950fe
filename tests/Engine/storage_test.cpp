// The engine's files: open error kinds, share rules, reads and writes, test hooks, path services.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Engine/storage.h"
#include "Engine/uc_path.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"
#include "tests/Engine/report_of.h"
#include "Platform/Win32/WinTypes.h"
#include "tests/support/TestHome.h"

using namespace vl_vlt;

namespace {

// The temporary stream is destroyed at the end of the statement, so the text is in the file before
// the caller goes on.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens f and returns the kind that open_file reports. Starting from -1 shows a call that never
// set the kind, and the zeroed buffer leaves text empty when no message was written.
int open_kind(storage_file& f, const std::string& path, int flags, std::string* text = nullptr) {
  int kind = -1;
  char buffer[256] = {};
  f.open_file(path.c_str(), flags, 0666, &kind, buffer, sizeof buffer);
  if (text) *text = buffer;
  return kind;
}

}  // namespace

// Each row fails for one reason: a missing file, a missing folder, a plain file used as a folder,
// a name of 300 letters, a folder opened as a file, and an unknown device. The kind must tell
// these apart even where the flags ask for creation.
TEST(Storage, OpenFailuresReportTheirKindAndText) {
  std::string dir = tomelo::test::makeTempDir();
  write_text(dir + "/plain", "x");
  struct Case {
    std::string path;
    int flags;
    int kind;
  } cases[] = {
      {dir + "/missing.db", storage_read, storage_not_found},
      {dir + "/no/folder.db", storage_read_write, storage_not_found},
      {dir + "/plain/inside.db", storage_read_write | storage_create, storage_invalid_folder},
      {dir + "/" + std::string(300, 'n'), storage_read_write | storage_create, storage_invalid_name},
      {dir, storage_read, storage_denied},
      {"//./no-such-device", storage_read_write | storage_create | storage_truncate, storage_not_found},
  };
  for (const Case& c : cases) {
    storage_file f;
    std::string text;
    EXPECT_EQ(open_kind(f, c.path, c.flags, &text), c.kind) << c.path;
    EXPECT_FALSE(f.is_open());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the bracketed code.
    EXPECT_EQ(text.rfind("(", 0), 0u) << text;
  }
  std::string text;
  storage_file f;
  open_kind(f, dir + "/missing.db", storage_read, &text);
  EXPECT_EQ(text, "(2) The system cannot find the file specified.");
  EXPECT_EQ(access("//./no-such-device", F_OK), -1) << "a device path is never created";
}

// Pairs a Windows error code with the errno behind it. The code alone is not always enough: code 3
// gives kind 9 with ENOENT but 11 with ENOTDIR. Rows with errno 0 must be classified by the code
// alone.
TEST(Storage, KindsOfSystemCodes) {
  struct {
    DWORD code;
    int err;
    int kind;
  } cases[] = {
      {2, ENOENT, 9},   {3, ENOENT, 9},    {3, ENOTDIR, 11}, {4, EMFILE, 7},  {18, 0, 7},     {5, EACCES, 1},
      {32, EAGAIN, 1},  {33, 0, 1},        {1392, 0, 1},     {15, 0, 11},    {267, 0, 11},   {19, EROFS, 12},
      {29, 0, 12},      {31, EIO, 12},     {110, 0, 12},     {39, 0, 10},    {112, ENOSPC, 10}, {80, EEXIST, 3},
      {183, 0, 3},      {206, ENAMETOOLONG, 8}, {123, 0, 8}, {161, 0, 8},    {111, 0, 8},    {1921, ELOOP, 6},
      {87, EINVAL, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(storage_kind_of(c.code, c.err), c.kind) << c.code;
}

// Two plain readers may hold the file together, but a writer is refused while they do, and a
// reader is refused while a writer has it. The first conflicts arise within one process, so the
// rule applies to each open file and not just between processes.
TEST(Storage, PlainReadsShareAndEverythingElseIsExclusiveAcrossProcesses) {
  std::string path = tomelo::test::makeTempDir() + "/Library.db";
  write_text(path, "data");
  {
    storage_file a, b, c;
    EXPECT_EQ(open_kind(a, path, storage_read), storage_opened);
    EXPECT_EQ(open_kind(b, path, storage_read), storage_opened);
    EXPECT_EQ(open_kind(c, path, storage_read_write), storage_denied);
    a.close();
    b.close();
  }
  storage_file writer;
  ASSERT_EQ(open_kind(writer, path, storage_read_write), storage_opened);
  storage_file reader;
  std::string text;
  EXPECT_EQ(open_kind(reader, path, storage_read, &text), storage_denied);
  EXPECT_EQ(text, "(32) The process cannot access the file because it is being used by another process.");
  pid_t child = fork();
  if (child == 0) {
    storage_file other;
    // The kind travels back as the exit status. _exit skips the exit routines and stream buffers
    // copied from the parent, so the child cannot repeat the parent's output.
    _exit(open_kind(other, path, storage_write));
  }
  int status = 0;
  // Waiting here also means the child's inherited descriptors are closed before the writer is
  // closed and the file is opened again.
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), storage_denied);
  writer.close();
  EXPECT_EQ(open_kind(reader, path, storage_read_write), storage_opened);
  reader.close();
}

TEST(Storage, ReadWriteSeekFlushAndTruncation) {
  std::string path = tomelo::test::makeTempDir() + "/Name.DB";
  storage_file f;
  ASSERT_EQ(open_kind(f, path, storage_read_write | storage_create), storage_opened);
  EXPECT_STREQ(f.name(), path.c_str());
  EXPECT_EQ(f.write("0123456789", 10), 10u);
  // Whence 2 counts from the end: 10 bytes minus 4 gives position 6, so the read of 8 below
  // returns just the 4 bytes left.
  EXPECT_EQ(f.seek(-4, 2), 6u);
  char buffer[8] = {};
  EXPECT_EQ(f.read(buffer, 8), 4u);
  EXPECT_STREQ(buffer, "6789");
  EXPECT_EQ(f.seek(2, 0), 2u);
  EXPECT_EQ(f.flush(), 0);
  // Whence 1, relative to the current position, is refused with an error, so callers must work out
  // an absolute position themselves.
  EXPECT_EQ(report_of([&] { f.seek(0, 1); }), "vl_err_file - SetFilePointer failed: Invalid whence - 1");
  f.close();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.name(), nullptr);

  // Truncation needs write access; create with truncate empties the file.
  ASSERT_EQ(open_kind(f, path, storage_read | storage_truncate), storage_opened);
  f.close();
  // Opening with read and truncate succeeded, yet the contents are intact: without write access
  // the truncate flag has no effect.
  EXPECT_EQ(read_text(path), "0123456789");
  ASSERT_EQ(open_kind(f, path, storage_read_write | storage_create | storage_truncate), storage_opened);
  f.close();
  EXPECT_EQ(read_text(path), "");

  ASSERT_EQ(open_kind(f, path, storage_read_write), storage_opened);
  EXPECT_TRUE(f.same_file(path.c_str(), nullptr));
  EXPECT_FALSE(f.same_file((path + "x").c_str(), nullptr));
  // The file is removed through the object that still has it open, with no close beforehand.
  EXPECT_TRUE(f.remove());
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

// The hooks count calls from the moment they are set and fire once. After the second write is cut
// short, the third succeeds without any reset.
TEST(Storage, TestHooksFailTheNthWriteAndStopAtTheNthFlush) {
  std::string path = tomelo::test::makeTempDir() + "/hooks.db";
  storage_file f;
  ASSERT_EQ(open_kind(f, path, storage_read_write | storage_create), storage_opened);
  storage_test_fail_write(2, ENOSPC);
  EXPECT_EQ(f.write("abcd", 4), 4u);
  EXPECT_EQ(f.write("efgh", 4), 2u) << "a full disk gives a short count";
  EXPECT_EQ(f.write("ij", 2), 2u);
  // The count starts afresh, so 1 means the very next write. Unlike ENOSPC, EIO throws and leaves
  // nothing of "kl" in the file.
  storage_test_fail_write(1, EIO);
  EXPECT_EQ(report_of([&] { f.write("kl", 2); }), "vl_err_cant_write_to_file - WriteFile failed: (31) A device attached to the system is not functioning.");
  f.close();
  // Four bytes, then two of the four in "efgh", then "ij": the write after the short one continues
  // right where it ended.
  EXPECT_EQ(read_text(path), "abcdefij");

  auto crash = [&] {
    storage_file g;
    open_kind(g, path, storage_read_write);
    // The first flush returns and the second ends the process with code 7; reaching _exit(0) would
    // mean the hook did not fire. It is set inside the death test's child, so it cannot stop the
    // test program itself.
    storage_test_stop_at_flush(2, 7);
    g.flush();
    g.flush();
    _exit(0);
  };
  EXPECT_EXIT(crash(), ::testing::ExitedWithCode(7), "");
}

TEST(Paths, CaseIsKeptAndFatExtensionsReplaced) {
  std::string dir = tomelo::test::makeTempDir();
  char path[vl_full_path_size];
  // The test creates no folder Sub, so "Sub/.." has to be removed from the text of the path
  // without looking at the disk.
  std::snprintf(path, sizeof path, "%s/Sub/../Name.DB", dir.c_str());
  _VKR_get_full_path(path);
  EXPECT_EQ(std::string(path), dir + "/Name.DB");
  _VKR_get_short_path(path);
  EXPECT_STREQ(path, "Name.DB");
  char folder[] = "/data/";
  // A path ending in a slash has no file name to shorten to, which is an error and not an empty
  // result.
  EXPECT_EQ(report_of([&] { _VKR_get_short_path(folder); }), "vl_err_file - /data/");
  std::string too_long = "/" + std::string(600, 'a');
  // The path functions write their result into the caller's buffer, so the text is copied to
  // writable memory with its own terminator.
  std::vector<char> big(too_long.begin(), too_long.end());
  big.push_back('\0');
  EXPECT_EQ(report_of([&] { _VKR_get_full_path(big.data()); }), "vl_err_invalid_pathname - " + too_long);

  struct {
    const char* path;
    bool fat;
    const char* expected;
  } extensions[] = {
      {"/d/Lib.db", false, "/d/Lib.db.log"}, {"/d/Lib.db", true, "/d/Lib.log"},
      {"/d/Library", true, "/d/Library.log"}, {".dbx", true, ".dbx.log"},
      {"a.b", true, "a.b.log"},                {"/d/x.abcd", true, "/d/x.abcd.log"},
  };
  // In FAT mode the extension "db" is replaced, and a name without one gets ".log" added. The
  // names ".dbx", "a.b" and "x.abcd" keep their text and are only extended.
  for (const auto& c : extensions) {
    if (c.fat)
      setenv("VL_FATFS", "1", 1);
    else
      setenv("VL_FATFS", "", 1);
    char buffer[64];
    std::strcpy(buffer, c.path);
    add_extension(buffer, sizeof buffer, "log");
    EXPECT_STREQ(buffer, c.expected) << c.path << (c.fat ? " fat" : "");
  }
  // The environment belongs to the whole process, so the setting must not leak into later tests.
  unsetenv("VL_FATFS");
  // "/d/Lib.db.log" needs 13 characters and a terminator, 14 bytes in all, which does not fit in
  // 12. The report still shows the complete name.
  char small[12] = "/d/Lib.db";
  EXPECT_EQ(report_of([&] { add_extension(small, sizeof small, "log"); }), "vl_err_invalid_pathname - /d/Lib.db.log");
}

TEST(Paths, ModesAndTemporaryFiles) {
  std::string dir = tomelo::test::makeTempDir();
  write_text(dir + "/rw", "x");
  write_text(dir + "/ro", "x");
  chmod((dir + "/ro").c_str(), 0444);
  // Modes are returned as plain numbers: 438 is octal 0666 and 292 is octal 0444.
  EXPECT_EQ(_VKR_get_mode((dir + "/rw").c_str()), 438);
  EXPECT_EQ(_VKR_get_mode((dir + "/ro").c_str()), 292);
  EXPECT_EQ(_VKR_get_mode((dir + "/none").c_str()), -1);
  EXPECT_EQ(_VKR_delete_file((dir + "/rw").c_str()), 1);
  EXPECT_EQ(_VKR_delete_file((dir + "/rw").c_str()), 0);

  std::string tmp = _VKR_get_tmp_dir();
  EXPECT_NE(tmp.back(), '/');
  // The returned folder has no trailing slash while TMPDIR may have one, so only the common length
  // is compared. TMPDIR must be set, as a std::string cannot be built from a null pointer.
  EXPECT_EQ(tmp, std::string(std::getenv("TMPDIR")).substr(0, tmp.size()));
  char name[MAX_PATH];
  ASSERT_NE(_VKR_get_tmp_filename(dir.c_str(), "VLT_db", name), 0u);
  struct stat st {};
  // The call creates the file as well as choosing its name, with access for the owner alone.
  ASSERT_EQ(stat(name, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::string(name).rfind(dir + "/", 0), 0u);
}

namespace {
// Rounds the address down to its page, for instance 0x30001010 to 0x30001000 with 4096-byte pages.
// It grants reading and writing whatever the kind of fault, so one fault per page is enough.
void open_for_any_access(char* address, int) {
  char* page = address - reinterpret_cast<uintptr_t>(address) % vl_system_page_size();
  vl_protect_memory(page, vl_system_page_size(), vl_read_write);
}
}  // namespace

// The kernel answers EFAULT instead of faulting on a page not fetched yet.
TEST(Storage, ReadsAndWritesWorkOnPagesNotFetchedYet) {
  char* start = nullptr;
  unsigned size = 0;
  vl_get_address_space(nullptr, 0, &start, &size);
  vl_vlt_establish_mem_signal_handler(open_for_any_access);
  _VKR_fault_handler scope;
  unsigned page = vl_system_page_size();
  vl_map_memory(start, page, vl_no_access);
  vl_map_memory(start + page, page, vl_no_access);
  // Eleven bytes include the terminator, which the string comparison at the end relies on. The
  // alias view is writable while the page's own address stays protected.
  std::memcpy(vl_alias_memory(start), "persistent", 11);

  std::string path = tomelo::test::makeTempDir() + "/pages.db";
  storage_file f;
  ASSERT_EQ(open_kind(f, path, storage_read_write | storage_create), storage_opened);
  // The source page is still closed to access here, and so is the target page of the read below.
  // Full counts show that both calls got the pages opened and completed the transfer.
  EXPECT_EQ(f.write(start, page), page);
  EXPECT_EQ(f.seek(0, 0), 0u);
  EXPECT_EQ(f.read(start + page, page), page);
  EXPECT_STREQ(start + page, "persistent");
  f.close();
  vl_unreserve_memory(start, size);
}
