// The dialog thread: the dialog made at its start, its quit message and the dialog's end on the same thread.
#include "ProgressPane/CDlgThread.h"

#include "Platform/Gui/CommCtrl.h"

IMPLEMENT_DYNCREATE(CDlgThread, CWinThread)

BEGIN_MESSAGE_MAP(CDlgThread, CWinThread)
ON_THREAD_MESSAGE(WM_DLGTHREAD_QUIT, OnQuitThread)
END_MESSAGE_MAP()

std::atomic<int> CDlgThread::s_running{0};

CDlgThread::CDlgThread() : m_hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  ++s_running;
  // The dialog's template is this library's, whoever starts the thread.
  m_pModuleState = AfxGetStaticModuleState();
}

CDlgThread::~CDlgThread() {
  if (m_hEvent) CloseHandle(m_hEvent);
  --s_running;
}

BOOL CDlgThread::InitInstance() {
  InitCommonControls();
  const BOOL made = m_dlg.Create();
  if (made) m_pMainWnd = &m_dlg;
  if (m_pDialogWindow) *m_pDialogWindow = made ? m_dlg.m_hWnd : nullptr;
  // Signalled in either case, so that the control never waits for ever.
  SetEvent(m_hEvent);
  return made;
}

int CDlgThread::ExitInstance() {
  if (m_dlg.m_hWnd) m_dlg.DestroyWindow();
  m_pMainWnd = nullptr;
  return CWinThread::ExitInstance();
}

void CDlgThread::OnQuitThread(WPARAM, LPARAM) { ::PostQuitMessage(0); }
