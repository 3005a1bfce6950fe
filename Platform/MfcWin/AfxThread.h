// CWinThread: a thread of the class library, either a worker running one function or a user-interface thread with a message loop of its own.
#pragma once
#include "Platform/Gui/WinUser.h"
#include "Platform/Mfc/CmdTarget.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Threads.h"

class CWnd;

typedef UINT (*AFX_THREADPROC)(LPVOID parameter);

// A user-interface thread runs InitInstance, then Run (its message loop) until WM_QUIT, then
// ExitInstance, whose answer is the thread's exit code; InitInstance answering FALSE goes straight to
// ExitInstance. A worker runs its function instead. The thread works in the module state of the code
// that constructed the object (a library's dialogs come from that library). With m_bAutoDelete (the
// default) the object deletes itself when the thread ends and its handle closes with it: a caller that
// waits on m_hThread clears m_bAutoDelete first.
class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, LPVOID parameter);
  ~CWinThread() override;

  // Starts the thread (CREATE_SUSPENDED: at ResumeThread); FALSE when it cannot be made.
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread();
  int GetThreadPriority();
  BOOL SetThreadPriority(int priority);
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
  operator HANDLE() const { return m_hThread; }

  virtual BOOL InitInstance() { return FALSE; }
  // The message loop: OnIdle while the queue is empty, then PumpMessage; ExitInstance after WM_QUIT.
  virtual int Run();
  // Takes one message: thread messages go to this object's message map (ON_THREAD_MESSAGE), others
  // through PreTranslateMessage to their window. FALSE when the message was WM_QUIT.
  virtual BOOL PumpMessage();
  // Thread messages in the map are handled here; window messages walk from their window up to m_pMainWnd.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Count 0 updates the main window's command states; TRUE while more idle work is wanted.
  virtual BOOL OnIdle(LONG count);
  // The exit code: the WM_QUIT's.
  virtual int ExitInstance();
  // Runs when the thread ends: deletes the object under m_bAutoDelete.
  virtual void Delete();
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  CWnd* m_pMainWnd = nullptr;
  LPVOID m_pThreadParams = nullptr;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  AFX_MODULE_STATE* m_pModuleState;
  MSG m_msgCur{};  // the message being handled
};

// A worker thread running proc(parameter), or a user-interface thread of a class derived from CWinThread
// (made by its runtime class). Null when it cannot be started.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// The CWinThread running the calling thread, or null (the program's first thread has none).
CWinThread* AfxGetThread();
