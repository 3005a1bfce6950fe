// CDlgThread: the user-interface thread that owns the progress dialog, so that it answers while its caller is busy.
#pragma once
#include <atomic>

#include "Platform/MfcWin/AfxWin.h"
#include "ProgressPane/CProgressTemplateDlg.h"

// The thread's private message that ends it.
#define WM_DLGTHREAD_QUIT (WM_USER + 1)

class CDlgThread : public CWinThread {
  DECLARE_DYNCREATE(CDlgThread)
 public:
  CDlgThread();
  ~CDlgThread() override;
  // Dialog threads still running: the library's code must stay loaded until the last one has ended.
  static int Running() { return s_running.load(); }

  // Makes the dialog and signals the event, also when the dialog cannot be made (then the thread ends).
  BOOL InitInstance() override;
  // Destroys the dialog on its own thread.
  int ExitInstance() override;

  CProgressTemplateDlg m_dlg;
  HANDLE m_hEvent;  // manual reset: the dialog exists, or never will
  // Where the start leaves the dialog's window (null when it could not be made) before the event; its
  // owner outlives the wait on the event.
  HWND* m_pDialogWindow = nullptr;

 protected:
  void OnQuitThread(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  static std::atomic<int> s_running;
};
