// The hosting fixture: the test pagelet and the browser control registered, the main process's manager installed, a parent window and a pool; all undone after.
#include "tests/Interface/Main/Hosting/HostingSession.h"

#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Registry.h"

namespace tomelo::test::hosting {

PageletHosting::PageletHosting() {
  EXPECT_TRUE(TLGuiStart());
  buildTwoChapterBook();
  TestPagelet::Register();
  const char browser[] = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
  // A ProgID leads to its class through this subkey; the size passed leaves out the closing zero.
  RegSetValue(HKEY_CLASSES_ROOT, (std::string(kBrowserProgId) + "\\CLSID").c_str(), REG_SZ, browser,
              DWORD(sizeof browser - 1));
  AfxEnableControlContainer(&occ_);
  TPreferences(kDisplay).SetString("default", kTestPageletProgId);
  EXPECT_TRUE(parent_.CreateEx(0, MessageLog::windowClass(), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr));
  log_.only({WM_PAGELET_DESTROYED});
  // This reference is the test's own, the 1 that the tests expect to remain when no container is
  // left.
  manager_ = new ReportingManager;
  manager_->AddRef();
  tomelo::headless::ClearRecorded();
}

// The containers go before the manager that they hold and before the parent whose children they
// are. The module's pointer to occ_ is cleared because occ_ goes with the fixture.
PageletHosting::~PageletHosting() {
  manager_->destroyAllContainers();
  manager_->releaseCachedObjects();
  manager_->Release();
  parent_.DestroyWindow();
  pumpMessages();
  AfxGetModuleState()->m_pOccManager = nullptr;
  for (const char* type : {"default", "chapter", "index", "thesaurus", "property"}) TPreferences(kDisplay).Remove(type);
  // The subkey goes first, as RegDeleteKey does not remove a key that still has subkeys.
  RegDeleteKey(HKEY_CLASSES_ROOT, (std::string(kBrowserProgId) + "\\CLSID").c_str());
  RegDeleteKey(HKEY_CLASSES_ROOT, kBrowserProgId);
  TestPagelet::Unregister();
  tomelo::headless::ClearRecorded();
  TLGuiStop();
}

// Returns null only if the manager has no container to give. When Create fails, the container
// still comes back, without being loaded, so callers check isCreated.
TPageletContainerView* PageletHosting::show(TPageModel* page, const CRect& place, CWnd* parent) {
  TPageletContainerView* container = manager_->getContainer(page);
  if (!container) return nullptr;
  if (container->m_hWnd) {
    container->ShowWindow(SW_SHOW);
    return container;
  }
  container->setLogicalSpace(place.Width(), place.Height());
  container->setLogicalPoint(place.TopLeft());
  container->setLogicalSize(place.Size());
  if (container->Create(nullptr, "Page Container", WS_CHILD | WS_VISIBLE, place, parent ? parent : &parent_, 0)) container->loadPagelet(0);
  return container;
}

TestPagelet* PageletHosting::pageletOf(TPageletContainerView* container) {
  for (TestPagelet* p : TestPagelet::live())
    if (container && container->GetControlUnknown() == static_cast<IUnknown*>(&p->m_xOleObject)) return p;
  return nullptr;
}

COleControlSite* PageletHosting::pageletSite(TPageletContainerView* view) {
  view->m_pCtrlCont = occ_.CreateContainer(view);
  return occ_.CreateSite(view->m_pCtrlCont);
}

// Compares the address only and does not follow it, so it may be asked about a container already
// deleted.
int PageletHosting::destroyedCount(const void* container) const {
  int n = 0;
  for (const auto& m : log_.messages()) n += m.message == WM_PAGELET_DESTROYED && m.wParam == WPARAM(container);
  return n;
}

}  // namespace tomelo::test::hosting
