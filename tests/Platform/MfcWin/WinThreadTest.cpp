// Threads of the class library: a user-interface thread's start, loop, thread messages, main window and end; workers; auto-delete.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/MfcWin/AfxWin.h"

namespace {

constexpr UINT kQuitPlease = WM_USER + 1;
constexpr UINT kAsk = WM_USER + 2;
constexpr UINT kAskBack = WM_USER + 3;

std::atomic<int> deleted{0};
HWND callerWindow = nullptr;  // a window of the test's thread that the thread's window sends to

LRESULT CALLBACK answerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAskBack) return static_cast<LRESULT>(wParam) * 10;
  // While the test's thread waits for this answer, it must still answer this send.
  if (message == kAsk) return ::SendMessage(callerWindow, kAskBack, wParam, 0) + 1;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND makeWindow(const char* title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = answerProc;
  wc.lpszClassName = "WinThreadTestWindow";
  RegisterClass(&wc);
  return CreateWindowEx(0, wc.lpszClassName, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

class UiThread : public CWinThread {
  DECLARE_DYNCREATE(UiThread)
 public:
  BOOL InitInstance() override {
    seenThread = AfxGetThread();
    m_pMainWnd = &window;
    window.Attach(makeWindow("thread's"));
    seenMainWnd = AfxGetMainWnd();
    return !failInit;
  }
  int ExitInstance() override {
    ++exits;
    if (window.m_hWnd) ::DestroyWindow(window.Detach());
    return CWinThread::ExitInstance();
  }
  ~UiThread() override { ++deleted; }
  void OnQuitPlease(WPARAM code, LPARAM) { ::PostQuitMessage(static_cast<int>(code)); }

  CWnd window;
  CWinThread* seenThread = nullptr;
  CWnd* seenMainWnd = nullptr;
  int exits = 0;
  static bool failInit;
  DECLARE_MESSAGE_MAP()
};
bool UiThread::failInit = false;
IMPLEMENT_DYNCREATE(UiThread, CWinThread)
BEGIN_MESSAGE_MAP(UiThread, CWinThread)
ON_THREAD_MESSAGE(kQuitPlease, OnQuitPlease)
END_MESSAGE_MAP()

TEST(WinThread, AUserInterfaceThreadRunsItsLoopAndEndsOnItsThreadMessage) {
  callerWindow = makeWindow("caller's");
  deleted = 0;
  auto* thread = static_cast<UiThread*>(AfxBeginThread(RUNTIME_CLASS(UiThread), THREAD_PRIORITY_BELOW_NORMAL, 0,
                                                       CREATE_SUSPENDED));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
  thread->m_bAutoDelete = FALSE;  // so that the test may wait on its handle
  EXPECT_EQ(thread->ResumeThread(), 1u);
  for (int i = 0; i < 500 && !thread->window.m_hWnd; ++i) Sleep(2);
  ASSERT_NE(thread->window.m_hWnd, nullptr);
  EXPECT_EQ(thread->seenThread, thread);
  EXPECT_EQ(thread->seenMainWnd, &thread->window);
  EXPECT_EQ(AfxGetThread(), nullptr);  // the test's own thread is none of the class library's
  EXPECT_EQ(GetWindowThreadProcessId(thread->window.m_hWnd, nullptr), thread->m_nThreadID);

  // Two threads sending to each other: the waiting sender answers the send that comes back.
  EXPECT_EQ(::SendMessage(thread->window.m_hWnd, kAsk, 4, 0), 41);

  EXPECT_TRUE(thread->PostThreadMessage(kQuitPlease, 7, 0));
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 5000), DWORD(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(thread->exits, 1);
  EXPECT_EQ(thread->window.m_hWnd, nullptr);
  EXPECT_EQ(deleted, 0);
  delete thread;
  EXPECT_EQ(deleted, 1);
  DestroyWindow(callerWindow);
}

TEST(WinThread, AFailedStartGoesToExitInstanceAndTheObjectDeletesItself) {
  deleted = 0;
  UiThread::failInit = true;
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(UiThread));
  ASSERT_NE(thread, nullptr);
  for (int i = 0; i < 1000 && deleted == 0; ++i) Sleep(2);
  UiThread::failInit = false;
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);  // not a thread class
}

UINT worker(LPVOID parameter) {
  *static_cast<CWinThread**>(parameter) = AfxGetThread();
  return 12;
}

TEST(WinThread, AWorkerRunsItsFunctionAndAnswersItsCode) {
  CWinThread* seen = nullptr;
  CWinThread* thread = AfxBeginThread(worker, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(*thread, 5000), DWORD(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeThread(*thread, &code);
  EXPECT_EQ(code, 12u);
  EXPECT_EQ(seen, thread);
  delete thread;
  EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
}

// A window whose object hears its end.
class Leftover : public CWnd {
 public:
  void OnDestroy() {
    destroyed = true;
    CWnd::OnDestroy();
  }
  bool destroyed = false;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Leftover, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST(WinThread, WindowsAThreadLeavesGoThroughTheClassLibraryAsItEnds) {
  Leftover left;
  std::thread([&] {
    ASSERT_TRUE(left.CreateEx(0, AfxRegisterWndClass(0), "left", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    CWnd::FromHandle(left.m_hWnd);  // the thread's temporary objects exist as it ends
    CClientDC dc(&left);
  }).join();
  EXPECT_TRUE(left.destroyed);
  EXPECT_EQ(left.m_hWnd, nullptr);
}

}  // namespace
