// Critical sections, interlocked operations, threads, events, waits, thread-local slots,
// time conversions and the environment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Sync.h"
#include "Platform/Win32/Threads.h"
#include "Platform/Win32/Time.h"

namespace {

TEST(CriticalSection, IsReentrantAndHeldUntilTheLastLeave) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner enters again
  EXPECT_EQ(cs.RecursionCount, 2);
  // Needs a thread of its own, because the owner could always enter again. It leaves at once if it
  // got in, and the join makes the result ready before it is returned.
  auto otherCanEnter = [&] {
    bool entered = false;
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs);
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered;
  };
  EXPECT_FALSE(otherCanEnter());
  LeaveCriticalSection(&cs);
  // Two enters need two leaves; after one the count is 1 and other threads stay out.
  EXPECT_FALSE(otherCanEnter());
  // A leave by a thread that does not own it changes nothing.
  std::thread([&] { LeaveCriticalSection(&cs); }).join();
  EXPECT_EQ(cs.RecursionCount, 1);
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherCanEnter());
  EXPECT_EQ(cs.OwningThread, 0u);

  // The counter is a plain LONG, so 4 times 10000 additions reach 40000 reliably only if the
  // section keeps the threads apart. Entering twice tests the recursion count under contention as
  // well.
  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

// Increment and decrement return the new value; the exchange calls return the one that was there
// before. In the compare calls the new value comes second and the value to compare third, so (&v,
// 1, 7) leaves 12 in place.
TEST(Interlocked, ReturnValues) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  int a, b;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  // p holds &b, not the expected &a, so the pointer stays and its present value is returned.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);

  // No lock here: the total is right only if each increment is atomic.
  LONG shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 40000);
}

// Lives on the test's stack, so the test must wait for the thread to end before it returns. The
// thread writes seenId, and the test sets go to release it.
struct ThreadArgs {
  HANDLE go;
  DWORD seenId;
};

// Stores the id before it waits, so seenId shows whether the routine has begun. The 42 it returns
// becomes the thread's exit code.
DWORD WINAPI waitThenAnswer(LPVOID p) {
  auto* args = static_cast<ThreadArgs*>(p);
  args->seenId = GetCurrentThreadId();
  WaitForSingleObject(args->go, INFINITE);
  return 42;
}

TEST(Threads, ExitCodeIdAndWaiting) {
  // The event starts unset, which holds the thread in its wait. That is why STILL_ACTIVE and the
  // timeout below can be expected before SetEvent.
  ThreadArgs args{CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, waitThenAnswer, &args, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 10), DWORD(WAIT_TIMEOUT));
  SetEvent(args.go);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(args.seenId, id);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(t, 0), DWORD(WAIT_OBJECT_0));  // stays signalled
  pthread_t native;
  DWORD nativeId = 0;
  // The null shows that a caller may leave out the native thread and ask for the id alone.
  EXPECT_TRUE(tomelo::win32::ThreadOfHandle(t, nullptr, &nativeId));
  EXPECT_EQ(nativeId, id);
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_TRUE(CloseHandle(args.go));
  // The thread is long finished, so this failure comes from the closed handle and not from the
  // thread's state.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  HANDLE self = nullptr;
  // GetCurrentThread gives a pseudo handle that means whichever thread uses it. Duplicating it
  // yields a real handle, which must be closed.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(tomelo::win32::ThreadOfHandle(self, &native, &nativeId));
  EXPECT_EQ(nativeId, GetCurrentThreadId());
  EXPECT_TRUE(pthread_equal(native, pthread_self()));
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
  // Set through the pseudo handle and read through the duplicate, so both must lead to the same
  // thread's priority.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_TIME_CRITICAL);
  CloseHandle(self);
}

// A suspended thread has its id at once and runs nothing until the last resume.
TEST(Threads, ASuspendedThreadStartsAtItsResume) {
  // This event starts set, so the routine would not block once it runs. The timeout below can then
  // only come from the suspension.
  ThreadArgs args{CreateEventA(nullptr, TRUE, TRUE, nullptr), 0};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, waitThenAnswer, &args, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(t, 50), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(args.seenId, 0u);  // its routine has not begun
  // The return value is the suspend count before the call, so 1 means that this resume started the
  // thread.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(args.seenId, id);
  EXPECT_EQ(ResumeThread(t), 0u);  // a thread that runs (or ran) is not suspended
  CloseHandle(t);
  EXPECT_EQ(ResumeThread(t), DWORD(-1));
  CloseHandle(args.go);
}

TEST(Events, AutoResetReleasesOneWaitManualResetStaysSet) {
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), DWORD(WAIT_TIMEOUT));  // the wait reset it
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_TIMEOUT));
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_TIMEOUT));

  // The order fixes the results: manual is index 0 and autoEvent is index 1, so WAIT_OBJECT_0 + 1
  // below names autoEvent.
  HANDLE both[2] = {manual, autoEvent};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), DWORD(WAIT_TIMEOUT));
  SetEvent(autoEvent);
  // A wait for all that times out must not use up the auto-reset event. The next line shows that
  // it is still set, and that wait then resets it.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), DWORD(WAIT_TIMEOUT));  // not all
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), DWORD(WAIT_OBJECT_0 + 1));
  SetEvent(autoEvent);
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), DWORD(WAIT_OBJECT_0));
  // The successful wait for both reset the auto-reset event and left the manual one set.
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));

  // One set of an auto-reset event wakes exactly one of two waiting threads.
  ResetEvent(autoEvent);
  LONG woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(autoEvent, 2000) == WAIT_OBJECT_0) InterlockedIncrement(&woken);
    });
  // It does not matter if no thread waits yet: the event stays set until the first one takes it.
  SetEvent(autoEvent);
  // Polls for up to two seconds (200 times 10 ms), so a slow start of the waiters does not fail
  // the test.
  for (int i = 0; i < 200 && woken == 0; ++i) Sleep(10);
  Sleep(50);  // time for a second, wrong wake-up to show
  EXPECT_EQ(woken, 1);
  // Releases the other waiter; without it the join would last until that thread's 2000 ms ran out.
  SetEvent(autoEvent);
  for (auto& w : waiters) w.join();
  EXPECT_EQ(woken, 2);
  CloseHandle(autoEvent);
  CloseHandle(manual);
}

TEST(ThreadLocalStorage, PerThreadAndClearedByFree) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  // Null is a valid stored value as well as the failure result, so the last error tells them
  // apart: ERROR_SUCCESS here, ERROR_INVALID_PARAMETER once the slot is freed.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    TlsSetValue(slot, &theirs);
    EXPECT_EQ(TlsGetValue(slot), &theirs);
  }).join();
  EXPECT_EQ(TlsGetValue(slot), &mine);
  ASSERT_TRUE(TlsFree(slot));
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsFree(slot));
  // The freed index is expected back, which gives the null check below its meaning: it looks at
  // the same slot that held &mine.
  DWORD again = TlsAlloc();
  EXPECT_EQ(again, slot);
  EXPECT_EQ(TlsGetValue(again), nullptr);  // the old value did not survive
  TlsFree(again);
}

TEST(Clock, TickCountAndSleep) {
  DWORD before = GetTickCount();
  ULONGLONG before64 = GetTickCount64();
  Sleep(30);
  // Unsigned 32-bit subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32.
  EXPECT_GE(DWORD(GetTickCount() - before), 30u);
  EXPECT_EQ(DWORD(before64), before);  // the same clock, cut to 32 bits
}

// Ticks are units of 100 ns since the start of 1601. The Unix epoch lies 11644473600 seconds
// later, which gives 116444736000000000. The last row is 2^31 seconds after that, one past the
// largest signed 32-bit time. Weekdays count from Sunday as 0.
TEST(Time, UnixEpochAndCalendarTable) {
  struct Case {
    WORD year, month, day, hour, minute, second, ms, dayOfWeek;
    ULONGLONG ticks;
  } cases[] = {
      {1601, 1, 1, 0, 0, 0, 0, 1, 0},
      {1970, 1, 1, 0, 0, 0, 0, 4, 116444736000000000ull},
      {2000, 2, 29, 12, 30, 15, 250, 2, 125963010152500000ull},
      {2038, 1, 19, 3, 14, 8, 0, 2, 116444736000000000ull + 2147483648ull * 10000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    // The third field is the day of the week. It is passed as 0 whatever the date, and the way
    // back must work out the right one.
    SYSTEMTIME st{c.year, c.month, 0, c.day, c.hour, c.minute, c.second, c.ms};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(tomelo::win32::FileTimeToTicks(ft), c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.year);
    EXPECT_EQ(back.wMonth, c.month);
    EXPECT_EQ(back.wDay, c.day);
    EXPECT_EQ(back.wHour, c.hour);
    EXPECT_EQ(back.wMinute, c.minute);
    EXPECT_EQ(back.wSecond, c.second);
    EXPECT_EQ(back.wMilliseconds, c.ms);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
  }
  // These are 29 February in a common year, a date before 1601, month 13 and hour 24; each must be
  // refused and not carried over into a valid date.
  for (SYSTEMTIME bad : {SYSTEMTIME{2001, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0},
                         SYSTEMTIME{2001, 13, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2001, 1, 0, 1, 24, 0, 0, 0}}) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
  }
  timespec epoch{0, 0};
  EXPECT_EQ(tomelo::win32::FileTimeToTicks(tomelo::win32::FileTimeFromTimespec(epoch)), 116444736000000000ull);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two clocks are read one after the other, so the seconds may differ slightly.
  EXPECT_NEAR(double(tomelo::win32::TimespecFromFileTime(now).tv_sec), double(time(nullptr)), 2.0);
}

TEST(Time, LocalTimeFollowsTheZone) {
  // POSIX counts offsets in TZ westward, hence the minus sign for a zone to the east. tzset makes
  // the C library take up the new value.
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC, no daylight saving
  tzset();
  FILETIME utc = tomelo::win32::TicksToFileTime(116444736000000000ull);
  FILETIME local, back;
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(tomelo::win32::FileTimeToTicks(local) - tomelo::win32::FileTimeToTicks(utc), 2ull * 3600 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(tomelo::win32::FileTimeToTicks(back), tomelo::win32::FileTimeToTicks(utc));
  SYSTEMTIME sys, loc;
  GetSystemTime(&sys);
  GetLocalTime(&loc);
  // The remainder handles midnight: 23 hours UTC gives 25, which is 1 o'clock local time.
  EXPECT_EQ((sys.wHour + 2) % 24, loc.wHour % 24);
}

TEST(Environment, GetSetAndExpand) {
  char buf[64];
  EXPECT_TRUE(SetEnvironmentVariableA("TL_TEST_VAR", "value"));
  // The size needed counts the terminating null, 5 + 1, while the successful call below returns 5
  // without it.
  EXPECT_EQ(GetEnvironmentVariableA("TL_TEST_VAR", nullptr, 0), 6u);  // size needed
  EXPECT_EQ(GetEnvironmentVariableA("TL_TEST_VAR", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "value");
  // A null value removes the variable, so the next read must fail.
  EXPECT_TRUE(SetEnvironmentVariableA("TL_TEST_VAR", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("TL_TEST_VAR", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
  // The equals sign separates name from value in the environment, so a name may not contain one.
  EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));

  SetEnvironmentVariableA("TL_A", "one");
  SetEnvironmentVariableA("TL_B", "two");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%TL_A%/x", "one/x"},   {"%TL_A%%TL_B%", "onetwo"}, {"%NO_SUCH%", "%NO_SUCH%"},
      {"100%", "100%"},        {"a%%TL_B%", "a%%TL_B%"},  {"%NO_SUCH%TL_B%", "%NO_SUCH%TL_B%"},
      {"plain", "plain"},      {"", ""},                   {"x%TL_A%y", "xoney"},
  };
  // Unknown names stay as written, percent signs included. In "%NO_SUCH%TL_B%" the sign that
  // closes the unknown name does not open the next one, so TL_B is not replaced. The returned
  // length counts the null: "one/x" gives 6.
  for (const Case& c : cases) {
    char out[64];
    DWORD n = ExpandEnvironmentStringsA(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
    EXPECT_EQ(n, strlen(c.out) + 1) << c.in;
  }
  char tiny[2];
  EXPECT_EQ(ExpandEnvironmentStringsA("%TL_A%", tiny, sizeof tiny), 4u);
}

TEST(Environment, DebugOutputOnlyWhenAsked) {
  unsetenv("TOMELO_DEBUG");
  testing::internal::CaptureStderr();
  OutputDebugStringA("hidden\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The variable changes between two calls in one process, so it must be looked up at each call
  // and not remembered from the first.
  setenv("TOMELO_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  OutputDebugStringA("shown\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");
}

TEST(SystemFacts, UserComputerAndVersion) {
  char name[UNLEN + 1];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  EXPECT_EQ(size, strlen(name) + 1);
  DWORD small = 1;
  EXPECT_FALSE(GetUserNameA(name, &small));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The refused call reports the size needed with the null. name must still hold the first result,
  // since its length is the measure here.
  EXPECT_EQ(small, strlen(name) + 1);

  char host[256];
  size = sizeof host;
  ASSERT_TRUE(GetComputerNameA(host, &size));
  // Unlike GetUserNameA, this length leaves out the terminating null.
  EXPECT_EQ(size, strlen(host));

  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // The structure's size field is left at 0, and the call must refuse a structure whose size it
  // does not know.
  OSVERSIONINFOA wrong{};
  EXPECT_FALSE(GetVersionExA(&wrong));
  EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
}

}  // namespace
