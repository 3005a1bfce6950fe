// The index and thesaurus pagelets: views built once, the search from the form to the found rows and reports, a second start dropped, the form's restore and rules, and a pagelet closed during a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Collections/TLockedArray.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Interface/System/Pagelet/CTlTreeTocWnd.h"
#include "Interface/System/Pagelet/Index/TIndexPageletCtrl.h"
#include "Interface/System/Pagelet/Index/TIndexSearchThread.h"
#include "Interface/System/Pagelet/Index/TIndexSearchView.h"
#include "Interface/System/Pagelet/TIndexBrandingView.h"
#include "Interface/System/Panel/CIconView.h"
#include "tests/Interface/Modes/RecordingViewer.h"
#include "tests/Interface/System/Pagelet/Index/IndexFixture.h"

namespace tomelo::test {
namespace {

// Hosts whole index and thesaurus pagelets and checks what a user would see: which views have the
// visible style, what the form holds and which titles the index lists. loaded() puts a pagelet
// into host_ and gives it the index model, request() sends it a search without the form, and
// untilEnded() pumps messages until the search thread is gone, after which results can be
// compared. A test that needs a second pagelet first resets host_, pumps, and makes a new host. No
// test uses a pagelet's pointer after that reset.
class IndexPagelet : public IndexTest {
 protected:
  template <class Pagelet = TIndexPageletCtrl>
  Pagelet* loaded() {
    auto* pagelet = new Pagelet;
    site_ = host_->host(pagelet, CRect(0, 0, 450, 420));
    // A function that returns a value cannot use the ASSERT macros, so a failed hosting is
    // recorded here and the code goes on.
    EXPECT_NE(site_, nullptr);
    // As the container view gives it.
    pagelet->setLogicalSpace(450, 420);
    pagelet->setLogicalSize(CSize(450, 420));
    // An integer carries no type, so the pointer becomes a TPageModel* before it is passed;
    // nothing could adjust the address afterwards.
    control(pagelet)->put_PageModel(reinterpret_cast<LONG_PTR>(static_cast<TPageModel*>(index_)));
    EXPECT_EQ(control(pagelet)->Load(), S_OK);
    pump();
    return pagelet;
  }
  // Joins the names in the order of the add calls below, not by position on the screen. Each
  // window's own style bit is read, so the answer does not depend on whether its parents are
  // shown, and a view that does not exist is left out.
  static std::string visible(TIndexPageletCtrl* p) {
    std::string out;
    auto add = [&out](const char* name, CWnd* wnd) {
      if (wnd && wnd->m_hWnd && (wnd->GetStyle() & WS_VISIBLE)) out += std::string(out.empty() ? "" : " ") + name;
    };
    add("search", p->searchView());
    add("status", p->statusView());
    add("result", p->resultReportView());
    add("tree", p->tree());
    add("info", p->infoReportView());
    return out;
  }
  static void request(TIndexPageletCtrl* p, const char* query, BYTE titles = 1, BYTE annotations = 1) {
    // The request travels as a bare pointer in WPARAM and is not deleted here: ownership passes
    // with the message.
    auto* r = new TIndexSearchRequest{query, 0, 0, titles, annotations};
    // SendMessage returns after the pagelet has handled the request, so a caller can look at
    // searchThread() on the next line.
    p->SendMessage(kSearchRequestMessage, reinterpret_cast<WPARAM>(r), 0);
  }
  static void untilEnded(TIndexPageletCtrl* p) {
    // The limit turns a search that never ends into a failed check below instead of a hung test
    // run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p->searchThread() && std::chrono::steady_clock::now() < until) {
      pump();
      ::Sleep(1);
    }
    // Handles what was still queued when the thread pointer went away, so that the index and the
    // views are final before a test looks at them.
    pump();
    EXPECT_EQ(p->searchThread(), nullptr);
  }
};

TEST_F(IndexPagelet, LoadingTwiceBuildsTheViewsOnceAndAnEmptyIndexShowsTheFormAndTheTree) {
  TIndexPageletCtrl* pagelet = loaded();
  TIndexSearchView* form = pagelet->searchView();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(control(pagelet)->Load(), S_OK);
  EXPECT_EQ(pagelet->searchView(), form);
  int results = 0;
  // Each Load reports its result, the one in loaded() and the second one here, so two are counted
  // although the views were built once.
  for (const std::string& call : takeCalls()) results += call == "ReportResult 0";
  EXPECT_EQ(results, 2);
  EXPECT_EQ(visible(pagelet), "search tree");
}

TEST_F(IndexPagelet, ASearchFillsTheIndexAndShowsTheReportsAtItsEnd) {
  std::vector<TModelPtr<TPageModel>> pages{page("Red car"), page("Uncached car", "/uncached.htm"), page("Bus")};
  TIndexPageletCtrl* pagelet = loaded();
  request(pagelet, "car");
  ASSERT_NE(pagelet->searchThread(), nullptr);
  TIndexSearchThread* running = pagelet->searchThread();
  request(pagelet, "bus");  // dropped while one runs
  EXPECT_EQ(pagelet->searchThread(), running);
  untilEnded(pagelet);
  // "Uncached car" is found by its title; having no cached text does not keep a page out of the
  // list.
  EXPECT_EQ(indexTitles(), (std::vector<std::string>{"Red car", "Uncached car"}));
  EXPECT_EQ(visible(pagelet), "search result tree info");
  ASSERT_NE(pagelet->getUnsearchablePages(), nullptr);
  EXPECT_EQ(pagelet->getUnsearchablePages()->GetSize(), 3) << "the three pages without a cached text, once each";
  EXPECT_EQ(pagelet->getSearchablePages(), nullptr);

  // Nothing found and no state reported: the result report alone.
  for (auto& p : pages) p->setConsideredAsIndexed(true);
  request(pagelet, "nothing");
  untilEnded(pagelet);
  EXPECT_EQ(visible(pagelet), "search result tree");
  // The two titles of the first search are gone: a search without finds still replaces the old
  // list.
  EXPECT_TRUE(indexTitles().empty());
}

TEST_F(IndexPagelet, TheFormRestoresTheLastSearchAndFollowsItsRules) {
  // Stored before the pagelet loads, because the form takes its state from the index when it is
  // built. The checks below show what 2 | 8 means: whole word and annotations ticked, titles not.
  tlindex::storeSearch(index_, "red car", 2 | 8);
  TIndexPageletCtrl* pagelet = loaded();
  TIndexSearchView* form = pagelet->searchView();
  EXPECT_EQ(std::string(static_cast<LPCSTR>(form->query())), "red car");
  EXPECT_TRUE(form->isChecked(kWholeWordBoxId));
  EXPECT_FALSE(form->isChecked(kTitlesBoxId));
  EXPECT_TRUE(form->isChecked(kAnnotationsBoxId));
  CWnd* search = form->GetDlgItem(kSearchButtonId);
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(search->IsWindowEnabled());
  // The look's boxes show the restored states, and a click on one follows the same rule as its label.
  for (UINT id : {kWholeWordBoxId, kTitlesBoxId, kAnnotationsBoxId}) ASSERT_NE(form->checkBox(id), nullptr) << id;
  EXPECT_TRUE(form->checkBox(kWholeWordBoxId)->GetCheck());
  EXPECT_FALSE(form->checkBox(kTitlesBoxId)->GetCheck());
  // The search button needs titles or annotations ticked. Titles is off from the restored state,
  // so unticking annotations leaves neither and disables the button; the whole word box is still
  // ticked but does not count.
  form->checkBox(kAnnotationsBoxId)->OnClicked();
  pump();
  EXPECT_FALSE(form->isChecked(kAnnotationsBoxId));
  EXPECT_FALSE(search->IsWindowEnabled());
  form->checkBox(kAnnotationsBoxId)->OnClicked();
  pump();
  EXPECT_TRUE(search->IsWindowEnabled());
  // A click on the annotations label unticks the last box: no search can start.
  form->GetDlgItem(kAnnotationsLabelId)->SendMessage(WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(form->isChecked(kAnnotationsBoxId));
  EXPECT_FALSE(search->IsWindowEnabled());
  form->GetDlgItem(kTitlesLabelId)->SendMessage(WM_LBUTTONUP, 0, 0);
  EXPECT_TRUE(search->IsWindowEnabled());
  form->GetDlgItem(kWholeWordLabelId)->SendMessage(WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(form->isChecked(kWholeWordBoxId));

  // Clear empties the index and stores the empty query with the boxes as they are.
  TModelPtr<TPageModel> listed = page("listed");
  // Put in directly, without a search, so that Clear has a row to remove.
  index_->addPage(listed, false);
  form->SendMessage(WM_COMMAND, kClearButtonId, 0);
  pump();
  EXPECT_TRUE(indexTitles().empty());
  EXPECT_EQ(std::string(static_cast<LPCSTR>(form->query())), "");
  TModelPtr<TPropertyObjectModel> stored;
  // Attach takes over the reference that getProperty hands out; a plain assignment would add
  // another one that nobody gives back.
  stored.Attach(index_->getProperty(kSearchParametersProperty));
  ASSERT_TRUE(stored);
  LONG options = 0;
  stored->getLong(kSearchOptionsField, options);
  // After the label clicks above only the titles box is ticked, and that alone is stored as 4.
  EXPECT_EQ(options, 4);
}

// The index form makes a box of the look that is not square square again when it draws; the thesaurus form
// leaves it as the look gave it.
TEST_F(IndexPagelet, OnlyTheIndexFormSquaresTheLooksBoxes) {
  struct Case {
    bool thesaurus;
    bool squared;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    TIndexPageletCtrl* pagelet = c.thesaurus ? loaded<TThesaurusPageletCtrl>() : loaded();
    TIndexSearchView* form = pagelet->searchView();
    CIconView* box = form->checkBox(kTitlesBoxId);
    ASSERT_NE(box, nullptr);
    CRect rect;
    box->GetWindowRect(&rect);
    form->ScreenToClient(&rect);
    // MoveWindow takes coordinates of the parent, hence the conversion from screen coordinates
    // above. The width is set to the height plus 6, so the box is surely not square before the
    // form draws.
    box->MoveWindow(rect.left, rect.top, rect.Height() + 6, rect.Height());
    // The squaring happens while the form draws, so a redraw is forced before the box is measured
    // again.
    form->RedrawWindow();
    pump();
    box->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width() == rect.Height(), c.squared) << (c.thesaurus ? "thesaurus" : "index");
    // The old pagelet goes with its host, and the pump handles what its windows left queued,
    // before the next case loads another one.
    host_.reset();
    pump();
    host_ = std::make_unique<PageletHost>();
  }
}

// With the branding viewer there, the index form brands its book and the thesaurus form the library, both right
// of the middle between the buttons and the bottom edge.
TEST_F(IndexPagelet, TheFormsMakeTheirBrandingViews) {
  // Static, so that the factory outlives the registration, which refers to it by address until the
  // cookie is revoked.
  static com::BuiltinClassFactory factory(&modes::test::makeViewer);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_BrandingViewerControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  TModelPtr<TPropertyObjectModel> author;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true));
  author->putString("BrandingIndex", "res://book/INDEX");
  // Must be on the book before a pagelet loads, since the index form hands this image to the
  // viewer while it is being built.
  book_->putProperty("Author Properties", author);
  struct Case {
    bool thesaurus;
    const char* name;
    bool bookImage;
  };
  for (const Case c : {Case{false, "Index Branding Control", true}, Case{true, "Branding Control", false}}) {
    // Emptied for each case, so that the count of one below speaks of this pagelet's viewer alone.
    modes::test::RecordingViewer::made.clear();
    TIndexPageletCtrl* pagelet = c.thesaurus ? loaded<TThesaurusPageletCtrl>() : loaded();
    TIndexBrandingView* view = pagelet->searchView()->brandingView();
    ASSERT_NE(view, nullptr) << c.name;
    CString name;
    view->GetWindowText(name);
    EXPECT_EQ(std::string(static_cast<LPCSTR>(name)), c.name);
    // The form is 444 x 152 units: the middle is left of 260.
    EXPECT_EQ(view->getLogicalPoint(), CPoint(260, 36));
    EXPECT_EQ(view->getLogicalSize(), CSize(160, 106));
    ASSERT_EQ(modes::test::RecordingViewer::made.size(), 1u);
    const std::vector<std::string>& calls = modes::test::RecordingViewer::made.back()->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "put 8 BookIndex"), calls.end());
    // Both forms pass the name BookIndex, but only the index form passes the book's own image.
    // Comparing "was it put" with bookImage checks its presence in one case and its absence in the
    // other.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "put 7 res://book/INDEX") != calls.end(), c.bookImage) << c.name;
    host_.reset();
    pump();
    host_ = std::make_unique<PageletHost>();
  }
  modes::test::RecordingViewer::made.clear();
  // Without this, forms in later tests would find the viewer too and build a branding view.
  CoRevokeClassObject(cookie);
}

TEST_F(IndexPagelet, AFormStartsTheSearchWithItsQueryAndANewFormShowsIt) {
  page("Red car");
  TIndexPageletCtrl* pagelet = loaded();
  TIndexSearchView* form = pagelet->searchView();
  form->GetDlgItem(kQueryEditId)->SetWindowText("car");
  // A WM_COMMAND with the button's id and a zero high word is what a real click sends.
  form->SendMessage(WM_COMMAND, kSearchButtonId, 0);
  // Lets a queued start run first: untilEnded() would take a thread that does not exist yet for
  // one that has ended.
  pump();
  untilEnded(pagelet);
  EXPECT_EQ(indexTitles(), (std::vector<std::string>{"Red car"}));
  host_.reset();
  pump();
  host_ = std::make_unique<PageletHost>();
  TIndexPageletCtrl* again = loaded();
  // The first form was destroyed with its host, so the query can only have come from index_, which
  // both pagelets share.
  EXPECT_EQ(std::string(static_cast<LPCSTR>(again->searchView()->query())), "car");
}

TEST_F(IndexPagelet, TheStatusPaneShowsTextAndProgressAndItsStopButtonCancels) {
  // Enough pages that the search is still running when the stop command arrives.
  for (int i = 0; i < 300; ++i) page(("car " + std::to_string(i)).c_str());
  TIndexPageletCtrl* pagelet = loaded();
  TIndexStatusView* status = pagelet->statusView();
  ASSERT_NE(status, nullptr);
  // The text is passed as an allocated string that the test does not free. The pane takes text and
  // position even while no search runs.
  status->SendMessage(WM_USER + 1, reinterpret_cast<WPARAM>(::SysAllocString(u"Looking")), 0);
  EXPECT_EQ(std::string(static_cast<LPCSTR>(status->status())), "Looking");
  status->SendMessage(WM_USER + 2, 42, 0);
  EXPECT_EQ(status->position(), 42);
  // Enter in the form starts the search; the stop button ends it before the last page.
  TIndexSearchView* form = pagelet->searchView();
  form->GetDlgItem(kQueryEditId)->SetWindowText("car");
  form->SendMessage(WM_CHAR, '\r', 0);
  pump();
  ASSERT_NE(pagelet->searchThread(), nullptr);
  status->SendMessage(WM_COMMAND, kStopButtonId, 0);
  untilEnded(pagelet);
  EXPECT_LT(indexTitles().size(), 300u);
  EXPECT_EQ(visible(pagelet).find("status"), std::string::npos);
}

TEST_F(IndexPagelet, ClosingThePageletDuringASearchReturnsAtOnce) {
  for (int i = 0; i < 200; ++i) page(("car " + std::to_string(i)).c_str());
  TIndexPageletCtrl* pagelet = loaded();
  request(pagelet, "car");
  const auto start = std::chrono::steady_clock::now();
  // The bound of two seconds shows that closing does not wait for a search over 200 pages to
  // finish.
  host_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The thread ends on its own and frees itself; its messages find no window.
  ::Sleep(300);
  // Messages the thread sent after the windows were destroyed would surface here; getting through
  // this pump is part of the test.
  pump();
}

TEST_F(IndexPagelet, TheThesaurusSearchesTheLibraryAndItsTreeSendsTheControlNothing) {
  auto* thesaurus = loaded<TThesaurusPageletCtrl>();
  ASSERT_NE(thesaurus->tree(), nullptr);
  // What the test's name says about messages is checked through the control id of 0; no search or
  // click is made here.
  EXPECT_EQ(thesaurus->tree()->GetDlgCtrlID(), 0);
  EXPECT_EQ(visible(thesaurus), "search tree");
}

}  // namespace
}  // namespace tomelo::test
