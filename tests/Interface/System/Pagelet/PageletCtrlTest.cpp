// The pagelet base control: the mode and model setters, the reports to the host, the message guard and the vertical stack of child views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Interface/System/Pagelet/PageletLib.h"
#include "Interface/System/Pagelet/TPageletCtrl.h"
#include "tests/Interface/System/Pagelet/PageletHost.h"

namespace tomelo::test {
namespace {

using Calls = std::vector<std::string>;

// A pagelet that records the base's calls of its overridable operations.
class TestPagelet : public TPageletCtrl {
 public:
  void OnModeChange(long mode) override { calls.push_back("OnModeChange " + std::to_string(mode)); }
  void addListeners() override { calls.push_back("addListeners"); }
  void removeListeners() override { calls.push_back("removeListeners"); }
  HRESULT OnNewPageModel() override {
    calls.push_back("OnNewPageModel");
    return E_FAIL;  // ignored by the base
  }
  Calls calls;
};

// Returns the object's interface with a reference the smart pointer gives back, or a null pointer
// if the object does not offer it.
template <class I>
CComPtr<I> part(CCmdTarget* object) {
  CComPtr<I> out;
  object->ExternalQueryInterface(&__uuidof(I), reinterpret_cast<void**>(&out));
  return out;
}

// COM is opened and closed around each test. Smart pointers local to a test body are released
// before TearDown runs.
struct PageletCtrl : ::testing::Test {
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

// The rows run in order on one pagelet, so each depends on those before it. The first mode, 2,
// installs the listeners without reporting a change; 4 then reports one and reinstalls them.
// Setting 2 again or setting 0 calls nothing, and the 24 after that 0 is still reported as a
// change.
TEST_F(PageletCtrl, ModesInstallTheListenersOnceAndChangesTellThePagelet) {
  struct Case {
    long mode;
    Calls expected;
  } cases[] = {
      {0, {}},
      {2, {"removeListeners", "addListeners"}},
      {2, {}},
      {4, {"OnModeChange 4", "removeListeners", "addListeners"}},
      {0, {}},
      {24, {"OnModeChange 24", "removeListeners", "addListeners"}},
  };
  auto* pagelet = new TestPagelet;
  CComPtr<IPageletControl> control = part<IPageletControl>(pagelet);
  for (const Case& c : cases) {
    // Leaves just the calls of this row to compare.
    pagelet->calls.clear();
    EXPECT_EQ(control->put_Mode(c.mode), S_OK);
    EXPECT_EQ(pagelet->calls, c.expected) << "mode " << c.mode;
  }
  EXPECT_EQ(pagelet->getMode(), 24);
  // The interface goes first, then the reference the object was created with, which ends the
  // pagelet.
  control.Release();
  pagelet->ExternalRelease();
}

TEST_F(PageletCtrl, TheModelIsDroppedWhenInvalidAndNullOutsAreRefused) {
  auto* pagelet = new TestPagelet;
  CComPtr<IPageletControl> control = part<IPageletControl>(pagelet);
  CComPtr<IPageletLoadControl> load = part<IPageletLoadControl>(pagelet);
  CComPtr<IPageletWindow> window = part<IPageletWindow>(pagelet);
  // A value other than zero, so that the 0 checked below must have been written by the getter.
  LONG_PTR model = 1234;
  EXPECT_EQ(control->get_PageModel(&model), S_FALSE);
  EXPECT_EQ(model, 0);
  int notModel = 0;
  // The address of an int is not null but is no model either. The setter drops it and answers
  // S_FALSE, yet the pagelet is still told of a new model.
  EXPECT_EQ(control->put_PageModel(reinterpret_cast<LONG_PTR>(&notModel)), S_FALSE);
  EXPECT_EQ(pagelet->calls, Calls{"OnNewPageModel"});
  EXPECT_EQ(pagelet->getModel(), nullptr);
  MSG msg{};
  IDropTarget* target = nullptr;
  EXPECT_EQ(control->get_PageModel(nullptr), E_INVALIDARG);
  EXPECT_EQ(load->get_IsLoaded(nullptr), E_INVALIDARG);
  EXPECT_EQ(window->PreTranslate(&msg, nullptr), E_INVALIDARG);
  EXPECT_EQ(pagelet->GetDropTarget(nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(pagelet->GetDropTarget(nullptr, &target), E_NOTIMPL);
  // What a pagelet does not override.
  EXPECT_EQ(control->Load(), E_NOTIMPL);
  EXPECT_EQ(window->NewBackWnd(nullptr), E_NOTIMPL);
  EXPECT_EQ(load->Stop(), S_OK);
  EXPECT_EQ(control->put_Selected(1), S_OK);
  EXPECT_EQ(control->put_Current(1), S_OK);
  EXPECT_EQ(control->put_Selected(0), S_OK);
  // Selected was set and cleared while current stayed set, so the 1 left over belongs to current:
  // each setter changes its own part of the state.
  EXPECT_EQ(pagelet->getState(), 1);
  // The same setters through the part's dispatch side, the mode by its id.
  CComVariant mode(6L);
  // A property put through Invoke has to name its value with DISPID_PROPERTYPUT, hence one
  // argument and one named argument.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&mode, &put, 1, 1};
  EXPECT_EQ(control->Invoke(DISPID_PAGELET_MODE, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(pagelet->getMode(), 6);
  control.Release();
  load.Release();
  window.Release();
  pagelet->ExternalRelease();
}

TEST_F(PageletCtrl, ResultsMarkItLoadedAndTheHostIsAskedForOneLoadTab) {
  // Without a host: no sink, yet a complete load counts.
  auto* loose = new TestPagelet;
  CComPtr<IPageletLoadControl> looseLoad = part<IPageletLoadControl>(loose);
  // Neither of the two answers, so a getter that wrote nothing would be noticed.
  LONG loaded = -1;
  // A result other than 0 does not count as loaded.
  loose->ReportResult(1);
  looseLoad->get_IsLoaded(&loaded);
  EXPECT_EQ(loaded, 0);
  loose->ReportResult(0);
  looseLoad->get_IsLoaded(&loaded);
  EXPECT_EQ(loaded, 1);
  // A failure reported after a complete load does not take the loaded mark back.
  loose->ReportResult(1);
  looseLoad->get_IsLoaded(&loaded);
  EXPECT_EQ(loaded, 1);
  loose->CreateLoadTab();  // no sink: asked again later
  looseLoad.Release();
  loose->ExternalRelease();

  PageletHost host;
  auto* pagelet = new TestPagelet;
  RecordingPageletSite* site = host.host(pagelet, CRect(0, 0, 200, 100));
  ASSERT_NE(site, nullptr);
  ASSERT_TRUE(::IsWindow(pagelet->m_hWnd));
  pagelet->CreateLoadTab();
  // The site must see a single request, as the expected calls below show.
  pagelet->CreateLoadTab();
  pagelet->SetStatus(u"Loading page");
  pagelet->ReportProgress(3, 10);
  pagelet->ReportResult(0);
  EXPECT_EQ(site->calls, (Calls{"CreateLoadTab", "Status Loading page", "ReportProgress 3 10", "ReportResult 0"}));
  CComPtr<IPageletLoadControl> tab;
  ASSERT_TRUE(site->m_pLoadControl);
  // Asks the load part that the site was given for its interface, to show that it leads back to
  // this pagelet's loaded state.
  site->m_pLoadControl->QueryInterface(IID_IPageletLoadControl, reinterpret_cast<void**>(&tab));
  ASSERT_TRUE(tab);
  tab->get_IsLoaded(&loaded);
  EXPECT_EQ(loaded, 1);
  // The host ends the pagelet through its window part.
  EXPECT_EQ(part<IPageletWindow>(pagelet)->Destroy(), HRESULT(1));
  EXPECT_FALSE(::IsWindow(pagelet->m_hWnd));
}

TEST_F(PageletCtrl, KeysReachTheWindowsFirstAndTheSiteOnlyThrough) {
  // The control's own translation calls back into PreTranslateMessage: the guard keeps that call plain.
  struct KeyPagelet : TestPagelet {
    BOOL PreTranslateMessage(MSG* msg) override {
      // Counts how deeply the calls are nested; the maximum is kept because the depth is back at 0
      // when the key has been handled.
      ++depth;
      maxDepth = std::max(maxDepth, depth);
      const BOOL taken = TPageletCtrl::PreTranslateMessage(msg);
      --depth;
      return taken;
    }
    int depth = 0, maxDepth = 0;
  };
  PageletHost host;
  auto* pagelet = new KeyPagelet;
  ASSERT_NE(host.host(pagelet, CRect(0, 0, 100, 50)), nullptr);
  MSG msg{pagelet->m_hWnd, WM_KEYDOWN, 'Q', 0, 0, {}};
  BOOL handled = TRUE;
  EXPECT_EQ(part<IPageletWindow>(pagelet)->PreTranslate(&msg, &handled), S_OK);
  EXPECT_FALSE(handled);  // nobody took it: the site's own translation answers E_NOTIMPL
  // One level is the call from PreTranslate and the second the call back from the control's own
  // translation. Without the guard that second call would start the translation again.
  EXPECT_EQ(pagelet->maxDepth, 2);
}

// The stack: a pagelet of 200 x 100 with children of the given heights (all 200 wide) and one resizable.
struct StackCase {
  const char* what;
  // In stacking order from top to bottom, so the position of the -1 decides which children keep to
  // the top and which to the bottom.
  std::vector<int> heights;     // per child; -1: the resizable child
  std::vector<int> shownFirst;  // children shown before the step
  // The complement keeps hiding child 0 distinct from showing it: ~0 is -1, while a minus sign
  // would leave 0.
  int step;                     // index of the child shown (>= 0) or hidden (~index)
  BOOL result;
  std::vector<std::pair<int, int>> tops;  // expected (top, bottom) per child after the step; (0, 0): hidden
};

class StackPagelet : public TestPagelet {};

TEST_F(PageletCtrl, TheStackPlacesChildrenAroundTheResizableOne) {
  // In the first case the children shown beforehand fill 0-20, 20-85, 85-95 and 95-100. The
  // 15-high child goes in at 80-95, directly above the last one, the 10-high child moves up to
  // 70-80, and the resizable child gives up the 15 and ends at 70. In the fourth case 30 and 40
  // are taken, which leaves 30 of the 100 for a child of 40, so nothing moves.
  const StackCase cases[] = {
      {"a child after the resizable one goes directly above those after it, pushing those between up",
       {20, -1, 10, 15, 5},
       {0, 1, 2, 4},
       3,
       TRUE,
       {{0, 20}, {20, 70}, {70, 80}, {80, 95}, {95, 100}}},
      {"a child before the resizable one goes below those before it",
       {20, 10, -1, 15},
       {0, 2, 3},
       1,
       TRUE,
       {{0, 20}, {20, 30}, {30, 85}, {85, 100}}},
      {"hiding the only child above gives the resizable child the height from the top",
       {30, -1, 10},
       {0, 1, 2},
       ~0,
       TRUE,
       {{0, 0}, {0, 90}, {90, 100}}},
      {"a 40-high child does not fit where the others use 70",
       {30, -1, 40, 40},
       {0, 1, 2},
       3,
       FALSE,
       {{0, 30}, {30, 60}, {60, 100}, {0, 0}}},
      {"showing a shown child moves nothing",
       {30, -1, 10},
       {0, 1, 2},
       2,
       TRUE,
       {{0, 30}, {30, 90}, {90, 100}}},
  };
  CWnd parent;
  // The parent and the pagelet are both visible because IsWindowVisible also requires every
  // ancestor to be shown; otherwise the checks below would see no child as visible.
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  for (const StackCase& c : cases) {
    auto* pagelet = new StackPagelet;
    // Space and size are equal, so the heights and the expected positions are plain pixels.
    pagelet->setLogicalSpace(200, 100);
    pagelet->setLogicalSize(CSize(200, 100));
    ASSERT_TRUE(pagelet->CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, parent.m_hWnd,
                                  nullptr));
    std::vector<CWnd*> children;
    for (size_t k = 0; k < c.heights.size(); ++k) {
      auto* child = new CWnd;
      // The resizable child needs some height at creation; 10 is a placeholder that the stack
      // replaces when it lays the children out.
      const int h = c.heights[k] < 0 ? 10 : c.heights[k];
      child->CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 200, h, pagelet->m_hWnd, nullptr);
      pagelet->addChild(child);
      if (c.heights[k] < 0) pagelet->SetResizable(child->m_hWnd);
      children.push_back(child);
    }
    // These steps must succeed for the tested step to start from the layout the case describes.
    for (int k : c.shownFirst) ASSERT_TRUE(pagelet->showView(children[size_t(k)]->m_hWnd)) << c.what;
    // Turns a hide step back into its index: ~(-1) is 0.
    const int index = c.step >= 0 ? c.step : ~c.step;
    const BOOL result = c.step >= 0 ? pagelet->showView(children[size_t(index)]->m_hWnd)
                                    : pagelet->hideView(children[size_t(index)]->m_hWnd);
    EXPECT_EQ(result, c.result) << c.what;
    for (size_t k = 0; k < children.size(); ++k) {
      CRect placed;
      children[k]->GetWindowRect(&placed);
      // GetWindowRect answers in screen coordinates, while the expected positions count from the
      // pagelet's top edge.
      pagelet->ScreenToClient(&placed);
      const bool shown = pagelet->IsWndVisible(long(k));
      EXPECT_EQ(shown, ::IsWindowVisible(children[k]->m_hWnd) != FALSE) << c.what << ", child " << k;
      // A hidden window still has a rectangle, so it is compared as (0, 0) whatever that rectangle
      // is.
      const std::pair<int, int> got = shown ? std::make_pair(int(placed.top), int(placed.bottom)) : std::make_pair(0, 0);
      EXPECT_EQ(got, c.tops[k]) << c.what << ", child " << k;
    }
    EXPECT_EQ(pagelet->showView(parent.m_hWnd), FALSE);  // not a child of the stack
    while (pagelet->childCount() > 0) pagelet->removeChildAt(0);
    // With the children removed, index 0 is out of range and must answer FALSE.
    EXPECT_FALSE(pagelet->IsWndVisible(0));
    // Plain CWnd objects do not delete themselves with their window, so the test does both. The
    // stack has already let go of them.
    for (CWnd* child : children) {
      child->DestroyWindow();
      delete child;
    }
    pagelet->DestroyWindow();
    pagelet->ExternalRelease();
  }
  parent.DestroyWindow();
}

TEST_F(PageletCtrl, ChildrenWithALogicalSpaceArePlacedInLogicalUnits) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  auto* pagelet = new StackPagelet;
  pagelet->setLogicalSpace(400, 200);  // two logical units per pixel
  pagelet->setLogicalSize(CSize(200, 100));
  ASSERT_TRUE(pagelet->CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, parent.m_hWnd,
                                nullptr));
  // The logical size of 200 x 100 less 2 units on each side; the space of 400 x 200 does not enter
  // into it.
  EXPECT_EQ(pagelet->GetPageletLogicalRect(), CRect(2, 2, 198, 98));
  auto* logical = new TWnd;  // deletes itself with its window
  logical->CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 200, 10, pagelet->m_hWnd, nullptr);
  CWnd plain;
  plain.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 200, 10, pagelet->m_hWnd, nullptr);
  // The rectangle is in pixels. At two units a pixel, its 100 x 10 size becomes 200 x 20 and its
  // top of 20 becomes 40, while the window itself stays at the given pixels.
  pagelet->resizeWnd(logical, CRect(0, 20, 100, 30));
  pagelet->resizeWnd(&plain, CRect(0, 20, 100, 30));
  EXPECT_EQ(logical->getLogicalSize(), CSize(200, 20));
  EXPECT_EQ(logical->getLogicalPoint(), CPoint(0, 40));
  // The child's own space is set to its new size, not to the pagelet's space.
  EXPECT_EQ(logical->getLogicalSpace(), CSize(200, 20));
  CRect placed;
  logical->GetWindowRect(&placed);
  pagelet->ScreenToClient(&placed);
  EXPECT_EQ(placed, CRect(0, 20, 100, 30));
  plain.GetWindowRect(&placed);
  pagelet->ScreenToClient(&placed);
  // A window without a logical space is placed at the same pixels, with no conversion.
  EXPECT_EQ(placed, CRect(0, 20, 100, 30));
  // This object lives on the stack, so its window is ended explicitly. The logical child's window
  // goes with the pagelet's, and the object deletes itself then.
  plain.DestroyWindow();
  pagelet->DestroyWindow();
  pagelet->ExternalRelease();
  parent.DestroyWindow();
}

}  // namespace
}  // namespace tomelo::test
