// The chapter tree: rows opened and remembered, the empty hint, renames, rows following added and removed pages,
// the new-chapter command, its commands on protected books, and what each drop does where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TMetaManager.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TTavuView.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/CTlChapterToc.h"
#include "Interface/System/Pagelet/CTlStickerWnd.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "tests/Interface/System/Pagelet/Toc/TocSession.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"

namespace tlgui::test {
namespace {

// The summary of the two-chapter book: c1 (p1, p2), c2 (p3, p4), all closed.
class ChapterToc : public TocSession {
 protected:
  // Runs before the base fixture is torn down, so the window goes while the session's models still
  // exist; pump() then delivers whatever its closing left in the queue.
  ~ChapterToc() override {
    close();
    pump();
  }
  // Replaces the tree opened before, so a test can call it again to see what a fresh tree makes of
  // the same models. The pointer returned is good until the next open() or close().
  CTlChapterToc* open(TPageModel* chapter) {
    close();
    wnd_ = new CTlChapterToc(chapter);  // deletes itself with its window
    // EXPECT rather than ASSERT, because the fatal form can't be used in a function that returns a
    // value.
    EXPECT_TRUE(wnd_->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400, nullptr, nullptr));
    pump();
    return wnd_;
  }
  // Destroying the window also frees the object, so the pointer is cleared straight away. With no
  // tree open this does nothing, which lets open() and the destructor call it freely.
  void close() {
    if (wnd_ && ::IsWindow(wnd_->GetSafeHwnd())) wnd_->DestroyWindow();
    wnd_ = nullptr;
  }
  CTlTreeCtrl& tree() { return wnd_->GetTree(); }
  HTREEITEM item(TObjectModel* model) { return wnd_->FindItem(model); }
  // The visible rows: two spaces a level, the label and the page number.
  std::string rows() {
    std::string got;
    // Walks the visible rows, so the pages of a closed chapter are left out: with both chapters
    // closed the result is "c1 2, c2 5".
    for (HTREEITEM at = tree().GetFirstVisibleItem(); at; at = tree().GetNextVisibleItem(at)) {
      int depth = 0;
      // The depth is the number of parents above the row. p1 under c1 has one, so it gets two
      // spaces, which after the ", " separator show as three in the expected strings.
      for (HTREEITEM up = tree().GetParentItem(at); up; up = tree().GetParentItem(up)) ++depth;
      got += (got.empty() ? "" : ", ") + std::string(2 * depth, ' ') +
             std::string(static_cast<LPCSTR>(tree().GetItemText(at, 0))) + " " +
             std::to_string(tree().GetItemValue(at, 1));
    }
    return got;
  }
  // The result tells whether the field could be read and value tells what it holds. Tests check
  // both, so that a stored false isn't mistaken for a field that was never written.
  static bool expandedField(TObjectModel* chapter, bool& value) {
    TModelPtr<TPropertyObjectModel> properties;
    properties.Attach(chapter->getDefaultProperty(true));
    return properties->getBool("TOC_Expanded", value);
  }
  // Flips the current state, so the caller has to know whether the chapter is open. The chapter
  // needs a row in the tree, and pump() lets the work that follows the change finish before rows()
  // is read.
  void toggle(TObjectModel* chapter) {
    tree().Expand(item(chapter), TVE_TOGGLE);
    pump();
  }

  // Pages as a tree drags them: a bitwise copy of their list's holder.
  static Dropped& pagesOf(Dropped& dropped, TDragAndDropPageData& data) {
    // The size is passed along because the bytes may hold zeros. Copying them runs no constructor,
    // so the holder in data must outlive the drop that reads them.
    return dropped.add(TOleDataObject::CF_TOMELO_PAGE, std::string(reinterpret_cast<const char*>(&data), sizeof data));
  }

  // Not owned here, since the window deletes itself; null while no tree is open.
  CTlChapterToc* wnd_ = nullptr;
};

TEST_F(ChapterToc, OpeningAndClosingIsStoredAndANewTreeReopensExactlyThose) {
  open(summary_);
  // Page numbers count pages hidden in closed chapters: c1 is 2 and its p1 and p2 are 3 and 4, so
  // c2 is 5 whether c1 is open or not.
  EXPECT_EQ(rows(), "c1 2, c2 5");
  toggle(c1_);
  EXPECT_EQ(rows(), "c1 2,   p1 3,   p2 4, c2 5");
  bool value = false;
  EXPECT_TRUE(expandedField(c1_, value) && value);
  toggle(c2_);
  // The second toggle closes c1 again, so its field must now be present and hold false.
  toggle(c1_);
  EXPECT_TRUE(expandedField(c1_, value) && !value);
  EXPECT_TRUE(expandedField(c2_, value) && value);
  // This is a new window over the same summary, so which chapters are open can come from nothing
  // but the stored fields: c1 stays closed and c2 opens.
  open(summary_);
  EXPECT_EQ(rows(), "c1 2, c2 5,   p3 6,   p4 7");
}

TEST_F(ChapterToc, TheKeysTheAcceleratorsTakeReachTheTreeAsKeys) {
  open(summary_);
  // Gives the key a known starting row. With c1 closed the next row down is c2, not p1.
  tree().OnSelChanging(TVC_BYMOUSE, item(c1_));
  wnd_->SendMessage(WM_COMMAND, 32822);  // down
  pump();
  EXPECT_EQ(tree().GetSelection(), std::vector<HTREEITEM>{item(c2_)});
}

TEST_F(ChapterToc, AnEmptyChapterShowsItsHintUnlessTheBookIsClosedToChangesAndTheFirstPageClosesIt) {
  struct Case {
    const char* what;
    std::function<void(TBookModel*)> prepare;
    bool summary;
    UINT hint;  // the text of the hint; 0: none
  } cases[] = {
      {"a chapter", [](TBookModel*) {}, false, 915},
      {"a summary", [](TBookModel*) {}, true, 916},
      {"a protected book", [](TBookModel* book) { protect(book); }, false, 0},
      {"a system book", [](TBookModel* book) { markSystemBook(book); }, false, 0},
  };
  // Each case builds its own book, so protecting one or marking it as a system book can't affect
  // the next.
  for (const Case& c : cases) {
    TModelPtr<TBookModel> book = newBook("Empty");
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    TModelPtr<TChapterModel> chapter = newChapter("e");
    summary->addPage(chapter, true);
    // Comes before open(), so the protection or the system mark is already there when the tree
    // decides whether to show a hint.
    c.prepare(book);
    // Both arms are cast to the same base pointer, as the conditional needs one common type.
    open(c.summary ? static_cast<TPageModel*>(summary) : static_cast<TPageModel*>(chapter));
    if (c.summary) {
      // The summary's chapter row goes first; the empty summary is what shows the hint.
      chapterControler(summary)->Remove(tlcontrol::modelVariant(static_cast<TChapterModel*>(chapter)));
      pump();
    }
    CTlStickerWnd* hint = wnd_->GetHint();
    if (!c.hint) {
      EXPECT_EQ(hint, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(hint, nullptr) << c.what;
    // The hint is a child of the tree control itself, with a fixed id and a client area of 219 by
    // 199, whichever of the two texts it shows.
    EXPECT_EQ(hint->GetDlgCtrlID(), 2) << c.what;
    EXPECT_EQ(hint->GetParent()->GetSafeHwnd(), tree().GetSafeHwnd()) << c.what;
    CRect size;
    hint->GetClientRect(&size);
    EXPECT_EQ(size.Size(), CSize(219, 199)) << c.what;
    EXPECT_EQ(hint->GetTextId(), c.hint) << c.what;
    // The hint deletes itself with its window: only its handle is asked about afterwards.
    const HWND hintWindow = hint->GetSafeHwnd();
    TModelPtr<TPageModel> page = newPage("first");
    TModelPtr<TPageModel> target(c.summary ? static_cast<TPageModel*>(summary) : static_cast<TPageModel*>(chapter));
    // The summary is a chapter as well, so one addPage() call serves both cases. The page goes
    // into the model, not the tree, and the tree has followed it once pump() returns.
    dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(target))->addPage(page, true);
    pump();
    EXPECT_EQ(wnd_->GetHint(), nullptr) << c.what << ": the first page closes it";
    EXPECT_FALSE(::IsWindow(hintWindow)) << c.what;
  }
}

TEST_F(ChapterToc, ARenameSetsTheTitleAndMarksItAndEscapeChangesNothing) {
  open(summary_);
  // The cancelled edit has to come first: it expects the title to be still "c2" with no user mark,
  // and the accepted edit changes both for good.
  for (BOOL cancel : {TRUE, FALSE}) {
    CEdit* box = tree().EditLabel(item(c2_));
    // Fatal, because the next line uses the box.
    ASSERT_NE(box, nullptr);
    box->SetWindowText("Second");
    tree().EndEditLabelNow(cancel);
    pump();
    EXPECT_EQ(std::string(c2_->getTitle()), cancel ? "c2" : "Second");
    EXPECT_EQ(hasUserTitle(c2_), !cancel);
  }
  EXPECT_EQ(rows(), "c1 2, Second 5");
}

// Rows follow pages the library adds and removes; each case starts from the summary with c1 open.
TEST_F(ChapterToc, RowsFollowAddedAndRemovedPagesInBookOrder) {
  struct Case {
    const char* what;
    // Run after the book is rebuilt. The lambdas capture this and not the models, so they read
    // c1_, p1_ and the others as they are at that moment.
    std::function<void()> change;
    const char* rows;
  } cases[] = {
      {"a page at the top goes before the first later row",
       [this] { summary_->insertPage(newPage("n"), 2); }, "c1 2,   p1 3,   p2 4, n 5, c2 6"},
      {"a page into an open chapter",
       [this] { c1_->insertPage(newPage("n"), 2); }, "c1 2,   p1 3,   n 4,   p2 5, c2 6"},
      {"a page into a closed chapter shows when it opens, in book order",
       [this] {
         // insertPage() counts places from 1, so the new page lands ahead of p3. Nothing shows
         // yet, and c2 keeps its number 5 because the page comes after it in the book.
         c2_->insertPage(newPage("n"), 1);
         pump();
         EXPECT_EQ(rows(), "c1 2,   p1 3,   p2 4, c2 5");
         toggle(c2_);
       },
       "c1 2,   p1 3,   p2 4, c2 5,   n 6,   p3 7,   p4 8"},
      {"pages moved inside the tree skip their old rows",
       [this] {
         // c1 now holds p1, p2 and p5, which gives the drag a row below the two pages it moves.
         c1_->addPage(newPage("p5"), true);
         pump();
         // The page was created in the call above and no pointer to it was kept, so its row is
         // found as the one after p2.
         HTREEITEM p5 = tree().GetNextSiblingItem(item(p2_));
         std::vector<HTREEITEM> dragged{item(p1_), item(p2_)};
         // Tells the tree which rows are being dragged, as a drag started in the tree itself
         // would; the drop data alone carries the pages but not their rows.
         tree().SetDraggedSelection(&dragged);
         TDragAndDropPageData data;
         data.addPage(p1_);
         data.addPage(p2_);
         Dropped dropped;
         pagesOf(dropped, data);
         CRect row;
         tree().GetItemRect(p5, &row, FALSE);
         // Two pixels above the bottom edge of p5's row, so the drop goes after p5 and not into or
         // before it. The point is then converted, since OnDrop() takes coordinates of the outer
         // window and not of the tree.
         CPoint below(row.left + 30, row.bottom - 2);
         tree().MapWindowPoints(wnd_, &below, 1);
         // Both moves are made before their rows follow: p2's old row must not place p1.
         EXPECT_TRUE(wnd_->OnDrop(&dropped.data, DROPEFFECT_MOVE, below));
       },
       "c1 2,   p5 3,   p1 4,   p2 5, c2 6"},
      {"removing the last pages of an open chapter closes it",
       [this] {
         // With both pages gone c1 has no rows left to show, and c2 moves up from page 5 to page
         // 3.
         c1_->removePage(p1_);
         c1_->removePage(p2_);
       },
       "c1 2, c2 3"},
  };
  for (const Case& c : cases) {
    // The changes would add up otherwise; a fresh book gives each case the same starting rows and
    // page numbers.
    buildTwoChapterBook();
    open(summary_);
    toggle(c1_);
    c.change();
    pump();
    EXPECT_EQ(rows(), c.rows) << c.what;
  }
}

TEST_F(ChapterToc, AnnotationMarksGoUpTheChainWithAddedAndRemovedPages) {
  TModelPtr<TStickerModel> note;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &note, true));
  TModelPtr<TPageModel> page = newPage("noted");
  page->addAnnotation(note);
  LONG count = 0;
  // The number itself isn't checked; what the test looks at is the mark in the rows.
  page->getSubAnnotationsCount(count, true);
  open(summary_);
  toggle(c1_);
  c1_->addPage(page, true);
  pump();
  // Column 2 holds the index of the mark's image. The page has the note, and c1 is marked as well
  // because a page below it does.
  EXPECT_EQ(tree().GetItemValue(item(page), 2), CTlTocImageLists::ANNOTATIONS);
  EXPECT_EQ(tree().GetItemValue(item(c1_), 2), CTlTocImageLists::ANNOTATIONS);
  c1_->removePage(page);
  // Counted again after the page has left and before pump(), so the chapter has its new total when
  // the row is looked at. An index of -1 means no mark.
  c1_->getSubAnnotationsCount(count, true);
  pump();
  EXPECT_EQ(tree().GetItemValue(item(c1_), 2), -1);
}

TEST_F(ChapterToc, TheNewChapterCommandMovesTheChosenPagesIntoAChapterAfterTheFirstOfThem) {
  tomelo::test::FakeProgressControl progress;
  // The factory keeps to the control declared just above it, which must therefore be declared
  // first and so be destroyed last.
  tomelo::test::FakeProgressFactory factory(&progress);
  open(summary_);
  toggle(c1_);
  toggle(c2_);
  tree().ClearSelection();
  // The order of selection matters. Each page goes to the first place of the new chapter, so p4,
  // then p2, then p3 ends as p3, p2, p4.
  for (TObjectModel* page : std::initializer_list<TObjectModel*>{p4_, p2_, p3_}) tree().SelectItem(item(page));
  // Called to discard the sounds recorded so far, so that the comparison below sees just those of
  // the command.
  soundsAsked();
  wnd_->SendMessage(WM_TOC_NEW_CHAPTER);
  pump();
  // p2 has moved out of c1, so the row after p1, the first child, is the new chapter.
  HTREEITEM made = tree().GetNextSiblingItem(tree().GetChildItem(item(c1_)));
  EXPECT_EQ(tree().GetSelection(), std::vector<HTREEITEM>{made});
  EXPECT_TRUE(tree().IsEditing());
  // TRUE cancels the edit, which leaves the default title. The chapter is page 4 and its three
  // pages are 5 to 7, though hidden while it is closed, so c2 becomes 8.
  tree().EndEditLabelNow(TRUE);
  EXPECT_EQ(rows(), "c1 2,   p1 3,   New chapter 4, c2 8") << "after p2, the lowest page number, which went in too";
  TModelPtr<TPageModel> chapter(dynamic_cast<CTlModelItem*>(tree().GetRecord(made))->GetModel());
  EXPECT_EQ(titles(chapter), (std::vector<std::string>{"p3", "p2", "p4"})) << "each moved to the first place";
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110}));
  bool titled = false, commented = false;
  for (const std::string& call : progress.calls) {
    // The calls are searched for a piece of their text, and once found the flag stays set, so
    // neither the order nor the other calls matter.
    titled |= call.find("Making the new chapter") != std::string::npos;
    commented |= call.find("Moving p3") != std::string::npos;
  }
  EXPECT_TRUE(titled && commented);
}

// The context menu's commands: what a protected book greys, and the insertions the active view is asked for.
class RecordingView : public TTavuView {
 public:
  // Notes the request and does nothing else, so a test can see what was asked for without a file
  // or address dialog coming up.
  void insertOsFiles(TObjectModel* target) override { asked.push_back({"files", target}); }
  void insertUrlPage(TObjectModel* target) override { asked.push_back({"url", target}); }
  std::vector<std::pair<std::string, TObjectModel*>> asked;
};

TEST_F(ChapterToc, AProtectedBookIsReadOnlyAndGreysTheInsertions) {
  open(c1_);
  // The starting point: the same chapter is writable until protect() is called.
  EXPECT_FALSE(wnd_->IsReadOnly());
  protect(book_);
  for (TPageModel* chapter : {static_cast<TPageModel*>(summary_), static_cast<TPageModel*>(c1_)}) {
    open(chapter);
    EXPECT_TRUE(wnd_->IsReadOnly());
    CMenu menu;
    menu.CreatePopupMenu();
    // The handler changes items by id, so they must be in the menu. In Win32 GetMenuState() gives
    // all bits set for an id it can't find, which would pass for greyed.
    for (UINT id : {15858u, 15859u, 15860u, 15862u}) menu.AppendMenu(MF_STRING, id, "x");
    // The message Windows sends just before a popup menu shows; sending it by hand updates the
    // items without opening the menu.
    wnd_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSafeHmenu()), 0);
    for (UINT id : {15858u, 15859u, 15860u}) EXPECT_TRUE(menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) << id;
  }
}

TEST_F(ChapterToc, TheInsertCommandsAskTheActiveViewForTheRowUnderThePointer) {
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW));
  auto* view = new RecordingView;
  ASSERT_TRUE(view->Create(nullptr, "view", WS_CHILD, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
  // The commands go to the active view of the application's main frame, so the view has to be
  // active and the frame has to stand in as main window.
  frame->SetActiveView(view);
  CWnd* mainBefore = AfxGetApp()->m_pMainWnd;
  AfxGetApp()->m_pMainWnd = frame;
  open(summary_);
  wnd_->SendMessage(WM_COMMAND, 15859);
  wnd_->SendMessage(WM_COMMAND, 15860);
  EXPECT_EQ(view->asked.size(), 2u);
  for (auto& [what, target] : view->asked) EXPECT_EQ(target, nullptr) << what << ": no row was clicked";
  // Put back before the frame is destroyed, so the application never points to a dead window. The
  // frame and the view delete themselves with their windows, as MFC frames and views do.
  AfxGetApp()->m_pMainWnd = mainBefore;
  frame->DestroyWindow();
}

// ---- drops ----


TEST_F(ChapterToc, DropEffectsFollowTheFormatsInOrder) {
  open(summary_);
  toggle(c1_);
  // Declared outside the cases because two of them copy its bytes while the loop runs, and it has
  // to live that long.
  TDragAndDropPageData data;
  data.addPage(p1_);
  struct Case {
    const char* what;
    std::function<void(Dropped&)> fill;
    DWORD keys;
    bool readOnly;
    DROPEFFECT effect;
  } cases[] = {
      {"a new chapter", [](Dropped& d) { d.add(TOleDataObject::CF_TOMELO_NEWCHAPTER, "x"); }, 0, false, DROPEFFECT_COPY},
      {"files", [](Dropped& d) { d.files({"/nowhere"}); }, 0, false, DROPEFFECT_COPY},
      {"an address", [](Dropped& d) { d.add(TInterfaceUtils::gURLFormat, "x").text("http://a/"); }, 0, false,
       DROPEFFECT_COPY},
      {"a mail address", [](Dropped& d) { d.add(TInterfaceUtils::gURLFormat, "x").text("mailto:a@b"); }, 0, false,
       DROPEFFECT_NONE},
      {"a script", [](Dropped& d) { d.add(TInterfaceUtils::gNBookmarkFormat, "x").text("vbscript:x"); }, 0, false,
       DROPEFFECT_NONE},
      {"pages", [&](Dropped& d) { pagesOf(d, data); }, 0, false, DROPEFFECT_MOVE},
      {"pages with Ctrl", [&](Dropped& d) { pagesOf(d, data); }, MK_CONTROL, false, DROPEFFECT_COPY},
      {"a new chapter on a protected book", [](Dropped& d) { d.add(TOleDataObject::CF_TOMELO_NEWCHAPTER, "x"); }, 0,
       true, DROPEFFECT_NONE},
      {"plain text", [](Dropped& d) { d.text("http://a/"); }, 0, false, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    // The protection isn't lifted again, so a case that expects an effect has to stand before the
    // first read-only one.
    if (c.readOnly) protect(book_);
    Dropped dropped;
    c.fill(dropped);
    EXPECT_EQ(wnd_->OnDragEnter(&dropped.data, c.keys, CPoint(5, 5)), c.effect) << c.what;
    // A second point, far below the rows, must give the same effect as the first: the formats and
    // keys decide here, not the place.
    EXPECT_EQ(wnd_->OnDragOver(&dropped.data, c.keys, CPoint(5, 300)), c.effect) << c.what;
    wnd_->OnDragLeave();
  }
}

TEST_F(ChapterToc, PagesAreNotDroppedIntoThemselves) {
  open(summary_);
  toggle(c1_);
  std::vector<HTREEITEM> dragged{item(c1_)};
  tree().SetDraggedSelection(&dragged);
  TDragAndDropPageData data;
  data.addPage(c1_);
  Dropped dropped;
  pagesOf(dropped, data);
  CRect row;
  // c1 is the dragged row itself and p2 lies inside it, so both refuse; c2 is outside and takes
  // the move.
  for (TObjectModel* over : std::initializer_list<TObjectModel*>{c1_, p2_, c2_}) {
    tree().GetItemRect(item(over), &row, FALSE);
    CPoint point = row.CenterPoint();
    tree().MapWindowPoints(wnd_, &point, 1);
    EXPECT_EQ(wnd_->OnDragOver(&dropped.data, 0, point), over == static_cast<TObjectModel*>(c2_) ? DROPEFFECT_MOVE : DROPEFFECT_NONE);
  }
  wnd_->OnDragLeave();
}

TEST_F(ChapterToc, EachDropPointGivesItsChapterAndPosition) {
  open(summary_);
  toggle(c1_);
  using Kind = CTlChapterToc::DropKind;
  HTREEITEM c1 = item(c1_), p2 = item(p2_);
  struct Case {
    // The row the drop goes after and the row it goes under. TVI_FIRST and TVI_LAST stand for the
    // two ends, TVI_ROOT for the top level, and either field may be null.
    HTREEITEM after, parent;
    Kind kind;
    TPageModel* chapter;
    // The number of pages ahead of the drop: 0 is the start and 2 is after p2. At the end of the
    // summary, pages get its count, 2, while the other kinds get -2.
    LONG position;
  } cases[] = {
      {TVI_FIRST, c1, Kind::DROP_CHAPTER, c1_, 0},      {TVI_FIRST, c1, Kind::DROP_PAGES, c1_, 0},
      {TVI_FIRST, TVI_ROOT, Kind::DROP_URL, summary_, 0}, {TVI_FIRST, nullptr, Kind::DROP_FILES, summary_, 0},
      {TVI_LAST, c1, Kind::DROP_CHAPTER, summary_, -2}, {TVI_LAST, TVI_ROOT, Kind::DROP_FILES, summary_, -2},
      {TVI_LAST, TVI_ROOT, Kind::DROP_URL, summary_, -2}, {TVI_LAST, TVI_ROOT, Kind::DROP_PAGES, summary_, 2},
      {p2, c1, Kind::DROP_CHAPTER, c1_, 2},             {p2, c1, Kind::DROP_FILES, c1_, 2},
      {p2, TVI_ROOT, Kind::DROP_FILES, summary_, 2},    {p2, c1, Kind::DROP_URL, c1_, 2},
      {p2, TVI_ROOT, Kind::DROP_PAGES, c1_, 2},         {nullptr, c1, Kind::DROP_CHAPTER, summary_, 0},
      {nullptr, c1, Kind::DROP_FILES, summary_, -2},    {nullptr, c1, Kind::DROP_URL, summary_, 0},
      {nullptr, c1, Kind::DROP_PAGES, summary_, 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    // A value no case expects, so a position left unset shows up as a failure.
    LONG position = 99;
    EXPECT_EQ(wnd_->DropTarget(c.after, c.parent, c.kind, position), c.chapter) << "row " << row;
    EXPECT_EQ(position, c.position) << "row " << row++;
  }
  TModelPtr<TChapterModel> empty = newChapter("empty");
  summary_->addPage(empty, true);
  open(empty);
  LONG position = 99;
  // The same end of the tree that gave 2 for the summary gives 0 here, since the opened chapter
  // has no pages to count.
  EXPECT_EQ(wnd_->DropTarget(TVI_LAST, TVI_ROOT, Kind::DROP_PAGES, position), static_cast<TPageModel*>(empty));
  EXPECT_EQ(position, 0) << "the end of an empty chapter";
}

TEST_F(ChapterToc, PagesCopiedTogetherGetOnePositionAndADropBeforeAFixedPageIsRefused) {
  TModelPtr<TPageModel> p5 = newPage("p5");
  c1_->addPage(p5, true);
  open(c1_);
  TDragAndDropPageData data;
  data.addPage(p3_);
  data.addPage(p4_);
  Dropped dropped;
  pagesOf(dropped, data);
  soundsAsked();
  // The tree shows c1 itself, so its pages are top-level rows and the parent is TVI_ROOT. p3 goes
  // in after p5, then p4 at the same place, which pushes p3 behind it.
  EXPECT_TRUE(wnd_->OnTocDropPages(item(p5), TVI_ROOT, &dropped.data, DROPEFFECT_COPY));
  EXPECT_EQ(titles(c1_), (std::vector<std::string>{"p1", "p2", "p5", "p4", "p3"})) << "both at position 3";
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110}));
  EXPECT_EQ(titles(c2_), (std::vector<std::string>{"p3", "p4"})) << "copies";
  pump();
  EXPECT_EQ(rows(), "p1 3, p2 4, p5 5, p4 6, p3 7");

  // The middle of a chapter's row drops at its first place, which a chapter keeping its place refuses.
  open(summary_);
  // Set after the tree has opened, so the refusal rests on the chapter's state at the time of the
  // drop.
  setBehaviour(c1_, 0x10);
  CRect row;
  tree().GetItemRect(item(c1_), &row, FALSE);
  CPoint point = row.CenterPoint();
  tree().MapWindowPoints(wnd_, &point, 1);
  soundsAsked();
  // The drop still carries p3 and p4. It fails with the refusal sound, and c1 keeps the five pages
  // it had.
  EXPECT_FALSE(wnd_->OnDrop(&dropped.data, DROPEFFECT_MOVE, point));
  EXPECT_EQ(soundsAsked(), std::vector<int>{122});
  EXPECT_EQ(titles(c1_).size(), 5u);
}

TEST_F(ChapterToc, DroppedFilesShareTheirPlaceAndAddressesAndNewChaptersLandWhereDropped) {
  namespace fs = std::filesystem;
  const fs::path files = tomelo::test::makeTempDir("drop");
  fs::create_directories(files / "Folder");
  std::ofstream(files / "Folder" / "in.txt") << "in";
  std::ofstream(files / "one.txt") << "one";
  // The mixed case of the extension checks that a book file is recognised whatever its case.
  std::ofstream(files / "Old.plX") << "not read";
  tomelo::test::FakeProgressControl progress;
  tomelo::test::FakeProgressFactory factory(&progress);
  open(summary_);
  toggle(c1_);
  Dropped dropped;
  dropped.files({(files / "one.txt").string(), (files / "Folder").string(), (files / "Old.plX").string()});
  // Each item goes in right after p1, so the later one ends up ahead: one.txt first, then Folder
  // before it.
  EXPECT_TRUE(wnd_->OnTocDropFiles(item(p1_), item(c1_), &dropped.data));
  EXPECT_EQ(titles(c1_), (std::vector<std::string>{"p1", "Folder", "one", "p2"}))
      << "one place for all, the folder a chapter, the book file skipped";

  Dropped url;
  // The count is in the first byte and the name starts at byte 76. The name's 16 characters and
  // 244 zeros fill its field of 260.
  std::string descriptor(76, '\0');
  descriptor[0] = 1;
  descriptor += "Example site.url" + std::string(244, '\0');
  url.add(TInterfaceUtils::gURLFormat, "x").text("http://example.org/");
  url.add(TOleDataObject::CF_SHELL_LINK_NAME, descriptor);
  soundsAsked();
  EXPECT_TRUE(wnd_->OnTocDropUrl(item(p2_), item(c1_), &url.data));
  // p2 was the last page of c1, so the new page is now at the back; its title is the shortcut's
  // name without ".url".
  EXPECT_EQ(titles(c1_).back(), "Example site");
  EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110}));

  Dropped chapter;
  chapter.add(TOleDataObject::CF_TOMELO_NEWCHAPTER, "x");
  EXPECT_TRUE(wnd_->OnTocDropChapter(item(p1_), item(c1_)));
  pump();
  // Dropped after p1, at index 0, so the chapter is at index 1.
  EXPECT_EQ(titles(c1_)[1], "New chapter");
  EXPECT_TRUE(tree().IsEditing()) << "the new chapter's title is being edited";
  tree().EndEditLabelNow(TRUE);
  tomelo::test::removeTree(files.string());
}

}  // namespace
}  // namespace tlgui::test
