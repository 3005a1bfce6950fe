// View in browser: which addresses may go, and the argv started from the registry's open command of ".htm".
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Interface/Main/TViewInBrowser.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/support/TestHome.h"

namespace {

// Replaces the process starter with a lambda, so View runs its whole path without opening a
// browser. Each attempted argv lands in started_, and a test sets failures_ before calling View to
// make that many first attempts fail.
class ViewInBrowserTest : public ::testing::Test {
 protected:
  ViewInBrowserTest() {
    CoInitialize(nullptr);
    tomelo::shell::ClearRecordedLaunches();
    tomelo::shell::SetLauncher([this](const std::vector<std::string>& argv, const std::string&) {
      started_.push_back(argv);
      // The argv is already pushed when the size is compared: with failures_ = 1 the first call
      // sees 1 <= 1 and fails, the second sees 2 <= 1 and returns 42. ShellExecute results above
      // 32 mean success.
      return started_.size() <= static_cast<size_t>(failures_) ? SE_ERR_FNF : 42;
    });
    page_ = tomelo::test::makeTempDir() + "/page.htm";
    // The temporary stream closes at the end of this statement, so the page is on disk before a
    // test body runs.
    std::ofstream(page_) << "<html></html>";
  }
  ~ViewInBrowserTest() override {
    // The lambda holds this fixture's pointer and must not outlive it.
    tomelo::shell::SetLauncher(nullptr);
    CoUninitialize();
  }
  // Returns void because ASSERT_ macros need it; a failure leaves only this helper, and the
  // calling test carries on.
  static void setCommand(const char* command) {
    TRegKey reg;
    ASSERT_EQ(reg.Create(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command"), ERROR_SUCCESS);
    ASSERT_EQ(reg.SetValue(command), ERROR_SUCCESS);
  }

  std::vector<std::vector<std::string>> started_;
  int failures_ = 0;
  std::string page_;
};

TEST_F(ViewInBrowserTest, TheSeededCommandGetsTheAddressAsOneArgument) {
  const std::string url = "file://" + page_;
  EXPECT_TRUE(TViewInBrowser::View(url.c_str()));
  ASSERT_EQ(started_.size(), 1u);
  ASSERT_EQ(started_[0].size(), 2u);
  EXPECT_NE(started_[0][0].find("xdg-open"), std::string::npos);
  EXPECT_EQ(started_[0][1].find("file://"), 0u);
  EXPECT_NE(started_[0][1].find("page.htm"), std::string::npos);
}

TEST_F(ViewInBrowserTest, PercentOneIsReplacedInPlaceElseTheAddressComesLast) {
  const std::string url = "file://" + page_;
  struct Case {
    const char* command;
    // For the first command, before has 2 words and after has 1, so argv must have 4 with the
    // address at index 2.
    std::vector<std::string> before, after;  // the words around the address
  } cases[] = {
      {"\"/bin/echo\" -url \"%1\" -x", {"/bin/echo", "-url"}, {"-x"}},
      {"/bin/echo --new-window", {"/bin/echo", "--new-window"}, {}},
      {"/bin/echo \"a b\" %1", {"/bin/echo", "a b"}, {}},
  };
  for (const Case& c : cases) {
    started_.clear();
    setCommand(c.command);
    EXPECT_TRUE(TViewInBrowser::View(url.c_str())) << c.command;
    ASSERT_EQ(started_.size(), 1u) << c.command;
    const std::vector<std::string>& argv = started_[0];
    // Must be fatal, since the iterator arithmetic below relies on this length.
    ASSERT_EQ(argv.size(), c.before.size() + 1 + c.after.size()) << c.command;
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + c.before.size()), c.before) << c.command;
    EXPECT_NE(argv[c.before.size()].find("page.htm"), std::string::npos) << c.command;
    EXPECT_EQ(std::vector<std::string>(argv.begin() + c.before.size() + 1, argv.end()), c.after) << c.command;
  }
}

TEST_F(ViewInBrowserTest, AFailedStartFallsBackToTheBrowserProgram) {
  setCommand("/bin/echo %1");
  failures_ = 1;
  EXPECT_TRUE(TViewInBrowser::View(("file://" + page_).c_str()));
  const auto launches = tomelo::shell::RecordedLaunches();
  // The failed attempt is recorded too, so the fallback is entry 1.
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1].file, "IEXPLORE.EXE");
  EXPECT_EQ(launches[1].parameters, launches[0].parameters);
}

TEST_F(ViewInBrowserTest, OnlyReadablePagesOfTheWebOrOfFilesGo) {
  const std::string dir = page_.substr(0, page_.rfind('/'));
  // This file exists, so its refusal can't come from being absent, unlike missing.htm.
  std::ofstream(dir + "/data.bin") << "x";
  const std::string refused[] = {
      "",
      "internal://neutral/10015",
      "ftp://example.org/page.htm",
      "javascript:alert(1)",
      "mailto:someone@example.org",
      "file://" + dir + "/missing.htm",
      "file://" + dir + "/data.bin",
  };
  for (const std::string& url : refused) {
    CString copy(url.c_str());
    // The empty address is tried through View alone.
    if (!url.empty()) {
      EXPECT_FALSE(TViewInBrowser::IsViewableInBrowser(copy)) << url;
    }
    EXPECT_FALSE(TViewInBrowser::View(url.c_str())) << url;
  }
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(tomelo::shell::RecordedLaunches().empty());
}

}  // namespace
