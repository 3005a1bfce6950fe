// The last-error value belongs to the thread that set it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "Platform/Win32/LastError.h"
#include "tests/support/TestHome.h"

// Sets an error on one thread, expects 0 on a new one and 234 still on the first; the second test
// then checks that each folder variable begins with the isolated root.
TEST(LastError, IsPerThread) {
  SetLastError(ERROR_MORE_DATA);
  DWORD seen = 1;
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 234u);
}

TEST(TestHome, PointsEveryFolderIntoTheIsolatedRoot) {
  const std::string& root = tomelo::test::homeRoot();
  ASSERT_FALSE(root.empty());
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR", "TOMELO_HOME"}) {
    std::string v = std::getenv(name);
    EXPECT_EQ(v.rfind(root, 0), 0u) << name;
  }
}
