// The gallery's pagelet container: a page of a library made in a temporary home, its container in a frame window, the pagelet loaded in it.
#include "tests/Gallery/PageletPiece.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/support/TestPagelet.h"

namespace {

// The piece's own home under the temporary folder, removed at the end: the library, the registry and the
// ProgID written for the test pagelet never reach the user's.
class TemporaryHome {
 public:
  // mkdtemp replaces the XXXXXX in place, so folder_ is set only once the folder exists, and ok()
  // rests on that. The variables hold for the whole process, so this object has to be made before
  // the library is opened.
  TemporaryHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tomelo-gallery-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    for (const char* sub : {"data", "config", "tomelo"}) std::filesystem::create_directory(folder_ + "/" + sub);
    setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    setenv("TOMELO_HOME", (folder_ + "/tomelo").c_str(), 1);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TemporaryHome() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  bool ok() const { return !folder_.empty(); }

 private:
  std::string folder_;
};

// The frame keeps its container filling its client area.
class PageletFrame : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  void OnSize(UINT, int cx, int cy) {
    // Sizes can arrive while the frame is being created, before container is set, and again after
    // it is cleared in the teardown.
    if (container && container->m_hWnd) container->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  TPageletContainerView* container = nullptr;
};

BEGIN_MESSAGE_MAP(PageletFrame, CWnd)
  ON_WM_SIZE()
END_MESSAGE_MAP()

void runPending() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// Runs one page with its container from creation to teardown. The status turns 0 as soon as the
// frame could be made and run; a pagelet that does not load leaves it at 0.
int showContainer(const std::string& progId, bool dump) {
  TOccManager occ;
  AfxEnableControlContainer(&occ);
  tomelo::test::TestPagelet::Register();
  TPreferences display("Interface\\Display");
  // The ProgID reaches the container through this preference, not as an argument; it is removed
  // again at the end.
  display.SetString("default", progId.c_str());
  TModelPtr<TPageModel> page;
  TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true);
  if (page) page->setTitle("A page of the gallery");
  PageletFrame frame;
  const CRect place(0, 0, 480, 320);
  int status = 1;
  if (page && frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)),
                             "Gallery: pagelet container", WS_OVERLAPPEDWINDOW | (dump ? 0 : WS_VISIBLE), 40, 40,
                             place.Width(), place.Height(), nullptr, nullptr)) {
    auto* manager = new TPageletContainerManager;
    // This reference keeps the manager alive until the Release that follows the teardown of its
    // containers.
    manager->AddRef();
    CRect client;
    frame.GetClientRect(&client);
    TPageletContainerView* container = manager->getContainer(page);
    // The window's 480 by 320 includes its borders, so the logical space is taken from the client
    // area, which makes one logical unit a pixel.
    container->setLogicalSpace(client.Width(), client.Height());
    container->setLogicalPoint(CPoint(0, 0));
    container->setLogicalSize(client.Size());
    if (container->Create(nullptr, "Page Container", WS_CHILD | WS_VISIBLE, client, &frame, 0)) container->loadPagelet(1);
    frame.container = manager->inUse(page);  // null when a control that was no pagelet took it away
    runPending();
    if (dump) {
      dumpTree(frame.m_hWnd, 0);
      for (const tomelo::headless::ModalRecord& r : tomelo::headless::Recorded())
        if (r.kind == "MessageBox") std::printf("box\t%s\n", r.text.c_str());
    } else {
      MSG msg;
      while (::IsWindow(frame.m_hWnd) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
        // The windows from the message's target up to the frame may take the message first, for
        // instance as a shortcut key; a taken message must not be dispatched again.
        if (CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
    // Cleared before the containers are destroyed, so that a late OnSize cannot reach a view that
    // is gone.
    frame.container = nullptr;
    manager->destroyAllContainers();
    manager->releaseCachedObjects();
    manager->Release();
    // In the shown run the user has normally closed the frame already, which is what ended the
    // loop.
    if (::IsWindow(frame.m_hWnd)) frame.DestroyWindow();
    runPending();
    status = 0;
  }
  page.Release();
  display.Remove("default");
  tomelo::test::TestPagelet::Unregister();
  // occ is a local of this function, so the module state must stop pointing at it before the
  // return.
  AfxGetModuleState()->m_pOccManager = nullptr;
  return status;
}

}  // namespace

// Three lifetimes are nested here: the temporary home, the library in it, and the started GUI
// around showContainer. A failure at any level gives 1.
int pageletContainerPiece(const std::vector<std::string>& args, bool dump) {
  TemporaryHome home;
  if (!home.ok()) return 1;
  int status = 1;
  {
    // The block closes the library before home removes the folder its files are in.
    GalleryLibrary library;
    if (library.ok() && TLGuiStart()) {
      status = showContainer(args.size() > 1 ? args[1] : tomelo::test::kTestPageletProgId, dump);
      TLGuiStop();
    }
  }
  return status;
}
