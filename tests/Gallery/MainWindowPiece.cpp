// The gallery's main window: the program's frame opened on the library of the home, shown or dumped after its start-up.
#include "tests/Gallery/MainWindowPiece.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TLGui.h"
#include "Platform/Gui/WinUser.h"
#include "tests/Gallery/LibraryPieces.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/Interface/Main/MainWindow.h"

// Opens the program's frame over the library of the home, then either prints its windows and menu
// or runs a message loop until the frame is gone. Both entry points go through runMainWindow,
// which needs the library open before TLGuiStart and closes the frame before TLGuiStop. panelPiece
// wraps that run in the language and look packs and passes a tab index, while mainWindowPiece
// passes -1 to leave the stored tab alone.
void dumpTree(HWND hwnd, int depth);
void dumpMenu(HMENU menu, int depth);

namespace {

void runPending() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// param points at a pair of the owner and the list to fill; returning TRUE keeps EnumWindows going
// to the last top-level window.
BOOL CALLBACK collectOwned(HWND hwnd, LPARAM param) {
  auto* found = reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(param);
  if (::GetWindow(hwnd, GW_OWNER) == found->first) found->second.push_back(hwnd);
  return TRUE;
}

}  // namespace

namespace {

int runMainWindow(bool dump, int panelPage) {
  GalleryLibrary library;
  if (!library.ok() || !TLGuiStart()) return 1;
  // The tab is stored before the frame opens, because the panel is made during the start-up.
  if (panelPage >= 0 && TContextModel::gContext) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(TContextModel::gContext->getDefaultProperty(true));
    if (defaults) defaults->putLong("Panel_Page", panelPage);
  }
  CWinApp* app = AfxGetApp();
  TTavuFrame* frame = app ? tomelo::test::openMainWindow(*app) : nullptr;
  if (!frame) {
    TLGuiStop();
    return 1;
  }
  const HWND window = frame->m_hWnd;
  runPending();  // the start-up: the panel, the stored mode's view, the state announced again
  if (dump) {
    dumpTree(window, 0);
    std::pair<HWND, std::vector<HWND>> owned{window, {}};
    ::EnumWindows(&collectOwned, reinterpret_cast<LPARAM>(&owned));
    for (HWND popup : owned.second) dumpTree(popup, 1);
    dumpMenu(::GetMenu(window), 1);
  } else {
    MSG msg;
    while (::IsWindow(window) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
      if (frame->PreTranslateMessage(&msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  // The loop may have ended because the window is gone, so the handle is tested again before the
  // close is sent.
  if (::IsWindow(window)) ::SendMessage(window, WM_CLOSE, 0, 0);
  runPending();
  TLGuiStop();
  return 0;
}

}  // namespace

int mainWindowPiece(bool dump) { return runMainWindow(dump, -1); }

int panelPiece(const std::vector<std::string>& args, bool dump) {
  // The page is the second argument; atoi turns text that is no number into 0, the first tab.
  const int page = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
  if (!gallery::loadLibraryPacks()) {
    std::fprintf(stderr, "tomelo-gallery: the language or look packs cannot be read\n");
    return 1;
  }
  const int result = runMainWindow(dump, page);
  gallery::freeLibraryPacks();
  return result;
}
