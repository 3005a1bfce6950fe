// The circular log of error reports, written by child processes so that each starts afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "Os/Utils/TErr.h"
#include "tests/support/TestHome.h"

namespace {

// Runs `reports` in a child process whose log goes to `path` (or is switched off).
void inChild(const std::string& path, bool noLog, const std::function<void()>& reports) {
  // The reports run in a forked copy because the environment and the state inside TErr belong to
  // the process: what the child sets disappears with it, and later tests see neither.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // One branch sets the variable and the other clears it, so a value inherited from the shell
    // that started the tests cannot decide the result.
    if (noLog)
      setenv("TomeloNoLog", "", 1);
    else
      unsetenv("TomeloNoLog");
    setenv("TomeloLog", path.c_str(), 1);
    // As in a new process: an earlier test of this one may have logged, which read the environment
    // and opened its file; a renamed log reads the environment again at its next record.
    TErr::setLogFilename("");
    reports();
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice. The status is 0 whatever the log holds, so a failed
    // expectation inside `reports` would go unnoticed; the checks belong in the parent, on the
    // file.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash in the child ends it by a signal, makes WIFEXITED false and so fails here. ASSERT_TRUE
  // returns from this helper alone, and the calling test still goes on to its own checks.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string readAll(const std::string& path) {
  // A file that cannot be opened gives an empty string, so a missing log shows up as a failed
  // search in the test. Binary mode keeps the \r\n line ends that the tests compare.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests that expect no file need a folder without an earlier log, so call this once per test
// and keep the result for both the child and the check.
std::string logPath() { return tomelo::test::makeTempDir("log") + "/Tomelo.log"; }

// Declared as an array, not a pointer, so that `sizeof kMarker - 1` gives the text's length
// without its terminating zero.
const char kMarker[] = "****** End of Log File\r\n";

TEST(TErrLog, OutputFlagAloneWritesNothing) {
  std::string path = logPath();
  inChild(path, false, [] { TErr::trace(TErr::D_OUT, TErr::G_INF, TErr::NO_ID, __FILE__, __LINE__, "x"); });
  // A nonzero result from access means that there is no such file: without D_LOG the log is not
  // even created.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(TErrLog, NoLogWithAnEmptyValueSwitchesLoggingOff) {
  std::string path = logPath();
  inChild(path, true, [] { TErr::trace(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, __FILE__, __LINE__, "x"); });
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(TErrLog, InlineReportIsOneRecordFollowedByTheMarker) {
  std::string path = logPath();
  inChild(path, false, [] {
    // %1 takes a string, while %2!d! carries its own printf format for the integer 3. The expected
    // record drops the folders of the source path and pads the line number 42 to #0042.
    TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "/src/Os/Utils/TErrTest.cpp", 42,
                "Library (%1) loaded %2!d! times", "Neutral.plr", 3);
  });
  std::string text = readAll(path);
  // The time changes from run to run, so a pattern stands in for it. The doubled backslashes reach
  // the regex as \d, whereas the final \r\n are already real characters in the string.
  std::regex record(
      "<WARN> \\d{2} [A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2} ID:NO_ID     TErrTest.cpp #0042 - "
      "Library \\(Neutral.plr\\) loaded 3 times\r\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, record)) << text;
  // A match at position 0 followed by exactly the marker leaves no room for a second record or
  // stray bytes.
  EXPECT_EQ(m.position(0), 0);
  EXPECT_EQ(text.substr(m.length(0)), kMarker);
}

TEST(TErrLog, ReportWithAnIdentifierAndNoTextsLogsAnEmptyMessage) {
  std::string path = logPath();
  // The identifier 7 is padded to ID:007, and with no message text the record ends right after the
  // dash and space.
  inChild(path, false, [] { TErr::trace(TErr::D_LOG, TErr::G_FAT, 7, "a.cpp", 5); });
  std::string text = readAll(path);
  EXPECT_NE(text.find("<FATL> "), std::string::npos);
  EXPECT_NE(text.find(" ID:007 "), std::string::npos);
  EXPECT_NE(text.find("a.cpp #0005 - \r\n****** End of Log File\r\n"), std::string::npos) << text;
}

TEST(TErrLog, LapOf1001RecordsWrapsToTheStart) {
  std::string path = logPath();
  // Record 1001 still goes at the end of the file, but the marker then moves to the start. Record
  // 1002 is written over that marker and pushes a new one behind itself.
  inChild(path, false, [] {
    for (int i = 1; i <= 1001; ++i) TErr::trace(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "f.cpp", i, "r%1!d!", i);
  });
  std::string lap = readAll(path);
  // Searching backwards from position 0 can match nowhere but at 0, so this is a test for a
  // prefix.
  EXPECT_EQ(lap.rfind(kMarker, 0), 0u) << "marker at the start after record 1001";
  EXPECT_NE(lap.find("- r1001\r\n"), std::string::npos);

  // The same path is used again, so this child finds a file whose marker stands at its very start.
  inChild(path, false, [] {
    for (int i = 1; i <= 1002; ++i) TErr::trace(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "f.cpp", i, "r%1!d!", i);
  });
  std::string wrapped = readAll(path);
  size_t firstEnd = wrapped.find("\r\n");
  EXPECT_NE(wrapped.substr(0, firstEnd).find("- r1002"), std::string::npos);
  // The 2 skips the \r\n that ends the first record; the marker must follow without a gap.
  EXPECT_EQ(wrapped.compare(firstEnd + 2, sizeof kMarker - 1, kMarker), 0);
  EXPECT_NE(wrapped.find("- r1001\r\n"), std::string::npos) << "the old lap stays behind the marker";
}

TEST(TErrLog, WithoutTomeloLogTheLogIsInTheDataFolder) {
  // XDG_DATA_HOME must be set before this test, since building a std::string from a null pointer
  // is not allowed.
  std::string expected = std::string(getenv("XDG_DATA_HOME")) + "/Tomelo/Tomelo.log";
  // Forked by hand because inChild would set TomeloLog, the very variable that has to be absent
  // here.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsetenv("TomeloNoLog");
    unsetenv("TomeloLog");
    TErr::setLogFilename("");  // as in a new process: the next record reads the environment
    TErr::trace(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "f.cpp", 1, "here");
    // The exit status carries the comparison back to the parent, 0 for a match. The name is tested
    // for null first, as a std::string cannot be compared with a null pointer.
    _exit(TErr::getLogFilename() && expected == TErr::getLogFilename() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(readAll(expected).find(" - here\r\n"), std::string::npos);
}

TEST(TErrLog, BadInsertLogsTheRawText) {
  std::string path = logPath();
  // %3 has no argument to match, and the record must then hold the text as it was passed, percent
  // sign included.
  inChild(path, false, [] { TErr::trace(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "f.cpp", 1, "needs %3 here"); });
  EXPECT_NE(readAll(path).find(" - needs %3 here\r\n"), std::string::npos);
}

}  // namespace
