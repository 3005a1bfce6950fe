// Message queues: retrieval order, filters, quitting nested loops, timers, hooks and SendMessage across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Win32/LastError.h"
#include "tests/support/MessageLog.h"

using tomelo::test::MessageLog;
using tomelo::test::pumpMessages;

namespace {

// A 100 x 100 window of the logging class. By default it is not visible and so gets no WM_PAINT;
// tests that count messages depend on that.
HWND makeWindow(const char* name, DWORD style = WS_POPUP, HWND parent = nullptr) {
  return CreateWindowEx(0, MessageLog::windowClass(), name, style, 0, 0, 100, 100, parent, nullptr, nullptr, nullptr);
}

TEST(Queues, PostedMessagesComeBeforeInputPaintAndTimers) {
  tomelo::gui::useManualClock(1000);
  MessageLog log;
  HWND w = makeWindow("w", WS_POPUP | WS_VISIBLE);
  pumpMessages();
  // The timer, the invalid area and the key are all set up before the two posts, so the order in
  // which they come out shows the priority of each kind and not the order of arrival.
  SetTimer(w, 9, 50, nullptr);
  tomelo::gui::advanceClock(60);
  InvalidateRect(w, nullptr, FALSE);
  tomelo::gui::injectKey('Q', true);
  PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(w, WM_USER + 2, 0, 0);

  const UINT order[] = {WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_PAINT, WM_TIMER};
  MSG m;
  for (UINT expected : order) {
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, expected) << tomelo::test::messageName(m.message);
    if (m.message == WM_PAINT) {
      // WM_PAINT stays until the window is painted.
      MSG again;
      ASSERT_TRUE(PeekMessage(&again, nullptr, 0, 0, PM_REMOVE));
      EXPECT_EQ(again.message, static_cast<UINT>(WM_PAINT));
    }
    if (m.message == WM_TIMER) {
      EXPECT_EQ(m.wParam, 9u);
    }
    // Dispatching is what gets the window painted. Without it WM_PAINT would be returned again and
    // the loop would not reach WM_TIMER.
    DispatchMessage(&m);
  }
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));  // the timer waits its period again
  // The timer fell due at 1050 but was taken at 1060, and its next period counts from there:
  // nothing at 1109, due at 1110.
  tomelo::gui::advanceClock(49);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  tomelo::gui::advanceClock(1);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.time, 1110u);
  EXPECT_TRUE(KillTimer(w, 9));
  EXPECT_FALSE(KillTimer(w, 9));
  tomelo::gui::advanceClock(1000);
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DestroyWindow(w);
  // Releases the key pressed above, so that it does not stay down for later tests.
  tomelo::gui::injectKey('Q', false);
  tomelo::gui::useRealClock();
}

TEST(Queues, Filters) {
  MessageLog log;
  HWND w = makeWindow("w");
  HWND child = makeWindow("child", WS_CHILD, w);
  HWND other = makeWindow("other");
  pumpMessages();
  PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(child, WM_USER + 2, 0, 0);
  PostThreadMessage(GetWindowThreadProcessId(w, nullptr), WM_USER + 3, 0, 0);
  PostMessage(other, WM_USER + 4, 0, 0);
  struct Case {
    HWND hwnd;
    UINT first, last;
    UINT expected;
  };
  // As a filter, a window handle of -1 selects messages posted to the thread itself, which belong
  // to no window.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  // Window and range must both match, and the earliest match wins: the range from WM_USER + 3 to
  // WM_USER + 9 finds + 3 although + 4 is queued too. In the last case the window has a message,
  // but outside the range, so 0 stands for nothing found.
  const Case cases[] = {
      {nullptr, 0, 0, WM_USER + 1},          {child, 0, 0, WM_USER + 2},
      {w, WM_USER + 2, WM_USER + 2, WM_USER + 2},  // a window's filter takes its children too
      {threadOnly, 0, 0, WM_USER + 3},       {nullptr, WM_USER + 3, WM_USER + 9, WM_USER + 3},
      {other, 0, 0, WM_USER + 4},            {other, WM_USER + 1, WM_USER + 3, 0},
  };
  MSG m;
  for (auto& c : cases) {
    BOOL found = PeekMessage(&m, c.hwnd, c.first, c.last, PM_NOREMOVE);
    EXPECT_EQ(found ? m.message : 0, c.expected) << c.first;
  }
  int count = 0;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ++count;
  EXPECT_EQ(count, 4);  // peeking removed nothing
  // An invalid window gives -1 and not 0, which a loop testing just for nonzero would take for a
  // message.
  EXPECT_EQ(GetMessage(&m, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  DestroyWindow(w);
  DestroyWindow(other);
}

TEST(Queues, QuitMetInANestedLoopIsPostedAgain) {
  MessageLog log;
  HWND w = makeWindow("w");
  pumpMessages();
  int nestedSaw = -1;
  // Runs a second message loop inside the dispatch of WM_USER. That loop meets the quit request
  // first, and its GetMessage returns 0 and uses the request up.
  log.onMessage([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    MSG inner;
    while (GetMessage(&inner, nullptr, 0, 0)) DispatchMessage(&inner);
    nestedSaw = static_cast<int>(inner.wParam);
    // Without this the outer loop would find no WM_QUIT and would wait for good.
    PostQuitMessage(static_cast<int>(inner.wParam));
    return 0;
  });
  PostQuitMessage(7);
  PostMessage(w, WM_USER, 0, 0);  // posted after the quit request, still taken first
  MSG m;
  int dispatched = 0;
  while (GetMessage(&m, nullptr, 0, 0)) {
    ++dispatched;
    DispatchMessage(&m);
  }
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(nestedSaw, 7);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  // The outer loop has consumed the second request, so no quit is left over for the next test.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

UINT_PTR gTimerCalls = 0;
// Adds the id instead of counting calls: the sum equals id after exactly one call, and a second
// call would double it.
void CALLBACK countingTimer(HWND, UINT, UINT_PTR id, DWORD) { gTimerCalls += id; }
void CALLBACK neverRegistered(HWND, UINT, UINT_PTR, DWORD) { gTimerCalls = 999; }

TEST(Queues, TimerProceduresAreCalledOnlyWhenRegistered) {
  tomelo::gui::useManualClock(5);
  // With no window the id passed in is ignored, and the timer is known by the id that is returned.
  UINT_PTR id = SetTimer(nullptr, 0, 100, countingTimer);
  ASSERT_NE(id, 0u);
  tomelo::gui::advanceClock(100);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, nullptr);
  DispatchMessage(&m);
  EXPECT_EQ(gTimerCalls, id);

  // Carries the id of a live timer but a procedure that SetTimer was not given. Dispatching it
  // must call neither procedure: countingTimer would change the sum and neverRegistered would set
  // 999.
  MSG forged{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(neverRegistered), 0, {}};
  DispatchMessage(&forged);
  EXPECT_EQ(gTimerCalls, id);
  EXPECT_TRUE(KillTimer(nullptr, id));
  tomelo::gui::useRealClock();
}

// Global because a hook procedure is a plain function without captures and needs the handle for
// CallNextHookEx.
HHOOK gHook = nullptr;
std::vector<UINT> gSeen;
LRESULT CALLBACK getMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<MSG*>(lParam);
  if (m->message == WM_USER) m->wParam = 42;  // a hook may change what the loop gets
  return CallNextHookEx(gHook, code, wParam, lParam);
}
LRESULT CALLBACK callWndProcHook(int code, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(reinterpret_cast<CWPSTRUCT*>(lParam)->message);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
// A nonzero answer to HCBT_CREATEWND makes CreateWindowEx fail; 0 lets the other events go on.
LRESULT CALLBACK refuseCreation(int code, WPARAM, LPARAM) { return code == HCBT_CREATEWND ? 1 : 0; }

TEST(Queues, Hooks) {
  MessageLog log;
  HWND w = makeWindow("w");
  pumpMessages();
  DWORD me = GetWindowThreadProcessId(w, nullptr);
  // Bound to this thread's id, so that windows of other threads are not affected.
  gHook = SetWindowsHookEx(WH_GETMESSAGE, getMessageHook, nullptr, me);
  ASSERT_TRUE(gHook);
  PostMessage(w, WM_USER, 1, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 42u);
  EXPECT_TRUE(UnhookWindowsHookEx(gHook));
  EXPECT_FALSE(UnhookWindowsHookEx(gHook));

  HHOOK h = SetWindowsHookEx(WH_CALLWNDPROC, callWndProcHook, nullptr, me);
  // The hook sees this one, since it is sent. The message posted next reaches the window by
  // dispatch and must not show up in gSeen.
  SendMessage(w, WM_USER + 7, 0, 0);
  PostMessage(w, WM_USER + 8, 0, 0);
  pumpMessages();  // dispatched messages are not sends
  UnhookWindowsHookEx(h);
  EXPECT_EQ(gSeen, std::vector<UINT>{WM_USER + 7});

  h = SetWindowsHookEx(WH_CBT, refuseCreation, nullptr, me);
  log.clear();
  EXPECT_EQ(makeWindow("refused"), nullptr);
  EXPECT_TRUE(log.matches({}));  // refused before its first message
  // Removed before anything else creates a window, which the hook would refuse as well.
  UnhookWindowsHookEx(h);
  DestroyWindow(w);
}

TEST(Queues, SendAcrossThreadsServesSendsWhileWaiting) {
  MessageLog log;
  HWND here = makeWindow("here");
  // Written by the worker and read by this thread and the handler, hence atomic. A value other
  // than null also tells this thread that the window exists.
  std::atomic<HWND> there{nullptr};
  // The same handler serves both windows, and each call runs on the thread that owns the window.
  log.onMessage([&](HWND h, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (h == here && m == WM_USER + 1) return static_cast<LRESULT>(wp * 10);
    if (h == there.load() && m == WM_USER) {
      EXPECT_TRUE(InSendMessage());
      // Sent back to the thread that waits for this very call.
      return SendMessage(here, WM_USER + 1, wp, 0) + 1;
    }
    return std::nullopt;
  });
  std::thread worker([&] {
    HWND w = makeWindow("there");
    there = w;
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  });
  while (!there.load()) std::this_thread::yield();
  // The worker's handler sends 5 back to here, this thread answers 5 * 10 = 50 while it waits, and
  // the worker returns 50 + 1 = 51. If the waiting thread did not serve that send, the two would
  // block each other.
  EXPECT_EQ(SendMessage(there, WM_USER, 5, 0), 51);
  EXPECT_FALSE(InSendMessage());
  DWORD tid = GetWindowThreadProcessId(there, nullptr);
  EXPECT_NE(tid, GetWindowThreadProcessId(here, nullptr));
  EXPECT_FALSE(DestroyWindow(there));  // only its own thread may destroy it
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // PostQuitMessage would end the calling thread's loop, so WM_QUIT is posted to the worker by its
  // id. GetMessage then returns 0 and the thread runs out.
  PostThreadMessage(tid, WM_QUIT, 0, 0);
  worker.join();
  EXPECT_FALSE(IsWindow(there));  // a thread's windows go with it
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
  DestroyWindow(here);
}

TEST(Queues, SenderIsReleasedWhenTheReceiverEnds) {
  MessageLog log;
  std::atomic<HWND> there{nullptr};
  std::atomic<DWORD> tid{0};
  std::atomic<bool> mayQuit{false};
  std::thread worker([&] {
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFFF, WM_USER, 0, 0));
    there = makeWindow("there");
    tid = GetWindowThreadProcessId(there, nullptr);
    // Ends without a message loop once a send waits for it.
    while (!(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) std::this_thread::yield();
    // Reached once the queue status shows the pending send. GetQueueStatus reports it without
    // serving it, so the thread ends with the call unanswered.
    mayQuit = true;
  });
  while (!there.load()) std::this_thread::yield();
  // Blocks until the worker has ended, and then returns 0 in place of an answer. Joining first
  // would deadlock, because the worker waits for this send.
  EXPECT_EQ(SendMessage(there, WM_USER, 0, 0), 0);
  worker.join();
  EXPECT_TRUE(mayQuit);
}

}  // namespace
