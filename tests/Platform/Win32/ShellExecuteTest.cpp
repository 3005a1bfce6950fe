// ShellExecute: the argv built for programs, command lines, documents, addresses and the browser; refusals; recording; a real start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win32/ShellExecute.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

using Words = std::vector<std::string>;
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

// The fixture puts a small executable script and a plain document in a fresh folder, and swaps the
// real process start for a launcher that only notes the words and the working folder it was given.
// A test that wants a real start must take that launcher out first.
class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = makeTempDir("shell");
    program = folder + "/player";
    // The script writes its arguments to its own path plus ".out", so a test can read back exactly
    // what a started program received.
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > \"$0.out\"\n";
    ::chmod(program.c_str(), 0700);
    document = folder + "/notes.txt";
    std::ofstream(document) << "text";
    tomelo::shell::ClearRecordedLaunches();
    // The launcher captures this fixture, so TearDown has to unset it before the fixture is gone.
    // It returns 42, a value above 32, which is how ShellExecute reports success.
    tomelo::shell::SetLauncher([this](const Words& argv, const std::string& dir) {
      started.push_back(argv);
      startedIn = dir;
      return 42;
    });
  }
  void TearDown() override {
    tomelo::shell::SetLauncher(nullptr);
    tomelo::shell::ClearRecordedLaunches();
    removeTree(folder);
  }
  std::string folder, program, document, startedIn;
  std::vector<Words> started;
};

TEST_F(ShellExecuteTest, WhatIsStartedForEachKindOfCall) {
  struct Case {
    const char* verb;
    std::string file, parameters;
    intptr_t result;
    Words argv;
  };
  // The order of the rows matters: the checks after the loop pick the seventh row by index 6 and
  // the last one by back().
  const Case cases[] = {
      {"open", program, "--clip \"Tomelo Tour\" -x", 42, {program, "--clip", "Tomelo Tour", "-x"}},
      {nullptr, program, "", 42, {program}},
      {"open", "\"" + program + "\" tour.swf \"a b\"", "", 42, {program, "tour.swf", "a b"}},
      {"open", "\"" + program + "\" tour.swf", "-v", 42, {program, "tour.swf", "-v"}},
      {"open", document, "", 42, {"xdg-open", document}},
      {"open", "http://example.org/a b", "", 42, {"xdg-open", "http://example.org/a b"}},
      {"open", "IEXPLORE.EXE", "www.example.org/asp/GetClips.asp?a=1&ClipName=T", 42,
       {"xdg-open", "https://www.example.org/asp/GetClips.asp?a=1&ClipName=T"}},
      {"open", "iexplore.exe", "http://example.org/", 42, {"xdg-open", "http://example.org/"}},
      // Refused: a program by a relative name, a line whose first word is no program, a missing file, other verbs.
      {"open", "player", "", SE_ERR_FNF, {}},
      {"open", "sh -c 'rm -rf ~'", "", SE_ERR_FNF, {}},
      {"open", folder + "/missing.doc", "", SE_ERR_FNF, {}},
      {"print", document, "", SE_ERR_NOASSOC, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " | " + c.parameters);
    // Emptied for each row, so that a refused call can't pass or fail on the words of the row
    // before it.
    started.clear();
    const auto result = reinterpret_cast<intptr_t>(ShellExecute(nullptr, c.verb, c.file.c_str(), c.parameters.c_str(),
                                                                folder.c_str(), kShowNormal));
    EXPECT_EQ(result, c.result);
    // A row without words stands for a refusal: the launcher must not have been reached at all.
    if (c.argv.empty()) {
      EXPECT_TRUE(started.empty());
      continue;
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front(), c.argv);
    EXPECT_EQ(startedIn, folder);
  }
  const auto recorded = tomelo::shell::RecordedLaunches();
  // Refused calls are recorded too, so there is one record for each row, not one for each start.
  ASSERT_EQ(recorded.size(), std::size(cases));
  EXPECT_EQ(recorded[6].file, "IEXPLORE.EXE");
  EXPECT_EQ(recorded[6].show, kShowNormal);
  EXPECT_EQ(recorded.back().result, SE_ERR_NOASSOC);
}

TEST_F(ShellExecuteTest, WithoutADisplayNothingStartsAndARealStartRunsTheProgramWithoutAShell) {
  tomelo::shell::SetLauncher(nullptr);
  const char* headless = std::getenv("TOMELO_HEADLESS");
  setenv("TOMELO_HEADLESS", "1", 1);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", program.c_str(), "a", nullptr, kShowNormal)),
            SE_ERR_NOASSOC);
  EXPECT_FALSE(::access((program + ".out").c_str(), F_OK) == 0);
  ASSERT_EQ(tomelo::shell::RecordedLaunches().size(), 1u);
  // The refused start still records the words it would have run.
  EXPECT_EQ(tomelo::shell::RecordedLaunches()[0].argv, (Words{program, "a"}));

  const char* display = std::getenv("DISPLAY");
  setenv("TOMELO_HEADLESS", "0", 1);
  setenv("DISPLAY", ":424242", 1);  // a display that is never opened: the program is only started
  // The quotes group x;y into one word and $HOME stays as typed. A shell would have cut the line
  // at the semicolon and expanded the variable.
  EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", program.c_str(), "\"x;y\" $HOME", folder.c_str(),
                                                    kShowNormal)),
            32);
  std::string out;
  // The program runs on its own after ShellExecute returns, so its output is polled, up to 200
  // times with 10 ms between tries, about two seconds. A file that exists but is still empty
  // counts as not ready.
  for (int i = 0; i < 200 && out.empty(); ++i) {
    std::ifstream written(program + ".out");
    std::getline(written, out);
    if (out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(out, "x;y $HOME") << "each word reaches the program as it is";
  if (display) setenv("DISPLAY", display, 1);
  else unsetenv("DISPLAY");
  if (headless) setenv("TOMELO_HEADLESS", headless, 1);
  else unsetenv("TOMELO_HEADLESS");
}

TEST(SplitCommandLine, QuotesGroupAndBlanksSeparate) {
  // Quotes inside a word join its parts, so d"e f"g becomes "de fg", and a bare pair of quotes
  // yields an empty word instead of vanishing.
  EXPECT_EQ(tomelo::shell::SplitCommandLine("  a \"b c\"  d\"e f\"g \"\" "), (Words{"a", "b c", "de fg", ""}));
  EXPECT_TRUE(tomelo::shell::SplitCommandLine("   ").empty());
}

}  // namespace
}  // namespace tomelo::test
