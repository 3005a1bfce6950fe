// The private-profile calls: look-ups without case, quotes and blanks, defaults, capacity, and edits that keep the other lines.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Win32/Profile.h"
#include "tests/support/TestHome.h"

namespace {

// Tests reading and writing of private profile files in a temporary folder. Look-ups go through a
// helper that returns the default text when nothing is found, so a missing key and an empty value
// stay distinct. Writes are judged by the raw bytes of the file, line ends included, which shows
// that the other lines survive an edit.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string lookUp(const std::string& file, const char* section, const char* key, DWORD size = 256) {
  char buffer[256] = {};
  GetPrivateProfileString(section, key, "key not found", buffer, size, file.c_str());
  return buffer;
}

TEST(Profile, ValuesAreFoundWithoutCaseAndCleaned) {
  const std::string file = tomelo::test::makeTempDir("profile") + "/p.ini";
  // The same key stands first in another section and again later in the right one, so a search
  // that ignores sections or takes the last match gives a wrong value.
  std::ofstream(file, std::ios::binary) << "[other]\r\nname=wrong\r\n[Parameters]\r\n Name = a value  \r\n"
                                           "quoted=\"- kept /\"\r\nempty=\r\nname=second\r\n";
  struct Case {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"parameters", "NAME", "a value"},  // the first of two wins
      {"PARAMETERS", "quoted", "- kept /"},
      {"parameters", "empty", ""},
      {"parameters", "missing", "key not found"},
      {"absent", "name", "key not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookUp(file, c.section, c.key), c.value) << c.section << "/" << c.key;
  // A size of 4 leaves room for three characters and the zero.
  EXPECT_EQ(lookUp(file, "parameters", "name", 4), "a v") << "cut at the buffer";
  EXPECT_EQ(lookUp(file + ".none", "parameters", "name"), "key not found");
}

TEST(Profile, WritesReplaceAddAndRemoveKeepingTheRest) {
  const std::string file = tomelo::test::makeTempDir("profile") + "/exit.ini";
  EXPECT_TRUE(WritePrivateProfileString("ADRTP", "ExitCode", "1", file.c_str()));
  EXPECT_EQ(read(file), "[ADRTP]\r\nExitCode=1\r\n");
  EXPECT_TRUE(WritePrivateProfileString("adrtp", "exitcode", "0", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("ADRTP", "Other", "x", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("More", "k", "v", file.c_str()));
  // A replaced line takes the key spelling of the latest call, while the section line keeps its
  // first spelling.
  EXPECT_EQ(read(file), "[ADRTP]\r\nexitcode=0\r\nOther=x\r\n[More]\r\nk=v\r\n");
  // A null value removes the key's line.
  EXPECT_TRUE(WritePrivateProfileString("ADRTP", "Other", nullptr, file.c_str()));
  // A line break in the value would start a line of its own, so the write is refused and the file
  // stays as it was.
  EXPECT_FALSE(WritePrivateProfileString("ADRTP", "Bad", "two\r\nlines", file.c_str()));
  EXPECT_EQ(read(file), "[ADRTP]\r\nexitcode=0\r\n[More]\r\nk=v\r\n");
  EXPECT_FALSE(WritePrivateProfileString("ADRTP", "ExitCode", "0", "/nonexistent/folder/exit.ini"));
}

}  // namespace
