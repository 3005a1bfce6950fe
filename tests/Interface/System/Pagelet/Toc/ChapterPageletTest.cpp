// The chapter pagelet in a test container: its children and their layout, its host interfaces, and its tool bar's
// buttons following the book and the chapter's annotations.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TMetaManager.h"
#include "Interface/System/Pagelet/CTlChapterToc.h"
#include "Interface/System/Pagelet/TChapterPageletCtrl.h"
#include "Interface/Modes/TBrandingView.h"
#include "Interface/System/Pagelet/TChapterToolbar.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "tests/Interface/Modes/RecordingViewer.h"
#include "tests/Interface/System/Pagelet/PageletHost.h"
#include "tests/Interface/System/Pagelet/Toc/TocSession.h"

namespace tlgui::test {
namespace {

// Asks the pagelet for one of its COM interfaces. The returned pointer owns the reference, so a
// call such as part<I>(p)->Load() releases it at the end of the statement.
template <class I>
CComPtr<I> part(COleControl* object) {
  CComPtr<I> out;
  object->ExternalQueryInterface(&__uuidof(I), reinterpret_cast<void**>(&out));
  return out;
}

// Hosts chapter pagelets on top of the session's book. make() stops short of loading, so a case
// can act on the pagelet before its children exist. The host is a member here and is therefore
// destroyed before the base session's own members.
class ChapterPagelet : public TocSession {
 protected:
  // A chapter pagelet of 400 x 300 in the host, showing `chapter`.
  TChapterPageletCtrl* make(TPageModel* chapter) {
    auto* pagelet = new TChapterPageletCtrl;
    // The host takes over the creator's reference, so the raw pointer is not deleted here and
    // stays usable only while the hosted control lives.
    site_ = host_.host(pagelet, CRect(0, 0, 400, 300));
    // An EXPECT, because the ASSERT macros return without a value and can't be used in a method
    // that returns a pointer.
    EXPECT_NE(site_, nullptr);
    // As the container view gives it.
    pagelet->setLogicalSpace(400, 300);
    pagelet->setLogicalSize(CSize(400, 300));
    // The model crosses the interface as an integer. The parameter type has already converted a
    // derived model, such as the summary, to TPageModel*, so the integer holds the address of that
    // base.
    part<IPageletControl>(pagelet)->put_PageModel(reinterpret_cast<LONG_PTR>(chapter));
    return pagelet;
  }
  tomelo::test::PageletHost host_;
  tomelo::test::RecordingPageletSite* site_ = nullptr;
};

// With the branding viewer there, the book's banner is made last, in the bottom tenth, transparent in the colour
// of the book browser's look record.
TEST_F(ChapterPagelet, WithTheBrandingViewerTheBookBannerStandsInTheBottomTenth) {
  // Static, so the factory outlives its registration. It has to be registered before the load,
  // because that is when the banner looks for its viewer.
  static tomelo::com::BuiltinClassFactory factory(&modes::test::makeViewer);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_BrandingViewerControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  // The list of viewers is shared by the whole process; clearing it first lets the count of one
  // below speak for this pagelet alone.
  modes::test::RecordingViewer::made.clear();
  TChapterPageletCtrl* pagelet = make(summary_);
  EXPECT_EQ(part<IPageletControl>(pagelet)->Load(), S_OK);
  auto* banner = dynamic_cast<TTocBrandingView*>(pagelet->getBanner());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(pagelet->IndexOfChild(banner->m_hWnd), 2) << "after the tool bar and the table of contents";
  EXPECT_TRUE(banner->IsWindowVisible());
  CString name;
  banner->GetWindowText(name);
  EXPECT_EQ(name, "TocBrandingView");
  const CRect r = pagelet->GetPageletLogicalRect();
  // The height is cut to a whole number: a logical rect 300 high gives a banner of 30, one of 305
  // also gives 30.
  EXPECT_EQ(banner->getLogicalSize(), CSize(r.Width(), int(r.Height() * 0.1)));
  CTlChapterToc* toc = pagelet->getToc();
  ASSERT_NE(toc, nullptr);
  EXPECT_GE(banner->getLogicalPoint().y, toc->getLogicalPoint().y + toc->getLogicalSize().cy) << "below the contents";
  ASSERT_EQ(modes::test::RecordingViewer::made.size(), 1u);
  const std::vector<std::string>& calls = modes::test::RecordingViewer::made.back()->calls;
  // rfind with position 0 matches only at the start of a line, and the space after 16 keeps out
  // longer numbers such as 160.
  EXPECT_NE(std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("put 16 ", 0) == 0; }),
            calls.end())
      << "the record's transparent colour";
  // The pagelet goes while the viewer class is still registered. The recorded calls are only
  // referred to, so they must not be read after the list is cleared.
  pagelet->DestroyWindow();
  modes::test::RecordingViewer::made.clear();
  // Left registered, the class would give later pagelets a banner, and the next case expects none.
  CoRevokeClassObject(cookie);
}

TEST_F(ChapterPagelet, TheFirstLoadMakesTheTableOfContentsAndTheToolBarAndReportsItLoaded) {
  TChapterPageletCtrl* pagelet = make(summary_);
  ASSERT_EQ(pagelet->getToc(), nullptr);
  EXPECT_EQ(part<IPageletControl>(pagelet)->Load(), S_OK);
  CTlChapterToc* toc = pagelet->getToc();
  TChapterToolbar* bar = pagelet->getToolBar();
  ASSERT_NE(toc, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(pagelet->getBanner(), nullptr) << "no banner without the branding view";
  EXPECT_EQ(toc->GetChapter(), static_cast<TPageModel*>(summary_));
  EXPECT_EQ(pagelet->IndexOfChild(bar->m_hWnd), 0);
  EXPECT_EQ(pagelet->IndexOfChild(toc->m_hWnd), 1);
  EXPECT_TRUE(pagelet->IsResizable(toc->m_hWnd));
  EXPECT_TRUE(toc->IsWindowVisible());
  EXPECT_FALSE(bar->IsWindowVisible()) << "until the host asks for it";
  CString name;
  toc->GetWindowText(name);
  EXPECT_EQ(name, "CTlChapterToc");
  const CRect r = pagelet->GetPageletLogicalRect();
  EXPECT_EQ(bar->getLogicalPoint(), r.TopLeft());
  EXPECT_EQ(bar->getLogicalSize(), CSize(r.Width(), 60));
  EXPECT_EQ(pagelet->IsLoadedState(), 1);
  // Taking the last recorded call also checks the order: nothing may be reported to the site after
  // the successful result.
  EXPECT_EQ(site_->calls.back(), "ReportResult 0");

  // A second load makes nothing new.
  EXPECT_EQ(part<IPageletControl>(pagelet)->Load(), S_OK);
  EXPECT_EQ(pagelet->getToc(), toc);

  CComPtr<IPageletToolBarControl> toolbar = part<IPageletToolBarControl>(pagelet);
  ASSERT_TRUE(toolbar);
  EXPECT_EQ(toolbar->get_ToolBarVisible(nullptr), E_INVALIDARG);
  // Starts at -1 so that the 0 expected below can only have been written by the call.
  LONG visible = -1;
  EXPECT_EQ(toolbar->get_ToolBarVisible(&visible), S_OK);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(toolbar->ShowToolBar(), S_OK);
  EXPECT_TRUE(bar->IsWindowVisible());
  CRect barRect, tocRect, client;
  bar->GetWindowRect(&barRect);
  toc->GetWindowRect(&tocRect);
  pagelet->GetClientRect(&client);
  pagelet->ClientToScreen(&client);
  EXPECT_EQ(barRect.top, client.top);
  // The bar's height is 60 in logical units, while window rects are in device units, so it is
  // converted before the comparison.
  EXPECT_EQ(barRect.Height(), pagelet->LPtoDP(CRect(0, 0, 0, 60)).Height());
  EXPECT_EQ(tocRect.top, barRect.bottom) << "the table of contents gives the tool bar its height";
  EXPECT_EQ(tocRect.bottom, client.bottom);
  EXPECT_EQ(toolbar->HideToolBar(), S_OK);
  EXPECT_FALSE(bar->IsWindowVisible());
  EXPECT_EQ(part<IPageletControl>(pagelet)->PrintPage(0), E_NOTIMPL);
  EXPECT_EQ(part<IChapterPageletExtension>(pagelet)->Extend(), S_OK);

  // Keys go to the table of contents, which takes its own as commands.
  CTlTreeCtrl& tree = toc->GetTree();
  // Selects the first chapter directly, which gives the Down key a known row to start from.
  tree.OnSelChanging(TVC_BYMOUSE, toc->FindItem(c1_));
  // The message is addressed to the tree but handed to the pagelet, as a message loop would do.
  // The queue is pumped before the selection is read, since the key is carried out as a command.
  MSG down{tree.m_hWnd, WM_KEYDOWN, VK_DOWN, 0, 0, {}};
  EXPECT_TRUE(pagelet->PreTranslateMessage(&down));
  pump();
  EXPECT_EQ(tree.GetSelection(), std::vector<HTREEITEM>{toc->FindItem(c2_)});
}

TEST_F(ChapterPagelet, ANewBackgroundBeforeTheLoadMakesTheChildrenAtOnce) {
  TChapterPageletCtrl* pagelet = make(c1_);
  CWnd background;
  ASSERT_TRUE(background.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // Load() is not called anywhere in this case, so the children and the loaded state can only come
  // from the new background.
  EXPECT_EQ(part<IPageletWindow>(pagelet)->NewBackWnd(background.m_hWnd), S_OK);
  EXPECT_NE(pagelet->getToc(), nullptr);
  EXPECT_NE(pagelet->getToolBar(), nullptr);
  EXPECT_EQ(pagelet->IsLoadedState(), 1);
  background.DestroyWindow();
}

// ShowToolBar makes the bar while there is no table of contents yet. The load must keep that same
// bar and connect it to the new table, or its buttons would have nothing to act on.
TEST_F(ChapterPagelet, AToolBarShownBeforeTheLoadServesTheTableOfContentsMadeThen) {
  TChapterPageletCtrl* pagelet = make(c1_);
  EXPECT_EQ(part<IPageletToolBarControl>(pagelet)->ShowToolBar(), S_OK);
  TChapterToolbar* bar = pagelet->getToolBar();
  ASSERT_NE(bar, nullptr);
  pagelet->Load();
  EXPECT_EQ(pagelet->getToolBar(), bar);
  EXPECT_EQ(bar->getToc(), pagelet->getToc());
  bar->getNewChapterButton()->Click();
  pump();
  // The chapter starts with p1 and p2, so three titles mean one was added.
  EXPECT_EQ(titles(c1_).size(), 3u) << "the click made a chapter";
  // A new chapter opens its label for editing; the edit is ended here so that it isn't still open
  // when the host goes.
  pagelet->getToc()->GetTree().EndEditLabelNow(TRUE);
}

// The new-chapter button: enabled but in protected books and in system books other than the surf book.
TEST_F(ChapterPagelet, TheNewChapterButtonFollowsTheBooksProtection) {
  struct Case {
    const char* what;
    std::function<void(TBookModel*)> prepare;
    int state;
  } cases[] = {
      {"a plain book", [](TBookModel*) {}, 1},
      {"a protected book", [](TBookModel* book) { protect(book); }, 0},
      {"a system book", [](TBookModel* book) { markSystemBook(book); }, 0},
      {"the surf book",
       [](TBookModel* book) {
         // The book is marked as a system book first, so the enabled button shows that the
         // identifier outweighs the mark.
         markSystemBook(book);
         book->setIdentifier("surfBook");
       },
       1},
  };
  // Each case has its own book and pagelet, and the book is prepared before the load, so no state
  // carries over from one to the next.
  for (const Case& c : cases) {
    TModelPtr<TBookModel> book = newBook(c.what);
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    c.prepare(book);
    TChapterPageletCtrl* pagelet = make(summary);
    pagelet->Load();
    EXPECT_EQ(pagelet->getToolBar()->getNewChapterButton()->getCurrentState(), c.state) << c.what;
  }
}

TEST_F(ChapterPagelet, TheAnnotationsButtonFollowsTheChaptersAnnotationsAndTheirVisibility) {
  TModelPtr<TStickerModel> notes[2];
  for (auto& note : notes) TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &note, true);
  TChapterPageletCtrl* pagelet = make(c1_);
  pagelet->Load();
  TChapterToolbar* bar = pagelet->getToolBar();
  TPageletButton* button = bar->getAnnotationsButton();
  // The steps build on each other and can't be reordered. State 0 means no annotations, 1
  // annotations shown and 2 annotations hidden. Removing one of two keeps state 1, because the
  // button follows all the pages of the chapter and not just the page that changed.
  struct Step {
    const char* what;
    std::function<void()> act;
    int state;
  } steps[] = {
      {"none", [] {}, 0},
      {"the first added", [&] { p1_->addAnnotation(notes[0]); }, 1},
      {"a second", [&] { p2_->addAnnotation(notes[1]); }, 1},
      {"one of two removed", [&] { p1_->removeAnnotation(notes[0]); }, 1},
      {"a click hides the marks",
       [&] {
         button->Click();
         pump();
       },
       2},
      {"a click shows them again",
       [&] {
         button->Click();
         pump();
       },
       1},
      {"the last removed", [&] { p2_->removeAnnotation(notes[1]); }, 0},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(button->getCurrentState(), s.state) << s.what;
    if (s.state == 2) {
      TModelPtr<TPropertyObjectModel> properties;
      properties.Attach(c1_->getDefaultProperty(true));
      bool visible = true;
      // Both halves are needed: getBool must find a stored value, and that value must have turned
      // the initial true into false.
      EXPECT_TRUE(properties->getBool("Annotation_Visibility", visible) && !visible) << s.what;
      CTlChapterToc* toc = pagelet->getToc();
      // p2 is the page to look at, since the note on p1 was removed two steps earlier.
      EXPECT_EQ(toc->GetTree().GetItemFlag(toc->FindItem(p2_), 2), 1) << s.what << ": the mark is hidden";
    }
  }
}

TEST_F(ChapterPagelet, TheNewChapterButtonDroppedOnTheTreeMakesAChapterThere) {
  TChapterPageletCtrl* pagelet = make(c1_);
  pagelet->Load();
  CTlChapterToc* toc = pagelet->getToc();
  Dropped dropped;
  dropped.add(TOleDataObject::CF_TOMELO_NEWCHAPTER, "x");
  // Entering only asks what a drop would do; the chapter is made by OnDrop, and the titles are
  // read after the pump.
  EXPECT_EQ(toc->OnDragEnter(&dropped.data, 0, CPoint(5, 5)), DROPEFFECT_COPY);
  // Below the rows: the end of the chapter.
  EXPECT_TRUE(toc->OnDrop(&dropped.data, DROPEFFECT_COPY, CPoint(5, 150)));
  pump();
  // The new chapter must come last, after p1 and p2, because the drop point lies below their rows.
  EXPECT_EQ(titles(c1_), (std::vector<std::string>{"p1", "p2", "New chapter"}));
  EXPECT_TRUE(toc->GetTree().IsEditing());
  toc->GetTree().EndEditLabelNow(TRUE);
}

}  // namespace
}  // namespace tlgui::test
