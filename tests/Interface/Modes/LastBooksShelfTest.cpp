// The shelf of last books: the aliases it shows, those it drops, books dropped on it becoming aliases, and what a
// click on an alias does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TLastBooksShelf.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TBookUtils.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/support/MessageLog.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {
namespace {

// The shelf at its own logical size, one unit to the pixel.
class LastBooksShelf : public LibrarySession {
 protected:
  LastBooksShelf() {
    // Kept for the whole test, so that aliases can be put on the user shelf before the view exists
    // and counted after it changes.
    user_.Attach(library_->getUserShelf());
    host_.setLogicalSpace(400, 200);
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr);
  }
  ~LastBooksShelf() override {
    // The window goes first, taking the shelf view with it, so no view is left to follow the
    // removals below. host_ must not be used after this line.
    host_.DestroyWindow();
    // Takes the first alias each time until none is left, because the remaining ones move up after
    // a removal; counting an index upwards would skip every second one.
    while (user_ && user_->getMediumCount() > 0) {
      TModelPtr<TMediumModel> medium;
      medium.Attach(user_->getMediumAt(0));
      user_->removeMedium(medium, true);
    }
    // The context is global: without this the book and view mode set by the click test would still
    // be current afterwards.
    TContextModel::gContext->setBook(nullptr, false);
    TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
  }
  // Tests that start with shortcuts add them to the user shelf before this call, since fill() at
  // its end makes the views for them.
  TLastBooksShelf* makeShelf() {
    shelf_ = new TLastBooksShelf;
    const CSize space = shelf_->getLogicalSpace();
    host_.addChild(shelf_);
    shelf_->setLogicalPoint(CPoint(0, 0));
    shelf_->setLogicalSize(space);
    EXPECT_TRUE(shelf_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), space), &host_, 22009));
    // The host's mapping has to be on the device context before the shelf turns its logical place
    // and size into pixels with it.
    CClientDC dc(&host_);
    host_.OnPrepareDC(&dc);
    shelf_->logicalResizeAndPos(&dc);
    shelf_->fill();
    return shelf_;
  }
  // `location` is a fraction of the shelf's width: 0.5 on a shelf of 160 is x 80. The alias is on
  // no shelf until the test adds it.
  TModelPtr<TBookAliasModel> alias(TBookModel* book, float location) {
    TModelPtr<TBookAliasModel> made;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_ALIAS_MODEL_NAME, &made, true));
    made->setAliasedBook(book);
    made->setLocation(location);
    return made;
  }
  // Lists the alias views in child order and passes over other children. The drop test relies on
  // new views coming at the end of this order.
  std::vector<TBookAliasView*> views() {
    std::vector<TBookAliasView*> out;
    for (long i = 0; i < shelf_->childCount(); ++i)
      if (auto* view = dynamic_cast<TBookAliasView*>(shelf_->getChildAt(i))) out.push_back(view);
    return out;
  }
  // GetWindowRect answers in screen coordinates. The result is in the shelf's client pixels, which
  // equal its logical units here, so it compares directly with width() and height().
  CRect rectOf(CWnd* view) {
    CRect rect;
    view->GetWindowRect(&rect);
    shelf_->ScreenToClient(&rect);
    return rect;
  }
  int width() { return shelf_->getLogicalSpace().cx; }
  int height() { return shelf_->getLogicalSpace().cy; }
  // The size at which a shortcut shows a book of this style; the tests derive their expected edges
  // from it.
  static CSize halfSize(int style) {
    TBookStyle* s = TBookStyles::getBookStyle(style);
    return CSize(s->getHalfWidth(), s->getHalfHeight());
  }

  TWnd& host_ = *new TWnd;  // deletes itself with its window
  TModelPtr<TMediaShelfModel> user_;
  // Null until makeShelf(); the helpers above use it unchecked, so makeShelf() has to come before
  // them.
  TLastBooksShelf* shelf_ = nullptr;
};

TEST_F(LastBooksShelf, TheShelfShowsTheAliasesOfShelvedBooksAndDropsTheOthers) {
  TModelPtr<TBookModel> shelved = book(1, shelfAt(0, 0), 0.5f), loose = book(0);
  TModelPtr<TBookAliasModel> kept = alias(shelved, 0.25f), dropped = alias(loose, 0.0f);
  // The alias to be dropped stands before the one to be kept, so taking it off while the shelf
  // fills must not make the shelf miss the next one.
  user_->addMedium(dropped);
  user_->addMedium(kept);
  makeShelf();
  // Four user styles of half width 20 at most: a shelf of 160 units.
  EXPECT_EQ(shelf_->getLogicalSpace(), CSize(4 * 2 * 20, 108));
  ASSERT_EQ(views().size(), 1u);
  TBookAliasView* view = views()[0];
  EXPECT_EQ(view->getAlias(), static_cast<TBookAliasModel*>(kept));
  const CSize half = halfSize(1);
  // A quarter of 160 puts the left edge at 40; the view stands on the shelf's lower edge at 108.
  EXPECT_EQ(rectOf(view), CRect(CPoint(width() / 4, height() - half.cy), half));
  EXPECT_EQ(view->GetDlgCtrlID(), int(TBookAliasView::kId));
  EXPECT_TRUE(shelved->isAliased());
  EXPECT_EQ(user_->getMediumCount(), 1) << "the alias of a book on no shelf is taken off the user shelf";
  EXPECT_EQ(shelf_->getBooks().getSize(), 1);

  // The book leaves its shelf: its alias goes at once.
  shelfAt(0, 0)->removeMedium(shelved, true);
  // No message is pumped in between: the shelf hears of the removal and drops view and alias
  // within the call.
  EXPECT_TRUE(views().empty());
  EXPECT_EQ(user_->getMediumCount(), 0);
  EXPECT_FALSE(shelved->isAliased());
  EXPECT_EQ(shelf_->getBooks().getSize(), 0);
}

TEST_F(LastBooksShelf, DroppedBooksStayOnTheirShelfAndBecomeAliasesSideBySideOnceEach) {
  makeShelf();
  std::vector<TModelPtr<TBookModel>> books;
  // Styles 0 and 1 alternate, and the books stand at 0.0, 0.1 and so on up to 0.7 of their own
  // shelf.
  for (int i = 0; i < 8; ++i) books.push_back(book(i % 2, shelfAt(0, 1), 0.1f * float(i)));
  // Builds a selection as a drag would carry it. The width is not worked out from the icons, so it
  // has to be summed here from the half widths.
  auto dragged = [&](std::vector<int> which) {
    auto* selection = new TBookSelection;
    int size = 0;
    for (int i : which) {
      selection->getDDIconList()->add(new TDDIcon(books[i]));
      size += halfSize(books[i]->getBookStyle()).cx;
    }
    selection->setSelectionSize(size);
    return std::unique_ptr<TBookSelection>(selection);
  };
  // 0.3 of 160 is x 48.
  const int x30 = int(0.3f * float(width()));
  struct Case {
    const char* name;
    std::vector<int> books;
    bool accepted;
    std::vector<int> lefts;  // of the new views, in the selection's order
  } cases[] = {
      {"two books at 30 %", {0, 1}, true, {x30, x30 + halfSize(0).cx}},
      {"a book already aliased adds nothing", {1}, false, {}},
      {"only the new one of two, the others pushed aside", {1, 2}, true, {x30}},
  };
  // The rounds build on each other: the shelf holds 0, then 2, still 2, and finally 3 views. New
  // views start at index `before`.
  size_t before = 0;
  for (const Case& c : cases) {
    auto selection = dragged(c.books);
    EXPECT_EQ(shelf_->addAliases(selection.get(), CPoint(x30, 10)), c.accepted) << c.name;
    const auto shown = views();
    ASSERT_EQ(shown.size(), before + c.lefts.size()) << c.name;
    for (size_t i = 0; i < c.lefts.size(); ++i) {
      TBookAliasView* view = shown[before + i];
      EXPECT_EQ(rectOf(view).left, c.lefts[i]) << c.name << " #" << i;
      EXPECT_EQ(rectOf(view).Width(), halfSize(view->getBook()->getBookStyle()).cx) << c.name;
      EXPECT_TRUE(view->getBook()->isAliased()) << c.name;
      TModelPtr<TMediaContainerModel> parent;
      parent.Attach(view->getBook()->getParent());
      EXPECT_EQ(static_cast<TMediaContainerModel*>(parent), static_cast<TMediaContainerModel*>(shelfAt(0, 1)))
          << c.name << ": the book stays where it was";
    }
    // Checks each pair once. Neighbours that merely touch do not count as overlapping, because a
    // rectangle's right edge lies outside it.
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        CRect overlap;
        EXPECT_FALSE(overlap.IntersectRect(rectOf(shown[i]), rectOf(shown[j]))) << c.name << ": " << i << " and " << j;
      }
    before = shown.size();
  }
  // Books wider than the room left are refused whole.
  auto tooMany = dragged({3, 4, 5, 6, 7});
  // The three shortcuts already there stay as they are, and none of the five books is added,
  // neither as a view nor on the user shelf.
  EXPECT_FALSE(shelf_->addAliases(tooMany.get(), CPoint(x30, 10)));
  EXPECT_EQ(views().size(), before);
  EXPECT_EQ(user_->getMediumCount(), int(before));
}

TEST_F(LastBooksShelf, AClickOnAnAliasMakesItsBookCurrentAndADoubleClickGoesFromTheLibraryToTheBookStandOnly) {
  TModelPtr<TBookModel> shelved = book(0, shelfAt(1, 0), 0.0f);
  TModelPtr<TBookAliasModel> shortcut = alias(shelved, 0.5f);
  user_->addMedium(shortcut);
  makeShelf();
  ASSERT_EQ(views().size(), 1u);
  TBookAliasView* view = views()[0];
  // The press only records the alias, which a drag would then pick up; the book becomes current on
  // the release.
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_EQ(shelf_->getPressedAlias(), static_cast<TBookAliasModel*>(shortcut));
  EXPECT_FALSE(TBookUtils::isBookCurrent(shelved)) << "the press alone changes nothing";
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_TRUE(TBookUtils::isBookCurrent(shelved));
  EXPECT_EQ(view->getOpened(), 1);
  struct {
    int from, to;
  } modes[] = {{TContextModel::kLibraryMode, TContextModel::kBookStandMode},
               {TContextModel::kBookMode, TContextModel::kBookMode}};
  for (const auto& m : modes) {
    // Set anew in each round, because the first double click has already changed the mode.
    TContextModel::gContext->setViewMode(m.from, false);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(TContextModel::gContext->getViewMode(), m.to) << m.from;
  }
}

TEST_F(LastBooksShelf, AShortcutMovedAlongTheShelfTakesTheRoomMadeAndTheMenuRemovesIt) {
  TModelPtr<TBookModel> first = book(0, shelfAt(0, 2), 0.0f), second = book(1, shelfAt(0, 2), 0.5f);
  TModelPtr<TBookAliasModel> a = alias(first, 0.0f), b = alias(second, 0.5f);
  user_->addMedium(a);
  user_->addMedium(b);
  makeShelf();
  ASSERT_EQ(views().size(), 2u);
  TBookAliasView* moved = shelf_->findAliasView(a);
  ASSERT_NE(moved, nullptr);
  // Marks the shortcut as pressed, which is where the drag data below gets its alias from.
  moved->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  TDragAndDropBookAliasData data;
  data.m_aliases.add(shelf_->getPressedAlias());
  // Dropped over the other shortcut: it stands right after it.
  EXPECT_TRUE(shelf_->moveAliases(&data, CPoint(width() / 2 + 2, 10)));
  // The drop at x 82 falls on the second shortcut, which starts at 80, so the moved one goes to 80
  // plus that one's half width.
  const int expectedLeft = width() / 2 + halfSize(1).cx;
  EXPECT_EQ(rectOf(moved).left, expectedLeft);
  // The model has to follow the view: the new left edge is stored as a fraction again, hence the
  // tolerance.
  EXPECT_NEAR(a->getLocation(), float(expectedLeft) / float(width()), 1e-4);
  EXPECT_EQ(rectOf(moved).bottom, height() - TSystemShelfView::getAliasBottomMargin());

  // A block shorter than a pointer holds no drag data.
  HGLOBAL shortBlock = ::GlobalAlloc(GMEM_MOVEABLE, 2);
  EXPECT_EQ(TDragAndDropBookAliasData::fromBlock(shortBlock), nullptr);
  ::GlobalFree(shortBlock);

  // The context menu's command takes the shortcut off the user shelf; its view goes with it.
  TBookAliasView* other = shelf_->findAliasView(b);
  ASSERT_NE(other, nullptr);
  // A command from a menu has a zero high word and no control handle, so the id alone is the whole
  // message.
  other->SendMessage(WM_COMMAND, TBookAliasView::kRemoveCommand, 0);
  EXPECT_EQ(shelf_->findAliasView(b), nullptr);
  EXPECT_EQ(user_->getMediumCount(), 1);
  EXPECT_FALSE(second->isAliased());
}

TEST_F(LastBooksShelf, AFileDroppedOnAShortcutWhoseBookHasNoWindowBecomesAPageOfTheBookThroughAHiddenOne) {
  TModelPtr<TBookModel> bare = book(0, shelfAt(0, 3), 0.0f);
  TModelPtr<TBookAliasModel> shortcut = alias(bare, 0.0f);
  user_->addMedium(shortcut);
  makeShelf();
  TBookAliasView* view = shelf_->findAliasView(shortcut);
  ASSERT_NE(view, nullptr);
  // The hidden window is only needed when the book has none; with an icon already there the test
  // would not reach that path.
  ASSERT_EQ(TBookIcon::findIcon(bare), nullptr);
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp") + "/shortcut notes.txt";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("notes\n", file);
  std::fclose(file);
  {
    COleDataSource source;
    // The data source takes over the block, so it is not freed here.
    source.CacheGlobalData(CF_HDROP, tomelo::gui::makeDropFiles({path}, POINT{0, 0}));
    COleDataObject data;
    // FALSE keeps `data` from releasing the interface, which belongs to `source`; `source` is
    // declared first and so outlives it.
    data.Attach(source.GetDataObject(), FALSE);
    const DROPEFFECT effect = view->OnDragEnter(&data, 0, CPoint(2, 2));
    EXPECT_EQ(effect, DROPEFFECT_COPY) << "the book window's rule for files";
    TBookIcon* proxy = view->getProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->IsWindowVisible()) << "a hidden window of the book";
    EXPECT_EQ(proxy->getModel(), static_cast<TBookModel*>(bare));
    // The effect answered by OnDragOver is passed on to OnDrop, as in a real drag.
    EXPECT_TRUE(view->OnDrop(&data, view->OnDragOver(&data, 0, CPoint(2, 2)), CPoint(2, 2)));
  }
  tomelo::test::pumpMessages();  // a book without chapters takes the drop on its first level at once
  TModelPtr<TSummaryModel> summary;
  summary.Attach(bare->getSummary());
  EXPECT_EQ(titles(summary).size(), 1u);
  std::remove(path.c_str());
}

// A pointer-sized block holding the address, as the drags of the program offer their data.
template <class T>
HGLOBAL addressBlock(T* address) {
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof address);
  // Copies the pointer and not the object, so the object has to live until the drag is over.
  std::memcpy(::GlobalLock(block), &address, sizeof address);
  ::GlobalUnlock(block);
  return block;
}

TEST_F(LastBooksShelf, ADragOverTheShelfLinksBooksThatFitMovesShortcutsAndRefusesTheRest) {
  makeShelf();
  TModelPtr<TBookModel> shelved = book(0, shelfAt(0, 4), 0.0f);
  TBookSelection fits, tooWide;
  fits.getDDIconList()->add(new TDDIcon(shelved));
  fits.setSelectionSize(halfSize(0).cx);
  // It has no icons, only a width of 161 on a shelf of 160, so the width alone brings the refusal.
  tooWide.setSelectionSize(width() + 1);
  // Left empty: while dragging, the format alone is enough for the move effect.
  TDragAndDropBookAliasData shortcuts;
  struct {
    const char* name;
    CLIPFORMAT format;
    HGLOBAL block;
    DROPEFFECT effect;
  } cases[] = {{"books that fit", TBookSelection::gFormat, addressBlock(&fits), DROPEFFECT_LINK},
               {"books wider than the shelf", TBookSelection::gFormat, addressBlock(&tooWide), DROPEFFECT_NONE},
               {"a shortcut", TDragAndDropBookAliasData::format(), addressBlock(&shortcuts), DROPEFFECT_MOVE},
               {"a text", CF_TEXT, addressBlock("text"), DROPEFFECT_NONE}};
  for (const auto& c : cases) {
    COleDataSource source;
    source.CacheGlobalData(c.format, c.block);
    COleDataObject data;
    data.Attach(source.GetDataObject(), FALSE);
    EXPECT_EQ(shelf_->OnDragEnter(&data, 0, CPoint(10, 10)), c.effect) << c.name;
    EXPECT_EQ(shelf_->OnDragOver(&data, 0, CPoint(12, 10)), c.effect) << c.name << ": the effect is remembered";
    // Ends this drag, so that the remembered effect does not carry over into the next case.
    shelf_->OnDragLeave();
  }
  // Called for its effect only: the list checked after the drop must hold nothing asked for
  // earlier.
  soundsAsked();
  COleDataSource source;
  // A fresh block, since the one in the table went to the data source of its round; both hold the
  // address of `fits`.
  source.CacheGlobalData(TBookSelection::gFormat, addressBlock(&fits));
  COleDataObject data;
  data.Attach(source.GetDataObject(), FALSE);
  // The drop follows an enter, as in a real drag, so the shelf has already judged the data.
  shelf_->OnDragEnter(&data, 0, CPoint(10, 10));
  EXPECT_TRUE(shelf_->OnDrop(&data, DROPEFFECT_LINK, CPoint(10, 10)));
  EXPECT_EQ(soundsAsked(), (std::vector<int>{int(TLastBooksShelf::kDropSound)}));
  EXPECT_TRUE(shelved->isAliased());
  EXPECT_EQ(user_->getMediumCount(), 1);
}

}  // namespace
}  // namespace modes::test
