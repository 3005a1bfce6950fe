// tomelo-export: a book made in a fresh home exported as a zipped Web book, its reports one line each.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

using tlshare::test::exportTool;
using tlshare::test::ToolRun;

TEST(ExportTool, MakesTheBookExportsItAndPrintsEachReport) {
  const std::string home = tomelo::test::makeTempDir("tool");
  const std::string target = home + "/Trip.zip";
  const ToolRun made = exportTool(home, "--make zip Trip '" + target + "'");
  ASSERT_EQ(made.status, 0) << made.output;
  std::stringstream lines(made.output);
  std::vector<std::string> kinds;
  std::string last9;
  for (std::string line; std::getline(lines, line);) {
    kinds.push_back(line.substr(0, line.find(' ')));
    if (line.rfind("9 ", 0) == 0) last9 = line;
  }
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "3"), kinds.end()) << made.output;
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "4"), kinds.end()) << made.output;
  EXPECT_EQ(last9, "9 100 ") << made.output;
  EXPECT_NE(made.output.find("1 0 Exporting\n"), std::string::npos) << made.output;
  EXPECT_EQ(tlshare::test::fixedMembers(target),
            (std::vector<std::string>{"enu/", "enu/language.txt", "hitech/", "hitech/look.txt", "index.htm", "sticker.js", "webbook.txt",
                                      "webbook/", "webbook/author.htm", "webbook/book.ico", "webbook/book.js", "webbook/index.htm", "webbook/indexleft.htm",
                                      "webbook/indexright.htm", "webbook/photo.gif", "webbook/reader.js", "webbook/summary.htm",
                                      "webbook/summarymenu.htm", "webbook/summarystart.htm"}));

  const ToolRun again = exportTool(home, "zip Trip '" + target + "'");
  EXPECT_EQ(again.status, 1) << "the target exists: " << again.output;
  std::filesystem::remove(target);
  EXPECT_EQ(exportTool(home, "zip Trip '" + target + "'").status, 0) << "the book made before is found";
  EXPECT_EQ(exportTool(home, "zip Elsewhere '" + home + "/other.zip'").status, 1) << "no such book";
  EXPECT_EQ(exportTool(home, "tar Trip x").status, 1);

  // The self-extracting program installs the same book headless, with the reader values filled in.
  const std::string program = home + "/Trip.bin";
  ASSERT_EQ(exportTool(home, "program Trip '" + program + "'").status, 0);
  const std::string installed = home + "/installed";
  const std::string install = "env -u DISPLAY TOMELO_HOME='" + home + "/reader' XDG_DESKTOP_DIR='" + home + "/Desktop' '" +
                              program + "' --install-dir '" + installed + "' > /dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(install.c_str())), 0);
  EXPECT_TRUE(std::filesystem::exists(installed + "/index.htm"));
  const std::string reader = tlshare::test::readAll(installed + "/webbook/reader.js");
  EXPECT_NE(reader.find("var ReaderUser = \"{00000000-0000-0000-0000-000000000001}\";"), std::string::npos) << reader;
  EXPECT_NE(reader.find("var WebBookID = \"{"), std::string::npos) << reader;
}

}  // namespace
