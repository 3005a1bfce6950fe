// CWinThread: the start of a class-library thread, its message loop and its end.
#include "Platform/MfcWin/AfxThread.h"

#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Win32/LastError.h"

// Runs a thread on behalf of a CWinThread object, from its start to the object's deletion.
// AfxBeginThread makes the object, CreateThread starts threadEntry, and threadEntry calls either
// the given procedure or InitInstance and then Run. Run alternates idle work with PumpMessage
// until WM_QUIT arrives, and ExitInstance supplies the exit code. The object may delete itself on
// its own thread, so a creator's pointer can go stale once the thread is running.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {

thread_local CWinThread* tThread = nullptr;

// Decides whether a handled message starts a new round of idle work. Mouse moves, paints and
// timers recur on their own and would rerun the idle updates endlessly.
bool isIdleMessage(const MSG& msg) {
  return msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE && msg.message != WM_PAINT &&
         msg.message != WM_TIMER && msg.message != WM_KICKIDLE;
}

DWORD WINAPI threadEntry(LPVOID parameter) {
  auto* thread = static_cast<CWinThread*>(parameter);
  AFX_MANAGE_STATE(thread->m_pModuleState);
  tThread = thread;
  int code;
  if (thread->m_pfnThreadProc) code = static_cast<int>(thread->m_pfnThreadProc(thread->m_pThreadParams));
  else if (!thread->InitInstance()) code = thread->ExitInstance();
  else code = thread->Run();
  // Cleared before Delete, which may destroy the object; the exit code is in a local for the same
  // reason.
  tThread = nullptr;
  thread->Delete();
  return static_cast<DWORD>(code);
}

}  // namespace

CWinThread::CWinThread() : m_pModuleState(AfxGetModuleState()) {}

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID parameter)
    : m_pThreadParams(parameter), m_pfnThreadProc(proc), m_pModuleState(AfxGetModuleState()) {}

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
  if (tThread == this) tThread = nullptr;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  // The handle is kept until the destructor, so an object can start one thread in its life.
  if (m_hThread) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Always made suspended, so that the handle and id are stored before the thread can end and delete
  // the object.
  DWORD id = 0;
  HANDLE handle = ::CreateThread(security, stackSize, threadEntry, this, flags | CREATE_SUSPENDED, &id);
  if (!handle) return FALSE;
  m_hThread = handle;
  m_nThreadID = id;
  // Once resumed, the thread may finish and delete this object, so no member is read from here on.
  if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(handle);
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

int CWinThread::Run() {
  LONG idleCount = 0;
  bool idle = true;
  for (;;) {
    while (idle && !::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = false;
    do {
      if (!PumpMessage()) return ExitInstance();
      if (isIdleMessage(m_msgCur)) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinThread::PumpMessage() {
  if (!::GetMessage(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  // A message posted to the thread has no window for DispatchMessage to find, so this object's own
  // message map handles it.
  if (!msg->hwnd) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(msg->message, 0, 0);
    if (!entry) return FALSE;
    LRESULT result = 0;
    entry->thunk(this, msg->message, msg->wParam, msg->lParam, nullptr, &result);
    return TRUE;
  }
  CWnd* main = GetMainWnd();
  return CWnd::WalkPreTranslateTree(main ? main->m_hWnd : nullptr, msg);
}

BOOL CWinThread::OnIdle(LONG count) {
  // Only the first call of a round (count 0) updates the command state; the FALSE result lets Run
  // block in GetMessage.
  if (count > 0) return FALSE;
  if (CWnd* main = GetMainWnd(); main && main->m_hWnd && main->IsWindowVisible()) {
    main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  }
  return FALSE;
}

// PostQuitMessage(3) leaves 3 in wParam, which becomes the exit code.
int CWinThread::ExitInstance() { return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0; }

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

namespace {
// Takes ownership of the object and deletes it if the start fails. The thread is held suspended
// until its priority is set.
CWinThread* begin(CWinThread* thread, int priority, UINT stackSize, DWORD flags, LPSECURITY_ATTRIBUTES security) {
  if (!thread) return nullptr;
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}
}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
  return begin(proc ? new CWinThread(proc, parameter) : nullptr, priority, stackSize, flags, security);
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
  if (!threadClass || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
  return begin(static_cast<CWinThread*>(threadClass->CreateObject()), priority, stackSize, flags, security);
}

// Null on a thread that did not start in threadEntry, such as the program's first.
CWinThread* AfxGetThread() { return tThread; }
