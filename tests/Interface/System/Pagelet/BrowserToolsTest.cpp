// The browser pagelet's tools: find in page through its search interface, the search pane and the tool bar with its commands.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <fstream>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TSearchPane.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Interface/System/Pagelet/TWebToolBar.h"
#include "tests/Interface/Wizard/WizardRuns.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TLCommonStart.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

// "cat" at 4, 12 and 22 of the body's text.
constexpr const char kCats[] = "<html><body>one cat two cat three cat</body></html>";

// Serves two small pages and gives the tests ways to host a pagelet, load it and read where its
// selection stands.
class BrowserTools : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/cats.htm", kCats);
    serve("/other.htm", "<html><body>nothing here</body></html>");
  }
  void TearDown() override {
    // The recorded message boxes are shared by the whole program and would be counted by the next
    // test.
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
  // Null stands for a failure to host or to load, so the caller has one thing to assert. The pump
  // lets the messages of the load run, and only then does the document count as there.
  ProbePagelet* loaded(const char* path) {
    ProbePagelet* pagelet = hosted(addPage(server_.url(path)));
    if (!pagelet || control(pagelet)->Load() != S_OK) return nullptr;
    pump();
    return pagelet;
  }
  static CComQIPtr<IPageletSearch> searchOf(ProbePagelet* pagelet) { return CComQIPtr<IPageletSearch>(control(pagelet)); }
  // Where the document's selection starts in the body's text, -1 without one.
  static long selectionStart(ProbePagelet* pagelet) {
    // Goes from the browser to the document, its selection and a text range. The range's bookmark
    // begins with the start offset as a decimal number, and atol reads just that. A range with an
    // empty text is a mere caret and counts as no selection.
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
  // The start values: mode 3, which looks for the next match, and a user value of -1.
  LONG mode = 0, user = 0;
  search->get_SearchMode(&mode);
  search->get_UserValue(&user);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(user, -1);
  // Mode 1 finds the first match, 2 the previous, 3 the next and 4 the last. The rows are one
  // continuous run: each starts from the match and text the row before left behind, so a row put
  // in or moved changes what the later ones must expect.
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
    // A search without a match must leave the selection alone, so the place before the search is
    // what such a row is compared with.
    const long before = selectionStart(pagelet);
    search->put_SearchMode(s.mode);
    // The value -1 is neither found nor not found, so a 0 afterwards shows that Find has written
    // it even when it failed.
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
  // After two finds the selection is at 12. Had the reload not reset the search, the next find
  // would go on to 22 and not to 4.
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
  // The pane sits with the browser, so before the first load there is nothing to show it with, and
  // the call says so with S_FALSE and makes none.
  EXPECT_EQ(search->ShowSearchPane(), S_FALSE);  // no browser window yet
  EXPECT_EQ(pagelet->getSearchPane(), nullptr);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  // Hiding a pane that was never shown is no error but changes nothing, which S_FALSE tells.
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
  // The cases follow one another on the three matches: Enter finds 4, next goes to 12, previous
  // back to 4, last to 22 and first to 4 again.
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
    // Mode 0 is none of the four, so the mode read back afterwards can only have been set by the
    // pane's command.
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
  // The count is taken with the hidden pane still in it: hiding leaves the pane a child of the
  // pagelet, and only the end of its window takes it out.
  const long children = pagelet->childCount();
  pane->DestroyWindow();
  EXPECT_EQ(pagelet->getSearchPane(), nullptr);
  EXPECT_EQ(pagelet->childCount(), children - 1);
  // The message names no window here. The pagelet must refuse what is not its child and keep its
  // stack as it is.
  EXPECT_EQ(pagelet->SendMessage(WM_PAGELET_CHILDGONE, 0, 0), LRESULT(E_FAIL));
}

TEST_F(BrowserTools, ASearchPaneWithoutItsInterfaceDoesNothing) {
  ProbePagelet* pagelet = loaded("/cats.htm");
  ASSERT_NE(pagelet, nullptr);
  // Made directly and not by ShowSearchPane, so nobody has given this pane the pagelet's search
  // interface. Its commands must do nothing, and the missing selection below proves that none of
  // them got through.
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
  // A start value that is neither 0 nor 1, so the 0 expected below must have been written.
  LONG visible = -1;
  EXPECT_EQ(tools->get_ToolBarVisible(nullptr), E_INVALIDARG);
  tools->get_ToolBarVisible(&visible);
  EXPECT_EQ(visible, 0);
  // Hiding makes the bar if there is none, which gives a bar that exists but does not show. The
  // later tests use this to read its buttons.
  tools->HideToolBar();  // creates it first
  TWebToolBar* bar = pagelet->getToolBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(pagelet->getChildAt(0), bar);
  EXPECT_FALSE(bar->IsWindowVisible());
  EXPECT_EQ(tools->ShowToolBar(), S_OK);
  tools->get_ToolBarVisible(&visible);
  EXPECT_EQ(visible, 1);
  ASSERT_NE(bar->getAnnotationButton(), nullptr);
  // The annotation button has state 0 on a page without annotations, 1 while they are shown and 2
  // while they are hidden.
  EXPECT_EQ(bar->getAnnotationButton()->getCurrentState(), 0);  // no annotations
  EXPECT_EQ(bar->getAnnotationButton()->GetDlgCtrlID(), int(kAnnotationButtonId));
  EXPECT_EQ(bar->getRefreshButton()->GetDlgCtrlID(), int(kRefreshButtonId));
  EXPECT_EQ(bar->getFileButton()->GetDlgCtrlID(), int(kFileButtonId));
  EXPECT_EQ(bar->getStopButton()->GetDlgCtrlID(), int(kStopButtonId));
  EXPECT_FALSE(bar->getStopButton()->IsWindowVisible());

  // The stop button shows when the top browser starts navigating, and goes at the result.
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  // The load has started and finished by now, so the button has already gone again.
  EXPECT_FALSE(bar->getStopButton()->IsWindowVisible());
  // Called directly for the top browser, with no navigation behind it. No result follows by
  // itself, so the button stays until ReportResult is called below.
  pagelet->OnBrowserNavigate(browserOf(pagelet), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(bar->getStopButton()->IsWindowVisible());
  pagelet->ReportResult(0);
  EXPECT_FALSE(bar->getStopButton()->IsWindowVisible());

  // Hiding the annotations puts the field; the button follows after the listener's message.
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(page->getDefaultProperty(true));
  defaults->putBool("Annotation_Visibility", true);
  // The visibility was put straight into the model, so the button is told by hand this once.
  bar->updateAnnotationButton(TRUE);
  EXPECT_EQ(bar->getAnnotationButton()->getCurrentState(), 1);
  // The command succeeds only if it changes something: the second of the same kind returns E_FAIL,
  // so a repeated message does not count as another hiding.
  EXPECT_EQ(pagelet->SendMessage(WM_WBTOOLBAR_HIDEANNOTATIONS), LRESULT(S_OK));
  bool shown = true;
  defaults->getBool("Annotation_Visibility", shown);
  EXPECT_FALSE(shown);
  EXPECT_EQ(pagelet->SendMessage(WM_WBTOOLBAR_HIDEANNOTATIONS), LRESULT(E_FAIL));  // hidden already
  // The button is not changed within the command but by a message posted when the field changes,
  // so the queue must run before its state is read.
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

// The commands that act on the page and the book, with the fixture's book as the current one,
// since they look for it in the context.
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
  // Puts a new security object in the book in place of the one before, so each call sets the
  // protection afresh whatever the last case left.
  void protect(bool value) {
    TModelPtr<TPropertyObjectModel> security;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &security, true));
    security->putBool("ModifyProtected", value);
    book_->putProperty("Security Properties", security);
  }
};

TEST_F(BrowserRefresh, TheQuestionsComeBeforeTheRefreshAndTheirAnswersDecide) {
  // The answer decides in three ways: a yes fetches the page once more, a no adds a new version
  // and leaves this one, and a cancel does neither. Whatever does not refresh this page returns
  // E_FAIL, also when a version was added.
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
    // Each case gets a page of its own, but all share one address and one book. Hits and page
    // counts therefore run on and are compared by their difference.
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
    // The answerer refers to locals of this round, so it is taken away again before the round
    // ends.
    headless::SetAnswerer([&](const headless::ModalRecord& r) {
      asked.push_back(r.caption);
      return c.answer;
    });
    // Counted after the load, so that only what the refresh itself fetches is measured.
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
  // Loading a file that is not there still returns S_OK, and only the refresh reports the missing
  // content.
  ProbePagelet* pagelet = hostPagelet(addPage(gone));
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  // What the load may have recorded is dropped, so the single box below is surely the one of the
  // refresh.
  headless::ClearRecorded();
  EXPECT_EQ(LRESULT(pagelet->SendMessage(WM_WBTOOLBAR_REFRESH)), LRESULT(E_FAIL));
  ASSERT_EQ(headless::Recorded().size(), 1u);
  EXPECT_NE(headless::Recorded()[0].text.find("gone57.htm"), std::string::npos) << headless::Recorded()[0].text;
}

TEST_F(BrowserRefresh, TheBooksPropertiesAreChangedByTheWizardAndThePageShownAgain) {
  // Protection has to be checked before the wizard opens: a protected book gives no wizard call at
  // all, not one that is refused later.
  struct Case {
    const char* what;
    bool protectedBook;
    HRESULT result;
    size_t wizardCalls;
    bool reloaded;
  } cases[] = {{"a protected book refuses", true, E_FAIL, 0, false}, {"a writable book", false, S_OK, 1, true}};
  wizard::test::WizardRuns runs;  // the properties wizard is cancelled
  for (const Case& c : cases) {
    protect(c.protectedBook);
    ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/a.htm")));
    ASSERT_EQ(control(pagelet)->Load(), S_OK) << c.what;
    pump();
    // Both logs are emptied after the load, since the load has already reported its own result and
    // would pass for the showing again.
    runs.take();
    takeCalls();
    EXPECT_EQ(LRESULT(pagelet->SendMessage(WM_WBTOOLBAR_BOOKPROPERTIES)), LRESULT(c.result)) << c.what;
    pump();
    const std::vector<std::string> wizards = runs.take();
    EXPECT_EQ(wizards.size(), c.wizardCalls) << c.what;
    // A search from the back limited to position 0 tests whether the text begins with the word.
    if (c.wizardCalls) EXPECT_EQ(wizards[0].rfind("properties", 0), 0u) << c.what << ": " << wizards[0];
    // The page is shown again: its load is reported once more.
    const std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReportResult 0") > 0, c.reloaded) << c.what;
  }
}

// The main window as far as the pagelet asks it: its page document.
class PageDocMain : public CFrameWnd {
 public:
  // The document is a part of the frame and is lent by address, so the pointer is good only as
  // long as the frame lives.
  LRESULT OnGetPageDoc(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(&document); }
  COlePageDoc document;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PageDocMain, CFrameWnd)
  ON_MESSAGE(WM_TAVU_GET_PAGE_DOC, OnGetPageDoc)
END_MESSAGE_MAP()

// Pages of local files, with a main window that has a page document, and the shell's "New" tables.
class BrowserLocalFiles : public BrowserRefresh {
 protected:
  // The New tables, the main window and the folder come on top of the book of the base class, and
  // TearDown takes them down before the base class ends its own part.
  void SetUp() override {
    BrowserRefresh::SetUp();
    TLCommonStart();
    main_ = new PageDocMain;  // a frame deletes itself when its window goes
    ASSERT_TRUE(main_->CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 600, 0, 100, 100, nullptr, nullptr));
    // The application's former main window is kept, as it must be back before this frame is
    // destroyed.
    previousMain_ = std::exchange(AfxGetApp()->m_pMainWnd, main_);
    folder_ = makeTempDir("files57");
  }
  void TearDown() override {
    // First the application gets its former window back, then the frame goes; otherwise the
    // application would point to a deleted window.
    AfxGetApp()->m_pMainWnd = previousMain_;
    if (main_) main_->DestroyWindow();
    shell::SetLauncher(nullptr);
    COlePageDoc::Recorded().clear();
    BrowserRefresh::TearDown();
    TLCommonStop();
  }
  // Writing to a name that exists replaces its content, which is how a test changes a file after
  // it has been cached.
  std::string file(const std::string& name, const char* body = "<html><body>local</body></html>") {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << body;
    return path;
  }
  // The file changed an hour after it was cached.
  static void touchLater(const std::string& path) {
    // A whole hour leaves no doubt about the order, however coarse the file times are and however
    // quickly the test runs.
    const time_t later = time(nullptr) + 3600;
    struct timeval times[2] = {{later, 0}, {later, 0}};
    utimes(path.c_str(), times);
  }
  // An item of the shell's "New" tables for the extension, with the icon of a picture file.
  HICON enterNewTemplate(const char* extension) {
    const std::string png = folder_ + "/icon.png";
    {
      // The block closes the stream, so the bytes are in the file before the icon is taken from
      // it.
      std::ofstream out(png, std::ios::binary);
      const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 32, 0, 0, 0, 32, 8, 6, 0, 0, 0};
      out.write(reinterpret_cast<const char*>(head), sizeof head);
    }
    auto* item = new CShellNewItem;
    item->m_szExtension = extension;
    ExtractIconEx(png.c_str(), 0, &item->m_hIcon, nullptr, 1);
    TExtensionToShellNewHelper::s_pMapExtToShellNew->put(extension, item);
    return item->m_hIcon;
  }
  ProbePagelet* loaded(TPageModel* page) {
    // The commands of the tool bar work on the book's selected page, so the page is selected
    // before it is loaded.
    book_->setSelectedPage(page, false);
    ProbePagelet* pagelet = hostPagelet(page);
    if (!pagelet || control(pagelet)->Load() != S_OK) return nullptr;
    pump();
    return pagelet;
  }
  static TWebToolBar* toolBarOf(ProbePagelet* pagelet) {
    // Hiding makes the bar when there is none yet, so the buttons can be read without showing it.
    CComQIPtr<IPageletToolBarControl>(control(pagelet))->HideToolBar();
    return pagelet->getToolBar();
  }

  PageDocMain* main_ = nullptr;
  CWnd* previousMain_ = nullptr;
  std::string folder_;
};

TEST_F(BrowserLocalFiles, TheFileButtonFollowsTheBookAndThePagesFile) {
  // Only .doc gets a template, which makes the file ending in .zzq the case without one.
  const HICON icon = enterNewTemplate(".doc");
  ASSERT_NE(icon, nullptr);
  const std::string document = "file://" + file("report.doc", "report"), other = "file://" + file("data.zzq", "data");
  TModelPtr<TPropertyObjectModel> bookDefaults;
  bookDefaults.Attach(book_->getDefaultProperty(true));
  struct Case {
    const char* what;
    bool protectedBook;
    bool systemBook;
    bool propertyPage;
    std::string url;
    // State 0 offers nothing, 1 opens the page's file and 2 belongs to a property page. A
    // protected book gives 0 in both cases, so protection goes before the kind of page; a system
    // book does the same for a document.
    int state;
  } cases[] = {
      {"a web page", false, false, false, server_.url("/a.htm"), 0},
      {"a document whose type has a New template", false, false, false, document, 1},
      {"a file of a type without one", false, false, false, other, 0},
      {"a property page", false, false, true, server_.url("/a.htm"), 2},
      {"a protected book's document", true, false, false, document, 0},
      {"a protected book's property page", true, false, true, server_.url("/a.htm"), 0},
      {"a system book's document", false, true, false, document, 0},
  };
  for (const Case& c : cases) {
    protect(c.protectedBook);
    // The flag sits on the one book that all cases share, so it is written in every round and not
    // just when it is true.
    bookDefaults->putBool("SystemBook", c.systemBook);
    TModelPtr<TPageModel> page = addPage(c.url);
    if (c.propertyPage) {
      TModelPtr<TPropertyObjectModel> properties;
      properties.Attach(page->getDefaultProperty(true));
      properties->putString("Pagelet-Type", "property");
    }
    // The page is not loaded: the button's state comes from the book, the page's properties and
    // the address alone.
    TWebToolBar* bar = toolBarOf(hostPagelet(page));
    ASSERT_NE(bar, nullptr) << c.what;
    TPageletIconButton* button = bar->getFileButton();
    EXPECT_EQ(button->getCurrentState(), c.state) << c.what;
    // The template's icon is drawn in place of the state's bitmap.
    TBackGround* shown = button->getBackground();
    ASSERT_NE(shown, nullptr) << c.what;
    // Only state 1 has no bitmap, as the template's icon takes its place; the other states must
    // still have theirs.
    EXPECT_EQ(shown->getBitmap()->GetSafeHandle() == nullptr, c.state == 1) << c.what;
  }
  protect(false);
  bookDefaults->putBool("SystemBook", false);
}

TEST_F(BrowserLocalFiles, TheFileOpensThroughThePageDocumentAfterAskingWhenItChanged) {
  // No program is started. The 42 counts as success, because ShellExecute reports its errors with
  // values up to 32.
  shell::SetLauncher([](const std::vector<std::string>&, const std::string&) { return 42; });
  struct Case {
    const char* what;
    bool changed;
    int answer;
    std::vector<std::string> asked;
    HRESULT result;
    std::vector<std::string> document;
  } cases[] = {
      {"an unchanged file", false, IDOK, {}, S_OK, {"link", "page"}},
      {"a changed file, opened", true, IDOK, {"File changed"}, S_OK, {"link", "page"}},
      {"a changed file, cancelled", true, IDCANCEL, {"File changed"}, E_FAIL, {}},
  };
  // Each case writes its own file, so the later time given to one cannot make the next look
  // changed.
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = file("letter" + std::to_string(++n) + ".htm");
    ProbePagelet* pagelet = loaded(addPage("file://" + path));
    ASSERT_NE(pagelet, nullptr) << c.what;
    // Set only after the load, so that the file is newer than the copy the page keeps.
    if (c.changed) touchLater(path);
    std::vector<std::string> asked;
    headless::SetAnswerer([&](const headless::ModalRecord& r) {
      asked.push_back(r.caption);
      return c.answer;
    });
    COlePageDoc::Recorded().clear();
    EXPECT_EQ(LRESULT(pagelet->SendMessage(WM_WBTOOLBAR_OPENFILE)), LRESULT(c.result)) << c.what;
    headless::SetAnswerer(nullptr);
    EXPECT_EQ(asked, c.asked) << c.what;
    std::vector<std::string> done = COlePageDoc::Recorded();
    // The first entry holds the path as well, which differs in each case. It is cut at the space,
    // so "link /some/letter1.htm" becomes "link" and fits the table; the whole entry is checked
    // below.
    if (!done.empty()) done[0] = done[0].substr(0, done[0].find(' '));
    EXPECT_EQ(done, c.document) << c.what;
    if (!COlePageDoc::Recorded().empty()) EXPECT_EQ(COlePageDoc::Recorded()[0], "link " + path) << c.what;
    // The document is shared by the cases, so its item is closed before the next file is opened
    // through it.
    main_->document.CloseItem();
  }
}

TEST_F(BrowserLocalFiles, AFileChangedSinceItWasCachedAsksFirstAndNoAddsANewVersion) {
  // The refresh button shows beforehand what the command will do: state 1 for a file that changed
  // since it was cached, 2 for one that did not. After a no or a cancel the page still shows the
  // cached text, and only the no adds a page.
  struct Case {
    const char* what;
    bool changed;
    int answer;
    int refreshState;
    std::vector<std::string> asked;
    HRESULT result;
    const char* shown;  // the page's text after the command
    int pagesAdded;
  } cases[] = {
      {"an unchanged file", false, IDOK, 2, {}, S_OK, "second", 0},
      {"a changed file, yes refreshes", true, IDYES, 1, {"File changed"}, S_OK, "second", 0},
      {"a changed file, no adds a new version", true, IDNO, 1, {"File changed"}, E_FAIL, "first", 1},
      {"a changed file, cancel", true, IDCANCEL, 1, {"File changed"}, E_FAIL, "first", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = file("cached" + std::to_string(++n) + ".htm", "<html><body>first</body></html>");
    ProbePagelet* pagelet = loaded(addPage("file://" + path));
    ASSERT_NE(pagelet, nullptr) << c.what;
    // The content is new in every case, also in the one called unchanged. The time of the file and
    // not its text decides on the question, so that case refreshes to "second" without asking.
    file("cached" + std::to_string(n) + ".htm", "<html><body>second</body></html>");
    if (c.changed) touchLater(path);
    // The bar is first made here, after the file got its new time, so its refresh button already
    // starts in the right state.
    TWebToolBar* bar = toolBarOf(pagelet);
    ASSERT_NE(bar, nullptr) << c.what;
    EXPECT_EQ(bar->getRefreshButton()->getCurrentState(), c.refreshState) << c.what;
    std::vector<std::string> asked;
    headless::SetAnswerer([&](const headless::ModalRecord& r) {
      asked.push_back(r.caption);
      return c.answer;
    });
    // Counted once the case's own page is in the book, so the difference shows only what the
    // command adds.
    const int pages = book_->getPageCount();
    EXPECT_EQ(LRESULT(pagelet->SendMessage(WM_WBTOOLBAR_REFRESH)), LRESULT(c.result)) << c.what;
    // The reload runs through messages, so the shown text is compared only after the queue is
    // empty and while the answerer is still in place.
    pump();
    headless::SetAnswerer(nullptr);
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(bodyTextOf(pagelet), c.shown) << c.what;
    EXPECT_EQ(book_->getPageCount() - pages, c.pagesAdded) << c.what;
  }
}

}  // namespace
}  // namespace tomelo::test
