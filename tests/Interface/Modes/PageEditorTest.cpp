// The page editors of an open book on a real library, driven by input on the manual clock: the title's click,
// edit and zoom, the page dragged out, files dropped on a page and the warning of low GDI resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Data/Models/TContentModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Book/TTabsViewer.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Utils/TInPlaceEdit.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Input.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/Interface/Modes/ShownBrowser.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestPagelet.h"
#include "tests/support/TestHome.h"

namespace modes::test {
namespace {

using tomelo::gui::injectMouseButton;
using tomelo::gui::injectMouseMove;
using tomelo::gui::MouseButton;

// A window beside the book that takes every drop and keeps the texts and pages it was given.
class DropRecorder : public COleDropTarget {
 public:
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    dropped = true;
    for (CLIPFORMAT format : {TInterfaceUtils::gURLFormat, TInterfaceUtils::gNBookmarkFormat, CLIPFORMAT(CF_TEXT)}) {
      HGLOBAL block = data->GetGlobalData(format);
      if (!block) continue;
      texts.emplace_back(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
      GlobalUnlock(block);
      GlobalFree(block);
    }
    pages.clear();
    if (HGLOBAL block = data->GetGlobalData(TOleDataObject::CF_TOMELO_PAGE)) {
      auto* offered = static_cast<TDragAndDropPageData*>(GlobalLock(block));
      for (long i = 0; GlobalSize(block) == sizeof(TDragAndDropPageData) && i < offered->getPageCount(); ++i) {
        TPageModel* page = nullptr;
        offered->getPageAt(i, &page);
        pages.push_back(page);
        if (page) page->release();
      }
      GlobalUnlock(block);
      GlobalFree(block);
    }
    return TRUE;
  }
  void clear() {
    dropped = false;
    texts.clear();
    pages.clear();
  }
  bool dropped = false;
  std::vector<std::string> texts;  // each with the zero that ends it
  std::vector<TPageModel*> pages;
};

LONG behaviourOf(TPageModel* page) {
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(page->getDefaultProperty(true));
  LONG bits = 0;
  properties->getLong("Behaviour", bits);
  return bits;
}

void setBehaviour(TPageModel* page, LONG bits) {
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(page->getDefaultProperty(true));
  properties->putLong("Behaviour", bits);
}

class PageEditorTest : public LibrarySession {
 protected:
  PageEditorTest() {
    buildTwoChapterBook();
    index_.Attach(book_->getIndex());
    TContextModel::gContext->setBook(book_, true);
    // The warnings' texts.
    english_ = LoadLibraryEx((tomelo::test::binDir() + "/Languages/English.plr").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    englishIndex_ = TGlobalResource().GetLibraryCount();
    TGlobalResource().AddLibrary(english_);
    tomelo::gui::useManualClock(500000);
    browser_ = showBrowser(host_, book_, 4);
    soundsAsked();
  }
  ~PageEditorTest() override {
    dropWindow_.DestroyWindow();
    host_.DestroyWindow();
    pump();
    tomelo::gui::useRealClock();
    TPageEditor::gGdiShortfalls = 0;
    TPreferences("Interface").Remove("GDI Minimum");
    TContextModel::gContext->setBook(nullptr, true);
    TGlobalResource().RemoveLibrary(englishIndex_);
    FreeLibrary(english_);
  }
  static void pump() { tomelo::test::pumpMessages(); }
  TPageEditor* editor(int side) { return browser_->getPageEditor(side); }
  // The spread with this page on the left, as the controller makes it.
  void showLeft(TPageModel* page) {
    browser_->bookControler()->Execute(IBookControler::GIVEN_PAGE, IBookControler::LEFT, tlcontrol::modelVariant(page));
    pump();
  }
  // A point of the editor's title band, in screen coordinates.
  static POINT onTitle(TPageEditor* editor) {
    CRect client;
    editor->GetClientRect(&client);
    CPoint point(client.Width() / 2, editor->LPtoDP(editor->getTitleHighlightRect()).CenterPoint().y);
    editor->ClientToScreen(&point);
    return point;
  }
  static void click(POINT at) {
    injectMouseMove(at);
    injectMouseButton(MouseButton::Left, true, at);
    injectMouseButton(MouseButton::Left, false, at);
    pump();
  }
  static void doubleClick(POINT at) {
    injectMouseMove(at);
    for (int i = 0; i < 2; ++i) {
      injectMouseButton(MouseButton::Left, true, at);
      injectMouseButton(MouseButton::Left, false, at);
    }
    pump();
  }
  static void wait(DWORD milliseconds) {
    tomelo::gui::advanceClock(milliseconds);
    pump();
  }
  // A press on the editor's title dragged to `to` and released there.
  static void drag(TPageEditor* editor, POINT to) {
    tomelo::gui::advanceClock(1000);  // a press, not the second of a double click
    const POINT from = onTitle(editor);
    injectMouseMove(from);
    injectMouseButton(MouseButton::Left, true, from);
    injectMouseMove({from.x + 30, from.y + 30});
    injectMouseMove(to);
    injectMouseButton(MouseButton::Left, false, to);
    pump();
  }
  void giveAddress(TPageModel* page, const char* url) {
    TModelPtr<TContentModel> content;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENT_MODEL_NAME, &content, true));
    content->setUrl(url);
    page->setContent(content, true);
  }
  int lowGdiWarnings() {
    int count = 0;
    for (const tomelo::headless::ModalRecord& record : tomelo::headless::Recorded())
      count += record.text.find("graphic resources") != std::string::npos;
    tomelo::headless::ClearRecorded();
    return count;
  }

  HINSTANCE english_ = nullptr;
  long englishIndex_ = 0;
  TModelPtr<TIndexModel> index_;
  CWnd host_;
  CWnd dropWindow_;
  TBookBrowser* browser_ = nullptr;
};

// A click on the title of the page that is not selected only selects it; a second click opens the title's edit
// half a second later; what is typed becomes the title and marks it the user's, an empty text changes nothing.
TEST_F(PageEditorTest, ASecondClickOnTheTitleEditsItHalfASecondLater) {
  showLeft(c1_);
  TPageEditor* right = editor(1);
  ASSERT_EQ(right->getPage(), static_cast<TPageModel*>(p1_));
  book_->setSelectedPage(c1_, true);
  pump();
  ASSERT_FALSE(right->isSelected());

  click(onTitle(right));
  EXPECT_TRUE(right->isSelected());
  wait(1000);
  EXPECT_EQ(right->getTitleEdit(), nullptr) << "the first click only selects";

  click(onTitle(right));
  wait(499);
  EXPECT_EQ(right->getTitleEdit(), nullptr);
  wait(1);
  ASSERT_NE(right->getTitleEdit(), nullptr);

  right->getTitleEdit()->SetWindowText("Renamed");
  right->getTitleEdit()->SendMessage(WM_KILLFOCUS, 0, 0);
  pump();
  EXPECT_EQ(right->getTitleEdit(), nullptr);
  EXPECT_STREQ(p1_->getTitle(), "Renamed");
  EXPECT_EQ(behaviourOf(p1_) & TPageEditor::kUserTitle, TPageEditor::kUserTitle);

  wait(1000);
  click(onTitle(right));
  EXPECT_EQ(right->getTitleEdit(), nullptr) << "the click right after an edit ends opens none";
  wait(1000);
  click(onTitle(right));
  wait(500);
  ASSERT_NE(right->getTitleEdit(), nullptr);
  right->getTitleEdit()->SetWindowText("");
  right->getTitleEdit()->SendMessage(WM_KILLFOCUS, 0, 0);
  pump();
  EXPECT_STREQ(p1_->getTitle(), "Renamed");
}

// A double click on the title zooms book stand, book, page and opens no edit.
TEST_F(PageEditorTest, ADoubleClickOnTheTitleZoomsAndEditsNothing) {
  showLeft(c1_);
  TPageEditor* left = editor(0);
  ASSERT_TRUE(left->isSelected());
  TContextModel::gContext->setViewMode(2, true);
  for (int expected : {4, 8, 8}) {
    doubleClick(onTitle(left));
    EXPECT_EQ(TContextModel::gContext->getViewMode(), expected);
    wait(1000);
    EXPECT_EQ(left->getTitleEdit(), nullptr);
  }
  TContextModel::gContext->setViewMode(4, true);
}

TEST_F(PageEditorTest, PagesWhoseTitleIsTheBooksRefuseTheEditWithASound) {
  TModelPtr<TPageModel> fixed = newPage("fixed");
  setBehaviour(fixed, TPageEditor::kTitleLocked);
  c2_->addPage(fixed, true);
  struct Case {
    const char* what;
    TPageModel* left;  // of the spread
    int side;
    bool showsNumber;
  } cases[] = {
      {"the summary", summary_, 0, true},
      {"the index", fixed, 1, false},
      {"a page before the summary", author_, 0, false},
      {"a page holding all of 0x101C", fixed, 0, true},
  };
  for (const Case& c : cases) {
    showLeft(c.left);
    TPageEditor* shown = editor(c.side);
    ASSERT_TRUE(shown->getPage()) << c.what;
    book_->setSelectedPage(shown->getPage(), true);
    pump();
    ASSERT_TRUE(shown->isSelected()) << c.what;
    soundsAsked();
    click(onTitle(shown));
    wait(1000);
    EXPECT_EQ(shown->getTitleEdit(), nullptr) << c.what;
    EXPECT_EQ(soundsAsked(), std::vector<int>{int(TPageEditor::kRefusedSound)}) << c.what;
    EXPECT_EQ(shown->showsNumber(), c.showsNumber) << c.what;
  }
}

// The page leaves as a page and, with an address, as that address three times over; the index and the pages
// before the summary stay. A drag dropped nowhere is the click it began as.
TEST_F(PageEditorTest, ADraggedPageOffersItselfAndItsAddress) {
  giveAddress(p1_, "http://example.org/a%20b");
  dropWindow_.CreateEx(0, AfxRegisterWndClass(0), "drops", WS_POPUP | WS_VISIBLE, 900, 0, 100, 100, nullptr, nullptr);
  DropRecorder recorder;
  ASSERT_TRUE(recorder.Register(&dropWindow_));
  const std::string address("http://example.org/a b", sizeof "http://example.org/a b");
  struct Case {
    const char* what;
    TPageModel* left;  // of the spread
    int side;
    bool dragged;
    std::vector<std::string> texts;
  } cases[] = {
      {"a page with an address", p1_, 0, true, {address, address, address}},
      {"a page without", p2_, 0, true, {}},
      {"a chapter", c1_, 0, true, {}},
      {"the index", p4_, 1, false, {}},
      {"a page before the summary", author_, 0, false, {}},
  };
  for (const Case& c : cases) {
    showLeft(c.left);
    recorder.clear();
    soundsAsked();
    drag(editor(c.side), {950, 50});
    EXPECT_EQ(recorder.dropped, c.dragged) << c.what;
    EXPECT_EQ(recorder.texts, c.texts) << c.what;
    if (!c.dragged) continue;
    EXPECT_EQ(recorder.pages, std::vector<TPageModel*>{editor(c.side)->getPage()}) << c.what;
    EXPECT_EQ(soundsAsked(), std::vector<int>{int(TPageDropSource::kDragSound)}) << c.what;
  }

  showLeft(p1_);
  TPageEditor* left = editor(0);
  ASSERT_TRUE(left->isSelected());
  wait(1000);
  drag(left, {950, 50});
  wait(500);
  EXPECT_EQ(left->getTitleEdit(), nullptr) << "dropped on a window: no click";
  drag(left, {1500, 900});
  wait(500);
  EXPECT_NE(left->getTitleEdit(), nullptr) << "dropped nowhere: a click on the selected title";
  recorder.Revoke();
}

// Files are taken as a copy, on the pages they can go before, in a book that may change.
TEST_F(PageEditorTest, FilesAreTakenOnlyWhereTheyCanBeImported) {
  COleDataSource files, text;
  files.CacheGlobalData(CF_HDROP, tomelo::gui::makeDropFiles({"/tmp/a.txt"}, POINT{0, 0}));
  const char url[] = "http://example.org/";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof url);
  memcpy(GlobalLock(block), url, sizeof url);
  GlobalUnlock(block);
  text.CacheGlobalData(CF_TEXT, block);
  TModelPtr<TBookModel> locked = newBook("locked");
  TModelPtr<TPageModel> lockedPage = newPage("in a protected book");
  TModelPtr<TSummaryModel> lockedSummary;
  lockedSummary.Attach(locked->getSummary());
  lockedSummary->addPage(lockedPage, true);
  protect(locked);
  struct Case {
    const char* what;
    TPageModel* page;
    COleDataSource* data;
    DROPEFFECT effect;
  } cases[] = {
      {"files on a page", p2_, &files, DROPEFFECT_COPY},
      {"files on a chapter", c1_, &files, DROPEFFECT_COPY},
      {"files on the index", index_, &files, DROPEFFECT_COPY},
      {"an address on a page", p2_, &text, DROPEFFECT_NONE},
      {"files on the summary", summary_, &files, DROPEFFECT_NONE},
      {"files on a page before the summary", author_, &files, DROPEFFECT_NONE},
      {"files on a protected book", lockedPage, &files, DROPEFFECT_NONE},
  };
  TPageEditor* right = editor(1);
  for (const Case& c : cases) {
    right->setPage(c.page, false);
    COleDataObject data;
    data.Attach(c.data->GetDataObject(), FALSE);
    EXPECT_EQ(right->OnDragEnter(&data, 0, CPoint(5, 50)), c.effect) << c.what;
    EXPECT_EQ(right->OnDragOver(&data, 0, CPoint(5, 60)), c.effect) << c.what;
    if (c.effect == DROPEFFECT_NONE) EXPECT_FALSE(right->OnDrop(&data, DROPEFFECT_COPY, CPoint(5, 60))) << c.what;
  }
  showLeft(c1_);
  book_->setSelectedPage(c1_, true);
  pump();
  COleDataObject data;
  data.Attach(text.GetDataObject(), FALSE);
  editor(1)->OnDragEnter(&data, 0, CPoint(5, 50));
  pump();
  EXPECT_TRUE(editor(1)->isSelected()) << "a drag entering a page selects its side";
}

// Dropped files go in before the shown page under the progress pane; a cancel stops before the next file, and the
// spread turns to the page now before the shown one.
TEST_F(PageEditorTest, DroppedFilesAreImportedUntilCancelled) {
  const std::filesystem::path dir = tomelo::test::makeTempDir("editor-drop");
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) std::ofstream(dir / name) << name;
  tomelo::test::FakeProgressControl progress;
  progress.cancelAfter = 1;
  tomelo::test::FakeProgressFactory factory(&progress);
  showLeft(p3_);
  TPageEditor* right = editor(1);
  ASSERT_EQ(right->getPage(), static_cast<TPageModel*>(p4_));

  // As another program drops them: through the drop target the editor registered.
  EXPECT_TRUE(tomelo::gui::injectDroppedFiles(
      onTitle(right), {(dir / "one.txt").string(), (dir / "two.txt").string(), (dir / "three.txt").string()}));
  pump();
  TModelPtr<TPageModel> secondary;
  book_->getSecondaryPage(&secondary);
  ASSERT_TRUE(secondary);
  EXPECT_STREQ(secondary->getTitle(), "one") << "the imported page, now before the shown one";
  EXPECT_EQ(titles(c2_), (std::vector<std::string>{"p3", "one", "p4"}));
  bool titled = false;
  for (const std::string& call : progress.calls) titled |= call.find("Adding files") != std::string::npos;
  EXPECT_TRUE(titled);
  tomelo::test::removeTree(dir.string());
}

// The summary, the index and the chapters right below the summary show a strip, which the pagelet leaves free on
// the outer side; chapter k's has style k mod n, the style of its tab.
TEST_F(PageEditorTest, AChaptersStripHasTheStyleOfItsTab) {
  const int styles = TTabsViewer::getStyleCount();
  ASSERT_GT(styles, 0);
  std::vector<TPageModel*> chapters{c1_, c2_};
  std::vector<TModelPtr<TChapterModel>> more;
  TModelPtr<TPageModel> loose = newPage("loose");  // a plain page among the chapters counts for no style
  summary_->addPage(loose, true);
  while (int(chapters.size()) <= styles) {
    more.push_back(newChapter(("c" + std::to_string(chapters.size() + 1)).c_str()));
    summary_->addPage(more.back(), true);
    chapters.push_back(more.back());
  }
  TModelPtr<TChapterModel> sub = newChapter("sub");
  c1_->addPage(sub, true);
  showLeft(summary_);
  std::map<int, int> tabStyles;  // chapter k's tab
  for (int side : {0, 1})
    for (const TChapterTab& tab : browser_->getTabsViewer(side)->getDrawnTabs())
      if (!tab.isSummary() && !tab.isIndex()) tabStyles[tab.chapter] = tab.colour;
  ASSERT_EQ(tabStyles.size(), chapters.size());

  TPageEditor* right = editor(1);
  const int strip = TTabsViewer::getSummaryStrip()->getWidth();
  struct Case {
    const char* what;
    TPageModel* page;
    bool shown;
    int style;
  } cases[] = {
      {"the summary", summary_, true, -1},
      {"the index", index_, true, -1},
      {"a page", p1_, false, -1},
      {"a chapter inside a chapter", sub, false, -1},
  };
  for (const Case& c : cases) {
    right->setPage(c.page, false);
    EXPECT_EQ(right->showsChapterStrip(), c.shown) << c.what;
    if (c.shown) EXPECT_EQ(right->getChapterStripStyle(), c.style) << c.what;
    const CRect pagelet = right->getPageletRect();
    EXPECT_EQ(pagelet.left, 0) << c.what;
    EXPECT_EQ(pagelet.right, right->getLogicalSpace().cx - (c.shown ? strip : 0)) << c.what;
  }
  for (int k = 0; k < int(chapters.size()); ++k) {
    right->setPage(chapters[size_t(k)], false);
    EXPECT_TRUE(right->showsChapterStrip()) << k;
    EXPECT_EQ(right->getChapterStripStyle(), k % styles) << k;
    EXPECT_EQ(right->getChapterStripStyle(), tabStyles[k]) << k;
  }
}

// Free resources (99 % here) below "GDI Minimum" warn on the first of every four containers made.
TEST_F(PageEditorTest, LowGdiResourcesWarnOnceInFourContainers) {
  struct Case {
    int minimum;
    int warnings;  // of nine shortfalls
  } cases[] = {{100, 3}, {99, 0}, {14, 0}};
  for (const Case& c : cases) {
    TPreferences("Interface").SetInt("GDI Minimum", c.minimum);
    TPageEditor::gGdiShortfalls = 0;
    lowGdiWarnings();
    for (int i = 0; i < 9; ++i) editor(0)->checkGdiResources();
    EXPECT_EQ(lowGdiWarnings(), c.warnings) << c.minimum;
  }
  TPreferences("Interface").SetInt("GDI Minimum", 100);
  TPageEditor::gGdiShortfalls = 0;
  lowGdiWarnings();
  TModelPtr<TPageModel> fresh = newPage("fresh");
  c2_->addPage(fresh, true);
  showLeft(fresh);
  EXPECT_EQ(lowGdiWarnings(), 1) << "a container made for a page";
}

// Pages hosted by the test pagelet, which counts its loads.
class PooledPageEditorTest : public LibrarySession {
 protected:
  PooledPageEditorTest() {
    buildTwoChapterBook();
    AfxEnableControlContainer(&occ_);
    tomelo::test::TestPagelet::Register();
    for (const char* kind : {"default", "chapter", "index"})
      TPreferences("Interface\\Display").SetString(kind, tomelo::test::kTestPageletProgId);
    browser_ = showBrowser(host_, book_, 4);
  }
  ~PooledPageEditorTest() override {
    host_.DestroyWindow();
    tomelo::test::pumpMessages();
    for (const char* kind : {"default", "chapter", "index"}) TPreferences("Interface\\Display").Remove(kind);
    tomelo::test::TestPagelet::Unregister();
    AfxGetModuleState()->m_pOccManager = nullptr;
  }
  void showLeft(TPageModel* page) {
    browser_->bookControler()->Execute(IBookControler::GIVEN_PAGE, IBookControler::LEFT, tlcontrol::modelVariant(page));
    tomelo::test::pumpMessages();
  }
  static tomelo::test::TestPagelet* pageletOf(TPageEditor* editor) {
    for (tomelo::test::TestPagelet* pagelet : tomelo::test::TestPagelet::live())
      if (editor->GetControlUnknown() == static_cast<IUnknown*>(&pagelet->m_xOleObject)) return pagelet;
    return nullptr;
  }

  TOccManager occ_;
  CWnd host_;
  TBookBrowser* browser_ = nullptr;
};

// A page turned away and back shows the pagelet it had, loaded once; once the pool has destroyed the containers the
// editors hold none, and the page set again gets a fresh one.
TEST_F(PooledPageEditorTest, APageComesBackWithItsPageletUntilThePoolDestroysIt) {
  showLeft(c1_);
  TPageEditor* right = browser_->getPageEditor(1);
  ASSERT_EQ(right->getPage(), static_cast<TPageModel*>(p1_));
  tomelo::test::TestPagelet* first = pageletOf(right);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->loads, 1);

  showLeft(c2_);
  EXPECT_NE(pageletOf(right), first);
  showLeft(c1_);
  EXPECT_EQ(pageletOf(right), first);
  EXPECT_EQ(first->loads, 1) << "taken from the pool, not loaded again";
  std::vector<std::string> backgrounds;
  for (const std::string& call : first->calls)
    if (call.rfind("NewBackWnd", 0) == 0) backgrounds.push_back(call);
  EXPECT_EQ(backgrounds, (std::vector<std::string>{"NewBackWnd", "NewBackWnd none", "NewBackWnd"}))
      << "the page behind the pagelet while shown, none while pooled";

  browser_->getContainerManager()->destroyAllContainers();
  tomelo::test::pumpMessages();
  EXPECT_EQ(right->getContainer(), nullptr);
  EXPECT_EQ(browser_->getPageEditor(0)->getContainer(), nullptr);
  right->setPage(p1_, true);
  tomelo::test::pumpMessages();
  tomelo::test::TestPagelet* fresh = pageletOf(right);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->loads, 1);
}

}  // namespace
}  // namespace modes::test
