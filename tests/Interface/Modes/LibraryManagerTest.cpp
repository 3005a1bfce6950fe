// The library manager: the selection and the stored selection, the places books are given, the library object's
// new books and the rubber rectangles read back from the display's mask.
#include <gtest/gtest.h>

#include "Collections/TLockedArray.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TLGuiInterfaces.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {
namespace {

// Drives the static functions of TLibraryManager against the library that LibrarySession builds,
// and reads the results back from book windows, models, return values and mask pixels. The
// selection, the stored models, the remembered drop and the drag rectangles belong to the manager
// as a whole, not to an object a test could own, so LibrarySession has to reset them when a test
// ends. Book windows come from icon(), which keeps them for the destructor below.
class LibraryManagerTest : public LibrarySession {
 protected:
  // Runs before the LibrarySession destructor, so the windows go while the look and the library
  // still exist. A test may have destroyed a window already, hence the check of the handle; the
  // icon object is deleted in either case.
  ~LibraryManagerTest() override {
    for (TBookIcon* icon : icons_) {
      if (icon->GetSafeHwnd()) icon->DestroyWindow();
      delete icon;
    }
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
  }
  TBookIcon* icon(TBookModel* model, bool created = true) {
    if (created && !host_.GetSafeHwnd())
      host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr);
    icons_.push_back(new TBookIcon(model));
    if (created)
      icons_.back()->Create(nullptr, "icon", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 70), &host_, 0);
    return icons_.back();
  }
  int selected() { return TLibraryManager::getSelection() ? TLibraryManager::getSelection()->getSize() : 0; }

  CWnd host_;
  std::vector<TBookIcon*> icons_;
};

// A main frame without a window whose tool panel records the counts it is told.
class CountingPanel : public CPanelFrame {
 public:
  void ChangeBookSelection(int count) override { counts.push_back(count); }
  std::vector<int> counts;
};
// The frame is given the address of its own member as tool panel. The destructor clears the
// pointer because the member is destroyed before the base class destructor runs.
class PanelledFrame : public TTavuFrame {
 public:
  PanelledFrame() { m_pPanelFrame = &panel; }
  ~PanelledFrame() override { m_pPanelFrame = nullptr; }
  CountingPanel panel;
};

TEST_F(LibraryManagerTest, TheSelectionListsAWindowOnceGoesWithItsLastWindowAndTellsThePanelEveryCount) {
  PanelledFrame frame;
  AfxGetApp()->m_pMainWnd = &frame;
  TModelPtr<TBookModel> a = book(0), b = book(1);
  TBookIcon* one = icon(a);
  TBookIcon* two = icon(b);
  TLibraryManager::addBookInSelection(one);
  TLibraryManager::addBookInSelection(one);
  TLibraryManager::addBookInSelection(two);
  EXPECT_EQ(selected(), 2);
  EXPECT_EQ(one->getFrame().getState(), 1);
  TLibraryManager::removeBookFromSelection(one);
  EXPECT_EQ(one->getFrame().getState(), 0);
  TLibraryManager::removeBookFromSelection(two);
  EXPECT_EQ(TLibraryManager::getSelection(), nullptr);
  TLibraryManager::addBookInSelection(two);
  TLibraryManager::emptyBookSelection();
  TLibraryManager::emptyBookSelection();
  TLibraryManager::removeBookFromSelection(one);
  EXPECT_EQ(two->getFrame().getState(), 0);
  // The counts in order: 1 and 2 for the two windows added, 1 and 0 for their removal, 1 for the
  // second window added again and 0 for the emptying. The repeated add, the second emptying and
  // the removal of an unselected window report no count.
  EXPECT_EQ(frame.panel.counts, (std::vector<int>{1, 2, 1, 0, 1, 0}));
  AfxGetApp()->m_pMainWnd = nullptr;
}


TEST_F(LibraryManagerTest, LookupsSkipDestroyedWindowsAndTheStoredSelectionOutlivesThem) {
  TModelPtr<TBookModel> a = book(0), b = book(1);
  TBookIcon* one = icon(a);
  TBookIcon* two = icon(b);
  TLibraryManager::addBookInSelection(one);
  TLibraryManager::addBookInSelection(two);
  // Counted with the icon and the selection already in place, so the difference after storing is
  // the stored reference alone.
  const int before = countOf(a);
  TLibraryManager::storeSelection();
  TLibraryManager::storeSelection();
  EXPECT_EQ(countOf(a), before + 1);  // one reference per model, however often it is stored
  one->DestroyWindow();
  EXPECT_EQ(TLibraryManager::getSelectedBookIcon(a), nullptr);
  EXPECT_EQ(TLibraryManager::getSelectedBookIcon(b), two);
  two->DestroyWindow();
  EXPECT_TRUE(TLibraryManager::isBookModelStoredForSelection(a));
  EXPECT_TRUE(TLibraryManager::isBookModelStoredForSelection(b));
  // Emptying a selection forgets the stored models and the dropped books (destroyed windows left the selection).
  EXPECT_EQ(TLibraryManager::getSelection(), nullptr);
  TModelPtr<TBookModel> dropped = book(2), other = book(3);
  TLibraryManager::rememberDroppedBook(dropped);
  // Destroying the last window left no selection, so another book is selected to have one that can
  // be emptied.
  TLibraryManager::addBookInSelection(icon(other));
  TLibraryManager::emptyBookSelection();
  EXPECT_FALSE(TLibraryManager::isBookModelStoredForSelection(a));
  EXPECT_EQ(countOf(a), before);
  TLibraryManager::selectIfDropped(icon(dropped));
  EXPECT_EQ(TLibraryManager::getSelection(), nullptr);
}

TEST_F(LibraryManagerTest, ADroppedBookIsSelectedOnceItsWindowExists) {
  TModelPtr<TBookModel> dropped = book(0);
  TLibraryManager::rememberDroppedBook(dropped);
  TBookIcon* window = icon(dropped);
  TLibraryManager::selectIfDropped(window);
  EXPECT_EQ(TLibraryManager::getSelectedBookIcon(dropped), window);
  TLibraryManager::removeBookFromSelection(window);
  // The first call used up the memory of the drop; a second one for the same window must not
  // select it again.
  TLibraryManager::selectIfDropped(window);
  EXPECT_EQ(selected(), 0);
}

// Style 0's half width is 20 on the look's books area of 440: a book needs 1/22 of a shelf.
TEST_F(LibraryManagerTest, RoomOnAShelfIsTheFirstGapFromTheLeftThatTakesTheBook) {
  const float w = TLibraryManager::relativeWidth(book(0));
  ASSERT_FLOAT_EQ(w, 20.0f / 440.0f);
  // A location is the left edge as a fraction of the shelf. In the second row the books cover 0 to
  // w and 2w to 3w, so the gap from w to 2w fits exactly and wins over the free space further
  // right. In the third the gap is only 0.9w, and the book goes behind the one that ends at 1.9w +
  // w = 2.9w, about 0.132.
  struct Case {
    const char* what;
    std::vector<float> books;  // locations of style 0 books
    bool room;
    float at;
  } cases[] = {
      {"an empty shelf", {}, true, 0.0f},
      {"a gap of exactly the width", {0.0f, 2 * w, 0.5f}, true, w},
      {"a gap just too narrow, then the tail", {0.0f, 1.9f * w}, true, 2.9f * w},
      {"books to the end", {}, false, 0.0f},
  };
  int shelfIndex = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TModelPtr<TMediaShelfModel> shelf = shelfAt(1, shelfIndex++);
    if (!c.room)
      for (float at = 0; at + w < 1.0f; at += w) c.books.push_back(at);
    for (float at : c.books) held_.push_back(book(0, shelf, at));
    // No location is negative, so a place that was never written can't pass for the expected 0 of
    // the empty shelf.
    float location = -1;
    TModelPtr<TBookModel> placed = book(0);
    EXPECT_EQ(TLibraryManager::findRoomOnShelf(shelf, placed, &location), c.room);
    if (c.room) EXPECT_NEAR(location, c.at, 1e-5);
    EXPECT_EQ(TLibraryManager::hasRoomOnShelf(shelf, placed), c.room);
  }
}

TEST_F(LibraryManagerTest, TheNextMediumIsTheNearestAtOrAfterThePointOutsideTheExclusions) {
  TModelPtr<TMediaShelfModel> shelf = shelfAt(0, 0);
  TModelPtr<TBookModel> a = book(0, shelf, 0.1f), b = book(0, shelf, 0.4f), c = book(0, shelf, 0.7f);
  TPtrArray exclusions;
  exclusions.add(static_cast<TMediumModel*>(static_cast<TBookModel*>(b)));
  // With books at 0.1, 0.4 and 0.7, a search from 0.1 finds the book standing exactly there, and
  // one from 0.2 finds 0.4, or 0.7 when that one is excluded. From 0.71 there is none: the result
  // is false and the pointer stays null.
  struct Case {
    float from;
    TPtrArray* excluded;
    TBookModel* found;
  } cases[] = {{0.0f, nullptr, a}, {0.1f, nullptr, a}, {0.2f, nullptr, b}, {0.2f, &exclusions, c},
               {0.71f, nullptr, nullptr}};
  for (const Case& row : cases) {
    TModelPtr<TMediumModel> found;
    EXPECT_EQ(TLibraryManager::findNextMedium(shelf, row.from, row.excluded, &found), row.found != nullptr);
    EXPECT_EQ(static_cast<TMediumModel*>(found), static_cast<TMediumModel*>(row.found)) << row.from;
  }
}

TEST_F(LibraryManagerTest, ABookIsPlacedInTheCaseThatHoldsItElseFromTheCurrentCaseOn) {
  TContextModel* context = TContextModel::gContext;
  // Held already: that case, nothing changes.
  TModelPtr<TBookModel> held = book(0, shelfAt(2, 3), 0.5f);
  EXPECT_EQ(TLibraryManager::placeBook(context, held, true), 2);
  EXPECT_FLOAT_EQ(held->getLocation(), 0.5f);
  EXPECT_TRUE(caseChanges().empty());

  // The current case takes it: the context is set to it (unchanged, so nobody hears it).
  context->setBookCase(1, false);
  caseChanges();
  TModelPtr<TBookModel> first = book(1);
  EXPECT_EQ(TLibraryManager::placeBook(context, first, false), 1);
  EXPECT_EQ(TLibraryManager::findBookCase(first), 1);
  EXPECT_TRUE(caseChanges().empty());

  // The current case full: the next one, made current only when asked.
  fillCase(1);
  TModelPtr<TBookModel> second = book(0), third = book(0);
  EXPECT_EQ(TLibraryManager::placeBook(context, second, false), 2);
  EXPECT_EQ(context->getBookCase(), 1);
  // The book before was placed in case 2 without moving the context, so this search starts from
  // case 1 again and the recorder holds the single change from 1 to 2.
  EXPECT_EQ(TLibraryManager::placeBook(context, third, true), 2);
  EXPECT_EQ(caseChanges(), (std::vector<std::pair<int, int>>{{1, 2}}));

  // From case 2, case 0 comes after it; a full library has no room.
  fillCase(2);
  TModelPtr<TBookModel> fourth = book(0);
  EXPECT_EQ(TLibraryManager::placeBook(context, fourth, false), 0);
  fillCase(0);
  TModelPtr<TBookModel> homeless = book(0);
  // A free book without room anywhere gives 1, which is not a failure code, whereas a book that
  // already stands on a shelf gives E_INVALIDARG. The placeBook that finds no room leaves the book
  // on no shelf.
  EXPECT_EQ(TLibraryManager::canPlaceBook(context, homeless), 1);
  EXPECT_EQ(TLibraryManager::placeBook(context, homeless, true), -1);
  EXPECT_EQ(TLibraryManager::isBookOnShelf(homeless), -1);
  EXPECT_EQ(TLibraryManager::canPlaceBook(context, fourth), E_INVALIDARG);
}

TEST_F(LibraryManagerTest, TheLibraryObjectMakesBooksWhereTheIndexesAskAndKeepsNoneItCannotPlace) {
  const std::string module = tomelo::test::binDir() + "/libTLGui.so";
  ASSERT_EQ(tomelo::com::registerServerModule(module, true), S_OK);
  // Takes the registration back even when a failed ASSERT leaves the test early. It is declared
  // before gui, so the library object is released before its module is unregistered.
  struct Unregister {
    std::string path;
    ~Unregister() { tomelo::com::registerServerModule(path, false); }
  } unregister{module};
  CComPtr<ILibraryGUI> gui;
  ASSERT_EQ(gui.CoCreateInstance(CLSID_TLibraryGUI), S_OK);
  EXPECT_EQ(gui->createBook(0, -1, -1, nullptr), E_INVALIDARG);
  const int books = libraryObjects("TBook");
  fillCase(0);
  const int filled = libraryObjects("TBook");
  // An index of -1 leaves the choice to the library object, and an expected shelf of -1 beside a
  // real case means that the shelf isn't checked. Only the row that names both a case and a full
  // shelf fails; the others without a book return S_OK and set the pointer to 0.
  struct Case {
    LONG caseIndex, shelfIndex;
    HRESULT result;
    int inCase;  // -1: no book
    int onShelf;
  } cases[] = {
      {-1, -1, S_OK, 1, -1},   // the current case 0 is full: case 1
      {-1, 2, S_OK, 1, 2},     // shelf 2 of the first case with room there
      {2, -1, S_OK, 2, 0},     // the first shelf of case 2
      {2, 4, S_OK, 2, 4},
      {0, 1, E_FAIL, -1, -1},  // explicit and full
      {0, -1, S_OK, -1, -1},   // a full case: no book, no failure
      {-1, 9, S_OK, -1, -1},   // no case has that shelf
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caseIndex << ", " << c.shelfIndex);
    LONG_PTR out = 1;
    EXPECT_EQ(gui->createBook(3, c.caseIndex, c.shelfIndex, &out), c.result);
    if (c.inCase < 0) {
      EXPECT_EQ(out, 0);
      continue;
    }
    ASSERT_NE(out, 0);
    ++made;
    TModelPtr<TBookModel> created;
    // The number is a pointer with a reference already counted for the caller. Attach takes that
    // reference over without adding one, and the smart pointer releases it at the end of the
    // round.
    created.Attach(reinterpret_cast<TBookModel*>(out));
    EXPECT_EQ(created->getBookStyle(), 3);
    EXPECT_EQ(TLibraryManager::findBookCase(created), c.inCase);
    if (c.onShelf >= 0) {
      TModelPtr<TMediaContainerModel> parent;
      parent.Attach(created->getParent());
      EXPECT_EQ(parent->getLocation(), c.onShelf);
    }
  }
  EXPECT_EQ(libraryObjects("TBook"), filled + made);
  EXPECT_GT(filled, books);
  // A full library: no book and no failure, and nothing left behind.
  fillCase(1);
  fillCase(2);
  const int full = libraryObjects("TBook");
  LONG_PTR out = 1;
  EXPECT_EQ(gui->createBook(0, -1, -1, &out), S_OK);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(libraryObjects("TBook"), full);
}

// ---- drag feedback ----

// How many pixels of the display's mask are set inside a rectangle, and in all.
int maskPixels(const CRect& area) {
  HDC display = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  int set = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) set += ::GetPixel(display, x, y) != 0;
  ::DeleteDC(display);
  return set;
}
int allMaskPixels() { return maskPixels(CRect(0, 0, 400, 300)); }

TEST_F(LibraryManagerTest, RubberRectanglesFollowTheDragPointOnceEachAndEraseToAnEmptyMask) {
  TModelPtr<TBookModel> a = book(0), b = book(1);
  TBookIcon* one = icon(a);
  TBookIcon* two = icon(b);
  two->MoveWindow(30, 0, 20, 70);
  TBookSelection selection;
  auto* icons = new TPtrArray;
  icons->add(new TDDIcon(one, CPoint(5, 5), a));
  icons->add(new TDDIcon(two, CPoint(5, 5), b));
  selection.setDDIconList(icons);
  COleDataSource source;
  // What is dragged is the address of the selection, not a copy, so the selection must outlive the
  // data object.
  TBookSelection* address = &selection;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof address);
  *static_cast<TBookSelection**>(::GlobalLock(block)) = address;
  ::GlobalUnlock(block);
  source.CacheGlobalData(TBookSelection::gFormat, block);
  COleDataObject data;
  data.Attach(source.GetDataObject(), FALSE);

  ASSERT_EQ(allMaskPixels(), 0);
  const auto* first = static_cast<TDDIcon*>(icons->getAt(0));
  const auto* second = static_cast<TDDIcon*>(icons->getAt(1));
  // The frames move without an erase between the points, so the empty mask at the end also proves
  // that the frames at the earlier points were removed.
  for (CPoint at : {CPoint(100, 100), CPoint(140, 120), CPoint(60, 90)}) {
    TLibraryManager::setDragSelection(&data, at.x, at.y);
    TLibraryManager::showBookSelection(SW_HIDE);
    for (int i = 0; i < 2; ++i) {
      const TDDIcon* dragged = i ? second : first;
      CRect expected = dragged->getRect();
      // Keeps the size and moves the top left corner to the drag point plus the icon's offset.
      // With an offset of -5, say, the point 100 gives a left edge of 95 wherever the rectangle
      // stood before.
      expected.OffsetRect(at.x + dragged->getXOffset() - expected.left, at.y + dragged->getYOffset() - expected.top);
      EXPECT_EQ(TLibraryManager::getDragRect(i), expected);
      // One dotted frame: its corners set, its inside clear.
      EXPECT_GT(maskPixels(CRect(expected.left, expected.top, expected.right, expected.top + 1)), 0);
      CRect inside = expected;
      // Takes off the frame's own line, one pixel on each side; a thicker line or a leftover frame
      // crossing this area would show up in the rest.
      inside.DeflateRect(1, 1);
      EXPECT_EQ(maskPixels(inside), 0);
    }
  }
  const int drawn = allMaskPixels();
  // The same point again draws nothing.
  TLibraryManager::setDragSelection(&data, 60, 90);
  TLibraryManager::showBookSelection(SW_HIDE);
  EXPECT_EQ(allMaskPixels(), drawn);
  TLibraryManager::eraseDragRects();
  EXPECT_EQ(allMaskPixels(), 0);
  EXPECT_TRUE(TLibraryManager::getDragRect(0).IsRectEmpty());
  selection.setDDIconList(nullptr);
}

TEST_F(LibraryManagerTest, TheDropSourceHidesTheSelectedWindowsForAMoveOnly) {
  TModelPtr<TBookModel> a = book(0);
  TBookIcon* one = icon(a);
  TLibraryManager::addBookInSelection(one);
  TBookDropSource source;
  // The steps run on one window, so it is hidden and shown in turn. The move bit decides: move
  // with copy hides like move alone, and copy alone or no effect brings the window back.
  struct Step {
    DROPEFFECT effect;
    bool visible;
  } steps[] = {{DROPEFFECT_MOVE, false}, {DROPEFFECT_COPY, true}, {DROPEFFECT_MOVE | DROPEFFECT_COPY, false},
               {DROPEFFECT_NONE, true}};
  for (const Step& step : steps) {
    EXPECT_EQ(source.GiveFeedback(step.effect), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(one->IsWindowVisible() != FALSE, step.visible) << step.effect;
  }
}

}  // namespace
}  // namespace modes::test
