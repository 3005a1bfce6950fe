// The browser pagelet's tools: find in page through its search interface, the search pane and the tool bar with its commands.
#include <gtest/gtest.h>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/System/Pagelet/TSearchPane.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Interface/System/Pagelet/TWebToolBar.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"

namespace tomelo::test {
namespace {

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

// "cat" at 4, 12 and 22 of the body's text.
constexpr const char kCats[] = "<html><body>one cat two cat three cat</body></html>";

class BrowserTools : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/cats.htm", kCats);
    serve("/other.htm", "<html><body>nothing here</body></html>");
  }
  void TearDown() override {
    headless::ClearRecorded();
    BrowserPageletTest::TearDown();
  }
  // Hosted as the container view does: its logical space is its size.
  ProbePagelet* hosted(TPageModel* page) {
    ProbePagelet* pagelet = hostPagelet(page);
    if (!pagelet) return nullptr;
    pagelet->setLogicalSize(CSize(400, 300));
    pagelet->setLogicalSpace(400, 300);
    CClientDC dc(pagelet);
    pagelet->logicalResize(&dc);
    return pagelet;
  }
  ProbePagelet* loaded(const char* path) {
    ProbePagelet* pagelet = hosted(addPage(server_.url(path)));
    if (!pagelet || control(pagelet)->Load() != S_OK) return nullptr;
    pump();
    return pagelet;
  }
  static CComQIPtr<IPageletSearch> searchOf(ProbePagelet* pagelet) { return CComQIPtr<IPageletSearch>(control(pagelet)); }
  // Where the document's selection starts in the body's text, -1 without one.
  static long selectionStart(ProbePagelet* pagelet) {
    CComPtr<IDispatch> dispatch;
    browserOf(pagelet)->get_Document(&dispatch);
    CComQIPtr<IHTMLDocument2> document(dispatch);
    CComPtr<IHTMLSelectionObject> selection;
    if (!document || FAILED(document->get_selection(&selection)) || !selection) return -1;
    CComPtr<IDispatch> made;
    selection->createRange(&made);
    CComQIPtr<IHTMLTxtRange> range(made);
    CComBSTR mark;
    if (!range || FAILED(range->getBookmark(&mark))) return -1;
    CComBSTR text;
    range->get_text(&text);
    if (textOf(text).IsEmpty()) return -1;
    return atol(textOf(mark));
  }
  static size_t boxes() {
    return headless::Recorded().size();
  }
};

TEST_F(BrowserTools, FindStepsThroughTheMatchesInEachMode) {
  ProbePagelet* pagelet = loaded("/cats.htm");
  ASSERT_NE(pagelet, nullptr);
  CComQIPtr<IPageletSearch> search = searchOf(pagelet);
  ASSERT_TRUE(search);
  LONG mode = 0, user = 0;
  search->get_SearchMode(&mode);
  search->get_UserValue(&user);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(user, -1);
  struct Step {
    long mode;
    const char* text;
    HRESULT result;
    long found;
    long start;  // of the selection; -1: unchanged
    size_t boxes;
  } steps[] = {
      {3, "cat", S_OK, 1, 4, 0},          // next from the top
      {3, "cat", S_OK, 1, 12, 0},         // the second
      {3, "cat", S_OK, 1, 22, 0},         // the third
      {2, "cat", S_OK, 1, 12, 0},         // previous after three: the second
      {2, "cat", S_OK, 1, 4, 0},          // and the first
      {2, "cat", E_FAIL, 0, -1, 1},       // at the first match: the box
      {3, "two", S_OK, 1, 8, 0},          // a new text starts at the top
      {3, "cat", S_OK, 1, 4, 0},          // and so does the old one again
      {4, "cat", S_OK, 1, 22, 0},         // the last
      {2, "cat", S_OK, 1, 12, 0},         // and the one before it
      {1, "cat", S_OK, 1, 4, 0},          // first
      {3, "dog", E_FAIL, 0, -1, 1},       // nothing found
      {4, "dog", E_FAIL, 0, -1, 1},
      {1, "dog", E_FAIL, 0, -1, 1},
      {3, "", S_OK, 0, -1, 0},            // an empty text does nothing
      {2, "two", E_FAIL, 0, -1, 1},       // previous with another text
  };
  for (const Step& s : steps) {
    headless::ClearRecorded();
    const long before = selectionStart(pagelet);
    search->put_SearchMode(s.mode);
    LONG found = -1;
    EXPECT_EQ(search->Find(bstrOf(s.text), &found), s.result) << s.mode << " " << s.text;
    EXPECT_EQ(found, s.found) << s.mode << " " << s.text;
    EXPECT_EQ(selectionStart(pagelet), s.start < 0 ? before : s.start) << s.mode << " " << s.text;
    EXPECT_EQ(boxes(), s.boxes) << s.mode << " " << s.text;
  }
}

TEST_F(BrowserTools, AReloadStartsTheNextFindAtTheTop) {
  ProbePagelet* pagelet = loaded("/cats.htm");
  ASSERT_NE(pagelet, nullptr);
  CComQIPtr<IPageletSearch> search = searchOf(pagelet);
  LONG found = 0;
  search->Find(bstrOf("cat"), &found);
  search->Find(bstrOf("cat"), &found);
  EXPECT_EQ(selectionStart(pagelet), 12);
  pagelet->Reload(0);
  pump();
  EXPECT_EQ(search->Find(bstrOf("cat"), &found), S_OK);
  EXPECT_EQ(selectionStart(pagelet), 4);
}

TEST_F(BrowserTools, TheSearchPaneComesWithTheBrowserAndFindsThroughThePagelet) {
  ProbePagelet* pagelet = hosted(addPage(server_.url("/cats.htm")));
  ASSERT_NE(pagelet, nullptr);
  CComQIPtr<IPageletSearch> search = searchOf(pagelet);
  EXPECT_EQ(search->ShowSearchPane(), S_FALSE);  // no browser window yet
  EXPECT_EQ(pagelet->getSearchPane(), nullptr);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  EXPECT_EQ(search->HideSearchPane(), S_FALSE);
  ASSERT_EQ(search->ShowSearchPane(), S_OK);
  TSearchPane* pane = pagelet->getSearchPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetDlgCtrlID(), 17354);
  EXPECT_TRUE(pane->IsWindowVisible());
  ASSERT_NE(pane->getEdit(), nullptr);
  EXPECT_EQ(::GetFocus(), pane->getEdit()->m_hWnd);  // the caret is in the field
  EXPECT_EQ(search->ShowSearchPane(), S_FALSE);      // shown already
  // The look's buttons of the pane, one a command.
  for (UINT id = TSearchPane::kCloseId; id <= TSearchPane::kLastId; ++id) EXPECT_NE(pane->GetDlgItem(int(id)), nullptr) << id;

  // Enter and the search buttons set the mode and find the field's text.
  pane->setText("cat");
  struct Case {
    UINT message;
    WPARAM wParam;
    long mode;
    long start;
  } cases[] = {
      {WM_CHAR, 13, 3, 4},
      {WM_COMMAND, TSearchPane::kNextId, 3, 12},
      {WM_COMMAND, TSearchPane::kPreviousId, 2, 4},
      {WM_COMMAND, TSearchPane::kLastId, 4, 22},
      {WM_COMMAND, TSearchPane::kFirstId, 1, 4},
  };
  for (const Case& c : cases) {
    search->put_SearchMode(0);
    pane->SendMessage(c.message, c.wParam, 0);
    LONG mode = 0;
    search->get_SearchMode(&mode);
    EXPECT_EQ(mode, c.mode) << c.wParam;
    EXPECT_EQ(selectionStart(pagelet), c.start) << c.wParam;
  }
  // The close button hides the pane through the pagelet.
  pane->SendMessage(WM_COMMAND, TSearchPane::kCloseId, 0);
  EXPECT_FALSE(pane->IsWindowVisible());
  const long children = pagelet->childCount();
  pane->DestroyWindow();
  EXPECT_EQ(pagelet->getSearchPane(), nullptr);
  EXPECT_EQ(pagelet->childCount(), children - 1);
  EXPECT_EQ(pagelet->SendMessage(WM_PAGELET_CHILDGONE, 0, 0), LRESULT(E_FAIL));
}

TEST_F(BrowserTools, ASearchPaneWithoutItsInterfaceDoesNothing) {
  ProbePagelet* pagelet = loaded("/cats.htm");
  ASSERT_NE(pagelet, nullptr);
  auto* pane = new TSearchPane;
  ASSERT_TRUE(pane->Create(nullptr, "loose", WS_CHILD, CRect(0, 0, 300, 60), pagelet, 1));
  pane->setText("cat");
  for (UINT id : {TSearchPane::kFirstId, TSearchPane::kNextId, TSearchPane::kLastId, TSearchPane::kCloseId})
    pane->SendMessage(WM_COMMAND, id, 0);
  pane->SendMessage(WM_CHAR, 13, 0);
  EXPECT_EQ(selectionStart(pagelet), -1);
  pane->DestroyWindow();  // not a child of the stack: the pagelet refuses, nothing else happens
}

TEST_F(BrowserTools, TheToolBarIsMadeHiddenOnFirstDemandAndItsButtonsFollowThePage) {
  TModelPtr<TPageModel> page = addPage(server_.url("/cats.htm"));
  ProbePagelet* pagelet = hosted(page);
  ASSERT_NE(pagelet, nullptr);
  CComQIPtr<IPageletToolBarControl> tools(control(pagelet));
  ASSERT_TRUE(tools);
  LONG visible = -1;
  EXPECT_EQ(tools->get_ToolBarVisible(nullptr), E_INVALIDARG);
  tools->get_ToolBarVisible(&visible);
  EXPECT_EQ(visible, 0);
  tools->HideToolBar();  // creates it first
  TWebToolBar* bar = pagelet->getToolBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(pagelet->getChildAt(0), bar);
  EXPECT_FALSE(bar->IsWindowVisible());
  EXPECT_EQ(tools->ShowToolBar(), S_OK);
  tools->get_ToolBarVisible(&visible);
  EXPECT_EQ(visible, 1);
  ASSERT_NE(bar->getAnnotationButton(), nullptr);
  EXPECT_EQ(bar->getAnnotationButton()->getCurrentState(), 0);  // no annotations
  EXPECT_EQ(bar->getAnnotationButton()->GetDlgCtrlID(), int(kAnnotationButtonId));
  EXPECT_EQ(bar->getRefreshButton()->GetDlgCtrlID(), int(kRefreshButtonId));
  EXPECT_EQ(bar->getFileButton()->GetDlgCtrlID(), int(kFileButtonId));
  EXPECT_EQ(bar->getStopButton()->GetDlgCtrlID(), int(kStopButtonId));
  EXPECT_FALSE(bar->getStopButton()->IsWindowVisible());

  // The stop button shows when the top browser starts navigating, and goes at the result.
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  EXPECT_FALSE(bar->getStopButton()->IsWindowVisible());
  pagelet->OnBrowserNavigate(browserOf(pagelet), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(bar->getStopButton()->IsWindowVisible());
  pagelet->ReportResult(0);
  EXPECT_FALSE(bar->getStopButton()->IsWindowVisible());

  // Hiding the annotations puts the field; the button follows after the listener's message.
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(page->getDefaultProperty(true));
  defaults->putBool("Annotation_Visibility", true);
  bar->updateAnnotationButton(TRUE);
  EXPECT_EQ(bar->getAnnotationButton()->getCurrentState(), 1);
  EXPECT_EQ(pagelet->SendMessage(WM_WBTOOLBAR_HIDEANNOTATIONS), LRESULT(S_OK));
  bool shown = true;
  defaults->getBool("Annotation_Visibility", shown);
  EXPECT_FALSE(shown);
  EXPECT_EQ(pagelet->SendMessage(WM_WBTOOLBAR_HIDEANNOTATIONS), LRESULT(E_FAIL));  // hidden already
  pump();
  EXPECT_EQ(bar->getAnnotationButton()->getCurrentState(), 2);
  EXPECT_EQ(pagelet->SendMessage(WM_WBTOOLBAR_SHOWANNOTATIONS), LRESULT(S_OK));
  pump();
  EXPECT_EQ(bar->getAnnotationButton()->getCurrentState(), 1);
}

}  // namespace
}  // namespace tomelo::test

namespace tomelo::test {
namespace {

class BrowserRefresh : public BrowserPageletTest {
 protected:
  void routes() override { serve("/a.htm", "<html><body>alpha</body></html>"); }
  void SetUp() override {
    BrowserPageletTest::SetUp();
    TContextModel::gContext->setBook(book_, false);
  }
  void TearDown() override {
    headless::ClearRecorded();
    BrowserPageletTest::TearDown();
  }
  void protect(bool value) {
    TModelPtr<TPropertyObjectModel> security;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &security, true));
    security->putBool("ModifyProtected", value);
    book_->putProperty("Security Properties", security);
  }
};

TEST_F(BrowserRefresh, TheQuestionsComeBeforeTheRefreshAndTheirAnswersDecide) {
  struct Case {
    const char* what;
    bool askFirst;       // the page's behaviour asks before a refresh (dialog 176)
    bool highlighted;    // the page has a highlight (dialog 174)
    int answer;
    std::vector<std::string> asked;
    HRESULT result;
    int fetches;         // of the page, by the refresh
    int pagesAdded;
  } cases[] = {
      {"nothing to ask", false, false, IDOK, {}, S_OK, 1, 0},
      {"behaviour asks, yes", true, false, IDYES, {"Refresh the page"}, S_OK, 1, 0},
      {"behaviour asks, no: a new version", true, false, IDNO, {"Refresh the page"}, E_FAIL, 0, 1},
      {"behaviour asks, cancel", true, false, IDCANCEL, {"Refresh the page"}, E_FAIL, 0, 0},
      {"a highlight, cancel keeps the page", false, true, IDCANCEL, {"Refresh the page"}, E_FAIL, 0, 0},
      {"a highlight, refresh", false, true, IDOK, {"Refresh the page"}, S_OK, 1, 0},
  };
  for (const Case& c : cases) {
    TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
    book_->setSelectedPage(page, false);
    if (c.askFirst) addPageBehaviour(page, 0x40);
    if (c.highlighted) {
      TModelPtr<THighlighterModel> mark;
      ASSERT_TRUE(TMetaManager::createModelInstance(T_HIGHLIGHTER_MODEL_NAME, &mark, true));
      page->addAnnotation(mark);
    }
    ProbePagelet* pagelet = hostPagelet(page);
    ASSERT_EQ(control(pagelet)->Load(), S_OK) << c.what;
    pump();
    std::vector<std::string> asked;
    headless::SetAnswerer([&](const headless::ModalRecord& r) {
      asked.push_back(r.caption);
      return c.answer;
    });
    const int before = hits("/a.htm");
    const int pages = book_->getPageCount();
    EXPECT_EQ(LRESULT(pagelet->SendMessage(WM_WBTOOLBAR_REFRESH)), LRESULT(c.result)) << c.what;
    pump();
    headless::SetAnswerer(nullptr);
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(hits("/a.htm") - before, c.fetches) << c.what;
    EXPECT_EQ(book_->getPageCount() - pages, c.pagesAdded) << c.what;
  }
}

TEST_F(BrowserRefresh, APageWithoutContentWarnsWithItsAddress) {
  const std::string gone = "file:///nowhere/gone57.htm";
  ProbePagelet* pagelet = hostPagelet(addPage(gone));
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  headless::ClearRecorded();
  EXPECT_EQ(LRESULT(pagelet->SendMessage(WM_WBTOOLBAR_REFRESH)), LRESULT(E_FAIL));
  ASSERT_EQ(headless::Recorded().size(), 1u);
  EXPECT_NE(headless::Recorded()[0].text.find("gone57.htm"), std::string::npos) << headless::Recorded()[0].text;
}

TEST_F(BrowserRefresh, TheBooksPropertiesAreChangedByTheWizardAndThePageShownAgain) {
  struct Case {
    const char* what;
    bool protectedBook;
    HRESULT result;
    size_t wizardCalls;
    bool reloaded;
  } cases[] = {{"a protected book refuses", true, E_FAIL, 0, false}, {"a writable book", false, S_OK, 1, true}};
  for (const Case& c : cases) {
    protect(c.protectedBook);
    ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/a.htm")));
    ASSERT_EQ(control(pagelet)->Load(), S_OK) << c.what;
    pump();
    TCreateBookWizard::clearCalls();
    takeCalls();
    EXPECT_EQ(LRESULT(pagelet->SendMessage(WM_WBTOOLBAR_BOOKPROPERTIES)), LRESULT(c.result)) << c.what;
    pump();
    EXPECT_EQ(TCreateBookWizard::calls().size(), c.wizardCalls) << c.what;
    if (c.wizardCalls) EXPECT_EQ(TCreateBookWizard::calls()[0].entry, "changeBookProperties") << c.what;
    // The page is shown again: its load is reported once more.
    const std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReportResult 0") > 0, c.reloaded) << c.what;
  }
  TCreateBookWizard::clearCalls();
}

TEST_F(BrowserRefresh, TheFileButtonFollowsTheBooksProtection) {
  struct Case {
    const char* what;
    bool protectedBook;
    int state;
  } cases[] = {{"a writable book, a web page", false, 0}, {"a protected book", true, 0}};
  for (const Case& c : cases) {
    protect(c.protectedBook);
    ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/a.htm")));
    CComQIPtr<IPageletToolBarControl>(control(pagelet))->HideToolBar();
    ASSERT_NE(pagelet->getToolBar(), nullptr) << c.what;
    EXPECT_EQ(pagelet->getToolBar()->getFileButton()->getCurrentState(), c.state) << c.what;
  }
}

}  // namespace
}  // namespace tomelo::test
