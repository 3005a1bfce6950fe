// Drops on a shelf against a real library: the effects at enter and over, books placed from the drop point with room
// made beside it, files, addresses and pages handed to the wizards after the drag, a trashed book restored, and the
// placing of the wizard's book by a click in the case selector.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Collections/TLockedArray.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TTrash.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "tests/Interface/Wizard/WizardRuns.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Main/DragOffer.h"
#include "tests/Interface/Modes/ShelfSession.h"
#include "tests/support/MessageLog.h"

namespace modes::test {
namespace {

using tomelo::test::pumpMessages;

using Drag = tlgui::test::DragOffer;

// Drives a shelf's drop handlers directly with prepared offers instead of a real drag loop. A test
// puts books on the library's shelves, opens the case, fills a Drag and calls OnDragEnter,
// OnDragOver, OnDrop or dropSelectionAt on the shelf. It then compares the effects returned, the
// book positions, the wizard sheets, the message boxes and the sounds. Those records add up until
// they are read, so tests read them once before a drop to discard what the preparation left.
// Dropped files reach the wizard through the message queue, so their results show only after
// pumpMessages.
class ShelfDropsTest : public ShelfSession {
 protected:
  // Registers the clipboard formats before a test body builds its first offer.
  ShelfDropsTest() { TOleDataObject::RegisterClipboardFormatA(); }
  // Wizard mode lives in the shared context, so it is reset here, which also covers a test that
  // stopped at a failed assertion. The folder is removed only if a test set its path.
  ~ShelfDropsTest() override {
    TContextModel::gContext->setWizardMode(false);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // A selection of those books, each 20 pixels wide, grabbed at their left edge.
  static void select(TBookSelection& selection, std::initializer_list<TBookModel*> books) {
    auto* icons = new TPtrArray;
    // The size is the sum of the books' widths, which is what the shelf must find room for: two
    // books of 20 give 40.
    int size = 0;
    for (TBookModel* book : books) {
      icons->add(new TDDIcon(book));
      size += TShelfView::getBookWidth(book);
    }
    selection.setDDIconList(icons);
    selection.setSelectionSize(size);
  }
  // The wizards' sheets opened since the last call (cancelled unless the test finishes them).
  std::vector<std::string> wizardCalls() { return runs_.take(); }
  // How many boxes said a dropped archive is no book file.
  static size_t notABookFile() {
    size_t n = 0;
    // Caption and text are joined by one "or", so a box that has the words in both adds 1, not 2.
    for (const auto& r : tomelo::headless::Recorded()) n += r.caption.find("Not a book file") != std::string::npos ||
                                                              r.text.find("Not a book file") != std::string::npos;
    // Emptying the record makes each call count only the boxes shown since the one before.
    tomelo::headless::ClearRecorded();
    return n;
  }
  wizard::test::WizardRuns runs_;
  // Fills shelf (0, 0) with books of 20 from the left until `free` pixels are left.
  void fillLeaving(int free) {
    // Works in steps of 20, so exactly `free` pixels stay empty only if W - free is a multiple of
    // 20; otherwise up to 19 more do. In an area 440 wide with 40 to leave, the last book starts
    // at 380 and ends at 400. held_ keeps the books referenced.
    const int W = TShelfView::getBooksArea().Width();
    for (int x = 0; x + 20 <= W - free; x += 20) held_.push_back(named("f", 0, shelfAt(0, 0), at(x)));
  }
  // A new page whose behaviour holds those flags.
  TModelPtr<TPageModel> pageWith(LONG behaviour) {
    TModelPtr<TPageModel> page = newPage("dragged");
    TModelPtr<TPropertyObjectModel> properties;
    properties.Attach(page->getDefaultProperty(true));
    properties->putLong("Behaviour", behaviour);
    return page;
  }
  // The drag handlers and mouse messages take device points while the expected positions are
  // logical. This converts a logical x, at half the height of the books' area.
  CPoint device(TShelfView* shelf, int logicalX) {
    return shelf->LPtoDP(CPoint(logicalX, TShelfView::getBooksArea().CenterPoint().y));
  }

  std::filesystem::path folder_;
};

TEST_F(ShelfDropsTest, EnterAndOverGiveTheTablesEffectsWithScriptAndMailAddressesRefused) {
  // The dragged books stand on another shelf, so they take no room on shelf (0, 0), where the
  // drops are tried.
  TModelPtr<TBookModel> d1 = named("d1", 0, shelfAt(1, 0), 0.1f), d2 = named("d2", 0, shelfAt(1, 0), 0.5f);
  TBookSelection two, one;
  select(two, {d1, d2});
  select(one, {d1});
  TDragAndDropPageData movable, fixed, uncopiable;
  movable.addPage(pageWith(0));
  fixed.addPage(pageWith(PAGE_NOT_MOVABLE));
  uncopiable.addPage(pageWith(PAGE_NOT_COPYABLE));
  // 40 pixels free: the pair fits exactly.
  fillLeaving(40);
  TShelfView* shelf = openCase()->getShelf(0);
  ASSERT_EQ(shelf->getFreeWidth(), 40);
  TBookSelection wide;
  select(wide, {d1, d2});
  // The same two books, but one pixel wider than the gap: the shelf has to judge by the
  // selection's size, not by adding up its books.
  wide.setSelectionSize(41);

  // One row is one offer with the keys held. Without Ctrl, pages are to be moved, so
  // PAGE_NOT_MOVABLE refuses them; with MK_CONTROL they are to be copied and PAGE_NOT_COPYABLE
  // does. Script and mail addresses are refused in either letter case, and a script text refuses
  // the files offered with it. Only books that fit highlight the shelf.
  struct Case {
    const char* what;
    std::function<void(Drag&)> offer;
    DWORD keys;
    DROPEFFECT enter, over;
    bool highlighted;
  } cases[] = {
      {"books that fit exactly", [&](Drag& d) { d.books(&two); }, 0, DROPEFFECT_MOVE, DROPEFFECT_MOVE, true},
      {"one pixel more", [&](Drag& d) { d.books(&wide); }, 0, DROPEFFECT_NONE, DROPEFFECT_NONE, false},
      {"files", [](Drag& d) { d.files({"/tmp/a.txt"}); }, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, false},
      {"an address", [](Drag& d) { d.address("http://example.com/"); }, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, false},
      {"a mail address", [](Drag& d) { d.address("mailto:someone@example.com"); }, 0, DROPEFFECT_NONE, DROPEFFECT_NONE,
       false},
      {"a mail address in capitals", [](Drag& d) { d.address("MAILTO:someone@example.com"); }, 0, DROPEFFECT_NONE,
       DROPEFFECT_NONE, false},
      {"a script", [](Drag& d) { d.address("javascript:alert(1)"); }, 0, DROPEFFECT_NONE, DROPEFFECT_NONE, false},
      {"a script in mixed case", [](Drag& d) { d.address("JavaScript:alert(1)"); }, 0, DROPEFFECT_NONE, DROPEFFECT_NONE,
       false},
      {"files with a script text", [](Drag& d) { d.files({"/tmp/a.txt"}).text("vbscript:x"); }, 0, DROPEFFECT_NONE,
       DROPEFFECT_NONE, false},
      {"movable pages", [&](Drag& d) { d.pages(movable); }, 0, DROPEFFECT_MOVE, DROPEFFECT_MOVE, false},
      {"pages with Ctrl", [&](Drag& d) { d.pages(movable); }, MK_CONTROL, DROPEFFECT_COPY, DROPEFFECT_COPY, false},
      {"unmovable pages", [&](Drag& d) { d.pages(fixed); }, 0, DROPEFFECT_NONE, DROPEFFECT_NONE, false},
      {"uncopiable pages with Ctrl", [&](Drag& d) { d.pages(uncopiable); }, MK_CONTROL, DROPEFFECT_NONE,
       DROPEFFECT_NONE, false},
      {"a bare text", [](Drag& d) { d.text("words"); }, 0, DROPEFFECT_NONE, DROPEFFECT_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new offer for each row, so that no format of the previous row is still present.
    Drag drag;
    c.offer(drag);
    EXPECT_EQ(shelf->OnDragEnter(drag.data(), c.keys, CPoint(30, 10)), c.enter);
    EXPECT_EQ(shelf->isDropHighlighted(), c.highlighted);
    // The point differs by one pixel from the one at enter, so the check below proves that
    // OnDragOver stores its own point.
    EXPECT_EQ(shelf->OnDragOver(drag.data(), c.keys, CPoint(31, 11)), c.over);
    EXPECT_EQ(shelf->getLastDragPoint(), CPoint(31, 11));
    shelf->OnDragLeave();
    EXPECT_FALSE(shelf->isDropHighlighted());
    // (-1, -1) stands for no drag over the shelf; leaving has to restore it and take the highlight
    // away.
    EXPECT_EQ(shelf->getLastDragPoint(), CPoint(-1, -1));
  }
}

TEST_F(ShelfDropsTest, BooksStandSideBySideFromTheDropPointAndEndAtTheRightNeighbourWhenTheGapIsShort) {
  TModelPtr<TBookModel> d1 = named("d1", 0, shelfAt(1, 0), 0.1f), d2 = named("d2", 1, shelfAt(1, 0), 0.5f);
  // at() counts from the left end of the books' area, while bookLines reports shelf positions,
  // which lie 20 further right. at(10) thus gives "30 50" and at(200) gives "220 240".
  TModelPtr<TBookModel> left = named("left", 0, shelfAt(0, 0), at(10)), right = named("right", 0, shelfAt(0, 0), at(200));
  TShelfView* shelf = openCase()->getShelf(0);
  // x is the drop point in shelf positions and the pair is 40 wide. At 100 it covers 100 to 140,
  // which is free. At 40 it would start inside the left book, so it starts at that book's end, 50.
  // At 190 it would reach 230, past the right book's start at 220, so it starts at 220 - 40 = 180.
  struct Case {
    int x;
    std::vector<std::string> lines;
  } cases[] = {
      // From the drop point.
      {100, {"left 30 50", "d1 100 120", "d2 120 140", "right 220 240"}},
      // Inside the left book: from its end.
      {40, {"left 30 50", "d1 50 70", "d2 70 90", "right 220 240"}},
      // Too near the right book: ending at it.
      {190, {"left 30 50", "d1 180 200", "d2 200 220", "right 220 240"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    TBookSelection selection;
    select(selection, {d1, d2});
    EXPECT_TRUE(shelf->dropSelectionAt(&selection, c.x));
    EXPECT_EQ(bookLines(shelf), c.lines);
    // Puts the pair back on its first shelf, so that each row starts from the same two books.
    shelfAt(1, 0)->addMedium(d1);
    shelfAt(1, 0)->addMedium(d2);
  }
}

TEST_F(ShelfDropsTest, RoomIsMadeOnTheRightAsFarAsItsBooksCanMoveAndTheRestOnTheLeft) {
  TModelPtr<TBookModel> d1 = named("d1", 0, shelfAt(1, 0), 0.1f), d2 = named("d2", 1, shelfAt(1, 0), 0.5f);
  struct Book {
    const char* name;
    int x;  // its left edge
  };
  // The pair needs 40 pixels. First row: it takes 120 to 160, b moves from 130 to 160 and c from
  // 150 to 180, while far at 300 is already clear. Second row: b cannot move from 140, so the pair
  // takes 100 to 140 and a goes from 100 to 80. Third row: the pair must end at b's 120 and so
  // starts at 80; a goes from 75 to 60 and pushes z from 50 to 40.
  struct Case {
    const char* what;
    std::vector<Book> books;
    int fillFrom;  // books of 20 from there to the area's right end, none at 0
    int x;
    std::vector<std::string> lines;
  } cases[] = {
      {"the right side has room: its books pushed only until clear",
       {{"a", 100}, {"b", 130}, {"c", 150}, {"far", 300}},
       0,
       120,
       {"a 100 120", "d1 120 140", "d2 140 160", "b 160 180", "c 180 200", "far 300 320"}},
      {"the right side full: the room taken on the left",
       {{"a", 100}, {"b", 140}},
       160,
       120,
       {"a 80 100", "d1 100 120", "d2 120 140", "b 140 160"}},
      {"a left neighbour pushed against the one before it",
       {{"z", 50}, {"a", 75}, {"b", 120}},
       140,
       100,
       {"z 40 60", "a 60 80", "d1 80 100", "d2 100 120", "b 120 140"}},
  };
  const int right = TShelfView::getBooksArea().right;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TModelPtr<TBookModel>> books;
    for (const Book& b : c.books) books.push_back(named(b.name, 0, shelfAt(0, 0), at(b.x - 20)));
    // A fillFrom of 0 ends the loop at once. The fillers are called "g" so that they can be left
    // out of the comparison below; no other book's name in the rows may begin with that letter.
    // Subtracting 20 turns a shelf position into the offset at() expects.
    for (int x = c.fillFrom; x && x + 20 <= right; x += 20) books.push_back(named("g", 0, shelfAt(0, 0), at(x - 20)));
    TCaseView* bookCase = openCase();
    TShelfView* shelf = bookCase->getShelf(0);
    TBookSelection selection;
    select(selection, {d1, d2});
    shelf->dropSelectionAt(&selection, c.x);
    std::vector<std::string> lines;
    for (const std::string& line : bookLines(shelf))
      if (line[0] != 'g') lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    // Undoes the row: its books and fillers leave the shelf, the dragged pair goes home, and the
    // host window is destroyed because the next row opens the case again.
    for (auto& b : books) shelfAt(0, 0)->removeMedium(b, true);
    shelfAt(1, 0)->addMedium(d1);
    shelfAt(1, 0)->addMedium(d2);
    host_.DestroyWindow();
  }
}

TEST_F(ShelfDropsTest, ADropOfBooksSelectsTheirNewWindowsAndSoundsTheirPlacing) {
  TModelPtr<TBookModel> d1 = named("d1", 0, shelfAt(1, 0), 0.1f), d2 = named("d2", 1, shelfAt(1, 0), 0.5f);
  TShelfView* shelf = openCase()->getShelf(0);
  TBookSelection selection;
  select(selection, {d1, d2});
  Drag drag;
  drag.books(&selection);
  // Discards the sounds asked for while the books were set up, so that the check at the end sees
  // the drop's alone.
  soundsAsked();
  const CPoint point = device(shelf, 100);
  ASSERT_EQ(shelf->OnDragEnter(drag.data(), 0, point), DROPEFFECT_MOVE);
  EXPECT_TRUE(shelf->OnDrop(drag.data(), DROPEFFECT_MOVE, point));
  EXPECT_FALSE(shelf->isDropHighlighted());
  EXPECT_EQ(shelfAt(1, 0)->getMediumCount(), 0);
  ASSERT_EQ(shelf->getBookIconCount(), 2);
  // The expected location goes through the same device point and back, so any rounding in the
  // conversion is the same on both sides.
  EXPECT_EQ(shelf->getBookIconAt(0)->getModel()->getLocation(), shelf->toLocation(shelf->DPtoLP(point).x));
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"d1", "d2"}));
  // One sound for the whole drop, although two books were placed.
  EXPECT_EQ(soundsAsked(), std::vector<int>{109});
}

TEST_F(ShelfDropsTest, FilesGoToTheWizardsAfterTheDragArchivesImportedInOrderAndShortcutsFollowed) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  folder_ = std::filesystem::temp_directory_path() / ("shelf-drops-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder_ / "folder");
  const auto file = [&](const char* name) {
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(folder_ / name) << "x";
    return (folder_ / name).string();
  };
  // The archives' suffixes are in mixed case, so recognising them must not depend on capitals.
  const std::string text = file("notes.txt"), archive = file("first.PLX"), second = file("second.plX");
  const std::string folder = (folder_ / "folder").string();
  std::filesystem::create_symlink(archive, folder_ / "to-archive");
  std::filesystem::create_symlink(folder_ / "folder", folder_ / "to-folder");
  const std::string toArchive = (folder_ / "to-archive").string(), toFolder = (folder_ / "to-folder").string();
  // This path is never created: a shortcut that leads nowhere must not stop the other files from
  // being handled.
  const std::string broken = (folder_ / "gone.lnk").string();
  // A desktop entry is a shortcut too; a long name is read whole.
  const std::string entry = file("site.Desktop");
  const std::string longName = file((std::string(300, 'n') + ".txt").c_str());
  TShelfView* shelf = openCase()->getShelf(0);
  // The sounds follow a book made, none a cancelled wizard; the archives, which hold no book, are refused each.
  for (const bool made : {true, false}) {
    SCOPED_TRACE(made);
    // The predicate decides how a sheet ends: true finishes it and a book is made, false cancels
    // it. Both runs must open the same sheet and refuse the same archives.
    runs_.finishWhen([made](const std::string&) { return made; });
    Drag drag;
    drag.files({text, archive, toArchive, folder, toFolder, broken, entry, longName, second});
    soundsAsked();
    notABookFile();
    // OnDrop accepts the files but opens nothing itself; the sheet appears when the queued message
    // is handled by pumpMessages.
    EXPECT_TRUE(shelf->OnDrop(drag.data(), DROPEFFECT_COPY, CPoint(10, 10)));
    EXPECT_EQ(wizardCalls(), std::vector<std::string>{}) << "nothing made while the drag lasts";
    pumpMessages();
    // The files that are no archives share a single sheet, whatever their number.
    EXPECT_EQ(wizardCalls(), std::vector<std::string>{"create \"Dropped files\""});
    EXPECT_EQ(notABookFile(), 3u) << "the archive, the archive behind the link and the second archive";
    // 122 is asked for three times, as often as there are archives, and comes first in both runs;
    // 110 and 109 follow only when a book was made.
    EXPECT_EQ(soundsAsked(), (made ? std::vector<int>{122, 122, 122, 110, 109} : std::vector<int>{122, 122, 122}));
  }
  runs_.finishWhen(nullptr);
  // Only archives: nothing to make.
  Drag archives;
  archives.files({second});
  EXPECT_TRUE(shelf->OnDrop(archives.data(), DROPEFFECT_COPY, CPoint(10, 10)));
  pumpMessages();
  EXPECT_TRUE(wizardCalls().empty());
  EXPECT_EQ(notABookFile(), 1u);
}

TEST_F(ShelfDropsTest, AddressesAndPagesReachTheirWizardEntriesAndRefusedOnesReachNothing) {
  TDragAndDropPageData movable, uncopiable;
  movable.addPage(pageWith(0));
  // Carries both flags, so the same page serves the row that copies and the row that moves.
  uncopiable.addPage(pageWith(PAGE_NOT_COPYABLE | PAGE_NOT_MOVABLE));
  TShelfView* shelf = openCase()->getShelf(0);
  runs_.finishWhen([](const std::string&) { return true; });
  // OnDrop is called without OnDragEnter before it and with the effect given by the row, so it has
  // to refuse unsuitable data itself and not rely on an earlier answer.
  struct Case {
    const char* what;
    std::function<void(Drag&)> offer;
    DROPEFFECT effect;
    BOOL handled;
    std::vector<std::string> calls;
    std::vector<int> sounds;
  } cases[] = {
      {"an address", [](Drag& d) { d.address("http://example.com/"); }, DROPEFFECT_COPY, TRUE,
       {"create \"http://example.com/\""}, {110, 109}},
      {"a mail address", [](Drag& d) { d.address("Mailto:someone@example.com"); }, DROPEFFECT_COPY, FALSE, {}, {}},
      {"a script", [](Drag& d) { d.address("javascript:alert(1)"); }, DROPEFFECT_COPY, FALSE, {}, {}},
      {"pages copied", [&](Drag& d) { d.pages(movable); }, DROPEFFECT_COPY, TRUE, {"create \"dragged\""},
       {110, 109}},
      {"pages moved", [&](Drag& d) { d.pages(movable); }, DROPEFFECT_MOVE, TRUE, {"create \"dragged\""},
       {110, 109}},
      {"uncopiable pages", [&](Drag& d) { d.pages(uncopiable); }, DROPEFFECT_COPY, FALSE, {}, {}},
      {"unmovable pages", [&](Drag& d) { d.pages(uncopiable); }, DROPEFFECT_MOVE, FALSE, {}, {}},
      {"a bare text", [](Drag& d) { d.text("words"); }, DROPEFFECT_COPY, FALSE, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drag drag;
    c.offer(drag);
    soundsAsked();
    EXPECT_EQ(shelf->OnDrop(drag.data(), c.effect, CPoint(10, 10)), c.handled);
    // No messages are pumped before this check: for addresses and pages, unlike files, the sheet
    // has already run when OnDrop returns.
    EXPECT_EQ(wizardCalls(), c.calls);
    EXPECT_EQ(soundsAsked(), c.sounds);
  }
  // A missing data object is refused like data of the wrong kind.
  EXPECT_FALSE(shelf->OnDrop(nullptr, DROPEFFECT_COPY, CPoint(10, 10)));
}

TEST_F(ShelfDropsTest, ATrashedBookComesBackWithItsPagesPropertiesStyleAndNameAndLeavesTheTrash) {
  TModelPtr<TChapterModel> trash = makeTrashChapter();
  buildTwoChapterBook();
  book_->setBookStyle(2, false);
  // The style and this property are set before the book is trashed, so that the checks below can
  // tell a restored book from a newly made one.
  TModelPtr<TPropertyObjectModel> notes;
  notes.Attach(newPropertyModel());
  notes->putString("Colour", "green");
  book_->putProperty("Notes", notes);
  putOnShelf(book_);
  ASSERT_EQ(TTrash().putInTrash(book_), S_OK);
  TModelPtr<TPageModel> last;
  // The book just trashed is expected at the end of the trash, at the position equal to the page
  // count. It lies there as a chapter, which is why the page is cast to one below.
  trash->getPageAtPtr(trash->getPageCount(), &last);
  ASSERT_NE(last, nullptr);
  auto* chapter = static_cast<TChapterModel*>(static_cast<TPageModel*>(last));
  // Stands 120 to 140 on the shelf, to the right of the drop at 90. The last check turns the
  // restored book's width into a location by dividing by 440, so 20 pixels are about 0.045; the
  // small tolerance absorbs float rounding.
  TModelPtr<TBookModel> neighbour = named("n", 0, shelfAt(0, 0), at(100));
  TShelfView* shelf = openCase()->getShelf(0);
  TDragAndDropPageData dragged;
  dragged.addPage(chapter);
  Drag drag;
  drag.pages(dragged);
  const CPoint point = device(shelf, 90);
  ASSERT_EQ(shelf->OnDragEnter(drag.data(), 0, point), DROPEFFECT_MOVE);
  soundsAsked();
  // FALSE although the book was restored: the shelf has already taken it out of the trash, so the
  // source must not remove the pages as after an ordinary move.
  EXPECT_FALSE(shelf->OnDrop(drag.data(), DROPEFFECT_MOVE, point)) << "the drag source does nothing more";
  EXPECT_EQ(soundsAsked(), std::vector<int>{110});

  ASSERT_EQ(shelf->getBookIconCount(), 2);
  TBookModel* back = nullptr;
  // Finds the restored book as the one that is not the neighbour, without relying on the order of
  // the icons.
  for (int i = 0; i < 2; ++i)
    if (shelf->getBookIconAt(i)->getModel() != neighbour) back = shelf->getBookIconAt(i)->getModel();
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->getName(), "Two chapters");
  EXPECT_EQ(back->getBookStyle(), 2);
  EXPECT_EQ(back->getLocation(), shelf->toLocation(shelf->DPtoLP(point).x));
  TModelPtr<TSummaryModel> summary;
  summary.Attach(back->getSummary());
  EXPECT_EQ(titles(summary), (std::vector<std::string>{"c1", "c2"}));
  TModelPtr<TPropertyObjectModel> restored;
  restored.Attach(back->getProperty("Notes"));
  ASSERT_NE(restored, nullptr);
  CString colour;
  EXPECT_TRUE(restored->getString("Colour", colour));
  EXPECT_STREQ(colour, "green");
  TModelPtr<TPropertyObjectModel> mark;
  mark.Attach(back->getProperty(TTrash::kBookMarkProperty));
  EXPECT_EQ(mark, nullptr) << "the book is no trashed book";
  // The pages were moved into the restored book, not copied: the trash's chapter is left empty
  // and, as checked next, without a parent.
  EXPECT_EQ(titles(chapter), std::vector<std::string>{});
  TModelPtr<TChapterModel> parent;
  parent.Attach(chapter->getParent());
  EXPECT_EQ(parent, nullptr);
  for (const std::string& title : titles(trash)) EXPECT_NE(title, "Two chapters");
  // The neighbour made way: the two stand side by side.
  EXPECT_GE(neighbour->getLocation(), back->getLocation() + TShelfView::getBookWidth(back) / 440.0f - 0.0001f);
}

TEST_F(ShelfDropsTest, ATrashedBookThatDoesNotFitIsRefused) {
  TModelPtr<TChapterModel> trash = makeTrashChapter();
  buildTwoChapterBook();
  putOnShelf(book_);
  ASSERT_EQ(TTrash().putInTrash(book_), S_OK);
  TModelPtr<TPageModel> last;
  trash->getPageAtPtr(trash->getPageCount(), &last);
  ASSERT_NE(last, nullptr);
  // Leaves no gap for another book. The shelf is filled before the case is opened, so the view
  // starts with these books.
  fillLeaving(0);
  TShelfView* shelf = openCase()->getShelf(0);
  TDragAndDropPageData dragged;
  dragged.addPage(last);
  Drag drag;
  drag.pages(dragged);
  EXPECT_EQ(shelf->OnDragEnter(drag.data(), 0, CPoint(10, 10)), DROPEFFECT_NONE);
  EXPECT_EQ(shelf->OnDragOver(drag.data(), 0, CPoint(10, 10)), DROPEFFECT_NONE);
  const int before = shelf->getBookIconCount();
  // The drop is refused by itself as well, not just at enter and over. No icon is added, and the
  // chapter must still have the trash as its parent, so a refused book is not lost.
  EXPECT_FALSE(shelf->OnDrop(drag.data(), DROPEFFECT_MOVE, CPoint(10, 10)));
  EXPECT_EQ(shelf->getBookIconCount(), before);
  TModelPtr<TChapterModel> parent;
  parent.Attach(static_cast<TChapterModel*>(static_cast<TPageModel*>(last))->getParent());
  EXPECT_EQ(parent, trash);
}

// The case selector shows the wizard's book on its shelf; a click where it fits moves it there.
TEST_F(ShelfDropsTest, InPlacementModeEveryDropIsRefusedAndAClickWithRoomMovesTheBook) {
  // Set before the selector is created, because its shelves and icons are expected in placement
  // mode as soon as they exist.
  TContextModel::gContext->setWizardMode(true);
  TContextModel::gContext->setBookCase(0, false);
  TModelPtr<TBookModel> placed = named("placed", 0);
  // Stands 320 to 340 on the second shelf, far from the first click at 100.
  TModelPtr<TBookModel> wall = named("wall", 0, shelfAt(0, 1), at(300));
  host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 700, nullptr, nullptr);
  auto* selector = new TCaseSelectorView;
  // Entries 2 and 3 of the layout are the logical size, entries 0 and 1 the window's size in
  // pixels.
  selector->setLogicalSpace(TCaseSelectorView::gLayout[2], TCaseSelectorView::gLayout[3]);
  ASSERT_TRUE(selector->Create(nullptr, "TCaseSelectorView", WS_CHILD | WS_VISIBLE,
                               CRect(0, 0, TCaseSelectorView::gLayout[0], TCaseSelectorView::gLayout[1]), &host_, 0));
  ASSERT_TRUE(selector->createSelector(nullptr, placed));
  TCaseView* bookCase = selector->getCaseView();
  ASSERT_NE(bookCase, nullptr);
  TBookIcon* icon = bookCase->findBookIcon(placed);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->getWizardMark(), 1);
  EXPECT_EQ(icon->getPlacementMode(), 1);

  TShelfView* shelf = bookCase->getShelf(1);
  ASSERT_EQ(shelf->getPlacementMode(), 1);
  TBookSelection selection;
  select(selection, {wall});
  Drag books;
  books.books(&selection);
  // Entering still answers MOVE in placement mode, but without the highlight; it is OnDragOver and
  // OnDrop that refuse.
  EXPECT_EQ(shelf->OnDragEnter(books.data(), 0, CPoint(10, 10)), DROPEFFECT_MOVE);
  EXPECT_FALSE(shelf->isDropHighlighted());
  EXPECT_EQ(shelf->OnDragOver(books.data(), 0, CPoint(10, 10)), DROPEFFECT_NONE);
  EXPECT_FALSE(shelf->OnDrop(books.data(), DROPEFFECT_MOVE, CPoint(10, 10)));
  Drag files;
  files.files({"/tmp/a.txt"});
  EXPECT_FALSE(shelf->OnDrop(files.data(), DROPEFFECT_COPY, CPoint(10, 10)));
  EXPECT_TRUE(wizardCalls().empty());

  // Room beside the wall: the book comes to this shelf at the click, framed again.
  shelf->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(device(shelf, 100).x, device(shelf, 100).y));
  TModelPtr<TMediaContainerModel> home;
  home.Attach(placed->getParent());
  EXPECT_EQ(home, shelfAt(0, 1));
  // The book starts at the clicked point itself. The click is converted to device pixels and back,
  // as the shelf receives it, so rounding cannot cause a difference.
  EXPECT_EQ(shelf->toPixels(placed->getLocation()), shelf->DPtoLP(device(shelf, 100)).x);
  ASSERT_NE(shelf->findBookIcon(placed), nullptr);
  EXPECT_EQ(shelf->findBookIcon(placed)->getWizardMark(), 1);

  // No room between the wall and the book: nothing moves.
  const float before = placed->getLocation();
  // Stands at 125 to 145, and the placed book at 100 to 120. The click at 122 falls in the 5
  // pixels between them, too little for a book of 20, so parent and location must stay as they
  // were.
  TModelPtr<TBookModel> filler = named("filler", 0, shelfAt(0, 1), at(105));
  shelf->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(device(shelf, 122).x, device(shelf, 122).y));
  home.Attach(placed->getParent());
  EXPECT_EQ(home, shelfAt(0, 1));
  EXPECT_EQ(placed->getLocation(), before);
}

}  // namespace
}  // namespace modes::test
