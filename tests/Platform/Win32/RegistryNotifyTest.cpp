// Change notification of registry keys, for changes made in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Platform/Win32/Registry.h"

namespace {

LONG setDword(HKEY key, const char* name, DWORD v) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Repeats poke until the waiting call returns (the watch may be armed after the first poke).
bool returnsAfter(const std::function<LONG()>& wait, const std::function<void()>& poke) {
  std::atomic<bool> done{false};
  LONG result = -1;
  std::thread waiter([&] {
    result = wait();
    done = true;
  });
  for (int i = 0; i < 500 && !done; ++i) {
    poke();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!done) {
    waiter.detach();
    return false;
  }
  waiter.join();
  return result == ERROR_SUCCESS;
}

TEST(RegistryNotify, SynchronousWaitReturnsOnAChange) {
  HKEY k, sub;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Watched", &k), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKey(k, "Sub", &sub), ERROR_SUCCESS);
  EXPECT_TRUE(returnsAfter([&] { return RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE); },
                           [&] { setDword(k, "v", 1); }));
  EXPECT_TRUE(returnsAfter([&] { return RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE); },
                           [&] { setDword(sub, "v", 1); }));
  RegCloseKey(sub);
  RegCloseKey(k);
}

TEST(RegistryNotify, NeedsTheNotifyRightAndAnEventWhenAsynchronous) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Watched", 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &k,
                           nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, TRUE), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, reinterpret_cast<HANDLE>(1), TRUE),
            ERROR_ACCESS_DENIED);
  RegCloseKey(k);
}

}  // namespace
