// The shelf window on a real library with the shipped look: its place in the case, its book windows from the model,
// the rebuild, the clicks on its name and beside it, its colour, menu and rename.
#include <gtest/gtest.h>

#include <algorithm>

#include "Data/Models/LibraryTransaction.h"
#include "Data/TMedium.h"
#include "Interface/Utils/TBookStyles.h"
#include "tests/Interface/Modes/ShelfSession.h"
#include "tests/support/MessageLog.h"

namespace modes::test {
namespace {

using tomelo::test::pumpMessages;

// Drives shelf windows inside a real case window and checks them from outside: positions,
// selection, pixels, menu and name editor. A test puts books on the shelf models through the base
// session, opens a case, then either changes a model or sends the shelf a window message, and
// reads back both the windows and the models. Books may be added before openCase, so that building
// the shelves has to pick them up, or after it, so that the model's change has to reach an
// existing shelf. The current book and the selection are shared by all views, so tests that depend
// on them set them up first.
class ShelfViewTest : public ShelfSession {
 protected:
  // The message is sent, not posted, so the shelf has handled the click by the time this returns.
  // The point is in the window's client pixels, which is why callers convert logical rectangles
  // with LPtoDP first.
  static void click(CWnd* window, UINT message, CPoint at, UINT flags = MK_LBUTTON) {
    window->SendMessage(message, flags, MAKELPARAM(at.x, at.y));
  }
  static CPoint nameCentre(TShelfView* shelf) { return shelf->LPtoDP(shelf->getNameRect()).CenterPoint(); }
  // Takes the list by value so that it can sort its own copy. It serves checks where only the set
  // of selected books matters and not the order in which they were selected.
  static std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ShelfViewTest, ShelvesSpanTheirCaseAndEachStartsWhereTheOneAboveEnds) {
  TCaseView* bookCase = openCase();
  // Fatal on a mismatch, because the loop below asks for shelves 0 to 4 by index.
  ASSERT_EQ(bookCase->shelfCount(), 5);
  CRect client;
  bookCase->GetClientRect(&client);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TShelfView* shelf = bookCase->getShelf(i);
    const CRect r = rectIn(shelf, bookCase);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, client.right);
    // Shelf 0 has none above it. Each later one must start exactly at the bottom edge of its
    // predecessor, so a gap or an overlap of a single pixel fails.
    if (i) EXPECT_EQ(r.top, rectIn(bookCase->getShelf(i - 1), bookCase).bottom);
    // With no book on it, a shelf has the whole width of the books area free.
    EXPECT_EQ(shelf->getFreeWidth(), TShelfView::getBooksArea().Width());
    EXPECT_STREQ(shelf->getShelfName(), shelfAt(0, i)->getName());
  }
}

TEST_F(ShelfViewTest, ABookWindowStandsOnTheAreaBottomAtItsLocationAndGivesItsWidthBack) {
  TShelfView* shelf = openCase()->getShelf(0);
  const CRect area = TShelfView::getBooksArea();
  const int W = area.Width();
  // Listed out of location order on purpose: the books are added as end, start, third, system,
  // while the window order checked below has to follow the location.
  struct Case {
    const char* name;
    int style;
    float location;
  } cases[] = {{"end", 1, 0.9f}, {"start", 0, 0.0f}, {"third", 2, 1.0f / 3.0f}, {"system", -1, 0.5f}};
  std::vector<TModelPtr<TBookModel>> books;
  int used = 0;
  // The case is already open here, so the windows must come from the models' additions and not
  // from building the shelves.
  for (const Case& c : cases) books.push_back(named(c.name, c.style, shelfAt(0, 0), c.location));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBookStyle* style = TBookStyles::findBookStyle(c.style);
    ASSERT_NE(style, nullptr);
    // The index is the distance of c from the start of the array. That works only while c is a
    // reference; a copy would have an unrelated address.
    TBookIcon* icon = shelf->findBookIcon(books[&c - cases]);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetDlgCtrlID(), 22031);
    EXPECT_TRUE(icon->IsWindowVisible());
    EXPECT_EQ(icon->getLibraryFlag(), 1);
    // A location is a fraction of the area's width, cut to whole units and counted from the area's
    // left edge. The top is the area's bottom less the book's height on the shelf, so books of
    // different heights share one base line.
    EXPECT_EQ(icon->getLogicalPoint(),
              CPoint(area.left + int(float(W) * c.location), area.bottom - style->getHalfHeight()));
    EXPECT_EQ(icon->getLogicalSize(), CSize(style->getHalfWidth(), style->getHalfHeight()));
    EXPECT_EQ(icon->getLogicalSpace(), CSize(style->getWidth(), style->getHeight()));
    used += style->getHalfWidth();
  }
  EXPECT_EQ(shelf->getFreeWidth(), W - used);
  // The numbers fit an area that starts at 20 and is 440 wide: 0.5 gives 20 + 220 = 240, and a
  // third gives 20 + 146 = 166 because 146.67 is cut, not rounded.
  EXPECT_EQ(bookLines(shelf), (std::vector<std::string>{"start 20 40", "third 166 186", "system 240 264", "end 416 436"}));
  for (auto& b : books) shelfAt(0, 0)->removeMedium(b, true);
  EXPECT_EQ(shelf->getBookIconCount(), 0);
  EXPECT_EQ(shelf->getFreeWidth(), W);
}

TEST_F(ShelfViewTest, EqualLocationsKeepTheOrderAddedAndARemovalByLocationTakesOnlyTheFirst) {
  TShelfView* shelf = openCase()->getShelf(0);
  // Both books get the same location, so their lines show the same pixels and only the order of
  // adding tells them apart.
  TModelPtr<TBookModel> first = named("first", 0, shelfAt(0, 0), 0.5f), second = named("second", 1, shelfAt(0, 0), 0.5f);
  // Added again, by the model and straight to the shelf: still one window.
  shelfAt(0, 0)->addMedium(first);
  EXPECT_EQ(shelf->createBookIcon(first), nullptr);
  EXPECT_EQ(bookLines(shelf), (std::vector<std::string>{"first 240 260", "second 240 260"}));
  // This takes a window only. The shelf's model still lists both books, which the loop at the end
  // relies on.
  shelf->removeBookIconAtLocation(0.5f);
  EXPECT_EQ(bookLines(shelf), std::vector<std::string>{"second 240 260"});
  // No book stands at a quarter of the width, so nothing may go.
  shelf->removeBookIconAtLocation(0.25f);
  EXPECT_EQ(shelf->getBookIconCount(), 1);
  // The model's removal by location names the medium it took: "first", whose window went already.
  for (const char* left : {"second", ""}) {
    TModelPtr<TMediumModel> taken;
    taken.Attach(shelfAt(0, 0)->removeMediumAt(0.5f, 0.0001f));
    EXPECT_EQ(shelf->getBookIconCount() ? std::string(shelf->getBookIconAt(0)->getModel()->getName()) : "", left);
  }
}

// The rebuild is the one openCase does: everything here is prepared before the case exists, so its
// shelves start from the models, the current book and the stored selection.
TEST_F(ShelfViewTest, ARebuildDropsMediaStandingElsewhereAndSelectsTheCurrentAndTheStoredBooks) {
  TModelPtr<TBookModel> current = named("current", 0, shelfAt(0, 0), 0.1f);
  TModelPtr<TBookModel> stored = named("stored", 0, shelfAt(0, 0), 0.3f);
  TModelPtr<TBookModel> plain = named("plain", 0, shelfAt(0, 0), 0.5f);
  // Listed by shelf 0 while it stands on shelf 1.
  TModelPtr<TBookModel> stray = named("stray", 0, shelfAt(0, 0), 0.7f);
  {
    tldata::UpdateTransaction level;
    // The parent is changed on the database object, past both shelf models, so shelf 0 goes on
    // listing the book.
    stray->getDBMedium()->setParent(shelfAt(0, 1)->getDBMediaContainer());
    level.commit();
  }
  TContextModel::gContext->setBook(current, false);
  // Selected in a view that went.
  host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 700, nullptr, nullptr);
  // This icon exists only to leave "stored" in the stored selection. It is taken out of the live
  // selection again before it is deleted, since the selection holds plain pointers to icons. If
  // "stored" is selected afterwards, that can only come from what storeSelection kept.
  auto* before = new TBookIcon(stored, 1);
  before->Create(nullptr, "icon", WS_CHILD, CRect(0, 0, 10, 10), &host_, 0);
  TLibraryManager::addBookInSelection(before);
  TLibraryManager::storeSelection();
  TLibraryManager::removeBookFromSelection(before);
  before->DestroyWindow();
  delete before;
  TShelfView* shelf = openCase()->getShelf(0);
  EXPECT_EQ(bookLines(shelf), (std::vector<std::string>{"current 64 84", "stored 152 172", "plain 240 260"}));
  // The stray is gone from the model's list too, not just left without a window.
  EXPECT_EQ(shelfAt(0, 0)->getMediumCount(), 3);
  TModelPtr<TMediaContainerModel> parent;
  parent.Attach(stray->getParent());
  EXPECT_EQ(parent, shelfAt(0, 1)) << "the book keeps its shelf";
  EXPECT_EQ(sorted(selectedNames()), (std::vector<std::string>{"current", "stored"}));
}

TEST_F(ShelfViewTest, ClicksOnTheNameSelectTheShelfThenLeaveOnlyTheCurrentBookAndCtrlKeepsOtherShelves) {
  TModelPtr<TBookModel> a = named("a", 0, shelfAt(0, 0), 0.1f), b = named("b", 0, shelfAt(0, 0), 0.5f);
  TModelPtr<TBookModel> c = named("c", 0, shelfAt(0, 1), 0.1f);
  TCaseView* bookCase = openCase();
  TShelfView* shelf = bookCase->getShelf(0);
  TContextModel::gContext->setBook(a, false);
  // The steps run on one another's result. With a current: {a, c} becomes {a, b} because c is on
  // another shelf; the whole shelf selected shrinks to {a}; {a} grows to {a, b} again; and with
  // Ctrl {a, c} becomes {a, b, c}.
  struct Step {
    const char* what;
    bool selectOther;  // c's window selected first
    UINT flags;
    std::vector<std::string> selected;
  } steps[] = {
      {"first click", true, MK_LBUTTON, {"a", "b"}},
      {"second click", false, MK_LBUTTON, {"a"}},
      {"third click", false, MK_LBUTTON, {"a", "b"}},
      {"with Ctrl", true, MK_LBUTTON | MK_CONTROL, {"a", "b", "c"}},
  };
  TLibraryManager::emptyBookSelection();
  TLibraryManager::addBookInSelection(shelf->findBookIcon(a));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.selectOther) {
      // The Ctrl step needs b out first: the third click leaves a and b selected, and a click on a
      // fully selected shelf would shrink the selection instead of filling it. In the first step b
      // is not selected yet.
      TLibraryManager::removeBookFromSelection(shelf->findBookIcon(b));
      TLibraryManager::addBookInSelection(bookCase->getShelf(1)->findBookIcon(c));
    }
    click(shelf, WM_LBUTTONDOWN, nameCentre(shelf), s.flags);
    EXPECT_EQ(sorted(selectedNames()), s.selected);
  }
}

TEST_F(ShelfViewTest, AClickBesideTheBooksKeepsOnlyTheCurrentBookAndGoesOnToTheCase) {
  TModelPtr<TBookModel> a = named("a", 0, shelfAt(2, 0), 0.1f), b = named("b", 0, shelfAt(2, 1), 0.5f);
  // Starts from another case than the one opened, so that the later value 2 can only come from the
  // click.
  TContextModel::gContext->setBookCase(0, false);
  TCaseView* bookCase = openCase(2);
  TContextModel::gContext->setBook(a, false);
  TLibraryManager::addBookInSelection(bookCase->getShelf(1)->findBookIcon(b));
  TShelfView* shelf = bookCase->getShelf(0);
  const CRect area = shelf->LPtoDP(TShelfView::getBooksArea());
  // The upper right corner of the area is clear of a, which stands near the left end at 0.1.
  click(shelf, WM_LBUTTONDOWN, CPoint(area.right - 2, area.top + 2));
  EXPECT_EQ(selectedNames(), std::vector<std::string>{"a"});
  EXPECT_EQ(TContextModel::gContext->getBookCase(), 2) << "the case had the click";
  click(shelf, WM_LBUTTONDBLCLK, CPoint(area.right - 2, area.top + 2));
  EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kBookStandMode);
}

TEST_F(ShelfViewTest, AColourOutsideTheEightIsRepairedTo7WithNothingDrawnAndEachPlateShowsItsColour) {
  TShelfView* shelf = openCase()->getShelf(0);
  shelf->Invalidate();
  const CRect name = shelf->getNameRect();
  struct Case {
    uint32_t stored;
    uint32_t after;
    COLORREF plate;  // at the name box's left end, white where nothing is drawn
  } cases[] = {{3, 3, RGB(0x60, 0xB0, 0x60)}, {0, 0, RGB(0xD0, 0x60, 0x50)}, {6, 6, RGB(0xA0, 0xA0, 0xA0)},
               {7, 7, RGB(255, 255, 255)},    {8, 7, RGB(255, 255, 255)},    {uint32_t(-1), 7, RGB(255, 255, 255)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    shelfAt(0, 0)->setColor(c.stored);
    Canvas canvas(shelf, 600, 300);
    // With one unit to the pixel, the name box's logical coordinates can be used directly in
    // GetPixel.
    canvas.dc.SetMapMode(MM_TEXT);
    shelf->OnDraw(&canvas.dc);
    EXPECT_EQ(shelfAt(0, 0)->getColor(), c.after);
    // Colour 7 and a repaired colour both give white here, so this pixel cannot tell them apart.
    // The named shelf below covers the repaired case.
    EXPECT_EQ(canvas.dc.GetPixel(name.left + 2, name.CenterPoint().y), c.plate);
  }
  // A repaired colour draws nothing at all, not even the name.
  shelfAt(0, 0)->setName("Poems");
  shelfAt(0, 0)->setColor(9);
  Canvas canvas(shelf, 600, 300);
  shelf->OnDraw(&canvas.dc);
  bool blank = true;
  for (int x = name.left; x < name.right && blank; x += 2)
    for (int y = name.top; y < name.bottom && blank; ++y) blank = canvas.dc.GetPixel(x, y) == RGB(255, 255, 255);
  EXPECT_TRUE(blank);
}

TEST_F(ShelfViewTest, TheMenuChecksTheColourAtItsPositionAndItsCommandsSetTheColour) {
  TShelfView* shelf = openCase()->getShelf(0);
  // None of the starting colours is 2, the one the chooser picks, so ending on 2 shows that the
  // command took effect.
  for (uint32_t colour : {0u, 4u, 7u}) {
    SCOPED_TRACE(colour);
    shelfAt(0, 0)->setColor(colour);
    std::vector<int> checked;
    int count = 0;
    UINT first = 0;
    // Stands in for the user: it inspects the menu while it is open, then returns the command to
    // run.
    tomelo::gui::SetMenuChooser([&](HMENU menu, HWND) -> UINT {
      count = GetMenuItemCount(menu);
      first = GetMenuItemID(menu, 0);
      for (int i = 0; i < count; ++i)
        if (GetMenuState(menu, i, MF_BYPOSITION) & MF_CHECKED) checked.push_back(i);
      return TShelfView::kFirstColorCommand + 2;
    });
    shelf->SendMessage(WM_CONTEXTMENU, WPARAM(shelf->m_hWnd), MAKELPARAM(10, 10));
    pumpMessages();
    EXPECT_EQ(count, 10);
    EXPECT_EQ(first, TShelfView::kRenameCommand);
    // Position 0 is the rename command and the colours start at position 2, so colour 4 is checked
    // at position 6.
    EXPECT_EQ(checked, std::vector<int>{int(colour) + 2});
    EXPECT_EQ(shelfAt(0, 0)->getColor(), 2u);
  }
  // Sent straight to the shelf without a menu. The offset from the first colour command is the
  // colour, and the number just below the range must leave it alone.
  shelf->SendMessage(WM_COMMAND, TShelfView::kFirstColorCommand + 7, 0);
  EXPECT_EQ(shelfAt(0, 0)->getColor(), 7u);
  shelf->SendMessage(WM_COMMAND, TShelfView::kFirstColorCommand - 1, 0);
  EXPECT_EQ(shelfAt(0, 0)->getColor(), 7u) << "15790 does nothing";
}

TEST_F(ShelfViewTest, TheNameAndColourEventsRepaintTheShelf) {
  TShelfView* shelf = openCase()->getShelf(0);
  // Clears whatever is waiting to be painted, makes the change and looks at the update region at
  // once. Pumping messages after the change would let the shelf paint and empty the region before
  // it is read.
  const auto repaintAsked = [shelf](auto change) {
    pumpMessages();
    shelf->ValidateRect(nullptr);
    change();
    CRect update;
    return ::GetUpdateRect(shelf->m_hWnd, &update, FALSE) && !update.IsRectEmpty();
  };
  EXPECT_TRUE(repaintAsked([&] { shelfAt(0, 0)->setName("Essays"); }));
  EXPECT_STREQ(shelf->getShelfName(), "Essays");
  EXPECT_TRUE(repaintAsked([&] { shelfAt(0, 0)->setColor(5); }));
  // The control: without a change the region stays empty, so the two results above are not
  // leftovers.
  EXPECT_FALSE(repaintAsked([] {}));
}

TEST_F(ShelfViewTest, RenameEditsTheNameOverItsBoxAndAnEmptyTextKeepsIt) {
  TShelfView* shelf = openCase()->getShelf(0);
  shelfAt(0, 0)->setName("Novels");
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {{"Poetry", "Poetry"}, {"", "Poetry"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shelf->SendMessage(WM_COMMAND, TShelfView::kRenameCommand, 0);
    CWnd* editor = shelf->GetDlgItem(TShelfView::kEditId);
    ASSERT_NE(editor, nullptr);
    CRect expected = shelf->LPtoDP(shelf->getNameRect());
    // The editor stands out from the name box by two pixels on every side.
    expected.InflateRect(2, 2);
    EXPECT_EQ(rectIn(editor, shelf), expected);
    CString shown;
    editor->GetWindowText(shown);
    EXPECT_STREQ(shown, shelfAt(0, 0)->getName());
    editor->SetWindowText(c.typed);
    // Moving the focus away ends the edit. The editor is then looked up again by its id, because
    // the old pointer may no longer be used once its window has gone.
    host_.SetFocus();
    pumpMessages();
    EXPECT_EQ(shelf->GetDlgItem(TShelfView::kEditId), nullptr);
    EXPECT_STREQ(shelfAt(0, 0)->getName(), c.name);
    EXPECT_STREQ(shelf->getShelfName(), c.name);
  }
}

}  // namespace
}  // namespace modes::test
