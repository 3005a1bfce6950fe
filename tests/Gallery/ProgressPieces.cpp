// The gallery's progress pane: the control hosted by its wrapper in a window, its dialog on the dialog's thread.
#include "tests/Gallery/ProgressPieces.h"

#include <cstdio>

#include "Os/UserInterface/CProgressPane.h"
#include "Platform/Com/ComApi.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Platform/Win32/Module.h"
#include "tests/Gallery/ScriptPieces.h"

namespace {

// The progress dialog: the top-level dialog of another thread.
HWND progressDialog() {
  // #32770 is the window class of dialogs. Each call goes on behind the last window found, and the
  // first dialog of a foreign thread is taken; null means that none is up.
  for (HWND w = FindWindowEx(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowEx(nullptr, w, "#32770", nullptr))
    if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) return w;
  return nullptr;
}

void pumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG msg;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
  // it gives 32 milliseconds.
  while (GetTickCount() - start < milliseconds) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // Gives the processor away between rounds, so the wait may run some milliseconds over.
    Sleep(10);
  }
}

}  // namespace

int progressPanePiece(bool dump) {
  CoInitialize(nullptr);
  const std::string module = galleryFolder() + "/ProgressPane.so";
  // The control lives in a module of its own, which has to be registered before COM can create it.
  if (tomelo::com::registerServerModule(module, true) != S_OK) {
    std::fprintf(stderr, "tomelo-gallery: %s does not register\n", module.c_str());
    return 1;
  }
  AfxEnableControlContainer();
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1)), "Gallery: progress pane",
                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 200, nullptr, nullptr);
  CProgressPane pane;
  if (!pane.Create("CProgressPane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 1)) {
    std::fprintf(stderr, "tomelo-gallery: the progress pane cannot be made\n");
    frame.DestroyWindow();
    return 1;
  }
  pane.SetTitle("Copying pages");
  pane.SetLower(0);
  pane.SetUpper(100);
  pane.SetPosition(50);
  pane.SetStep("Step 2 of 4");
  pane.SetComment("Birds of the coast.htm");
  pane.ChangeAnimation(1);
  if (dump) {
    pumpFor(1500);  // past the dialog's delay
    dumpTree(frame.m_hWnd, 0);
    std::printf("dialog thread\n");
    // Without a dialog the heading above stands alone.
    if (HWND dialog = progressDialog()) dumpTree(dialog, 1);
    std::printf("position %d of %d-%d\n", pane.GetPosition(), pane.GetLower(), pane.GetUpper());
  } else {
    MSG msg;
    // The loop ends on a closed window, a cancelled process, or WM_QUIT or an error from
    // GetMessage. The cancel is looked at between messages, since GetMessage blocks until one
    // comes.
    while (IsWindow(frame.m_hWnd) && !pane.IsProcessCanceled() && GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // The pane goes before its parent, and both go before the control's module is unregistered and
  // COM is closed.
  pane.DestroyWindow();
  if (IsWindow(frame.m_hWnd)) frame.DestroyWindow();
  tomelo::com::registerServerModule(module, false);
  CoUninitialize();
  return 0;
}
