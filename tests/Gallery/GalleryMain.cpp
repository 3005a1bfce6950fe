// tomelo-gallery: shows one piece of the user interface in a window, or with --dump runs headless and prints its window tree.
//
//   tomelo-gallery [--dump] error-dialog <id> <gravity>
//   tomelo-gallery [--dump] menu
//   tomelo-gallery [--dump] script FILE
//   tomelo-gallery [--dump] console
//   tomelo-gallery [--dump] main-window
//   tomelo-gallery [--dump] panel [page]
//   tomelo-gallery [--dump] pagelet-container [ProgID]
//   tomelo-gallery [--dump] splash | postit [close] [resize] | folder
//   tomelo-gallery shell-new
//   tomelo-gallery [--dump] page-setup | print FILE...
//   tomelo-gallery [--dump] branding-viewer [--banners]
//   tomelo-gallery [--dump] picture FILE
//   tomelo-gallery [--dump] panel-shelves
//   tomelo-gallery [--dump] web-pagelet [--offline] [--find TEXT] URL
//   tomelo-gallery [--dump] chapter-pagelet
//   tomelo-gallery [--dump] index-pagelet [--query TEXT] [--whole-word]
//   tomelo-gallery [--dump] progress-pane
//   tomelo-gallery [--dump] wizard-frame [kind]
//
// A tree line: two spaces a depth, the window's class, its control id, visible or hidden, its text in quotes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Os/UserInterface/CCoolMenuManager.h"
#include "Os/Utils/CErrorDlg.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "tests/Gallery/BrandingPieces.h"
#include "tests/Gallery/ChapterPageletPiece.h"
#include "tests/Gallery/IndexPageletPiece.h"
#include "tests/Gallery/GalleryIds.h"
#include "tests/Gallery/LibraryPieces.h"
#include "tests/Gallery/MainWindowPiece.h"
#include "tests/Gallery/PageletPiece.h"
#include "tests/Gallery/PicturePiece.h"
#include "tests/Gallery/PrintPieces.h"
#include "tests/Gallery/ProgressPieces.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/Gallery/SkinPieces.h"
#include "tests/Gallery/ToolkitPieces.h"
#include "tests/Gallery/UtilsPieces.h"
#include "tests/Gallery/WebPageletPiece.h"
#include "tests/Gallery/WizardPieces.h"

namespace {

void line(int depth, const std::string& kind, long id, bool visible, const std::string& text) {
  std::printf("%s%s %ld %s \"%s\"\n", std::string(size_t(depth) * 2, ' ').c_str(), kind.c_str(), id,
              visible ? "visible" : "hidden", text.c_str());
}

}  // namespace

std::string galleryFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  const std::string p(path, n);
  return p.substr(0, p.rfind('/'));
}

void dumpTree(HWND hwnd, int depth) {
  char kind[256] = {}, text[1024] = {};
  ::GetClassName(hwnd, kind, sizeof kind);
  ::GetWindowText(hwnd, text, sizeof text);
  const bool visible = (::GetWindowLong(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  line(depth, kind, ::GetDlgCtrlID(hwnd), visible, text);
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) dumpTree(child, depth + 1);
}

void dumpMenu(HMENU menu, int depth) {
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[512] = {};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = sizeof text - 1;
    ::GetMenuItemInfo(menu, UINT(i), TRUE, &info);
    line(depth, info.fType & MFT_SEPARATOR ? "MenuSeparator" : "MenuItem", long(info.wID),
         !(info.fState & MFS_GRAYED), text);
    if (info.hSubMenu) dumpMenu(info.hSubMenu, depth + 1);
  }
}

namespace {

int usage() {
  std::fprintf(stderr, "usage: tomelo-gallery [--dump] error-dialog <id> <gravity> | menu | script FILE | console | "
                       "main-window | panel [page] | pagelet-container [ProgID] | splash | postit [close] [resize] | folder | shell-new | styles | buttons | "
                       "library | case-selector | book [--mode 2|4|8] | remove-choice | page-url | password <style> | new-document | browse-dir <path> [depth] | branding-viewer [--banners] | picture FILE | panel-shelves | progress-pane | web-pagelet [--offline] [--find TEXT] URL | chapter-pagelet | index-pagelet [--query TEXT] [--whole-word] | wizard-frame [kind] | page-setup | print FILE...\n");
  return 2;
}

int errorDialog(const std::vector<std::string>& args, bool dump) {
  if (args.size() < 3) return usage();
  const int id = std::atoi(args[1].c_str());
  const int gravity = std::atoi(args[2].c_str());
  if (dump) tomelo::gui::SetDialogDriver([](HWND dialog) { dumpTree(dialog, 0); });
  CErrorDlg dialog(gravity, id, "The title of the report", "What happened, in a sentence or two.",
                   "What the user can do about it.");
  const INT_PTR answer = dialog.DoModal();
  return answer == IDOK ? 0 : 1;
}

class GalleryFrame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}  // the gallery's own object
};

// A class of its own, so that dumps name the frame the same way every time.
LPCSTR frameClass() {
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = &::DefWindowProc;
    wc.lpszClassName = "TomeloGalleryFrame";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return ::RegisterClass(&wc) != 0;
  }();
  return registered ? "TomeloGalleryFrame" : nullptr;
}

int menu(bool dump) {
  GalleryFrame frame;
  frame.m_bAutoMenuEnable = FALSE;  // the sample commands have no handlers
  if (!frame.Create(frameClass(), "Gallery: menu", WS_OVERLAPPEDWINDOW | (dump ? 0 : WS_VISIBLE), CRect(40, 40, 440, 300)))
    return 1;
  CMenu bar;
  bar.LoadMenu(IDR_GALLERY_MENU);
  frame.SetMenu(&bar);
  frame.m_hAccelTable = ::LoadAccelerators(AfxFindResourceHandle(MAKEINTRESOURCE(IDR_GALLERY_KEYS), RT_ACCELERATOR),
                                           MAKEINTRESOURCE(IDR_GALLERY_KEYS));
  CCoolMenuManager manager;
  manager.Install(&frame);
  manager.LoadToolbar(IDR_GALLERY_TOOLBAR);
  int status = 0;
  if (dump) {
    // The popup as the menu loop shows it: converted, then given back with its key names.
    HMENU popup = ::GetSubMenu(bar.m_hMenu, 0);
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    dumpTree(frame.m_hWnd, 0);
    dumpMenu(bar.m_hMenu, 1);
  } else {
    frame.ShowWindow(SW_SHOW);
    frame.UpdateWindow();
    MSG msg;
    while (::IsWindow(frame.m_hWnd) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
      if (!::TranslateAccelerator(frame.m_hWnd, frame.m_hAccelTable, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
  }
  manager.HookWindow(static_cast<HWND>(nullptr));
  if (::IsWindow(frame.m_hWnd)) frame.DestroyWindow();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--dump") dump = true;
    else args.emplace_back(argv[i]);
  }
  if (args.empty()) return usage();
  if (dump) setenv("TOMELO_HEADLESS", "1", 1);
  CWinApp app("Tomelo");
  if (args[0] == "error-dialog") return errorDialog(args, dump);
  if (args[0] == "menu") return menu(dump);
  if (args[0] == "script") return args.size() < 2 ? usage() : scriptPiece(args, dump);
  if (args[0] == "console") return consolePiece(dump);
  if (args[0] == "main-window") return mainWindowPiece(dump);
  if (args[0] == "panel") return panelPiece(args, dump);
  if (args[0] == "pagelet-container") return pageletContainerPiece(args, dump);
  if (args[0] == "splash") return splashPiece(dump);
  if (args[0] == "postit") return postitPiece(args, dump);
  if (args[0] == "folder") return folderPiece(dump);
  if (args[0] == "shell-new") return shellNewPiece();
  if (args[0] == "styles") return stylesPiece(dump);
  if (args[0] == "library") return libraryPiece(dump);
  if (args[0] == "book") return bookPiece(args, dump);
  if (args[0] == "case-selector") return caseSelectorPiece(dump);
  if (args[0] == "buttons") {
    GalleryLibrary library;  // the system shelf's holder shows the books of the home's library
    return buttonsPiece(dump);
  }
  if (args[0] == "remove-choice") return removeChoicePiece(dump);
  if (args[0] == "page-url") return pageUrlPiece(dump);
  if (args[0] == "password") return passwordPiece(args, dump);
  if (args[0] == "new-document") return newDocumentPiece(dump);
  if (args[0] == "browse-dir") return browseDirPiece(args);
  if (args[0] == "page-setup") return pageSetupPiece(dump);
  if (args[0] == "print") return printPiece(args, dump);
  if (args[0] == "branding-viewer") return brandingViewerPiece(args, dump);
  if (args[0] == "picture") return picturePiece(args, dump);
  if (args[0] == "panel-shelves") return panelShelvesPiece(dump);
  if (args[0] == "web-pagelet") return webPageletPiece(args, dump);
  if (args[0] == "chapter-pagelet") return chapterPageletPiece(dump);
  if (args[0] == "index-pagelet") return indexPageletPiece(args, dump);
  if (args[0] == "progress-pane") return progressPanePiece(dump);
  if (args[0] == "wizard-frame") return wizardFramePiece(args, dump);
  return usage();
}
