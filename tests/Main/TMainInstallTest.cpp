// The install step into a prefix: the program with its libraries and packs, its desktop entry, book type and icons, and "/regserver" as the desktop then sees it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Win32/Programs.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestHome.h"

using namespace tomelo::test;
namespace fs = std::filesystem;

namespace {

// Installs the build into a temporary prefix with cmake, then questions the result with the
// desktop's own tools rather than with the program's code. SetUp performs the install for each
// test; the tests then inspect files directly or send commands through inSession, whose
// environment ties the tools to the prefix's share folder and a fresh home. Registration is judged
// by the mimeapps.list that these commands leave in that home, so the order of register,
// unregister and choosing another application matters.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const std::string& path) {
  // A PNG opens with an 8-byte signature, then the header chunk's length and name, 4 bytes each,
  // so width starts at byte 16 and height at 20; hence the minimum of 24. A missing, short or
  // foreign file gives {0, 0}, which matches no expected icon size.
  const std::string png = readAll(path);
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  // Big-endian: bytes 00 00 01 00 give 256. The uint8_t casts keep a byte of 0x80 or more from
  // being sign-extended into the higher bits.
  auto be32 = [&](size_t at) {
    return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 | int(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

// A desktop session of its own: the prefix's data as the user's data folder, a fresh configuration.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before anything is installed, and the test body does not run.
    for (const char* tool : {"desktop-file-validate", "xdg-mime", "gio", "update-mime-database"})
      if (tomelo::win32::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed (tools/deps.sh installs it)";
    // The build tree is taken to be the parent of the folder that holds the built programs.
    const std::string build = fs::path(binDir()).parent_path().string();
    std::string out;
    ASSERT_EQ(tomelo::win32::RunProgram({"cmake", "--install", build, "--prefix", prefix}, &out), 0) << out;
  }
  // The command's exit status and standard output, run in the desktop session.
  std::string inSession(const std::vector<std::string>& argv, int* status = nullptr) const {
    // The child can hand back one text only, so it puts the exit code on the first line and the
    // output after it: "0\ntomelo.desktop\n" splits into status 0 and "tomelo.desktop\n". Only the
    // first newline separates; later ones belong to the output.
    const std::string answer = answerOfChild(environment(), [argv] {
      std::string out;
      const int code = tomelo::win32::RunProgram(argv, &out);
      return std::to_string(code) + "\n" + out;
    });
    const size_t line = answer.find('\n');
    if (status) *status = std::atoi(answer.substr(0, line).c_str());
    return line == std::string::npos ? std::string() : answer.substr(line + 1);
  }
  // XDG_DATA_HOME makes the installed entry, type and icons the user's own data. The desktop
  // variables are emptied so that xdg-mime does not pick the tools of whatever desktop the tests
  // happen to run under.
  std::vector<std::string> environment() const {
    return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + prefix + "/share",
            "TOMELO_HOME=" + home + "/registry", "TOMELO_HEADLESS=1", "XDG_CURRENT_DESKTOP=", "DESKTOP_SESSION=",
            "KDE_FULL_SESSION=", "GNOME_DESKTOP_SESSION_ID="};
  }

  // Both folders are made while the fixture is constructed, before SetUp needs the prefix, and
  // anew for each test, so no registration carries over.
  std::string prefix = makeTempDir("prefix");
  std::string home = makeProgramHome();
};

TEST_F(Install, ThePrefixHoldsTheProgramItsEntryItsBookTypeAndItsIcons) {
  // Resolving both names shows that they lead to one file; canonical throws if either is missing.
  EXPECT_EQ(fs::canonical(prefix + "/bin/tomelo"), fs::canonical(prefix + "/lib/tomelo/tomelo"));
  for (const char* file : {"libPlatformWin32.so", "TLCache.so", "Languages", "Skins", "Sounds"})
    EXPECT_TRUE(fs::exists(prefix + "/lib/tomelo/" + file)) << file;

  const std::string entry = prefix + "/share/applications/tomelo.desktop";
  std::string out;
  EXPECT_EQ(tomelo::win32::RunProgram({"desktop-file-validate", entry}, &out), 0) << out;
  // The validator can exit with 0 and still print warnings, so silence is demanded too.
  EXPECT_EQ(out, "");
  // The newlines at both ends make this match the whole line, with the absolute path of this
  // prefix.
  EXPECT_NE(readAll(entry).find("\nExec=" + prefix + "/bin/tomelo %f\n"), std::string::npos) << readAll(entry);
  EXPECT_NE(readAll(entry).find("\nMimeType=application/x-tomelo-book;\n"), std::string::npos);

  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(pngSize(folder + "/apps/tomelo.png"), std::make_pair(size, size)) << size;
    EXPECT_EQ(pngSize(folder + "/mimetypes/application-x-tomelo-book.png"), std::make_pair(size, size)) << size;
  }

  // A book archive is a zip: the desktop knows it by its name, and a zip without the name stays a zip.
  const std::string book = home + "/Trip.plx", nameless = home + "/Trip";
  // The explicit length of 10 keeps the zero bytes, at which a plain C string would end. Both
  // files get the same 50 bytes, so only the name can account for different types.
  for (const std::string& file : {book, nameless})
    std::ofstream(file, std::ios::binary) << std::string("PK\x03\x04\x14\0\0\0\0\0", 10) << std::string(40, '\0');
  EXPECT_NE(inSession({"gio", "info", "-a", "standard::content-type", book}).find("application/x-tomelo-book"),
            std::string::npos);
  EXPECT_NE(inSession({"gio", "info", "-a", "standard::content-type", nameless}).find("application/zip"),
            std::string::npos);
}

TEST_F(Install, RegserverMakesTheProgramTheBooksDefaultApplicationAndUnregserverTakesItBack) {
  const std::string mimeapps = home + "/config/mimeapps.list";
  int status = -1;
  inSession({prefix + "/bin/tomelo", "/regserver"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(inSession({"xdg-mime", "query", "default", "application/x-tomelo-book"}), "tomelo.desktop\n");
  EXPECT_NE(readAll(mimeapps).find("application/x-tomelo-book=tomelo.desktop"), std::string::npos) << readAll(mimeapps);

  inSession({prefix + "/bin/tomelo", "/unregserver"}, &status);
  EXPECT_EQ(status, 0);
  // The user's list is read instead of asking xdg-mime, which may answer with an entry that merely
  // declares the type, without a default having been set.
  EXPECT_EQ(readAll(mimeapps).find("application/x-tomelo-book=tomelo.desktop"), std::string::npos) << readAll(mimeapps);

  // Another application the user chose stays the default.
  std::ofstream(prefix + "/share/applications/other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=application/x-tomelo-book;\n";
  // The entry file has to exist before it is made the default. The unregistration that follows
  // then meets a list naming another application, and must leave that choice alone.
  inSession({"xdg-mime", "default", "other.desktop", "application/x-tomelo-book"});
  inSession({prefix + "/bin/tomelo", "/unregserver"}, &status);
  EXPECT_EQ(inSession({"xdg-mime", "query", "default", "application/x-tomelo-book"}), "other.desktop\n");
}

}  // namespace
