// The main window as the program opens it: start-up order, mode views, title, menu states, recent books, commands, context help and closing.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TBookStandModeView.h"
#include "Interface/Book/TBrowserModeView.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Main/CDlgNewDocument.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/Main/TGuiApplication.h"
#include "Interface/Main/TSystemBooks.h"
#include "Interface/Main/TTavuView.h"
#include "Interface/Modes/ModeViewTakeOvers.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TLibraryModeView.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/IScriptEngine.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Input.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Interface/Main/MainWindow.h"
#include "tests/support/MessageLog.h"
#include "tests/Interface/Utils/Library/RecordingControler.h"
#include "tests/support/TestHome.h"

namespace {

using tomelo::test::Expect;
using tomelo::test::MessageLog;
using tomelo::test::pumpMessages;

constexpr UINT kStartup = WM_USER, kChangeMode = WM_USER + 480, kReapplyMode = WM_USER + 481,
               kFireState = WM_USER + 482, kGetPageDoc = WM_USER + 483;

// The program's application as TLGui sees it: fixed help files; a close request is only counted.
class FakeApp : public CWinApp, public TGuiApplication {
 public:
  FakeApp() : CWinApp("Tomelo") { SetRegistryKey("Tomelo"); }
  void CloseMainWindow() override { ++closeRequests; }
  CString GetHelpFilePath() override { return "/help/Tomelo.chm"; }
  CString GetSecondHelpFilePath() override { return "/help/Started.chm"; }
  CString GetPopupHelpPath() override { return CString(); }
  bool IsShiftF1() override { return false; }
  void ClearShiftF1() override {}
  int closeRequests = 0;
};

// The script engine of the about box: it keeps the text it is given.
std::vector<std::string> gScripts;
class FakeEngine final : public IScriptEngine {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IScriptEngine) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IScriptEngine*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP ShowConsole(HWND*) override { return E_NOTIMPL; }
  STDMETHODIMP Execute(BSTR script) override {
    gScripts.push_back(tomelo::com::toUtf8(script));
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{0};
};
HRESULT makeEngine(REFIID riid, void** ppv) { return (new FakeEngine)->QueryInterface(riid, ppv); }

class MainWindowTest : public tldata::test::ModelSession {
 protected:
  MainWindowTest() {
    app_.reset();
    auto fake = std::make_unique<FakeApp>();
    fakeApp_ = fake.get();
    app_ = std::move(fake);
    tomelo::test::removeMainWindowPlacements();
    TContextModel::initGlobalContext();
    EXPECT_TRUE(TLGuiStart());
    // The book views run their commands through the book controller.
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    CoInitialize(nullptr);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLControl.so", true), S_OK);
    COlePageDoc::Recorded().clear();
    RecordedTakeOvers().clear();
    tomelo::help::ClearRecordedHelpCalls();
    tomelo::headless::ClearRecorded();
    tomelo::shell::ClearRecordedLaunches();
    tomelo::shell::SetLauncher([](const std::vector<std::string>&, const std::string&) { return 42; });
  }
  ~MainWindowTest() override {
    if (frame_ && ::IsWindow(frameWindow_)) ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
    pumpMessages();
    TLibraryManager::exit();
    for (TBookIcon* icon : icons_) delete icon;
    tomelo::shell::SetLauncher(nullptr);
    tomelo::shell::ClearRecordedLaunches();
    tomelo::help::ClearRecordedHelpCalls();
    tomelo::headless::ClearRecorded();
    COlePageDoc::Recorded().clear();
    RecordedTakeOvers().clear();
    TContextModel::exitGlobalContext();
    TLGuiStop();
    tomelo::test::removeMainWindowPlacements();
  }


  // Opens the window; the start-up messages are delivered unless asked otherwise.
  void open(bool startUp = true) {
    frame_ = tomelo::test::openMainWindow(*app_);
    ASSERT_NE(frame_, nullptr);
    frameWindow_ = frame_->m_hWnd;
    if (startUp) pumpMessages();
  }

  static TContextModel* context() { return TContextModel::gContext; }

  TModelPtr<TBookModel> makeBook(const char* name, bool writable = true) {
    TModelPtr<TBookModel> book;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true));
    book->setName(name);
    if (!writable) book->setWritable(false);
    return book;
  }
  // The context with this book and mode, and the frame's view switched to it.
  void show(TBookModel* book, int mode) {
    context()->setBook(book, false);
    context()->setViewMode(mode, false);
    pumpMessages();
  }
  void select(std::initializer_list<TBookModel*> books) {
    TLibraryManager::emptyBookSelection();
    for (TBookModel* book : books) {
      icons_.push_back(new TBookIcon(book));
      TLibraryManager::addBookInSelection(icons_.back());
    }
  }

  // The frame's children in the first pane's place: one view at any time.
  int panes() const {
    int count = 0;
    for (HWND child = ::GetWindow(frameWindow_, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      count += ::GetDlgCtrlID(child) == 0xE900;
    return count;
  }
  TTavuView* activeView() const { return dynamic_cast<TTavuView*>(frame_->GetActiveView()); }
  int activeViewId() const { return activeView() ? activeView()->getViewID() : -1; }
  std::string title() const {
    char text[256] = "";
    ::GetWindowText(frameWindow_, text, sizeof text);
    return text;
  }
  void command(UINT id) {
    ::SendMessage(frameWindow_, WM_COMMAND, id, 0);
    pumpMessages();
  }
  HMENU submenu(int position) const { return ::GetSubMenu(::GetMenu(frameWindow_), position); }
  // The state of a command in whichever submenu holds it, that submenu opened as the menu loop opens it (the
  // update pass, then the frame's own) and closed again (the menu manager gives the items back).
  UINT stateOf(UINT id) {
    for (int position = 0; position < ::GetMenuItemCount(::GetMenu(frameWindow_)); ++position) {
      HMENU popup = submenu(position);
      ::SendMessage(frameWindow_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(position, FALSE));
      const UINT state = ::GetMenuState(popup, id, MF_BYCOMMAND);
      ::SendMessage(frameWindow_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
      if (state != UINT(-1)) return state;
    }
    return UINT(-1);
  }
  bool enabled(UINT id) { return !(stateOf(id) & MF_GRAYED); }
  bool checked(UINT id) { return (stateOf(id) & MF_CHECKED) != 0; }

  FakeApp* fakeApp_ = nullptr;
  TTavuFrame* frame_ = nullptr;
  HWND frameWindow_ = nullptr;
  std::vector<TBookIcon*> icons_;
};

TEST_F(MainWindowTest, StartUpReplacesTheTemplatesViewByTheStoredModesViewBeforeTheStateIsAnnouncedAgain) {
  context()->setViewMode(TContextModel::kBookStandMode, false);
  open(false);
  MessageLog log;
  log.watch(frameWindow_, "frame");
  log.only({kStartup, kChangeMode, kReapplyMode, kFireState});
  EXPECT_EQ(activeViewId(), 0);  // the template's plain view
  EXPECT_TRUE(RecordedTakeOvers().empty());
  pumpMessages();
  EXPECT_TRUE(log.matches({{"frame", kStartup},
                           {"frame", kReapplyMode},
                           {"frame", kChangeMode, WPARAM(TContextModel::kBookStandMode)},
                           {"frame", kFireState}}))
      << log.dump();

  // The new view was asked to take over from the plain one before it had a window.
  ASSERT_EQ(RecordedTakeOvers().size(), 1u);
  EXPECT_EQ(RecordedTakeOvers()[0].viewId, 302);
  EXPECT_EQ(RecordedTakeOvers()[0].previousViewId, 0);
  EXPECT_FALSE(RecordedTakeOvers()[0].hadWindow);
  // One view in the frame: the mode view, in the first pane's place.
  TTavuView* view = activeView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getViewID(), 302);
  EXPECT_EQ(::GetDlgCtrlID(view->m_hWnd), 0xE900);
  char name[64] = "";
  ::GetWindowText(view->m_hWnd, name, sizeof name);
  EXPECT_STREQ(name, "ModeView");
  const LONG style = ::GetWindowLong(view->m_hWnd, GWL_STYLE);
  EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_BORDER), WS_CHILD | WS_VISIBLE | WS_BORDER);
  EXPECT_EQ(panes(), 1);
  EXPECT_EQ(view->GetDocument(), frame_->GetActiveDocument());
  EXPECT_TRUE(dynamic_cast<TTavuDoc*>(view->GetDocument()));

  // The panel: the frame's popup "Panel", shown as its placement says (none saved: shown).
  CPanelFrame* panel = frame_->GetPanelFrame();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(::GetWindow(panel->m_hWnd, GW_OWNER), frameWindow_);
  char className[64] = "";
  ::GetClassName(panel->m_hWnd, className, sizeof className);
  EXPECT_STREQ(className, "TomeloPopClassName");
  EXPECT_TRUE(panel->IsWindowVisible());
  EXPECT_TRUE(::GetWindowLong(frameWindow_, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
  ::GetClassName(frameWindow_, className, sizeof className);
  EXPECT_STREQ(className, "TomeloAppClassName");
  EXPECT_EQ(frame_->GetPendingHelpInfo()->cbSize, sizeof(HELPINFO));
  // The web-browser pagelet's request for the page document.
  auto* pageDoc = reinterpret_cast<COlePageDoc*>(::SendMessage(frameWindow_, kGetPageDoc, 0, 0));
  ASSERT_NE(pageDoc, nullptr);
  EXPECT_EQ(pageDoc, frame_->GetOlePageDoc());
  EXPECT_TRUE(pageDoc->IsKindOf(RUNTIME_CLASS(COlePageDoc)));
}

// The mode commands and the switch message, from a context state to the mode and view they lead to.
TEST_F(MainWindowTest, ModeCommandsAreClampedRefusedWithoutABookAndUnknownModesFallBackToBookStand) {
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  open();
  struct Case {
    const char* what;
    bool withBook;
    int from;
    UINT command;  // 0: message 1504 with `mode`
    WPARAM mode;
    int expectedMode;
    int expectedView;
  } cases[] = {
      {"previous from library stays", false, 1, 40009, 0, 1, 301},
      {"next from book stand without a book is refused", false, 2, 40010, 0, 2, 302},
      {"next from book stand with a book", true, 2, 40010, 0, 4, 303},
      {"next from page stays", true, 8, 40010, 0, 8, 304},
      {"previous from book", true, 4, 40009, 0, 2, 302},
      {"previous from book stand", true, 2, 40009, 0, 1, 301},
      {"library key", true, 8, 40005, 0, 1, 301},
      {"page item", true, 1, 15840, 0, 8, 304},
      {"book key", true, 2, 40007, 0, 4, 303},
      {"book stand item", true, 4, 15838, 0, 2, 302},
      {"page key without a book is refused", false, 1, 40008, 0, 1, 301},
      {"a mode no view has", false, 1, 0, 3, 2, 302},
      {"no mode at all", true, 8, 0, 0, 2, 302},
  };
  for (const Case& c : cases) {
    show(c.withBook ? static_cast<TBookModel*>(atlas) : nullptr, c.from);
    ASSERT_EQ(context()->getViewMode(), c.from) << c.what;
    if (c.command)
      command(c.command);
    else
      ::PostMessage(frameWindow_, kChangeMode, c.mode, 0);
    pumpMessages();
    EXPECT_EQ(context()->getViewMode(), c.expectedMode) << c.what;
    EXPECT_EQ(activeViewId(), c.expectedView) << c.what;
    EXPECT_EQ(GetActiveViewMode(), c.expectedMode) << c.what;
  }
  // Every switch asked the new view before its window, and the views in the frame stayed one.
  for (const ModeViewTakeOver& t : RecordedTakeOvers()) EXPECT_FALSE(t.hadWindow) << t.viewId;
  EXPECT_EQ(panes(), 1);
}

TEST_F(MainWindowTest, TheTitleNamesTheModeAndTheCurrentBookAndFollowsItsRenaming) {
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  TModelPtr<TBookModel> other = makeBook("Other");
  open();
  show(nullptr, TContextModel::kBookStandMode);
  EXPECT_EQ(title(), "Book stand - Tomelo 2.0 - ");
  show(atlas, TContextModel::kBookMode);
  EXPECT_EQ(title(), "Book - Tomelo 2.0 - Atlas");
  atlas->setName("Atlas II");
  EXPECT_EQ(title(), "Book - Tomelo 2.0 - Atlas II");
  show(other, TContextModel::kPageMode);
  EXPECT_EQ(title(), "Page - Tomelo 2.0 - Other");
  // The book that is no longer current is no longer heard.
  atlas->setName("Atlas III");
  EXPECT_EQ(title(), "Page - Tomelo 2.0 - Other");
  show(other, TContextModel::kLibraryMode);
  EXPECT_EQ(title(), "Library - Tomelo 2.0 - Other");
}

TEST_F(MainWindowTest, RecentBooksAreNumberedAfterTheSubmenusItemsOnceEachAndOpenTheirBook) {
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  TModelPtr<TBookModel> beta = makeBook("Beta");
  TModelPtr<TBookModel> gamma = makeBook("Gamma");
  open();
  HMENU books = submenu(2);
  ASSERT_EQ(::GetMenuItemCount(books), 4);
  for (UINT i = 0; i < 4; ++i) EXPECT_EQ(::GetMenuItemID(books, int(i)), 15812 + i);
  frame_->addWindowMenuItem(atlas);
  frame_->addWindowMenuItem(atlas);  // already there
  frame_->addWindowMenuItem(beta);
  ASSERT_EQ(::GetMenuItemCount(books), 6);
  EXPECT_EQ(::GetMenuItemID(books, 4), 15816u);
  EXPECT_EQ(::GetMenuItemID(books, 5), 15817u);
  char text[64] = "";
  ::GetMenuString(books, 15817, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Beta");
  // After a removal the next book does not take an id a remaining item carries.
  frame_->removeWindowMenuItem(atlas);
  ASSERT_EQ(::GetMenuItemCount(books), 5);
  frame_->addWindowMenuItem(gamma);
  EXPECT_EQ(::GetMenuItemID(books, 5), 15816u);

  // Chosen in library mode: book stand first, then the book.
  show(nullptr, TContextModel::kLibraryMode);
  command(15817);
  TModelPtr<TBookModel> current;
  context()->getBook(&current);
  EXPECT_EQ(static_cast<TBookModel*>(current), static_cast<TBookModel*>(beta));
  EXPECT_EQ(context()->getViewMode(), TContextModel::kBookStandMode);
  EXPECT_TRUE(checked(15817));
  EXPECT_FALSE(checked(15816));
}

// Which commands the menus enable, from the current book, the mode and the library's selection.
TEST_F(MainWindowTest, TheMenuStateFollowsTheBookTheModeAndTheSelection) {
  TModelPtr<TBookModel> mine = makeBook("Mine");
  TModelPtr<TBookModel> locked = makeBook("Locked", false);
  TModelPtr<TBookModel> shelfBook = makeBook("Shelf book");
  TModelPtr<TBookModel> catalog = GetSystemBook(TMediaLibraryModel::CATALOG_BOOK);
  ASSERT_TRUE(catalog);
  open();
  enum Book { kNone, kMine, kLocked, kCatalog };
  const UINT ids[] = {15849, 15800, 15860, 15802, 15804, 15807, 15839, 15874, 15875, 15882, 15808, 15809};
  struct Case {
    const char* what;
    Book book;
    int mode;
    int selected;  // book windows of other books
    const char* expected;  // per id above: 1 enabled, 0 disabled
  } cases[] = {
      {"nothing current", kNone, 1, 0, "000000000000"},
      // An opened book shows its summary, selected: the page-only commands stay off on a chapter.
      {"own book in book stand", kMine, 2, 0, "111111111000"},
      {"own book in library", kMine, 1, 0, "001111111000"},
      {"protected book", kLocked, 2, 0, "100110111000"},
      {"one window selected, no book", kNone, 1, 1, "000010011000"},
      {"two windows, own book", kMine, 1, 2, "001111110000"},
      // Last: with a system book current, no book means the last user book again.
      {"catalog", kCatalog, 2, 0, "101101100000"},
  };
  for (const Case& c : cases) {
    TBookModel* books[] = {nullptr, mine, locked, catalog};
    show(books[c.book], c.mode);
    if (c.selected == 0) TLibraryManager::emptyBookSelection();
    if (c.selected == 1) select({shelfBook});
    if (c.selected == 2) select({shelfBook, locked});
    std::string got;
    for (UINT id : ids) got += enabled(id) ? '1' : '0';
    EXPECT_EQ(got, c.expected) << c.what;
  }
  TLibraryManager::emptyBookSelection();
  // Commands nobody handles are still offered; the first Web page is not.
  for (UINT id : {15847u, 15861u, 15845u, 15848u, 15686u}) EXPECT_TRUE(enabled(id)) << id;
  EXPECT_EQ(stateOf(15680), UINT(-1));
}

TEST_F(MainWindowTest, RadioChecksShowTheModeThePanelTheConnectionAndTheSystemBookSeenLast) {
  TModelPtr<TBookModel> mine = makeBook("Mine");
  TModelPtr<TBookModel> catalog = GetSystemBook(TMediaLibraryModel::CATALOG_BOOK);
  TModelPtr<TBookModel> preferences = GetSystemBook(TMediaLibraryModel::PREFERENCE_BOOK);
  ASSERT_TRUE(catalog && preferences);
  open();
  frame_->addWindowMenuItem(mine);

  show(catalog, TContextModel::kBookStandMode);
  EXPECT_TRUE(checked(15812));
  EXPECT_TRUE(checked(15838));
  EXPECT_FALSE(checked(15837));
  EXPECT_EQ(frame_->GetLastSystemBookCommand(), 15812);
  EXPECT_FALSE(enabled(15863));  // the trash is in the catalog being shown
  show(mine, TContextModel::kBookMode);
  EXPECT_FALSE(checked(15812));
  EXPECT_TRUE(checked(15816));
  EXPECT_TRUE(checked(15839));
  EXPECT_FALSE(enabled(15863));  // still: no other system book was seen since
  show(preferences, TContextModel::kBookStandMode);
  EXPECT_TRUE(checked(15814));
  EXPECT_FALSE(checked(15816));
  EXPECT_TRUE(enabled(15863));

  command(15844);
  EXPECT_FALSE(frame_->GetPanelFrame()->IsWindowVisible());
  EXPECT_TRUE(checked(15844));
  EXPECT_FALSE(checked(15843));
  command(40011);
  EXPECT_TRUE(frame_->GetPanelFrame()->IsWindowVisible());
  EXPECT_TRUE(checked(15843));

  command(15841);
  EXPECT_TRUE(context()->isOnline());
  EXPECT_TRUE(checked(15841));
  command(40041);
  EXPECT_FALSE(context()->isOnline());
  EXPECT_TRUE(checked(15842));
  EXPECT_FALSE(checked(15841));
  command(40041);
  EXPECT_TRUE(context()->isOnline());
}

// A mode view that keeps the colours the annotation commands give it.
class AnnotatingView : public TTavuView {
 public:
  void highlighterCommand(WORD colour) override { given.push_back("highlighter " + std::to_string(colour)); }
  void stickerCommand(WORD colour) override { given.push_back("sticker " + std::to_string(colour)); }
  std::vector<std::string> given;
};

TEST_F(MainWindowTest, HighlightAndStickerGiveTheActiveViewThePanelsColourForPagesThatTakeThem) {
  // The colours are the panel's buttons', which the look pack makes.
  HMODULE look = LoadLibraryEx((tomelo::test::binDir() + "/Skins/HiTech.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(look, nullptr);
  const long chainIndex = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(look);
  struct Unload {
    HMODULE look;
    long index;
    ~Unload() {
      TGlobalResource().RemoveLibrary(index);
      FreeLibrary(look);
    }
  } unload{look, chainIndex};
  open();
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  show(atlas, TContextModel::kBookMode);
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(context()->getDefaultProperty(true));
  defaults->putLong("Highlighter_Color", 3);
  defaults->putLong("Sticker_Color", 5);
  auto page = [](LONG behaviour) {
    TModelPtr<TPageModel> made;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &made, true));
    TModelPtr<TPropertyObjectModel> properties;
    properties.Attach(made->getDefaultProperty(true));
    properties->putLong("Behaviour", behaviour);
    return made;
  };
  TModelPtr<TChapterModel> chapter;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true));
  auto* view = new AnnotatingView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), frame_, 1234));
  CView* shown = frame_->GetActiveView();
  frame_->SetActiveView(view, FALSE);
  struct Case {
    const char* name;
    TModelPtr<TPageModel> selected;
    std::vector<std::string> given;
  } cases[] = {
      {"a plain page", page(0), {"highlighter 3", "sticker 5"}},
      {"a page shown its own way", page(0x101C), {"sticker 5"}},
      {"a chapter", TModelPtr<TPageModel>(chapter), {}},
      {"no page", nullptr, {}},
  };
  for (const Case& c : cases) {
    atlas->setSelectedPage(c.selected, true);
    view->given.clear();
    view->OnHighlight();
    view->OnSticker();
    EXPECT_EQ(view->given, c.given) << c.name;
  }
  // Nothing in the library.
  atlas->setSelectedPage(cases[0].selected, true);
  context()->setViewMode(TContextModel::kLibraryMode, false);
  view->given.clear();
  view->OnHighlight();
  view->OnSticker();
  EXPECT_TRUE(view->given.empty());
  atlas->setSelectedPage(nullptr, true);
  frame_->SetActiveView(shown, FALSE);
  view->DestroyWindow();
}

TEST_F(MainWindowTest, TheModeViewsRouteTheMainViewsBookCommandsToItsHandlers) {
  open();
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  // From the library a system book opens on the book stand.
  show(nullptr, TContextModel::kLibraryMode);
  command(15812);
  EXPECT_EQ(context()->getViewMode(), TContextModel::kBookStandMode);
  TModelPtr<TBookModel> current;
  context()->getBook(&current);
  EXPECT_EQ(current, GetSystemBook(1));
  // A book's views route the new document and closing the book.
  show(atlas, TContextModel::kBookMode);
  int asked = 0;
  CDlgNewDocument::setAnswerer([&](CString&, CString&) {
    ++asked;
    return IDCANCEL;
  });
  command(15800);
  CDlgNewDocument::setAnswerer(nullptr);
  EXPECT_EQ(asked, 1);
  command(15802);
  current.Release();
  context()->getBook(&current);
  EXPECT_EQ(current, nullptr);
}

TEST_F(MainWindowTest, HelpWebPagesAboutBoxPageSetupAndExitGoThroughTheirServices) {
  open();
  command(15845);
  command(15851);
  const auto help = tomelo::help::RecordedHelpCalls();
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].file, "/help/Tomelo.chm");
  EXPECT_EQ(help[0].command, UINT(HH_DISPLAY_TOPIC));
  EXPECT_EQ(help[1].file, "/help/Started.chm");

  command(15681);
  command(15866);
  const auto launches = tomelo::shell::RecordedLaunches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].file, "IEXPLORE.EXE");
  EXPECT_EQ(launches[0].verb, "open");
  EXPECT_NE(launches[0].parameters.find("/support/"), std::string::npos) << launches[0].parameters;
  EXPECT_EQ(launches[0].show, SW_SHOWNORMAL);
  EXPECT_NE(launches[1].parameters.find("/contact/"), std::string::npos) << launches[1].parameters;

  // Without an engine nothing happens; with one it runs the dialog in the size of string 208.
  gScripts.clear();
  command(15848);
  EXPECT_TRUE(gScripts.empty());
  CoInitialize(nullptr);
  static tomelo::com::BuiltinClassFactory factory(&makeEngine);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TScriptEngine, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  command(15848);
  CoRevokeClassObject(cookie);
  CoUninitialize();
  ASSERT_EQ(gScripts.size(), 1u);
  EXPECT_EQ(gScripts[0],
            "showDialog('internal:///about.dlg', null, 'dialogWidth:500px;dialogHeight:550px;center:yes;');");

  command(15873);
  const auto dialogs = tomelo::headless::Recorded();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Page setup");

  // Every way out asks the application to close the window; the window stays until it does.
  command(15801);
  command(40004);
  ::SendMessage(frameWindow_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(fakeApp_->closeRequests, 3);
  EXPECT_TRUE(::IsWindow(frameWindow_));

  MINMAXINFO limits{};
  ::SendMessage(frameWindow_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 320);
  EXPECT_EQ(limits.ptMinTrackSize.y, 240);
}

// Preferences: the preferences book's page "lookPref" is shown through the book controller.
TEST_F(MainWindowTest, PreferencesShowTheLookPageOfThePreferencesBook) {
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);  // servers load from the program folder only
  const std::string controllers = tomelo::test::binDir() + "/TLControl.so";
  CoInitialize(nullptr);
  ASSERT_EQ(tomelo::com::registerServerModule(controllers, true), S_OK);
  TModelPtr<TBookModel> preferences = GetSystemBook(TMediaLibraryModel::PREFERENCE_BOOK);
  ASSERT_TRUE(preferences);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(preferences->getSummary());
  TModelPtr<TChapterModel> looks;
  TModelPtr<TPageModel> look, after;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &looks, true));
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &look, true));
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &after, true));
  look->setIdentifier("lookPref");
  summary->addPage(looks, true);
  looks->addPage(look, true);
  looks->addPage(after, true);
  open();
  show(preferences, TContextModel::kBookStandMode);
  command(15880);
  TModelPtr<TPageModel> shown;
  preferences->getPrimaryPage(&shown);
  EXPECT_EQ(static_cast<TPageModel*>(shown), static_cast<TPageModel*>(look));
  tomelo::com::registerServerModule(controllers, false);
  CoUninitialize();
  unsetenv("TOMELO_PROGRAM_DIR");
}

// The frame's tooltip is told of every mouse message but the double clicks.
TEST_F(MainWindowTest, TheTooltipIsToldOfMouseMessagesButNotOfDoubleClicks) {
  open();
  HWND tip = nullptr;
  for (HWND w = ::GetWindow(frameWindow_, GW_HWNDFIRST); w && !tip; w = ::GetWindow(w, GW_HWNDNEXT)) {
    char kind[64] = "";
    ::GetClassName(w, kind, sizeof kind);
    if (::GetWindow(w, GW_OWNER) == frameWindow_ && std::string(kind) == TOOLTIPS_CLASS) tip = w;
  }
  ASSERT_TRUE(tip);
  MessageLog log;
  log.watch(tip, "tip");
  log.only({TTM_RELAYEVENT});
  const UINT relayed[] = {WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_RBUTTONDOWN,
                          WM_RBUTTONUP,   WM_MBUTTONDOWN, WM_MBUTTONUP};
  const UINT kept[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_KEYDOWN, WM_MOUSEWHEEL};
  struct Case {
    UINT message;
    bool relayed;
  };
  std::vector<Case> cases;
  for (UINT m : relayed) cases.push_back({m, true});
  for (UINT m : kept) cases.push_back({m, false});
  for (const Case& c : cases) {
    log.clear();
    MSG msg{activeView()->m_hWnd, c.message, 0, 0, 0, {0, 0}};
    frame_->PreTranslateMessage(&msg);
    EXPECT_EQ(log.messages().size(), c.relayed ? 1u : 0u) << tomelo::test::messageName(c.message);
  }
}

// The frame's WinHelp: modes cancelled around it, then WM_HELP to the window the hit test recorded, once.
TEST_F(MainWindowTest, AChosenContextCancelsModesAndAsksTheRecordedWindowForItsHelp) {
  open();
  MessageLog log;
  HWND item = ::CreateWindowEx(0, MessageLog::windowClass(), "item", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, frameWindow_,
                               reinterpret_cast<HMENU>(40011), nullptr, nullptr);
  ASSERT_TRUE(item);
  log.watch(activeView()->m_hWnd, "view");
  log.only({WM_CANCELMODE, WM_HELP});
  frame_->GetPendingHelpInfo()->hItemHandle = item;
  frame_->WinHelp(0);
  frame_->WinHelp(0);  // nothing is recorded any more: no second WM_HELP
  const LPARAM info = reinterpret_cast<LPARAM>(frame_->GetPendingHelpInfo());
  EXPECT_TRUE(log.matches({{"view", WM_CANCELMODE},
                           {"item", WM_CANCELMODE},
                           {"item", WM_HELP, WPARAM(0), info},
                           {"view", WM_CANCELMODE},
                           {"item", WM_CANCELMODE}}))
      << log.dump();
  EXPECT_EQ(frame_->GetPendingHelpInfo()->hItemHandle, nullptr);
  ::DestroyWindow(item);
}

// Help mode from either command: a click on a hooked control of the view shows its pop-up through the frame's
// WinHelp; a control the table does not name shows nothing. The arrow comes back after the mode.
TEST_F(MainWindowTest, HelpModeShowsThePopupOfTheClickedControl) {
  open();
  command(15844);  // the panel would lie over the view
  struct Case {
    UINT command;
    int controlId;
    DWORD helpId;  // 0: no pop-up
  } cases[] = {{15846, 40011, 0x808B0009}, {57669, 22014, 0x80B40002}, {15846, 999, 0}};
  for (const Case& c : cases) {
    HWND item = ::CreateWindowEx(0, MessageLog::windowClass(), "item", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20,
                                 activeView()->m_hWnd, reinterpret_cast<HMENU>(INT_PTR(c.controlId)), nullptr, nullptr);
    ASSERT_TRUE(item);
    CHtmlHelpHook hook;
    hook.HookWindow(item);
    tomelo::help::ClearRecordedPopups();
    POINT at{5, 5};
    ::ClientToScreen(item, &at);
    tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, true, at);
    tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, false, at);
    command(c.command);
    const auto popups = tomelo::help::RecordedPopups();
    if (c.helpId) {
      ASSERT_EQ(popups.size(), 1u) << c.controlId;
      EXPECT_EQ(popups[0].helpId, c.helpId);
      EXPECT_EQ(popups[0].caller, item);
    } else {
      EXPECT_TRUE(popups.empty()) << c.controlId;
    }
    EXPECT_EQ(frame_->GetPendingHelpInfo()->hItemHandle, nullptr) << c.controlId;
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW)) << c.controlId;
    hook.HookWindow(static_cast<HWND>(nullptr));
    ::DestroyWindow(item);
  }
  tomelo::help::ClearRecordedPopups();
}

TEST_F(MainWindowTest, ClosingClosesThePageDocumentThenThePanelThenTheFrame) {
  open();
  HWND panel = frame_->GetPanelFrame()->m_hWnd;
  MessageLog log;
  log.watch(panel, "panel");
  log.watch(frameWindow_, "frame");
  log.only({WM_CLOSE, WM_DESTROY});
  size_t closedBeforePanel = 0;
  log.onMessage([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == panel && message == WM_CLOSE) closedBeforePanel = COlePageDoc::Recorded().size();
    return std::nullopt;
  });
  ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(log.matches({{"frame", WM_CLOSE}, {"panel", WM_CLOSE}, {"panel", WM_DESTROY}, {"frame", WM_DESTROY}}))
      << log.dump();
  EXPECT_EQ(closedBeforePanel, 1u);
  // The panel's file page closes a page document of its own.
  EXPECT_EQ(COlePageDoc::Recorded(), (std::vector<std::string>{"close", "close"}));
  EXPECT_FALSE(::IsWindow(frameWindow_));
  EXPECT_FALSE(::IsWindow(panel));
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  frame_ = nullptr;
}

// What the user left is what the next start shows: the frame maximised, the panel hidden.
TEST_F(MainWindowTest, TheFrameAndThePanelComeBackAsTheyWereLeft) {
  open();
  ::ShowWindow(frameWindow_, SW_SHOWMAXIMIZED);
  command(15844);
  ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
  ASSERT_FALSE(::IsWindow(frameWindow_));
  open();
  EXPECT_TRUE(::IsZoomed(frameWindow_));
  EXPECT_FALSE(frame_->GetPanelFrame()->IsWindowVisible());
  command(15843);
  ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
  open();
  EXPECT_TRUE(frame_->GetPanelFrame()->IsWindowVisible());
}

}  // namespace

namespace {

// The one book browser goes from view to view with its book; the library view keeps it hidden and the next book
// view takes it back. The book stand made at start-up waits for the context's announcement to show the book.
TEST_F(MainWindowTest, TheBookBrowserGoesFromModeViewToModeViewWithItsBook) {
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  context()->setBook(atlas, false);
  context()->setViewMode(TContextModel::kBookStandMode, false);
  open();
  auto* stand = dynamic_cast<TBrowserModeView*>(activeView());
  ASSERT_NE(stand, nullptr);
  ASSERT_NE(stand->getBookBrowser(), nullptr);
  const HWND browser = stand->getBookBrowser()->m_hWnd;
  EXPECT_EQ(stand->getBookBrowser()->getBook(), static_cast<TBookModel*>(atlas));
  EXPECT_EQ(stand->getBookBrowser()->getViewMode(), TContextModel::kBookStandMode);

  for (int mode : {4, 8, 4, 1, 4, 2}) {
    show(atlas, mode);
    if (mode == TContextModel::kLibraryMode) {
      auto* library = dynamic_cast<TLibraryModeView*>(activeView());
      ASSERT_NE(library, nullptr);
      ASSERT_NE(library->getBookBrowser(), nullptr);
      EXPECT_EQ(library->getBookBrowser()->m_hWnd, browser);
      EXPECT_FALSE(::IsWindowVisible(browser));
      continue;
    }
    auto* view = dynamic_cast<TBrowserModeView*>(activeView());
    ASSERT_NE(view, nullptr) << mode;
    ASSERT_NE(view->getBookBrowser(), nullptr) << mode;
    EXPECT_EQ(view->getBookBrowser()->m_hWnd, browser) << mode;
    EXPECT_EQ(::GetParent(browser), view->m_hWnd) << mode;
    EXPECT_EQ(view->getBookBrowser()->getViewMode(), mode) << mode;
    EXPECT_EQ(view->getBookBrowser()->getBook(), static_cast<TBookModel*>(atlas)) << mode;
    EXPECT_TRUE(::IsWindowVisible(browser)) << mode;
  }
}

}  // namespace

namespace {

// The navigation commands go to the view's book controller; the scrolling ones are taken and do nothing.
TEST_F(MainWindowTest, TheBookViewsNavigateThroughTheirBookController) {
  tlgui::test::Recording recording;
  const DWORD cookie = tlgui::test::registerRecordingControler(&recording);
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  open();
  show(atlas, TContextModel::kBookMode);
  ASSERT_NE(dynamic_cast<TBrowserModeView*>(activeView()), nullptr);
  struct Case {
    UINT id;
    const char* call;  // empty: nothing asked
  } cases[] = {
      {40026, "execute 5 1 other"}, {40027, "execute 3 0 other"},  {40028, "execute 2 0 other"},
      {40029, "execute 7 1 other"}, {40030, "execute 11 1 other"}, {40031, "execute 12 0 other"},
      {40043, "execute 10 0 other"}, {40044, "execute 9 1 other"}, {40032, ""}, {40033, ""}, {40034, ""},
      {40035, ""}, {40036, ""}, {40037, ""},
  };
  for (const Case& c : cases) {
    recording.calls.clear();
    recording.executed.clear();
    command(c.id);
    const std::vector<std::string> expected = *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
    EXPECT_EQ(recording.calls, expected) << c.id;
    for (LONG_PTR argument : recording.executed) EXPECT_EQ(argument, 1) << c.id;
  }
  if (::IsWindow(frameWindow_)) ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
  pumpMessages();
  frame_ = nullptr;
  tlgui::test::revokeRecordingControler(cookie);
}

// Under the program's palette the book view taking the focus repaints both pages so that they realise it again.
TEST_F(MainWindowTest, TheBookViewsFocusRepaintsThePagesUnderTheProgramsPalette) {
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  open();
  show(atlas, TContextModel::kBookMode);
  auto* view = dynamic_cast<TBrowserModeView*>(activeView());
  ASSERT_NE(view, nullptr);
  LOGPALETTE grey{0x300, 1, {{128, 128, 128, 0}}};
  CPalette palette;
  ASSERT_TRUE(palette.CreatePalette(&grey));
  // The frame of these tests has no size: the pages get one to be repainted.
  for (int side : {0, 1}) view->getBookBrowser()->getPageEditor(side)->MoveWindow(side * 100, 0, 100, 100);
  for (CPalette* inForce : {static_cast<CPalette*>(nullptr), &palette}) {
    TCustomPalette::m_pPalette = inForce;
    pumpMessages();
    for (int side : {0, 1}) view->getBookBrowser()->getPageEditor(side)->ValidateRect(nullptr);
    view->SendMessage(WM_SETFOCUS, 0, 0);
    for (int side : {0, 1})
      EXPECT_EQ(::GetUpdateRect(view->getBookBrowser()->getPageEditor(side)->m_hWnd, nullptr, FALSE) != FALSE,
                inForce != nullptr)
          << side;
  }
  TCustomPalette::m_pPalette = nullptr;
}

// The bookcase commands of the book stand wrap at both ends of the selector's cases.
TEST_F(MainWindowTest, TheBookStandsCaseCommandsWrapAround) {
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  open();
  show(atlas, TContextModel::kBookStandMode);
  // The selector's count as the look gives it; this test runs without the look's records.
  const int saved = TCaseSelector::gCount;
  TCaseSelector::gCount = 3;
  const int count = TBookStandModeView::caseCount();
  context()->setBookCase(count - 1, false);
  command(40024);
  EXPECT_EQ(context()->getBookCase(), 0);
  command(40025);
  EXPECT_EQ(context()->getBookCase(), count - 1);
  command(40017 + 1);
  EXPECT_EQ(context()->getBookCase(), 1);
  command(40024);
  EXPECT_EQ(context()->getBookCase(), 2);
  TCaseSelector::gCount = saved;
}

}  // namespace

namespace {

// The user may close the panel itself (the window manager's close, Alt+F4): each way of showing it brings it back,
// where it was.
TEST_F(MainWindowTest, APanelClosedByTheUserComesBackFromEachShowCommand) {
  open();
  for (UINT show : {15843u, 40011u}) {
    CPanelFrame* before = frame_->GetPanelFrame();
    ASSERT_TRUE(before);
    HWND old = before->m_hWnd;
    ::SetWindowPos(old, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessage(old, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_FALSE(::IsWindow(old)) << show;
    EXPECT_EQ(frame_->GetPanelFrame(), nullptr) << show;
    command(show);
    CPanelFrame* again = frame_->GetPanelFrame();
    ASSERT_TRUE(again) << show;
    EXPECT_TRUE(again->IsWindowVisible()) << show;
    CRect r;
    again->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(300, 200)) << show;
  }
}

}  // namespace
