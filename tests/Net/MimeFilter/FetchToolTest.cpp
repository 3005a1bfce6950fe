// tomelo-fetch: a document bound through the installed filters, and the background filtering, as run from a shell.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tests/Net/MimeFilter/FilterFixture.h"
#include "tests/support/TestHome.h"

namespace fs = std::filesystem;

namespace filtertest {
namespace {

// Runs the tomelo-fetch program in a shell, with the real kit, and checks its exit code and both
// output streams. The child inherits TOMELO_PROGRAM_DIR from SetUp and so works with the same
// program folder as the test.
struct ToolRun {
  int code;
  std::string out, err;
};

class FetchToolTest : public FilterTest {
 protected:
  FetchToolTest() : FilterTest(true) {}
  ToolRun run(const std::string& arguments) {
    std::string out = work_ + "/out", err = work_ + "/err";
    // The arguments go into the shell command as they are, so a caller must quote whatever the
    // shell would split.
    std::string command = "'" + tomelo::test::binDir() + "/tomelo-fetch' " + arguments + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    // A run ended by a signal has no exit code and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  }
  std::string copy(const char* name) {
    // Throws if the copy already exists, so a fixture can be copied once per test.
    fs::copy_file(fixture(name), work_ + "/" + name);
    return "file://" + work_ + "/" + name;
  }
};

TEST_F(FetchToolTest, FetchesThroughTheFiltersAndFiltersInTheBackground) {
  if (!fs::exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed: the document cannot be converted";
  ToolRun fetched = run(copy("two.rtf"));
  EXPECT_EQ(fetched.code, 0) << fetched.err;
  EXPECT_NE(fetched.out.find("Hello RTF world."), std::string::npos) << fetched.out;
  EXPECT_NE(fetched.err.find("mime text/html\n"), std::string::npos) << fetched.err;

  std::string picture = copy("pic.tga");
  ToolRun filtered = run("--background " + picture);
  EXPECT_EQ(filtered.code, 0);
  EXPECT_EQ(filtered.out, "filter 0\ncached image/gif\n");
  ToolRun plain = run("--background 'file://" + work_ + "/nothing.txt'");
  EXPECT_EQ(plain.out, "filter 0\ncached none\n");
  EXPECT_EQ(run("").code, 2) << "no URL";
}

}  // namespace
}  // namespace filtertest
