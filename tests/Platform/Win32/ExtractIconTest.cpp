// ExtractIconEx: the one icon of a .ico or .png file, a pack's icons by index and by identifier, and files that hold none.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Platform/Win32/Resources.h"
#include "tests/Platform/Win32/ResTestIds.h"
#include "tests/Platform/Win32/ResTestPaths.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

std::string source(const char* name) { return sourceDir() + "/tests/Platform/Win32/data/" + name; }

TEST(ExtractIconEx, IconFilesPngFilesAndPacks) {
  const std::string folder = makeTempDir("icons");
  // A PNG's signature and header are all that tell its size.
  const std::string png = folder + "/doc.png";
  {
    std::ofstream out(png, std::ios::binary);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0, 48, 0, 0, 0, 32, 8, 6, 0, 0, 0};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
  }
  const std::string broken = folder + "/broken.ico";
  std::ofstream(broken, std::ios::binary) << std::string("\0\0\1\0\1\0", 6) << std::string(16, '\xFF');

  struct Case {
    std::string file;
    int index;
    UINT count;
    int width;  // of the first image
  };
  const Case cases[] = {
      {source("Test.ico"), 0, 1, 0},
      {source("Test.ico"), 1, 0, 0},
      {png, 0, 1, 48},
      {testPackPath(), 0, 1, 0},
      {testPackPath(), -IDI_TEST, 1, 0},
      {testPackPath(), 5, 0, 0},
      {broken, 0, 0, 0},                // an entry pointing outside the file
      {folder + "/none.ico", 0, 0, 0},
      {folder + "/none.plr", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " #" + std::to_string(c.index));
    HICON large = nullptr;
    EXPECT_EQ(ExtractIconEx(c.file.c_str(), c.index, &large, nullptr, 1), c.count);
    if (!c.count) {
      EXPECT_EQ(large, nullptr);
      continue;
    }
    const auto* picture = tomelo::win32::ResourcePictureOf(large);
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->images.empty());
    if (c.width) {
      EXPECT_EQ(picture->images.front().width, c.width);
    }
    EXPECT_TRUE(DestroyIcon(large));
  }
  EXPECT_EQ(ExtractIconEx(testPackPath().c_str(), -1, nullptr, nullptr, 0), 1u) << "the number of icons of the pack";
  HICON icon = nullptr;
  ASSERT_EQ(ExtractIconEx(png.c_str(), 0, &icon, nullptr, 1), 1u);
  ASSERT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(tomelo::win32::ResourcePictureOf(icon), nullptr) << "an icon of a file is gone with DestroyIcon";

  // A pack's icon outlives the pack, which no extraction keeps loaded.
  ASSERT_EQ(ExtractIconEx(testPackPath().c_str(), 0, &icon, nullptr, 1), 1u);
  HMODULE pack = LoadLibrary(testPackPath().c_str());
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(FreeLibrary(pack));
  EXPECT_EQ(FindResource(pack, MAKEINTRESOURCE(IDI_TEST), RT_GROUP_ICON), nullptr) << "the pack is unloaded";
  const auto* kept = tomelo::win32::ResourcePictureOf(icon);
  ASSERT_NE(kept, nullptr);
  ASSERT_FALSE(kept->images.empty());
  EXPECT_GT(kept->images.front().width, 0);
  EXPECT_TRUE(DestroyIcon(icon));
  removeTree(folder);
}

}  // namespace
}  // namespace tomelo::test
