// Pagelets hosted on pages of a real library: the choice of the pagelet, the sites of controls, loading, the pool of containers, the sink and the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Data/Models/TIndexModel.h"
#include "Interface/Main/TPageletControlSite.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Interface/Main/Hosting/HostingSession.h"

namespace {

using namespace tomelo::test::hosting;
using tomelo::test::TestPageletParts;

// A pagelet's destroy callback, counting what it hears and its references.
class DestroyCallback : public IPageletDestroyCallback {
 public:
  explicit DestroyCallback(HRESULT answer) : answer(answer) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IPageletDestroyCallback) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  // The callback lives on the stack, so reaching 0 deletes nothing; the count only shows what the
  // host took and gave back.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  // The answer decides the registration: S_OK gives the callback up, S_FALSE keeps it.
  STDMETHODIMP OnDestroyPage() override {
    ++pages;
    return answer;
  }
  STDMETHODIMP OnDestroyBook() override {
    ++books;
    return S_OK;
  }
  HRESULT answer;
  // Starts with the test's own reference, so 1 means that the host holds none and 2 that it holds
  // one.
  ULONG refs = 1;
  int pages = 0, books = 0;
};

}  // namespace

TEST_F(PageletHosting, ThePageletIsChosenByThePagesTypeThenByItsKind) {
  TPreferences display(kDisplay);
  display.SetString("chapter", "Tomelo.Pagelet.Chapter.1");
  display.SetString("index", "Tomelo.Pagelet.Index.1");
  display.SetString("thesaurus", "Tomelo.Pagelet.Thesaurus.1");
  makeTrashChapter();
  // Gives the book's index page, making one if there is none. Attach takes over the reference that
  // getIndex returns, without adding another.
  auto indexOf = [](TBookModel* book) {
    TModelPtr<TIndexModel> index;
    index.Attach(book->getIndex());
    if (!index) {
      EXPECT_TRUE(TMetaManager::createModelInstance(T_INDEX_MODEL_NAME, &index, true));
      book->setIndex(index);
    }
    return TModelPtr<TPageModel>(static_cast<TIndexModel*>(index));
  };
  TModelPtr<TPageModel> bookIndex = indexOf(book_), catalogIndex = indexOf(catalog_);
  TModelPtr<TPageModel> typed = newPage("typed");
  TModelPtr<TPageModel> typedChapter(static_cast<TChapterModel*>(newChapter("typed chapter")));
  // The type written here is "property", for which no preference is set, so the lookup of the
  // ProgID has to fall back to "default".
  for (TPageModel* page : {typed.operator->(), typedChapter.operator->()}) {
    TModelPtr<TPropertyObjectModel> properties;
    properties.Attach(page->getDefaultProperty(true));
    properties->putString("Pagelet-Type", "property");
  }
  // A type written on the page wins over its kind: the typed chapter is "property", not "chapter".
  // Without one the kind decides, and the catalog's index differs from a book's.
  struct Case {
    const char* what;
    TPageModel* page;
    const char* type;
    const char* progId;
  } cases[] = {
      {"a chapter", c1_, "chapter", "Tomelo.Pagelet.Chapter.1"},
      {"a page", p1_, "default", kTestPageletProgId},
      {"the summary", summary_, "chapter", "Tomelo.Pagelet.Chapter.1"},
      {"an index page", bookIndex, "index", "Tomelo.Pagelet.Index.1"},
      {"the catalog's index page", catalogIndex, "thesaurus", "Tomelo.Pagelet.Thesaurus.1"},
      {"a page of a type without a pagelet of its own", typed, "property", kTestPageletProgId},
      {"a chapter with a type", typedChapter, "property", kTestPageletProgId},
  };
  for (const Case& c : cases) {
    CString type, progId;
    EXPECT_EQ(manager_->getPageletType(c.page, type), S_OK) << c.what;
    EXPECT_STREQ(type, c.type) << c.what;
    EXPECT_EQ(manager_->getPageletProgId(c.page, progId), S_OK) << c.what;
    EXPECT_STREQ(progId, c.progId) << c.what;
  }
  CString out;
  EXPECT_EQ(manager_->getPageletProgId(nullptr, out), E_INVALIDARG);
  EXPECT_EQ(manager_->getPageletType(nullptr, out), E_INVALIDARG);
  // Neither the type's value nor "default": no pagelet, and no window is made for it.
  display.Remove("default");
  EXPECT_TRUE(FAILED(manager_->getPageletProgId(p1_, out)));
  // show still returns the container, although creating its window failed for want of a ProgID.
  TPageletContainerView* container = show(p1_);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->m_hWnd, nullptr);
  EXPECT_FALSE(container->isCreated());
  EXPECT_TRUE(occ_.sites.empty());
  // Given back, it is parked, and the next request's purge deletes it: its hold on the manager goes too.
  EXPECT_EQ(manager_->getRefCount(), 2);
  container->hideAndRelease();
  EXPECT_EQ(manager_->parked(p1_), container);
  // The preference is still missing, so this container gets no window either, but asking for it is
  // enough to set off the purge.
  EXPECT_NE(show(p2_), nullptr);
  EXPECT_EQ(manager_->parked(p1_), nullptr);
  EXPECT_EQ(manager_->getRefCount(), 2) << "only the new container holds it besides the test";
}

TEST_F(PageletHosting, APageletContainersFirstControlGetsThePageletSiteAndEveryOtherControlTheStandardOne) {
  TPageletContainerView* container = show(p1_);
  ASSERT_NE(container, nullptr);
  ASSERT_TRUE(container->isCreated());
  TestPagelet* pagelet = TestPagelet::last();
  ASSERT_NE(pagelet, nullptr);
  // The container's control is the pagelet itself, compared by its object identity.
  EXPECT_EQ(static_cast<IUnknown*>(&pagelet->m_xOleObject), container->GetControlUnknown());
  EXPECT_EQ(::GetParent(pagelet->m_hWnd), container->m_hWnd);
  EXPECT_EQ(::GetDlgCtrlID(pagelet->m_hWnd), int(kPageletViewId));
  EXPECT_EQ(container->getProgId(), CString(kTestPageletProgId));
  IPageletSink* sink = pagelet->sink();
  EXPECT_NE(sink, nullptr) << "the site answers the host's sink";
  if (sink) sink->Release();
  // Another control in the same container, and one in a window that is no pagelet container.
  CWnd second, elsewhere;
  // The container already has its pagelet, so this control is an ordinary one even though it has
  // the same ProgID.
  EXPECT_TRUE(second.CreateControl(kTestPageletProgId, "", WS_CHILD, CRect(0, 0, 10, 10), container, 7));
  EXPECT_TRUE(elsewhere.CreateControl(kTestPageletProgId, "", WS_CHILD, CRect(0, 0, 10, 10), &parent_, 8));
  // The sites are recorded in the order of creation: the container's first control, the second one
  // in it, and the one in the parent.
  EXPECT_EQ(occ_.sites, (std::vector<std::string>{"pagelet", "standard", "standard"}));
  // The page first, then the container's place, given only to a control with a logical space.
  EXPECT_EQ(pagelet->page, reinterpret_cast<LONG_PTR>(static_cast<TPageModel*>(p1_)));
  const std::vector<std::string> placed = {"put_PageModel",         "put_LogicalPoint 0,0", "put_LogicalSize 400,300",
                                           "put_LogicalSpace 400,300", "LogicalResizeAndPos", "put_Mode 2",
                                           "Load"};
  EXPECT_EQ(pagelet->calls, placed);
  // Without the logical space part, the four calls that place the pagelet drop out and only the
  // page, the mode and the load remain.
  TestPagelet::nextParts().logicalSpace = false;
  TPageletContainerView* flat = show(p2_);
  ASSERT_TRUE(flat && flat->isCreated());
  EXPECT_EQ(pageletOf(flat)->calls, (std::vector<std::string>{"put_PageModel", "put_Mode 2", "Load"}));
  // At each size the control fills the client area less its 2-pixel margin, given back by its client edge.
  for (CSize size : {CSize(200, 120), CSize(37, 15)}) {
    container->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
    CRect placedRect;
    ::GetWindowRect(pagelet->m_hWnd, &placedRect);
    container->ScreenToClient(&placedRect);
    EXPECT_EQ(placedRect, CRect(CPoint(0, 0), size));
  }
}

// The two failures end differently. With an unregistered ProgID the container's window stays,
// empty and in use, until it is given back; with a control that is no pagelet the container is
// already destroyed when Create returns.
TEST_F(PageletHosting, AControlThatIsNoPageletLeavesItsContainerWhichIsDestroyed) {
  struct Case {
    const char* what;
    const char* progId;
    bool recorded;  // the "not registered" report
    bool windowStays;
  } cases[] = {
      {"an unregistered ProgID", "Tomelo.Pagelet.Missing.1", true, true},
      {"the browser control", kBrowserProgId, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tomelo::headless::ClearRecorded();
    log_.clear();
    TPreferences(kDisplay).SetString("default", c.progId);
    // Asked from the manager and created here by hand, because the result of Create itself is to
    // be checked.
    TPageletContainerView* container = manager_->getContainer(p1_);
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->Create(nullptr, "Page Container", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &parent_, 0));
    // Other reports may be recorded as well, so all of them are searched for the expected text.
    bool reported = false;
    for (const auto& r : tomelo::headless::Recorded())
      reported |= r.text.find(std::string("Pagelet of type \"") + c.progId + "\" is not registered") != std::string::npos;
    EXPECT_EQ(reported, c.recorded);
    // Only the pointer is compared, since in the browser's case the container is already gone.
    EXPECT_EQ(manager_->inUse(p1_) == container, c.windowStays);
    if (c.windowStays) {  // hidden and given back without a pagelet, it is destroyed at once
      EXPECT_TRUE(::IsWindow(container->m_hWnd));
      EXPECT_EQ(container->GetControlUnknown(), nullptr);
      EXPECT_EQ(destroyedCount(container), 0);
      container->hideAndRelease();
    }
    EXPECT_EQ(destroyedCount(container), 1);
    EXPECT_EQ(manager_->inUse(p1_), nullptr);
    EXPECT_EQ(manager_->parked(p1_), nullptr);
  }
  // The unregistered ProgID got no site at all. The browser control got one, so a site is chosen
  // before it is known whether the control is a pagelet.
  EXPECT_EQ(occ_.sites, (std::vector<std::string>{"pagelet"})) << "the browser control was given the pagelet site";
  EXPECT_EQ(manager_->getRefCount(), 1) << "the containers released their manager";
}

TEST_F(PageletHosting, LoadingSendsOrPostsAndThePassThroughsAnswerForAMissingInterface) {
  TPageletContainerView* container = show(p1_);
  ASSERT_TRUE(container && container->isCreated());
  TestPagelet* pagelet = pageletOf(container);
  // Forgets the calls made while the container was shown, so that only the ones below are
  // compared.
  pagelet->calls.clear();
  // The mode is only remembered here. It reaches the pagelet with each load, which is why put_Mode
  // 8 stands before both Loads in the list below.
  container->setMode(8);
  // 1 posts the load and 0 sends it: the count stays at the 1 of the first showing until the
  // messages are pumped, then becomes 2, and the sent load makes it 3 at once.
  container->loadPagelet(1);
  EXPECT_EQ(pagelet->loads, 1) << "posted: not yet";
  tomelo::test::pumpMessages();
  EXPECT_EQ(pagelet->loads, 2);
  container->loadPagelet(0);
  EXPECT_EQ(pagelet->loads, 3);
  std::erase(pagelet->calls, "ExcludeOpaqueChildren");  // the container's paints ask it too
  EXPECT_EQ(pagelet->calls, (std::vector<std::string>{"put_Mode 8", "Load", "put_Mode 8", "Load"}));
  EXPECT_TRUE(container->isLoading());
  EXPECT_FALSE(container->isLoaded());
  // The container does not decide for itself that loading has ended; it asks the pagelet.
  pagelet->loaded = 1;
  EXPECT_TRUE(container->isLoaded());
  EXPECT_EQ(container->stopLoading(), S_OK);

  // These switches shape the pagelets made from here on, so the one shown first keeps its
  // interfaces.
  TestPagelet::nextParts().load = false;
  TestPagelet::nextParts().window = false;
  TPageletContainerView* bare = show(p2_);
  ASSERT_TRUE(bare && bare->isCreated());
  // A container with no manager, no window and no control, to be asked the same questions as the
  // bare one.
  TPageletContainerView unmade(nullptr);
  struct Case {
    const char* what;
    TPageletContainerView* container;
  } cases[] = {{"a pagelet lacking the interfaces", bare}, {"no pagelet", &unmade}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With nobody to ask, the container counts as loaded, and stopping answers S_FALSE, which is
    // no failure.
    EXPECT_TRUE(c.container->isLoaded());
    EXPECT_EQ(c.container->stopLoading(), S_FALSE);
    EXPECT_FALSE(c.container->showSearchBar());
    EXPECT_FALSE(c.container->hasExtraControl());
    EXPECT_EQ(c.container->getExtraControlState(), 0);
    EXPECT_FALSE(c.container->hideToolBar());
    EXPECT_FALSE(c.container->showToolBar());
  }
  // Loading is different: without a pagelet it is an error.
  EXPECT_EQ(unmade.OnLoadPagelet(0, 0), LRESULT(E_FAIL));
  // The opacity of the views reaches into the pagelet through its window object.
  CClientDC dc(container);
  EXPECT_EQ(container->getControlWindow().ExcludeOpaqueChildren(dc.m_hDC, container->m_hWnd), S_OK);
  EXPECT_EQ(pagelet->calls.back(), "ExcludeOpaqueChildren");
  // With no window object behind it the call answers S_FALSE and does not fail.
  EXPECT_EQ(unmade.getControlWindow().ExcludeOpaqueChildren(dc.m_hDC, container->m_hWnd), S_FALSE);
  // Unlike the mode, these two are passed to the pagelet at once.
  container->setSelected(TRUE);
  container->setCurrent(FALSE);
  // Only the last two calls are compared, as earlier ones stand in the list too.
  EXPECT_EQ(std::vector<std::string>(pagelet->calls.end() - 2, pagelet->calls.end()),
            (std::vector<std::string>{"put_Selected 1", "put_Current 0"}));
}

// The pool: each case is a run of steps on pages A and B, then what became of A's container.
TEST_F(PageletHosting, ThePoolKeepsAContainerWhileItIsShownOrLoadingAndReusesItForItsPage) {
  enum Op { Get, Hide, Report, DestroyAll };
  struct Step {
    Op op;
    char page = 'A';
    HRESULT result = S_OK;
  };
  // A container may stand in both maps at once: parked after a failure and then asked for again,
  // it is in use and still found in the idle map.
  struct Outcome {
    bool destroyed;
    bool inUse;    // in the container map
    bool parked;   // in the idle map
    int useCount;  // when not destroyed
    int loads;     // of A's pagelet, when not destroyed
  };
  // A container hidden while loading stays in use with count 0 until its result comes: success
  // destroys it and failure parks it. One that loaded before it was hidden is kept until the next
  // request, which reuses it for the same page, still with 1 load, or deletes it when another page
  // is asked for.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Outcome a;
  } cases[] = {
      {"asked twice, hidden once", {{Get}, {Get}, {Hide}}, {false, true, false, 1, 1}},
      {"hidden while loading", {{Get}, {Hide}}, {false, true, false, 0, 1}},
      {"hidden while loading, then loaded", {{Get}, {Hide}, {Report}}, {true, false, false, 0, 0}},
      {"hidden while loading, shown again, then loaded", {{Get}, {Hide}, {Get}, {Report}}, {false, true, false, 1, 1}},
      {"failed while shown, then hidden", {{Get}, {Report, 'A', E_FAIL}, {Hide}}, {false, true, false, 0, 1}},
      {"hidden, then failed", {{Get}, {Hide}, {Report, 'A', E_FAIL}}, {false, false, true, 0, 1}},
      {"hidden, failed, another page asked", {{Get}, {Hide}, {Report, 'A', E_FAIL}, {Get, 'B'}}, {false, false, true, 0, 1}},
      {"hidden, failed, asked again", {{Get}, {Hide}, {Report, 'A', E_FAIL}, {Get}}, {false, true, true, 1, 1}},
      {"loaded and released, another page asked", {{Get}, {Report}, {Hide}, {Get, 'B'}}, {true, false, false, 0, 0}},
      {"loaded and released, asked again", {{Get}, {Report}, {Hide}, {Get}}, {false, true, false, 1, 1}},
      {"all destroyed", {{Get}, {Hide}, {Report, 'A', E_FAIL}, {Get, 'B'}, {DestroyAll}}, {true, false, false, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    TPageletContainerView* a = nullptr;
    for (const Step& s : c.steps) {
      // The casts give both branches one type, since p1_ and p2_ are smart pointers.
      TPageModel* page = s.page == 'A' ? static_cast<TPageModel*>(p1_) : static_cast<TPageModel*>(p2_);
      switch (s.op) {
        case Get: {
          TPageletContainerView* got = show(page);
          if (s.page == 'A') {
            if (a) {
              EXPECT_EQ(got, a) << "the same container for its page";
            }
            a = got;
          }
          break;
        }
        case Hide:
          // Hide and Report act on A's container whatever page the step names; only Get looks at
          // the page.
          a->hideAndRelease();
          break;
        case Report:
          pageletOf(a)->report(s.result);
          break;
        case DestroyAll:
          manager_->destroyAllContainers();
          break;
      }
      // Pumped after every step, so that posted messages are handled before the next step begins.
      tomelo::test::pumpMessages();
    }
    ASSERT_NE(a, nullptr);
    // Once destroyed, a is only compared as an address; the checks that follow the pointer are
    // kept for containers still alive.
    EXPECT_EQ(destroyedCount(a), c.a.destroyed ? 1 : 0);
    EXPECT_EQ(manager_->inUse(p1_) == a, c.a.inUse);
    EXPECT_EQ(manager_->parked(p1_) == a, c.a.parked);
    if (!c.a.destroyed) {
      EXPECT_EQ(a->getUseCount(), c.a.useCount);
      ASSERT_NE(pageletOf(a), nullptr);
      EXPECT_EQ(pageletOf(a)->loads, c.a.loads);
    }
    // Empties the pool, so that each case starts with no container for either page.
    manager_->destroyAllContainers();
    EXPECT_EQ(manager_->inUseCount(), 0);
    EXPECT_EQ(manager_->parkedCount(), 0);
    EXPECT_TRUE(TestPagelet::live().empty()) << "every pagelet went with its container";
    EXPECT_EQ(manager_->getRefCount(), 1);
  }
}

// Three fates of a callback: replaced before anything happens, gone after its page, or kept on
// until the cached objects are released.
TEST_F(PageletHosting, DestroyCallbacksHearTheirPageAndTheirBook) {
  DestroyCallback leaving(S_OK), staying(S_FALSE), replaced(S_OK);
  TPageletContainerView* a = show(p1_);
  TPageletContainerView* b = show(p2_);
  ASSERT_TRUE(a && b && a->isCreated() && b->isCreated());
  IPageletSink* sinkA = pageletOf(a)->sink();
  IPageletSink* sinkB = pageletOf(b)->sink();
  ASSERT_TRUE(sinkA && sinkB);
  EXPECT_EQ(sinkA->SetDestroyCallback(&replaced), S_OK);
  // A page has one callback, so the second call takes the place of the first and releases it.
  EXPECT_EQ(sinkA->SetDestroyCallback(&leaving), S_OK);
  EXPECT_EQ(replaced.refs, 1u) << "the callback replaced was released";
  EXPECT_EQ(sinkB->SetDestroyCallback(&staying), S_OK);
  // sink() returned a reference of its own for each sink, and these must be given back before the
  // containers go.
  sinkA->Release();
  sinkB->Release();
  // Both pages go. leaving answers S_OK and falls back to 1 reference; staying answers S_FALSE and
  // keeps its 2.
  manager_->destroyAllContainers();
  EXPECT_EQ(leaving.pages, 1);
  EXPECT_EQ(leaving.refs, 1u);
  EXPECT_EQ(staying.pages, 1);
  EXPECT_EQ(staying.refs, 2u) << "S_FALSE keeps it registered";
  // The callbacks still registered now hear of their book and are released, which brings staying
  // down to 1.
  manager_->releaseCachedObjects();
  EXPECT_EQ(staying.books, 1);
  EXPECT_EQ(staying.refs, 1u);
  // A sum of 0 needs all three to be 0: the replaced callback heard nothing, and leaving was no
  // longer registered when the book went.
  EXPECT_EQ(leaving.books + replaced.pages + replaced.books, 0);
}

TEST_F(PageletHosting, TheSinkIgnoresStatusAndProgressAndPassesTheResultOnUnchanged) {
  TPageletContainerView* container = show(p1_);
  ASSERT_TRUE(container && container->isCreated());
  IPageletSink* sink = pageletOf(container)->sink();
  ASSERT_NE(sink, nullptr);
  // A pointer that is not null to start with, so that finding null shows that the call clears its
  // result even while refusing.
  IDispatch* context = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(sink->get_Context(&context), E_NOTIMPL);
  EXPECT_EQ(context, nullptr);
  CComBSTR status(u"Loading");
  EXPECT_EQ(sink->put_Status(status), S_OK);
  EXPECT_EQ(sink->ReportProgress(10, 100), S_OK);
  EXPECT_EQ(sink->CreateLoadTab(nullptr), E_NOTIMPL);
  // The sink answers S_OK because it took the report, although the result reported is a failure.
  EXPECT_EQ(sink->ReportResult(E_ABORT), S_OK);
  EXPECT_EQ(sink->ReportResult(E_ACCESSDENIED), S_OK);
  // The cast holds because this fixture's manager makes its containers as ReportingContainer.
  EXPECT_EQ(static_cast<ReportingContainer*>(container)->results, (std::vector<HRESULT>{E_ABORT, E_ACCESSDENIED}));
  sink->Release();

  // A site whose container lacks its manager or its page stores no callback.
  DestroyCallback callback(S_OK);
  struct Case {
    const char* what;
    bool manager, page, callback;
  } cases[] = {{"no manager", false, true, true}, {"no page", true, false, true}, {"no callback", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built directly and not by the manager, so that each of the three conditions can be left out
    // on its own.
    auto* view = new TPageletContainerView(c.manager ? manager_ : nullptr);
    view->setPageModel(c.page ? static_cast<TPageModel*>(p3_) : nullptr);
    ASSERT_TRUE(view->CreateEx(0, nullptr, "Page Container", WS_CHILD, CRect(0, 0, 10, 10), &parent_, 0));
    COleControlSite* site = pageletSite(view);
    // Every case lacks exactly one thing and must fail, and the count of 1 shows that no reference
    // was kept.
    EXPECT_EQ(part<IPageletSink>(site)->SetDestroyCallback(c.callback ? &callback : nullptr), E_FAIL);
    EXPECT_EQ(callback.refs, 1u);
    // The control's site goes before the window that contains it.
    site->DestroyControl();
    view->DestroyWindow();
  }
}

// Keys and the mouse in a container: who decides, as recorded by the pagelet.
TEST_F(PageletHosting, KeysGoToTheFocusedControlOrThePageletBeforeTheDefault) {
  CWnd outside;
  ASSERT_TRUE(outside.CreateEx(0, MessageLog::windowClass(), "outside", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, parent_.m_hWnd,
                               nullptr));
  // A key reaches the pagelet only if it is meant for a window inside the container and the focus
  // is inside too. The numbers in the calls are the messages: 256 is WM_KEYDOWN, 257 WM_KEYUP, 258
  // WM_CHAR and 513 WM_LBUTTONDOWN.
  struct Case {
    const char* what;
    TestPageletParts parts;
    bool usesKeys;
    HRESULT accelerator;
    UINT message;
    int focus;  // 0 none, 1 the pagelet, 2 a window outside the container, 3 the container
    bool toContainer;
    BOOL result;
    // No case lists two calls: when there is an active object, its refusal is final and the
    // pagelet's PreTranslate is not asked after it.
    std::vector<std::string> calls;
  } cases[] = {
      {"a message of the container's own window", {}, true, S_OK, WM_KEYDOWN, 1, true, FALSE, {}},
      {"neither key nor mouse", {}, true, S_OK, WM_PAINT, 1, false, FALSE, {}},
      {"no focus", {}, true, S_OK, WM_KEYDOWN, 0, false, FALSE, {}},
      {"the focus outside", {}, true, S_OK, WM_KEYDOWN, 2, false, FALSE, {}},
      {"the active object takes it", {true, true, true, true, true}, true, S_OK, WM_KEYDOWN, 1, false, TRUE,
       {"TranslateAccelerator 256"}},
      {"the active object refuses it", {true, true, true, true, true}, true, S_FALSE, WM_CHAR, 1, false, FALSE,
       {"TranslateAccelerator 258"}},
      {"the pagelet uses it", {}, true, S_OK, WM_LBUTTONDOWN, 1, false, TRUE, {"PreTranslate 513"}},
      {"the pagelet does not", {}, false, S_OK, WM_KEYUP, 1, false, FALSE, {"PreTranslate 257"}},
      {"a pagelet without its window part", {true, true, false, true, false}, true, S_OK, WM_KEYDOWN, 1, false, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before show, because the parts are fixed when the pagelet is made.
    TestPagelet::nextParts() = c.parts;
    TPageletContainerView* container = show(p1_);
    ASSERT_TRUE(container && container->isCreated());
    TestPagelet* pagelet = pageletOf(container);
    pagelet->usesKeys = c.usesKeys;
    pagelet->acceleratorAnswer = c.accelerator;
    // Indexed by the case's focus number, and built in each round because the pagelet and the
    // container are new each time.
    const HWND focus[] = {nullptr, pagelet->m_hWnd, outside.m_hWnd, container->m_hWnd};
    ::SetFocus(focus[c.focus]);
    // Cleared after the focus was set, so that only calls caused by the key are compared.
    pagelet->calls.clear();
    MSG msg{c.toContainer ? container->m_hWnd : pagelet->m_hWnd, c.message, 'A', 0, 0, {}};
    EXPECT_EQ(container->PreTranslateMessage(&msg), c.result);
    EXPECT_EQ(pagelet->calls, c.calls);
    ::SetFocus(nullptr);
    // Without this, the next case would get the same container from the pool, with a pagelet that
    // has this case's parts.
    manager_->destroyAllContainers();
  }
  outside.DestroyWindow();
}

// The keys a pagelet hands back to its site.
TEST_F(PageletHosting, KeysThePageletGivesBackRunTheMainWindowsCommandOrBecomeCharacters) {
  class MainWindow : public CWnd {
   public:
    // Notes every message offered before deciding, and takes only F5, which stands for a command
    // of the main window.
    BOOL PreTranslateMessage(MSG* msg) override {
      heard.push_back(msg->message);
      return msg->wParam == VK_F5;
    }
    std::vector<UINT> heard;
  } main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // The site finds the main window through the application, so this pointer is what lets the key
  // arrive there.
  AfxGetApp()->m_pMainWnd = &main;
  // A log of its own, limited to WM_CHAR, to catch the characters made from keys sent to the
  // target window.
  MessageLog keys;
  CWnd target;
  ASSERT_TRUE(target.CreateEx(0, MessageLog::windowClass(), "target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  keys.only({WM_CHAR});
  auto* view = new TPageletContainerView(nullptr);
  ASSERT_TRUE(view->CreateEx(0, nullptr, "Page Container", WS_CHILD, CRect(0, 0, 10, 10), &parent_, 0));
  COleControlSite* site = pageletSite(view);
  CComPtr<IOleControlSite> control = part<IOleControlSite>(site);
  struct Case {
    const char* what;
    UINT message;
    WPARAM key;
    HRESULT result;
    // The count is cumulative: F5 raises it to 1, and it stays there for the rest, so even the
    // plain A key was not offered to the main window.
    size_t mainHeard;  // how many messages the main window has seen since the start
    // Only a key going down that is no command becomes a character. The key up is answered S_OK as
    // well but makes none, while WM_CHAR and the mouse are refused with S_FALSE.
    bool character;
  } cases[] = {
      {"a reserved accelerator", WM_KEYDOWN, VK_F5, S_OK, 1, false},
      {"a key", WM_KEYDOWN, 'A', S_OK, 1, true},
      {"a key up", WM_KEYUP, 'A', S_OK, 1, false},
      {"a character", WM_CHAR, 'a', S_FALSE, 1, false},
      {"the mouse", WM_LBUTTONDOWN, 0, S_FALSE, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys.clear();
    MSG msg{target.m_hWnd, c.message, c.key, 0, 0, {}};
    EXPECT_EQ(control->TranslateAccelerator(&msg, 0), c.result);
    // The character is posted to the target, so it shows up in the log only after the pump.
    tomelo::test::pumpMessages();
    EXPECT_EQ(main.heard.size(), c.mainHeard);
    EXPECT_EQ(!keys.messages().empty(), c.character) << keys.dump();
  }
  // The main window is a local of this test, so the application must forget it before it goes.
  AfxGetApp()->m_pMainWnd = nullptr;
  // The reference into the site is given up before the site's control is destroyed.
  control.Release();
  site->DestroyControl();
  view->DestroyWindow();
  target.DestroyWindow();
  main.DestroyWindow();
}
