// The gallery's picture piece: a picture window over its image viewer control.
#include "tests/Gallery/PicturePiece.h"

#include <cstdio>

#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Modes/TMultiFormatBitmapViewer.h"
#include "Platform/Com/ComApi.h"
#include "tests/Gallery/ScriptPieces.h"

namespace {

void runPending() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

}  // namespace

// Gives 2 without a file argument or when the GUI does not start, 1 when the viewer window cannot
// be made, and 0 otherwise; whether the picture itself loads does not enter the code.
int picturePiece(const std::vector<std::string>& args, bool dump) {
  if (args.size() < 2 || !TLGuiStart()) return 2;
  CoInitialize(nullptr);
  TOccManager occ;
  AfxEnableControlContainer(&occ);
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), "Picture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 160, 110,
                 nullptr, nullptr);
  auto* viewer = new TMultiFormatBitmapViewer;
  // The logical space equals the pixel size of the rectangle given to Create, from (10, 10) to
  // (110, 60), so one logical unit is one pixel.
  viewer->setLogicalSpace(100, 50);
  viewer->setLogicalPoint(CPoint(10, 10));
  viewer->setLogicalSize(CSize(100, 50));
  int status = 0;
  if (!viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &frame, 1)) {
    std::fprintf(stderr, "tomelo-gallery: the picture window cannot be made\n");
    status = 1;
    // Cleared so that the steps below skip the viewer, while the frame is still dumped or shown.
    viewer = nullptr;
  }
  if (viewer) {
    viewer->SetBackgroundColor(RGB(255, 255, 255));
    viewer->SetBorderStyle(2);
    viewer->SetBorderColor(RGB(255, 0, 0));
    viewer->SetPictureSizeMode(3);
    viewer->SetPictureAlignment(2);
    viewer->SetPictureFromFile(args[1].c_str());
    viewer->UpdateWindow();
  }
  // Pending messages are handled first, so the dump sees the windows after their sizing and
  // painting.
  runPending();
  if (dump) {
    dumpTree(frame.m_hWnd, 0);
    if (viewer && viewer->getWrapper()) {
      CRect client, control;
      viewer->GetClientRect(&client);
      viewer->getWrapper()->GetWindowRect(&control);
      // GetWindowRect answers in screen coordinates; after this, left and top are the control's
      // inset within the viewer.
      viewer->ScreenToClient(&control);
      std::printf("viewer %d %d control %ld %ld %d %d\n", client.Width(), client.Height(), control.left, control.top,
                  control.Width(), control.Height());
    }
  } else {
    MSG msg;
    while (::IsWindow(frame.m_hWnd) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  if (::IsWindow(frame.m_hWnd)) frame.DestroyWindow();
  // The module state must drop its pointer to the local manager before the function returns.
  AfxGetModuleState()->m_pOccManager = nullptr;
  CoUninitialize();
  return status;
}
