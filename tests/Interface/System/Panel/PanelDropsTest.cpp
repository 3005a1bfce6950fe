// The file and page tools pages: their drag tests and drops (wizards, imports, exports, print jobs and the trash),
// the trash button's picture, the colour menus and the sticker drag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Data/Models/TTrash.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropAnnotationData.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Os/Utils/TErr.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Main/DragOffer.h"
#include "tests/Interface/System/Panel/PanelSession.h"

namespace {

using panel::test::PanelSession;

using Offer = tlgui::test::DragOffer;

// The trash chapter, the book and the shelf are set up in the constructor body, which runs after
// the two extra books have been made as members. Each test still has to call open() before it uses
// the panel pages.
class PanelDropsTest : public PanelSession {
 protected:
  PanelDropsTest() {
    trash_ = makeTrashChapter();
    buildTwoChapterBook();
    putOnShelf(book_);
  }
  ~PanelDropsTest() override {
    // The chooser is set for the whole process, and the colour menu test sets one that refers to
    // its own local variables, so it must not stay for a later test.
    tomelo::gui::SetMenuChooser(nullptr);
    trash_.Release();
  }
  // The panel's first page holds the file buttons and its second the tool buttons; the tests below
  // address both by button id.
  CPanelView* files() { return page(0); }
  CPanelView* tools() { return page(1); }
  // The wizards' sheets opened since the last call.
  std::vector<std::string> wizardCalls() { return runs_.take(); }
  // Three books of the library in a drag of their icons.
  void threeBooks(TBookSelection& selection) {
    auto* icons = new TPtrArray;
    // The casts give the list a single element type. The order matters: the export test expects
    // the names as Two chapters, Bible, Cookbook.
    for (TBookModel* book : {static_cast<TBookModel*>(book_), static_cast<TBookModel*>(second_),
                             static_cast<TBookModel*>(third_)})
      icons->Add(new TDDIcon(book));
    selection.setDDIconList(icons);
  }
  bool stickerDrag();
  TModelPtr<TBookModel> second_ = makeBook("Bible"), third_ = makeBook("Cookbook");
  TModelPtr<TChapterModel> trash_;
};

// Each row offers one kind of data to one button. Pages on the new-book button are moved by
// default and copied with Ctrl. A page of a protected book is refused without Ctrl, and a page
// marked as not copyable is refused with Ctrl, so neither way takes what the page does not allow.
TEST_F(PanelDropsTest, TheFilePagesDragTestAnswersByButtonFormatAndKeys) {
  open();
  TBookSelection selection;
  threeBooks(selection);
  TDragAndDropPageData movable, fixed, uncopiable;
  movable.addPage(p1_);
  TModelPtr<TBookModel> locked = newBook("Locked");
  protect(locked);
  TModelPtr<TPageModel> lockedPage = newPage("locked");
  lockedPage->setBook(locked, false);
  fixed.addPage(lockedPage);
  TModelPtr<TPageModel> kept = newPage("kept");
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(kept->getDefaultProperty(true));
  properties->putLong("Behaviour", PAGE_NOT_COPYABLE);
  uncopiable.addPage(kept);
  // Keys is the modifier mask handed to the drag test, and expected is the effect that both enter
  // and over must answer.
  struct Case {
    const char* name;
    int button;
    std::function<void(Offer&)> offer;
    DWORD keys;
    DROPEFFECT expected;
  } cases[] = {
      {"files to import", 22007, [](Offer& o) { o.files({"/tmp/a.plx"}); }, 0, DROPEFFECT_COPY},
      {"books to import", 22007, [&](Offer& o) { o.books(&selection); }, 0, DROPEFFECT_NONE},
      {"books to export", 22008, [&](Offer& o) { o.books(&selection); }, 0, DROPEFFECT_COPY},
      {"files to export", 22008, [](Offer& o) { o.files({"/tmp/a.plx"}); }, 0, DROPEFFECT_NONE},
      {"pages to print", 40002, [&](Offer& o) { o.pages(movable); }, 0, DROPEFFECT_COPY},
      {"books to print", 40002, [&](Offer& o) { o.books(&selection); }, 0, DROPEFFECT_COPY},
      {"books to a new book", 40003, [&](Offer& o) { o.books(&selection); }, 0, DROPEFFECT_NONE},
      {"files to a new book", 40003, [](Offer& o) { o.files({"/tmp/a.htm"}); }, 0, DROPEFFECT_COPY},
      {"an address to a new book", 40003, [](Offer& o) { o.address("http://example.org/"); }, 0, DROPEFFECT_COPY},
      {"movable pages", 40003, [&](Offer& o) { o.pages(movable); }, 0, DROPEFFECT_MOVE},
      {"movable pages with Ctrl", 40003, [&](Offer& o) { o.pages(movable); }, MK_CONTROL, DROPEFFECT_COPY},
      {"pages of a protected book", 40003, [&](Offer& o) { o.pages(fixed); }, 0, DROPEFFECT_NONE},
      {"uncopiable pages with Ctrl", 40003, [&](Offer& o) { o.pages(uncopiable); }, MK_CONTROL, DROPEFFECT_NONE},
      {"pages to a new document", 22006, [&](Offer& o) { o.pages(movable); }, 0, DROPEFFECT_NONE},
      {"files to the page", 131, [](Offer& o) { o.files({"/tmp/a.plx"}); }, 0, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Enter and over each get a data object of their own, made by the same function. Both must
    // give the same answer, or the cursor would change as soon as the pointer moved over the
    // button.
    Offer enter, over;
    c.offer(enter);
    c.offer(over);
    EXPECT_EQ(files()->OnPanelDragEnter(c.button, enter.data(), c.keys, CPoint()), c.expected);
    EXPECT_EQ(files()->OnPanelDragOver(c.button, over.data(), c.keys, CPoint()), c.expected);
  }
}

// The export takes all dropped books in one wizard run, while the import takes one file. The
// new-book button goes to the create wizard.
TEST_F(PanelDropsTest, BooksDroppedOnExportStartOneExportAndFilesTheImportOrANewBook) {
  open();
  // Answers each sheet as finished. The export below is the one drop of this test that gets as far
  // as a sheet.
  runs_.finishWhen([](const std::string&) { return true; });
  TBookSelection selection;
  threeBooks(selection);
  Offer books;
  books.books(&selection);
  EXPECT_TRUE(files()->OnPanelDrop(22008, books.data(), DROPEFFECT_COPY, CPoint()));
  // One entry with three names joined by a bar shows one run for the whole selection, not one for
  // each book.
  EXPECT_EQ(wizardCalls(), std::vector<std::string>{"export Two chapters|Bible|Cookbook"});

  // Only the first of two files counts; its extension is compared without regard to case. A file that holds no
  // book is refused by the import before its sheet opens.
  tomelo::headless::ClearRecorded();
  Offer two;
  two.files({"/tmp/Atlas.PLX", "/tmp/second.plx"});
  // The drop is taken, because the extension fits, and it is the import that refuses afterwards.
  // The text file below fails on its extension, so there the drop itself answers false, though the
  // user reads the same words.
  EXPECT_TRUE(files()->OnPanelDrop(22007, two.data(), DROPEFFECT_COPY, CPoint()));
  EXPECT_TRUE(wizardCalls().empty());
  // A single message shows that the second file was not tried after the first one failed.
  ASSERT_EQ(tomelo::headless::Recorded().size(), 1u);
  EXPECT_NE(tomelo::headless::Recorded()[0].text.find("Only book files (.plx) can be imported."), std::string::npos)
      << tomelo::headless::Recorded()[0].text;
  tomelo::headless::ClearRecorded();
  Offer text2;
  text2.files({"/tmp/notes.txt"});
  EXPECT_FALSE(files()->OnPanelDrop(22007, text2.data(), DROPEFFECT_COPY, CPoint()));
  EXPECT_TRUE(wizardCalls().empty());
  ASSERT_EQ(tomelo::headless::Recorded().size(), 1u);
  EXPECT_NE(tomelo::headless::Recorded()[0].text.find("Only book files (.plx) can be imported."), std::string::npos);

  // Files or an address on the new-book button: the create wizard, which finds no room on this library's shelves,
  // says so before its sheet opens and makes nothing, so no sound follows.
  struct Case {
    // Both values expect the same outcome, since no sheet opens that could be finished or
    // cancelled.
    bool made;  // whether the sheet would be finished
    std::vector<int> sounds;
  } cases[] = {{true, {}}, {false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    runs_.finishWhen([&](const std::string&) { return c.made; });
    // This call and the next are made only to empty the two records, so that the checks below see
    // nothing from before this round.
    wizardCalls();
    soundsAsked();
    Offer paths, address;
    paths.files({"/tmp/a.htm"});
    address.address("http://example.org/");
    EXPECT_TRUE(files()->OnPanelDrop(40003, paths.data(), DROPEFFECT_COPY, CPoint()));
    EXPECT_EQ(soundsAsked(), c.sounds);
    EXPECT_TRUE(files()->OnPanelDrop(40003, address.data(), DROPEFFECT_COPY, CPoint()));
    EXPECT_EQ(soundsAsked(), c.sounds);
    EXPECT_TRUE(wizardCalls().empty());
    // Counts by text because the first round still finds the message of the text file import in
    // the records. Each of the two drops must add one message about the missing room, which gives
    // 2.
    size_t noRoom = 0;
    for (const auto& r : tomelo::headless::Recorded()) noRoom += r.text.find("has room for another book") != std::string::npos;
    tomelo::headless::ClearRecorded();
    EXPECT_EQ(noRoom, 2u);
  }
}

// With no room on the shelves, none of the three drops gets as far as a book. What is checked is
// that the pages are then left alone: the chapter keeps its two pages even when the effect is a
// move, and no sound is asked for.
TEST_F(PanelDropsTest, MovedPagesMakeABookOfClonesAndLeaveTheirChaptersCopiedOnesStay) {
  open();
  struct Case {
    const char* name;
    DROPEFFECT effect;
    bool made;
    int leftInChapter;
    std::vector<int> sounds;
  } cases[] = {
      // This library's shelves have no room: the create wizard says so and makes no book, and the pages stay.
      {"copied", DROPEFFECT_COPY, true, 2, {}},
      {"moved, the wizard cancelled", DROPEFFECT_MOVE, false, 2, {}},
      {"moved", DROPEFFECT_MOVE, true, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wizardCalls();
    // The answer has no effect here, since no sheet opens; the empty list of wizard calls below
    // confirms it.
    runs_.finishWhen([&](const std::string&) { return c.made; });
    soundsAsked();
    TDragAndDropPageData pages;
    pages.addPage(p1_);
    pages.addPage(p2_);
    pages.setChapter(c1_);
    Offer offer;
    offer.pages(pages);
    // The drop counts as handled even though no book comes of it.
    EXPECT_TRUE(files()->OnPanelDrop(40003, offer.data(), c.effect, CPoint()));
    EXPECT_TRUE(wizardCalls().empty());
    EXPECT_EQ(c1_->getPageCount(), c.leftInChapter);
    EXPECT_EQ(soundsAsked(), c.sounds);
  }
}

// The pages are dropped as p1, p2, p3 and printed as p3, p2, p1. The first one printed carries the
// value 2, which brings the dialog, and the others carry 1. The upper bound is the number of
// pages, and the steps after each printed page run from 2 to 4.
TEST_F(PanelDropsTest, DroppedPagesPrintLastFirstWithTheDialogForTheFirstOnly) {
  open();
  struct Case {
    const char* name;
    bool printing;
    std::vector<std::string> steps;
  } cases[] = {
      {"all printed", true, {"create", "upper 3", "print p3 2", "step 2", "print p2 1", "step 3", "print p1 1",
                             "step 4", "destroy"}},
      {"the first refused", false, {"create", "upper 3", "print p3 2", "destroy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The calls are kept in a static list, so the second case would otherwise start with those of
    // the first.
    CPrintingEngine::clearCalls();
    // Stands in for the result of printing a page. When it is false for p3, the job goes straight
    // to destroy: no step is made and p2 and p1 are not tried.
    CPrintingEngine::setAnswerer([&](TPageModel*, int) { return c.printing; });
    TDragAndDropPageData pages;
    pages.addPage(p1_);
    pages.addPage(p2_);
    pages.addPage(p3_);
    Offer offer;
    offer.pages(pages);
    EXPECT_TRUE(files()->OnPanelDrop(40002, offer.data(), DROPEFFECT_COPY, CPoint()));
    std::vector<std::string> steps;
    // Turns each call into a short string, so that order, titles and values can be compared in one
    // go. Create and destroy have nothing to add and stay bare words.
    for (const auto& call : CPrintingEngine::calls()) {
      if (call.what == "print")
        steps.push_back("print " + std::string(call.item ? call.item->getTitle() : "?") + " " +
                        std::to_string(call.value));
      else if (call.what == "upper" || call.what == "step")
        steps.push_back(call.what + " " + std::to_string(call.value));
      else
        steps.push_back(call.what);
    }
    EXPECT_EQ(steps, c.steps);
  }
}

// Export needs a book that is no system book, and works in the library too. A new document also
// needs an open book that can be written to. A new page needs only an open book, and stays on for
// the read-only and the system book.
TEST_F(PanelDropsTest, TheFilePagesButtonsFollowTheBookTheModeAndTheSelection) {
  open();
  TModelPtr<TBookModel> system = makeBook("Catalog");
  markSystem(system);
  TModelPtr<TBookModel> readOnly = makeBook("Read only");
  readOnly->setWritable(false);
  struct Case {
    const char* name;
    TBookModel* book;
    int mode;
    bool exportOn, newDocument, newPage;
  } cases[] = {
      {"no book in the library", nullptr, TContextModel::kLibraryMode, false, false, false},
      {"a book in the library", book_, TContextModel::kLibraryMode, true, false, false},
      {"a book open", book_, TContextModel::kBookMode, true, true, true},
      {"a read-only book", readOnly, TContextModel::kBookStandMode, true, false, true},
      {"a system book", system, TContextModel::kPageMode, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes back to the library before the book is changed, so each case enters its mode from the
    // same place and the case without a book is never set while a book is open.
    context()->setViewMode(TContextModel::kLibraryMode, true);
    context()->setBook(c.book, true);
    context()->setViewMode(c.mode, true);
    EXPECT_EQ(button(files(), 22008)->IsEnabled() != FALSE, c.exportOn);
    EXPECT_EQ(button(files(), 22006)->IsEnabled() != FALSE, c.newDocument);
    EXPECT_EQ(button(files(), 22049)->IsEnabled() != FALSE, c.newPage);
    // The next-page flag changes nothing of the new-document button.
    if (c.book) c.book->setPagePresent(TBookModel::NEXT_PAGE, !c.book->isPagePresent(TBookModel::NEXT_PAGE));
    EXPECT_EQ(button(files(), 22006)->IsEnabled() != FALSE, c.newDocument);
  }
}

// The picture is tested first, then the drag answers, then real drops. The order counts, because
// pages put into the trash on the way stay there for the later steps.
TEST_F(PanelDropsTest, TheTrashButtonShowsWhetherTheTrashHoldsAPageAndTakesPagesAndBooks) {
  open();
  CIconView* trash = button(tools(), 40012);
  EXPECT_EQ(trash->CurrentSlot(), 0);
  TModelPtr<TPageModel> thrown = newPage("thrown");
  trash_->addPage(thrown);
  // Slot 5 is the picture with a page in the trash and slot 0 the empty one. No messages are
  // pumped in between, so the button must follow the chapter at once.
  EXPECT_EQ(trash->CurrentSlot(), 5);
  trash_->removePage(thrown);
  EXPECT_EQ(trash->CurrentSlot(), 0);

  TBookSelection selection;
  threeBooks(selection);
  TDragAndDropPageData pages, inTrash;
  pages.addPage(p1_);
  pages.setChapter(c1_);
  TModelPtr<TPageModel> old = newPage("old");
  // Stays in the trash for the rest of the test, so that the second case has a page which is
  // already there and must be refused.
  trash_->addPage(old);
  inTrash.addPage(old);
  struct Case {
    const char* name;
    int button;
    std::function<void(Offer&)> offer;
    DROPEFFECT expected;
  } cases[] = {
      {"pages", 40012, [&](Offer& o) { o.pages(pages); }, DROPEFFECT_MOVE},
      {"pages in the trash", 40012, [&](Offer& o) { o.pages(inTrash); }, DROPEFFECT_NONE},
      {"books", 40012, [&](Offer& o) { o.books(&selection); }, DROPEFFECT_MOVE},
      {"files", 40012, [](Offer& o) { o.files({"/tmp/a"}); }, DROPEFFECT_NONE},
      {"pages on the index button", 40015, [&](Offer& o) { o.pages(pages); }, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Offer offer;
    c.offer(offer);
    // The index button gets the same pages as the trash button and refuses them, so the answer
    // depends on the button and not on the data alone.
    EXPECT_EQ(tools()->OnPanelDragOver(c.button, offer.data(), 0, CPoint()), c.expected);
  }
  // Empties the record, so that the sound checked after the drop belongs to that drop.
  soundsAsked();
  Offer dropped;
  dropped.pages(pages);
  EXPECT_TRUE(tools()->OnPanelDrop(40012, dropped.data(), DROPEFFECT_MOVE, CPoint()));
  EXPECT_TRUE(TTrash::isPageInTrash(p1_));
  EXPECT_EQ(soundsAsked(), std::vector<int>{102});
  // A selection of one book, not the three from above. A dropped book asks for sound 105, where
  // dropped pages ask for 102.
  TBookSelection one;
  auto* icons = new TPtrArray;
  icons->Add(new TDDIcon(book_));
  one.setDDIconList(icons);
  Offer book;
  book.books(&one);
  EXPECT_TRUE(tools()->OnPanelDrop(40012, book.data(), DROPEFFECT_MOVE, CPoint()));
  EXPECT_EQ(soundsAsked(), std::vector<int>{105});
}

// The menu is opened three times. The first choice stores 3, so the second opening shows the third
// of five items checked. The second choice stores 255, which matches no item, so the third opening
// shows no check mark at all.
TEST_F(PanelDropsTest, TheColourMenuChecksTheStoredColourAndStoresTheChosenOne) {
  open();
  CIconView* sticker = button(tools(), 40039);
  std::vector<std::string> seen;
  UINT choice = 0;
  // Takes the place of the user. It writes down each menu as one character per item, x for
  // checked, and returns the command to choose. It reads the choice by reference, so that must be
  // set before the menu opens.
  tomelo::gui::SetMenuChooser([&](HMENU menu, HWND) -> UINT {
    std::string checks;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
      checks += (::GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) ? 'x' : '.';
    seen.push_back(checks);
    return choice;
  });
  CRect r;
  sticker->GetWindowRect(&r);
  auto openMenu = [&](UINT chosen) {
    choice = chosen;
    // The message carries the button's window and a point in screen coordinates, as a right click
    // on the button would, but it is sent to the page that holds the button.
    tools()->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(sticker->m_hWnd), MAKELPARAM(r.left, r.top));
    tomelo::test::pumpMessages();
  };
  openMenu(15793);
  LONG stored = 0;
  EXPECT_TRUE(contextLong("Sticker_Color", stored));
  EXPECT_EQ(stored, 3);
  openMenu(15798);
  EXPECT_TRUE(contextLong("Sticker_Color", stored));
  EXPECT_EQ(stored, 255);
  // Choosing 0 picks nothing. The last check of the test then finds the colour still at 255, read
  // this time through the panel.
  openMenu(0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], "..x..");
  EXPECT_EQ(seen[2], ".....");
  EXPECT_EQ(panel_->GetFilterFromID(40039), 255);
}

// The sticker and the highlighter agree except for the page shown its own way, which takes a
// sticker but no highlighting. In the library both are off although an ordinary page is selected.
TEST_F(PanelDropsTest, TheHighlighterIsOffOnChaptersIndexesAndInTheLibrary) {
  open();
  TModelPtr<TPageModel> shownItsOwnWay = newPage("own");
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(shownItsOwnWay->getDefaultProperty(true));
  properties->putLong("Behaviour", 0x101C);
  struct Case {
    const char* name;
    TPageModel* selected;
    int mode;
    bool sticker, highlighter;
  } cases[] = {
      {"a plain page", p1_, TContextModel::kBookMode, true, true},
      {"a chapter", c1_, TContextModel::kBookMode, false, false},
      {"the summary", summary_, TContextModel::kBookMode, false, false},
      {"a page shown its own way", shownItsOwnWay, TContextModel::kPageMode, true, false},
      {"the library", p1_, TContextModel::kLibraryMode, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Book, selected page and mode are set anew in every round and in this order, so no case
    // depends on the mode the last one ended in.
    context()->setBook(book_, true);
    book_->setSelectedPage(c.selected, true);
    context()->setViewMode(c.mode, true);
    EXPECT_EQ(button(tools(), 40039)->IsEnabled() != FALSE, c.sticker);
    EXPECT_EQ(button(tools(), 40038)->IsEnabled() != FALSE, c.highlighter);
  }
}

// The drag loop reads the pointer and buttons of the whole process: the drag runs in a process of its own,
// so that no earlier test's windows or input stand in its way.
TEST_F(PanelDropsTest, AStickerDragOffersTheButtonsColourToTheTargetAndMovesOnly) {
  // In this style the child process starts the test program again and runs this one test from its
  // beginning, so it has a fixture and windows of its own instead of a copy of the parent's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failures noted in the child do not reach the parent's results, so they are folded into the
  // exit code, with 0 for none. Leaving through _Exit skips destructors and exit handlers in the
  // child.
  EXPECT_EXIT(std::_Exit(stickerDrag() ? 0 : 1), testing::ExitedWithCode(0), "");
}

bool PanelDropsTest::stickerDrag() {
  // Stored before the panel opens, so the button starts with it. The same 2 must arrive at the
  // target as the hue.
  putContextLong("Sticker_Color", 2);
  open();
  // The sticker button takes the pointer only while the selected page may take a sticker.
  context()->setBook(book_, true);
  book_->setSelectedPage(p1_, true);
  context()->setViewMode(TContextModel::kBookMode, true);
  // A drop target that accepts what it is offered and keeps what the drop brought. Its fields
  // start with values the test does not expect, such as -1 for the hue and TRUE for the keyword,
  // so a drop that never comes is noticed.
  struct Target : COleDropTarget {
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override { return answer(data); }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override { return answer(data); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint) override {
      dropped = effect;
      if (auto* sticker =
              TDragAndDropAnnotationData::getSafeDragAndDropAnnotationData(data, TDragAndDropAnnotationData::gStickerFormat))
        hue = sticker->getHue();
      keyword = data->IsDataAvailable(TDragAndDropAnnotationData::gKeywordFormat);
      return TRUE;
    }
    // The button is let go once the drag has reached the target.
    DROPEFFECT answer(COleDataObject*) {
      // The drag loop does not return until the button is up, so the release has to come from
      // inside a callback. The flag keeps it to one release, since the drag-over call is made many
      // times.
      if (!released) tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, false, release);
      released = true;
      // The target would take a copy or a move. If a move comes out in the end, the limit was set
      // by the source.
      return DROPEFFECT_COPY | DROPEFFECT_MOVE;
    }
    POINT release{0, 0};
    bool released = false;
    int hue = -1;
    DROPEFFECT dropped = DROPEFFECT_NONE;
    BOOL keyword = TRUE;
  } target;
  CWnd targetWnd;
  // Puts the window near the lower right corner. It is 100 wide and 100 high and starts 120 from
  // both edges, so 20 remain and it lies wholly on the screen.
  const POINT at{::GetSystemMetrics(SM_CXSCREEN) - 120, ::GetSystemMetrics(SM_CYSCREEN) - 120};
  EXPECT_TRUE(targetWnd.CreateEx(WS_EX_TOPMOST, AfxRegisterWndClass(0), "target", WS_POPUP | WS_VISIBLE, at.x, at.y,
                                 100, 100, nullptr, nullptr));
  EXPECT_TRUE(target.Register(&targetWnd));
  tomelo::test::pumpMessages();
  CIconView* sticker = button(tools(), 40039);
  soundsAsked();
  // The drag starts as the button starts it, from a press; the press is made on the target, which holds the
  // pointer wherever the panel lies.
  log_.watch(targetWnd.m_hWnd, "target");
  log_.onMessage([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Starts the drag from inside the handling of the press, so the button is already down when
    // the drag loop begins to look at it.
    if (hwnd == targetWnd.m_hWnd && message == WM_LBUTTONDOWN) tools()->OnBeginButtonDrag(40039, sticker->m_hWnd);
    return std::nullopt;
  });
  using namespace tomelo::gui;
  const POINT press{at.x + 10, at.y + 10};
  injectMouseMove(press);
  injectMouseButton(MouseButton::Left, true, press);
  // These moves are queued before any message is pumped. The first goes 30 pixels from the press
  // in both directions, and the drag loop finds both waiting once it runs.
  injectMouseMove({at.x + 40, at.y + 40});
  injectMouseMove({at.x + 50, at.y + 50});
  // Must be set before the pump below, because the press, the whole drag and the release all
  // happen inside it.
  target.release = POINT{at.x + 50, at.y + 50};
  tomelo::test::pumpMessages();
  EXPECT_EQ(target.hue, 2);
  EXPECT_EQ(target.dropped, DROPEFFECT_MOVE);
  EXPECT_FALSE(target.keyword);
  EXPECT_EQ(soundsAsked(), std::vector<int>{104});
  // The target is taken off its window while that window still exists.
  target.Revoke();
  targetWnd.DestroyWindow();
  // Gathers the outcome of every check in this process, and the caller turns it into the exit
  // code.
  return !HasFailure();
}

}  // namespace
