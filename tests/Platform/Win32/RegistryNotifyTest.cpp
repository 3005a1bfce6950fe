// Change notification of registry keys, for changes made in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Platform/Win32/Handles.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Threads.h"

namespace {

// Tests that a registry key reports changes, both to a caller that blocks and through an event.
// The blocking form runs in a second thread while the test keeps writing values until it returns.
// For the event form a watch is armed, one change is made and the event is checked without
// waiting, so the signal must be there when the changing call returns. A watch serves one change
// and has to be armed again for the next.
LONG setDword(HKEY key, const char* name, DWORD v) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Repeats poke until the waiting call returns (the watch may be armed after the first poke).
bool returnsAfter(const std::function<LONG()>& wait, const std::function<void()>& poke) {
  std::atomic<bool> done{false};
  LONG result = -1;
  std::thread waiter([&] {
    // The result is stored before the flag is raised, and it is read after the join.
    result = wait();
    done = true;
  });
  // Up to 500 rounds of 10 milliseconds give the wait about five seconds.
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
  // With no event and a final FALSE the call blocks its own thread until the key changes.
  EXPECT_TRUE(returnsAfter([&] { return RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE); },
                           [&] { setDword(k, "v", 1); }));
  // With the subtree flag a value written in the subkey ends the wait on its parent.
  EXPECT_TRUE(returnsAfter([&] { return RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE); },
                           [&] { setDword(sub, "v", 1); }));
  RegCloseKey(sub);
  RegCloseKey(k);
}

TEST(RegistryNotify, NeedsTheNotifyRightAndAnEventWhenAsynchronous) {
  HKEY k;
  // The handle gets the right to query values but not the one to be notified.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Watched", 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &k,
                           nullptr),
            ERROR_SUCCESS);
  // The missing event is reported before the missing right, which this key lacks as well.
  EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, TRUE), ERROR_INVALID_PARAMETER);
  // The right is checked before the event handle: 1 is no valid handle, yet the answer is that
  // access is denied.
  EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, reinterpret_cast<HANDLE>(1), TRUE),
            ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  // The predefined root does carry the right, so here the bad event handle itself is reported.
  EXPECT_EQ(RegNotifyChangeKeyValue(HKEY_CURRENT_USER, FALSE, REG_NOTIFY_CHANGE_LAST_SET, reinterpret_cast<HANDLE>(1),
                                    TRUE),
            ERROR_INVALID_HANDLE);
}

// One watch, one change: is the event signalled?
TEST(RegistryNotify, EventsFollowTheFilterAndTheSubtreeFlag) {
  // The change is stored as a function and runs after the watch is armed.
  struct Case {
    const char* what;
    const char* watched;  // under Software\N, which holds Child\Grandchild
    BOOL subtree;
    DWORD filter;
    std::function<void()> change;
    bool signalled;
  };
  // Returns a function that keeps the pointer, not a copy of the path, so the path must outlive
  // the table; the literals used here do.
  auto value = [](const char* path) {
    return [path] {
      HKEY k;
      ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, path, &k), ERROR_SUCCESS);
      EXPECT_EQ(setDword(k, "v", 1), ERROR_SUCCESS);
      RegCloseKey(k);
    };
  };
  auto create = [](const char* path) {
    return [path] {
      HKEY k;
      ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, &k), ERROR_SUCCESS);
      RegCloseKey(k);
    };
  };
  auto remove = [](const char* path) { return [path] { EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, path), 0); }; };
  const char* n = "Software\\N";
  const char* child = "Software\\N\\Child";
  const char* grand = "Software\\N\\Child\\Grandchild";
  const DWORD both = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
  const Case cases[] = {
      {"value of the key", n, FALSE, REG_NOTIFY_CHANGE_LAST_SET, value(n), true},
      {"value, names only", n, FALSE, REG_NOTIFY_CHANGE_NAME, value(n), false},
      {"value of a child, flat", n, FALSE, both, value(child), false},
      {"value of a grandchild, subtree", n, TRUE, REG_NOTIFY_CHANGE_LAST_SET, value(grand), true},
      {"new subkey", n, FALSE, REG_NOTIFY_CHANGE_NAME, create("Software\\N\\New"), true},
      {"new subkey, values only", n, FALSE, REG_NOTIFY_CHANGE_LAST_SET, create("Software\\N\\New"), false},
      {"new key deep down, flat", n, FALSE, REG_NOTIFY_CHANGE_NAME, create("Software\\N\\Child\\A\\B"), false},
      {"new key deep down, subtree", n, TRUE, REG_NOTIFY_CHANGE_NAME, create("Software\\N\\Child\\A\\B"), true},
      {"an existing key opened by create", n, TRUE, both, create(child), false},
      {"subkey deleted", child, FALSE, REG_NOTIFY_CHANGE_NAME, remove(grand), true},
      {"the watched key deleted", grand, FALSE, REG_NOTIFY_CHANGE_LAST_SET, remove(grand), true},
      {"a sibling tree", child, TRUE, both, value(n), false},
  };
  // All cases share one tree, so each round first brings it back to the starting state.
  for (const Case& c : cases) {
    // Deepest key first, because a key that has subkeys cannot be deleted. The results are
    // ignored, as the keys are missing in most rounds.
    RegDeleteKey(HKEY_CURRENT_USER, "Software\\N\\Child\\A\\B");
    RegDeleteKey(HKEY_CURRENT_USER, "Software\\N\\Child\\A");
    RegDeleteKey(HKEY_CURRENT_USER, "Software\\N\\New");
    // Puts back the grandchild that a deleting case may have removed; it has to come before the
    // open below, which may be for that very key.
    create(grand)();
    HKEY watched;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, c.watched, 0, KEY_NOTIFY, &watched), ERROR_SUCCESS);
    // A manual-reset event stays signalled after a wait. An automatic one would be used up by the
    // first check, and the check after closing would then fail in the signalled cases.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(RegNotifyChangeKeyValue(watched, c.subtree, c.filter, event, TRUE), ERROR_SUCCESS) << c.what;
    c.change();
    EXPECT_EQ(WaitForSingleObject(event, 0), c.signalled ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT))
        << c.what;
    RegCloseKey(watched);  // closing fires what is left, so every case starts with no watch armed
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << c.what;
    CloseHandle(event);
  }
}

TEST(RegistryNotify, AWatchFiresOnceAndAClosedEventIsHarmless) {
  HKEY k;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Once", &k), ERROR_SUCCESS);
  // This event resets itself when a wait succeeds, so the second check can see only a new signal.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE), ERROR_SUCCESS);
  setDword(k, "a", 1);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  setDword(k, "a", 2);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // not armed again

  // Watches the whole tree from the root, so the write to the subkey below reaches a watch whose
  // event is already closed.
  ASSERT_EQ(RegNotifyChangeKeyValue(HKEY_CURRENT_USER, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE),
            ERROR_SUCCESS);
  CloseHandle(event);
  EXPECT_EQ(setDword(k, "a", 3), ERROR_SUCCESS);  // fires a watch whose event is gone
  RegCloseKey(k);
}

}  // namespace
