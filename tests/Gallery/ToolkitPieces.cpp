// The toolkit's pieces of the gallery, shown in a window or dumped headless.
#include "tests/Gallery/ToolkitPieces.h"

#include <cstdio>

#include "Os/UserInterface/CAlphaBlendWnd.h"
#include "Os/UserInterface/CDirPickerDlg.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/UserInterface/TSplashScreen.h"
#include "Os/Utils/TLCommonStart.h"
#include "Platform/Gui/Dialog.h"
#include "Resources/ResourceIds.h"
#include "tests/Gallery/GalleryIds.h"

// Puts toolkit windows and the shell's New items through a short run, either for a user to look at
// or, with dump, as printed text. The splash and the note are kept alive by runUntilClosed, while
// the folder picker runs modal and is answered by a driver set beforehand. The exit code is 1 when
// a splash or note window cannot be made; the list of items needs no window.
void dumpTree(HWND hwnd, int depth);

namespace {

// Runs the thread's messages until the window is gone.
void runUntilClosed(HWND hwnd) {
  MSG msg;
  // IsWindow is tested first because GetMessage would block once the window is gone and the queue
  // is empty. Both WM_QUIT (0) and an error (-1) end the loop.
  while (::IsWindow(hwnd) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

class Host : public CWnd {
 public:
  // The host lives on the stack of postitPiece, so nothing may delete it when its window goes.
  void PostNcDestroy() override {}
};

}  // namespace

int splashPiece(bool dump) {
  // Shown for five seconds, then it closes itself.
  auto* splash = new TSplashScreen(IDB_SPLASH, RGB(0, 255, 0), dump ? 1u : 5000u);
  if (!splash->Create()) return 1;
  splash->AddTextArea("topArea", CRect(39, 174, 280, 197));
  splash->ShowText("topArea", "Initializing the gallery", RGB(0, 0, 0), 1, 1, nullptr, nullptr);
  // The handle is kept so that the closing loop can test the window without touching the splash
  // object.
  const HWND window = splash->m_hWnd;
  if (dump) {
    dumpTree(splash->ownerWindow()->m_hWnd, 0);
    dumpTree(window, 0);
    for (const std::string& line : TSplashScreen::Recorded()) std::printf("%s\n", line.c_str());
  }
  runUntilClosed(window);
  return 0;
}

int postitPiece(const std::vector<std::string>& args, bool dump) {
  Host host;
  if (!host.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), "Gallery: postit",
                     WS_OVERLAPPEDWINDOW | (dump ? 0 : WS_VISIBLE), 40, 40, 360, 260, nullptr, nullptr))
    return 1;
  auto* note = new CPostItWnd;  // deletes itself with its window
  // Starts at 1 because the first word is the piece's own name; unknown words are ignored.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "close") note->EnableCapability(POSTIT_CLOSE);
    if (args[i] == "resize") note->EnableCapability(POSTIT_RESIZE);
  }
  note->SetBitMode(1);
  note->SetText(ID_GALLERY_NOTE);
  note->SetFontDesc("Sans,14,0,0,0,400");
  note->SetTextMargin(CRect(6, 6, 6, 6));
  if (!note->CreateEx(0, AfxRegisterWndClass(0), "CPostItWnd", WS_CHILD | WS_VISIBLE, 30, 30, 160, 120, host.m_hWnd,
                      reinterpret_cast<HMENU>(10)))
    return 1;
  if (dump) dumpTree(host.m_hWnd, 0);
  else runUntilClosed(host.m_hWnd);
  // With dump the host still exists here, and destroying it takes the child note along.
  if (::IsWindow(host.m_hWnd)) host.DestroyWindow();
  return 0;
}

int folderPiece(bool dump) {
  if (dump) tomelo::gui::SetDialogDriver([](HWND dialog) {
      dumpTree(dialog, 0);
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
  CDirPickerDlg picker;
  picker.SetTitle("Choose the folder of the gallery");
  const bool chosen = picker.AskDir();
  std::printf("%s\n", chosen ? static_cast<LPCSTR>(picker.GetSelectedPath()) : "(cancelled)");
  return 0;
}

int shellNewPiece() {
  TLCommonStart();
  TExtensionToShellNewHelper helper;
  helper.init();
  if (TPtrIterator* items = helper.GetItems()) {
    while (items->hasMoreElements()) {
      auto* item = static_cast<CShellNewItem*>(items->nextElement());
      if (!item) continue;
      // A missing path is printed as an empty fourth column, so the line keeps its three tabs.
      LPCSTR full = item->GetFullFileName();
      std::printf("%s\t%s\t%s\t%s\n", static_cast<LPCSTR>(item->m_szExtension), static_cast<LPCSTR>(item->m_szProgID),
                  static_cast<LPCSTR>(item->m_szDisplayName), full ? full : "");
    }
    delete items;
  }
  TLCommonStop();
  return 0;
}
