// Drops on a book window (what each drag may do, what is refused, the menu of chapters and where the pages go) and
// the drag of the selected books from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/support/MessageLog.h"

namespace modes::test {
namespace {

// A movable block has to be locked to get its address and is unlocked before it is handed on. The
// callers pass it to CacheGlobalData, which takes over the block, so they don't free it.
HGLOBAL copyOf(const void* bytes, size_t size) {
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(::GlobalLock(block), bytes, size);
  ::GlobalUnlock(block);
  return block;
}

// One drag's data as a data object the window reads.
struct Dragged {
  explicit Dragged(std::function<void(COleDataSource&)> offer) {
    offer(source);
    data.Attach(source.GetDataObject(), FALSE);
  }
  COleDataSource source;
  COleDataObject data;
};

// The block gets the raw bytes of the object, with no copy constructor run, so whatever its fields
// point to still belongs to the original, which must outlive the drag.
void offerPages(COleDataSource& source, const TDragAndDropPageData& pages) {
  source.CacheGlobalData(TOleDataObject::CF_TOMELO_PAGE, copyOf(&pages, sizeof pages));
}
void offerFiles(COleDataSource& source, const std::vector<std::string>& paths) {
  source.CacheGlobalData(CF_HDROP, tomelo::gui::makeDropFiles(paths, POINT{0, 0}));
}
// The address goes in under the URL format and as text, each with its closing null byte. Text
// alone is refused, as the table of effects shows, so the first format is what gets the drop
// accepted.
void offerUrl(COleDataSource& source, const char* url) {
  source.CacheGlobalData(TInterfaceUtils::gURLFormat, copyOf(url, strlen(url) + 1));
  source.CacheGlobalData(CF_TEXT, copyOf(url, strlen(url) + 1));
}
// The block holds the pointer and not the selection, so it has a meaning just inside this process
// and as long as the selection lives.
void offerBooks(COleDataSource& source, TBookSelection* selection) {
  source.CacheGlobalData(TBookSelection::gFormat, copyOf(&selection, sizeof selection));
}

// The two-chapter book in a window on a host, the menus of chapters recorded and answered by the test.
class BookIconDrops : public LibrarySession {
 protected:
  BookIconDrops() {
    TOleDataObject::RegisterClipboardFormatA();  // as the program does when it starts
    buildTwoChapterBook();
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr);
    icon_ = make(book_, 0);
    // This answers in place of the user: the items are recorded as number and text, and choice_
    // becomes the command chosen, 0 meaning that the menu was dismissed. A separator has the
    // number 0 and no text, so it is recorded as "0 " with a trailing blank.
    tomelo::gui::SetMenuChooser([this](HMENU menu, HWND) -> UINT {
      std::vector<std::string> items;
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        ::GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        items.push_back(std::to_string(::GetMenuItemID(menu, i)) + " " + text);
      }
      menus_.push_back(items);
      return choice_;
    });
    soundsAsked();
  }
  ~BookIconDrops() override {
    // The chooser holds a pointer to this fixture and has to go first. The selection is emptied
    // before the host destroys the book windows it may point to, and the global context lets the
    // book go because it outlives the test.
    tomelo::gui::SetMenuChooser(nullptr);
    TLibraryManager::emptyBookSelection();
    host_.DestroyWindow();
    TContextModel::gContext->setBook(nullptr, false);
  }
  TBookIcon* make(TBookModel* book, int at) {
    auto* icon = new TBookIcon(nullptr, 1);
    icon->Create(nullptr, "TBookIcon", WS_CHILD | WS_VISIBLE, CRect(40 * at, 0, 40 * at + 20, 70), &host_, 22031);
    icon->attachModel(book);
    return icon;
  }
  // Over the window with the keys, then dropped with the effect shown; the menu answered with `choice`.
  BOOL drop(Dragged& dragged, DWORD keys, UINT choice) {
    choice_ = choice;
    // The keys count just here; OnDrop is given the effect they led to, as OLE does. The pages are
    // placed by a posted command, so the results can be checked after the pump and not before.
    const DROPEFFECT effect = icon_->OnDragOver(&dragged.data, keys, CPoint(5, 5));
    const BOOL accepted = icon_->OnDrop(&dragged.data, effect, CPoint(5, 5));
    tomelo::test::pumpMessages();
    return accepted;
  }
  // The pages of a drag, kept by the fixture as long as a drag's block points at them.
  TDragAndDropPageData& pagesOf(std::vector<TPageModel*> pages) {
    TDragAndDropPageData& data = pages_.emplace_back();
    for (TPageModel* page : pages) data.addPage(page);
    return data;
  }

  CWnd host_;
  TBookIcon* icon_ = nullptr;
  UINT choice_ = 0;
  std::vector<std::vector<std::string>> menus_;
  // A deque, since growing at its end leaves the elements already there in place. A vector could
  // move them, and the references given out by pagesOf would no longer hold.
  std::deque<TDragAndDropPageData> pages_;
};

TEST_F(BookIconDrops, EachKindOfDragShowsItsEffect) {
  TModelPtr<TPageModel> fixed = newPage("fixed"), kept = newPage("kept");
  for (auto [page, behaviour] : {std::pair{static_cast<TPageModel*>(fixed), PAGE_NOT_MOVABLE},
                                 std::pair{static_cast<TPageModel*>(kept), PAGE_NOT_COPYABLE}}) {
    TModelPtr<TPropertyObjectModel> properties;
    properties.Attach(page->getDefaultProperty(true));
    properties->putLong("Behaviour", behaviour);
  }
  TModelPtr<TBookModel> locked = newBook("Locked");
  protect(locked);
  TBookIcon* lockedIcon = make(locked, 1);
  // This selection stays empty in both book cases. What differs is the library's own selection,
  // filled through the selected flag, so that list and not the dragged one decides whether a
  // window refuses the books.
  TBookSelection books;
  // Ctrl asks for a copy, so a page that can't be moved may still be dropped with it, while one
  // that can't be copied is refused. An address is a copy even without the key.
  struct Case {
    const char* name;
    std::function<void(COleDataSource&)> offer;
    DWORD keys;
    bool selected;
    TBookIcon* over;
    DROPEFFECT expected;
  } cases[] = {
      {"a movable page", [&](COleDataSource& s) { offerPages(s, pagesOf({p1_})); }, 0, false, icon_, DROPEFFECT_MOVE},
      {"an unmovable page", [&](COleDataSource& s) { offerPages(s, pagesOf({fixed})); }, 0, false, icon_, DROPEFFECT_NONE},
      {"a page with Ctrl", [&](COleDataSource& s) { offerPages(s, pagesOf({p1_, fixed})); }, MK_CONTROL, false, icon_,
       DROPEFFECT_COPY},
      {"an uncopiable page with Ctrl", [&](COleDataSource& s) { offerPages(s, pagesOf({kept})); }, MK_CONTROL, false,
       icon_, DROPEFFECT_NONE},
      {"files", [](COleDataSource& s) { offerFiles(s, {"/tmp/a.txt"}); }, MK_CONTROL, false, icon_, DROPEFFECT_COPY},
      {"an address", [](COleDataSource& s) { offerUrl(s, "http://example.org/"); }, 0, false, icon_, DROPEFFECT_COPY},
      {"books dragged from elsewhere", [&](COleDataSource& s) { offerBooks(s, &books); }, 0, false, icon_,
       DROPEFFECT_MOVE},
      {"books among which this one is", [&](COleDataSource& s) { offerBooks(s, &books); }, 0, true, icon_,
       DROPEFFECT_NONE},
      {"a plain text", [](COleDataSource& s) { s.CacheGlobalData(CF_TEXT, copyOf("text", 5)); }, 0, false, icon_,
       DROPEFFECT_NONE},
      {"files on a protected book", [](COleDataSource& s) { offerFiles(s, {"/tmp/a.txt"}); }, 0, false, lockedIcon,
       DROPEFFECT_NONE},
      {"a page on a protected book", [&](COleDataSource& s) { offerPages(s, pagesOf({p1_})); }, 0, false, lockedIcon,
       DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    TLibraryManager::emptyBookSelection();
    if (c.selected) TLibraryManager::addBookInSelection(c.over);
    Dragged dragged(c.offer);
    EXPECT_EQ(c.over->OnDragEnter(&dragged.data, c.keys, CPoint(5, 5)), c.expected) << c.name;
    EXPECT_EQ(c.over->OnDragOver(&dragged.data, c.keys, CPoint(5, 5)), c.expected) << c.name;
  }
  Dragged files([](COleDataSource& s) { offerFiles(s, {"/tmp/a.txt"}); });
  // DROPEFFECT_COPY is passed by hand although OnDragOver would have refused the files, which
  // shows that OnDrop checks the protection itself.
  EXPECT_FALSE(lockedIcon->OnDrop(&files.data, DROPEFFECT_COPY, CPoint(5, 5)));
  EXPECT_TRUE(menus_.empty());
}

TEST_F(BookIconDrops, TheMenuListsTheFirstLevelThenEachFirstLevelChapterAndPagesGoBeforeItsFirstPageInDragOrder) {
  const std::vector<std::string> menu = {"1000 The book's first level", "0 ",
                                         "1010 " + std::string(c1_->getNumber().toString()) + ". c1",
                                         "1011 " + std::string(c2_->getNumber().toString()) + ". c2"};
  // Dragged as p2, p1, the copies go in front of p3, the first page of c2, without being sorted;
  // c1 keeps its own two.
  Dragged copied([&](COleDataSource& s) { offerPages(s, pagesOf({p2_, p1_})); });
  EXPECT_TRUE(drop(copied, MK_CONTROL, TBookIcon::kFirstChapterCommand + 1));
  ASSERT_EQ(menus_.size(), 1u);
  EXPECT_EQ(menus_[0][0].substr(0, 5), "1000 ");  // the text is the language pack's
  EXPECT_EQ(std::vector<std::string>(menus_[0].begin() + 1, menus_[0].end()),
            std::vector<std::string>(menu.begin() + 1, menu.end()));
  EXPECT_EQ(titles(c2_), (std::vector<std::string>{"p2", "p1", "p3", "p4"}));
  EXPECT_EQ(titles(c1_), (std::vector<std::string>{"p1", "p2"}));
  // A copy asks for two sounds, the move below for the first alone. Reading them empties the list,
  // so each check sees just its own drop.
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110}));

  // The first page of c2 is now the copy of p2, so the moved pages land before that: p1, p2, then
  // p2, p1, p3, p4. c1 is left empty, and p1_ itself must name c2 as its chapter.
  Dragged moved([&](COleDataSource& s) { offerPages(s, pagesOf({p1_, p2_})); });
  EXPECT_TRUE(drop(moved, 0, TBookIcon::kFirstChapterCommand + 1));
  EXPECT_EQ(titles(c2_), (std::vector<std::string>{"p1", "p2", "p2", "p1", "p3", "p4"}));
  EXPECT_TRUE(titles(c1_).empty());
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106}));
  TModelPtr<TChapterModel> now;
  now.Attach(p1_->getChapter());
  EXPECT_EQ(static_cast<TChapterModel*>(now), static_cast<TChapterModel*>(c2_));

  Dragged dismissed([&](COleDataSource& s) { offerPages(s, pagesOf({p3_})); });
  EXPECT_TRUE(drop(dismissed, 0, 0));
  EXPECT_EQ(titles(c2_).size(), 6u);
  EXPECT_TRUE(soundsAsked().empty());

  Dragged toTheTop([&](COleDataSource& s) { offerUrl(s, "http://example.org/top"); });
  EXPECT_TRUE(drop(toTheTop, 0, TBookIcon::kFirstLevelCommand));
  EXPECT_EQ(titles(summary_).size(), 3u);  // the page of the address, then c1 and c2
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110}));
  EXPECT_EQ(icon_->getLastCommand(), TBookIcon::kFirstLevelCommand);
}

TEST_F(BookIconDrops, ABookWithoutChaptersTakesTheDropAtItsFirstLevelWithoutAMenu) {
  TModelPtr<TBookModel> bare = newBook("Bare");
  // drop() works on icon_, so the new window takes its place. The chapter command passed below is
  // never asked for, because no menu comes up, and the pages go to the first level.
  icon_ = make(bare, 1);
  Dragged pages([&](COleDataSource& s) { offerPages(s, pagesOf({p3_, p4_})); });
  EXPECT_TRUE(drop(pages, MK_CONTROL, TBookIcon::kFirstChapterCommand));
  EXPECT_TRUE(menus_.empty());
  TModelPtr<TSummaryModel> summary;
  summary.Attach(bare->getSummary());
  EXPECT_EQ(titles(summary), (std::vector<std::string>{"p3", "p4"}));
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110}));

  // The posted command comes after the drag's data is gone: the window keeps its own copy of the paths.
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp") + "/dropped notes.txt";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("notes\n", file);
  std::fclose(file);
  {
    // The block ends before the pump, so the drag's data is destroyed while the command still
    // waits. drop() can't be used here, as it pumps while the drag is alive.
    Dragged files([&](COleDataSource& s) { offerFiles(s, {path}); });
    EXPECT_TRUE(icon_->OnDrop(&files.data, icon_->OnDragOver(&files.data, 0, CPoint(5, 5)), CPoint(5, 5)));
  }
  tomelo::test::pumpMessages();
  EXPECT_EQ(titles(summary).size(), 3u);
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110}));
  std::remove(path.c_str());
}

TEST_F(BookIconDrops, BookFilesAreRefusedWholeAndAReadProtectedBookThatIsNotCurrentAsksItsPasswordFirst) {
  // One book file is enough to refuse the whole drop, text file included, and its extension is
  // recognised in capitals too.
  Dragged files([](COleDataSource& s) { offerFiles(s, {"/tmp/notes.txt", "/tmp/Other.PLX"}); });
  EXPECT_FALSE(drop(files, 0, TBookIcon::kFirstLevelCommand));
  EXPECT_TRUE(menus_.empty());

  TContextModel::gContext->setBook(book_, false);  // made current while it is open to all
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(newPropertyModel());
  book_->putProperty("Security Properties", security);
  security->putBool("ReadProtected", true);
  security->putString("ReadPassword", "secret");
  // The same data is dropped twice, first with the book current and then without. The three pages
  // are c1, c2 and the one from the first drop; the refused drop adds none and shows no second
  // menu.
  Dragged address([](COleDataSource& s) { offerUrl(s, "http://example.org/"); });
  EXPECT_TRUE(drop(address, 0, TBookIcon::kFirstLevelCommand));  // the current book asks nothing
  EXPECT_EQ(menus_.size(), 1u);
  EXPECT_EQ(titles(summary_).size(), 3u);
  TContextModel::gContext->setBook(nullptr, false);
  EXPECT_FALSE(drop(address, 0, TBookIcon::kFirstLevelCommand));  // nobody types the password
  EXPECT_EQ(menus_.size(), 1u);
  EXPECT_EQ(titles(summary_).size(), 3u);
}


// Takes dropped books and tells what it saw of the drag: the books in order, the room they need, the grab offset and
// whether their windows showed while dropped.
class BookTarget : public COleDropTarget {
 public:
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) override { return answer; }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return answer; }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    // The block handed out by GetGlobalData belongs to the caller, who frees it after copying the
    // pointer out. The selection behind the pointer stays the drag's, so its books, size and
    // offset are read here, during the drop.
    HGLOBAL block = data->GetGlobalData(TBookSelection::gFormat);
    if (!block) return FALSE;
    TBookSelection* selection = nullptr;
    std::memcpy(&selection, ::GlobalLock(block), sizeof selection);
    ::GlobalUnlock(block);
    ::GlobalFree(block);
    for (int i = 0; i < selection->getDDIconList()->getSize(); ++i)
      books.push_back(static_cast<TDDIcon*>(selection->getDDIconList()->getAt(i))->getModel());
    size = selection->getSelectionSize();
    offset = CPoint(selection->getXOffset(), selection->getYOffset());
    for (CWnd* icon : watched) shown.push_back(icon->IsWindowVisible() != FALSE);
    return TRUE;
  }
  DROPEFFECT answer = DROPEFFECT_MOVE;
  std::vector<CWnd*> watched;
  std::vector<TBookModel*> books;
  int size = -1;
  CPoint offset;
  std::vector<bool> shown;
};

TEST_F(BookIconDrops, ADragCarriesTheSelectedBooksInSelectionOrderAndAMoveKeepsTheirWindowsHidden) {
  TModelPtr<TBookModel> other = newBook("Other");
  other->setBookStyle(-1, false);
  TBookIcon* second = make(other, 1);  // at x 40
  CWnd targetWnd;
  // The target covers x 400 to 500, beyond the host, which ends at 300, so a pointer at (450, 50)
  // is well inside it and has left the book windows.
  ASSERT_TRUE(targetWnd.CreateEx(0, AfxRegisterWndClass(0), "target", WS_POPUP | WS_VISIBLE, 400, 0, 100, 100,
                                 nullptr, nullptr));
  BookTarget target;
  ASSERT_TRUE(target.Register(&targetWnd));
  target.watched = {icon_, second};
  const int halves = TBookStyles::getBookStyle(-1)->getHalfWidth() + TBookStyles::getBookStyle(0)->getHalfWidth();
  // In the last case the pointer ends at (9, 6), still in the 20 x 70 window where the button went
  // down, so no books are dragged: the pressed book alone is selected and becomes the current one.
  const struct Case {
    const char* name;
    DROPEFFECT answer;
    POINT to;  // screen
    std::vector<bool> shownAfter;
    std::vector<TBookIcon*> selectedAfter;
    TBookModel* currentAfter;
  } cases[] = {
      {"moved", DROPEFFECT_MOVE, {450, 50}, {false, false}, {second, icon_}, nullptr},
      {"copied", DROPEFFECT_COPY, {450, 50}, {true, true}, {second, icon_}, nullptr},
      {"never left the window: a click", DROPEFFECT_MOVE, {9, 6}, {true, true}, {icon_}, book_},
  };
  tomelo::gui::useManualClock(1000);
  for (const Case& c : cases) {
    tomelo::gui::advanceClock(GetDoubleClickTime() + 1);  // each press a first click
    TContextModel::gContext->setBook(nullptr, false);
    TLibraryManager::emptyBookSelection();
    // second is selected first, although icon_ is the one pressed, so the order other, book_ seen
    // by the target comes from the selection.
    TLibraryManager::addBookInSelection(second);
    TLibraryManager::addBookInSelection(icon_);
    icon_->ShowWindow(SW_SHOW), second->ShowWindow(SW_SHOW);
    target.answer = c.answer;
    target.books.clear(), target.shown.clear();
    using namespace tomelo::gui;
    injectMouseMove({5, 5});
    // The host and icon_ both begin at (0, 0), so the press at screen (5, 5) is also (5, 5) in
    // icon_. The offset runs from the pointer back to the window's corner and is then (-5, -5).
    injectMouseButton(MouseButton::Left, true, {5, 5});
    // A still wheel between the moves keeps them from merging into the last one.
    for (POINT at : {POINT{8, 5}, POINT{9, 6}, POINT{c.to.x - 1, c.to.y}, c.to}) {
      injectMouseMove(at);
      injectMouseWheel(0, at);
    }
    injectMouseButton(MouseButton::Left, false, c.to);
    tomelo::test::pumpMessages();
    if (c.to.x > 300) {
      EXPECT_EQ(target.books, (std::vector<TBookModel*>{other, book_})) << c.name;
      EXPECT_EQ(target.size, halves) << c.name;
      EXPECT_EQ(target.offset, CPoint(-5, -5)) << c.name;
      EXPECT_EQ(target.shown, (std::vector<bool>{c.answer != DROPEFFECT_MOVE, c.answer != DROPEFFECT_MOVE})) << c.name;
    } else {
      EXPECT_TRUE(target.books.empty()) << c.name;
    }
    EXPECT_EQ((std::vector<bool>{icon_->IsWindowVisible() != FALSE, second->IsWindowVisible() != FALSE}), c.shownAfter)
        << c.name;
    std::vector<TBookIcon*> selected;
    if (TPtrArray* selection = TLibraryManager::getSelection())
      for (int i = 0; i < selection->getSize(); ++i) selected.push_back(static_cast<TBookIcon*>(selection->getAt(i)));
    EXPECT_EQ(selected, c.selectedAfter) << c.name;
    TModelPtr<TBookModel> current;
    TContextModel::gContext->getBook(&current);
    EXPECT_EQ(static_cast<TBookModel*>(current), c.currentAfter) << c.name;
  }
  // Tests that follow in this process need the real clock back. The target is revoked while its
  // window still exists.
  tomelo::gui::useRealClock();
  target.Revoke();
  targetWnd.DestroyWindow();
}

}  // namespace
}  // namespace modes::test
