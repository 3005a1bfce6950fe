// Version blocks read from a pack, from the platform library's own file and from the test program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Version.h"
#include "Resources/ProductInfo.h"
#include "tests/Platform/Win32/ResTestPaths.h"
#include "tests/support/TestHome.h"

namespace {

// These tests check the version block calls from end to end: versionOf reads a file's raw block
// into a byte vector, and query and translation look values up in it through VerQueryValue.
// VerQueryValue hands back pointers into the block, so the vector has to outlive them; both
// helpers copy the value out before they return. An empty vector stands for a failed read, which
// is why the tests assert that it holds something before they query it. The last test turns to
// files without a block, where the error code matters, and to a block cut short.
std::vector<BYTE> versionOf(const std::string& path) {
  // Starts at 1 so that the check for 0 proves the call wrote to it.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  // A block that has a size but cannot be read is cleared, so callers see the same empty vector as
  // for a file with no block.
  if (size && !GetFileVersionInfo(path.c_str(), 0, size, block.data())) block.clear();
  return block;
}

// The text of a value, or "<none>".
std::string query(const std::vector<BYTE>& block, const std::string& sub) {
  LPVOID p = nullptr;
  UINT len = 0;
  if (!VerQueryValue(block.data(), sub.c_str(), &p, &len)) return "<none>";
  std::string text(static_cast<const char*>(p));
  // The reported length counts the closing NUL: "TST" gives 4.
  EXPECT_EQ(len, text.size() + 1) << sub;
  return text;
}

DWORD translation(const std::vector<BYTE>& block) {
  LPVOID p = nullptr;
  UINT len = 0;
  if (!VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &p, &len) || len < 4) return 0;
  WORD pair[2];
  std::memcpy(pair, p, 4);
  // The first word goes into the low half: language 0x040C with code page 1252 (0x04E4) gives
  // 0x04E4040C, while the string table key spells the pair language first, as 040c04e4.
  return MAKELONG(pair[0], pair[1]);
}

std::string platformLibraryPath() {
  HMODULE h = nullptr;
  // Asks for the module that contains the function's own address, so the path is right wherever
  // the library was loaded from.
  GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&GetFileVersionInfo), &h);
  char buf[4096];
  return std::string(buf, GetModuleFileName(h, buf, sizeof buf));
}

}  // namespace

TEST(VersionInfo, FieldsOfAPack) {
  std::vector<BYTE> block = versionOf(tomelo::test::testPackPath());
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(translation(block), MAKELONG(0x040C, 1252));
  const std::string s = "\\StringFileInfo\\040c04e4\\";
  struct Case {
    std::string sub, text;
  } cases[] = {
      {s + "CompanyName", TOMELO_COMPANY_NAME},
      {s + "ProductName", "TST"},
      {s + "ProductVersion", "2, 5, 0, 0"},
      {s + "Type", "Language"},
      {s + "Comments", "Paquet d\u2019essai"},
      {s + "AuthorizedPartners", "*"},
      {"\\STRINGFILEINFO\\040C04E4\\productname", "TST"},
      {"StringFileInfo\\040c04e4\\ProductName", "TST"},
      {s + "MinimalLookVersion", "<none>"},
      {"\\StringFileInfo\\040904b0\\ProductName", "<none>"},
      {"\\NoSuchBlock", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(query(block, c.sub), c.text) << c.sub;

  LPVOID p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  // The major number sits in the high word and the minor in the low one, so 2.5 reads 0x00020005.
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020005u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
}

TEST(VersionInfo, OfTheProgramsOwnFiles) {
  // The platform library read through its own path, and the test program that carries
  // the program's block as the executable does.
  char exe[4096];
  std::string program(exe, GetModuleFileName(nullptr, exe, sizeof exe));
  for (const std::string& path : {platformLibraryPath(), program}) {
    std::vector<BYTE> block = versionOf(path);
    ASSERT_FALSE(block.empty()) << path;
    // 1200 is 0x04B0, hence the key 040904b0 below.
    EXPECT_EQ(translation(block), MAKELONG(0x0409, 1200));
    const std::string s = "\\StringFileInfo\\040904b0\\";
    EXPECT_EQ(query(block, s + "ProductVersion"), "2, 0, 1, 0");
    EXPECT_EQ(query(block, s + "CompanyName"), TOMELO_COMPANY_NAME);
    for (const char* kind : {"MinimalLookVersion", "MinimalLanguageVersion", "MinimalSoundVersion"})
      EXPECT_EQ(query(block, s + kind), "2.0") << kind;
    // The pack has this value; the program's own files must not.
    EXPECT_EQ(query(block, s + "Type"), "<none>");
  }
}

TEST(VersionInfo, FilesWithoutABlockAndShortBuffers) {
  std::string dir = tomelo::test::makeTempDir("ver");
  std::string text = dir + "/notes.txt";
  std::ofstream(text) << "no version here";
  std::string empty = dir + "/Empty.plr";
  std::string marker(32, '\0');
  marker[4] = 0x20, marker[8] = marker[9] = marker[12] = marker[13] = '\xff';
  std::ofstream(empty, std::ios::binary) << marker;
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {text, ERROR_RESOURCE_DATA_NOT_FOUND},
      {dir + "/missing.plr", ERROR_FILE_NOT_FOUND},
      {empty, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that a code left by the row before cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSize(c.path.c_str(), nullptr), 0u) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  // A block cut to a short buffer answers only what the buffer holds.
  std::vector<BYTE> cut(48);
  ASSERT_TRUE(GetFileVersionInfo(tomelo::test::testPackPath().c_str(), 0, cut.size(), cut.data()));
  LPVOID p = nullptr;
  UINT len = 0;
  // The fixed part alone takes 52 bytes, more than the 48 kept, so even the root query has to fail
  // although the read succeeded.
  EXPECT_FALSE(VerQueryValue(cut.data(), "\\", &p, &len));
  EXPECT_FALSE(VerQueryValue(cut.data(), "\\StringFileInfo\\040c04e4\\ProductName", &p, &len));
}
