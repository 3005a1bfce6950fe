// The re-entrant lock: a second thread waits until every nested lock is undone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "Os/Utils/TLocker.h"
#include "Os/Utils/TSystemInfo.h"

TEST(TLocker, OtherThreadProceedsOnlyAfterTheLastUnlock) {
  TLocker locker;
  std::atomic<int> stage{0};
  // Two locks by one thread: a lock that was not re-entrant would block at the second.
  locker.lock();
  locker.lock();
  std::thread other([&] {
    locker.lock();
    stage = 2;
    locker.unlock();
  });
  locker.unlock();
  // Gives the other thread time to get through if the lock were released too early. A slow machine
  // can hide such an error here, but cannot make a correct lock fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stage.load(), 0) << "still held once";
  locker.unlock();
  other.join();
  EXPECT_EQ(stage.load(), 2);
}

TEST(TLocker, GuardReleasesOnceAndOnExceptions) {
  TLocker locker;
  {
    TLockerGuard guard(&locker);
    // After the explicit release, neither the second call nor the destructor may unlock again, or
    // the count of locks and unlocks would no longer match.
    guard.release();
    guard.release();
  }
  try {
    TLockerGuard guard(&locker);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  bool taken = false;
  // The attempt has to come from another thread, because a re-entrant lock always admits its
  // owner. If a guard had kept the lock, this thread would wait and the join would not return.
  std::thread([&] {
    taken = locker.lock();
    locker.unlock();
  }).join();
  EXPECT_TRUE(taken);
}

TEST(TLocalTime, TextsAreFixedAtConstruction) {
  TLocalTime first;
  std::string text = (LPCSTR)first.GetStandardTime();
  ASSERT_EQ(text.size(), 19u);  // 2001/03/05-14:03:22
  EXPECT_EQ(text[4], '/');
  EXPECT_EQ(text[10], '-');
  // The text is exact to the second, so a pause of more than one second guarantees that a new
  // object reads differently.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  TLocalTime second;
  EXPECT_NE(std::string((LPCSTR)second.GetStandardTime()), text);
  EXPECT_EQ(std::string((LPCSTR)first.GetStandardTime()), text);
  EXPECT_FALSE(first.GetLocalZone().IsEmpty());
}
