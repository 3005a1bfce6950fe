// The panel's navigation pages: the listener's events, the enabling and checks they give, the commands the
// buttons forward to the main window and the help hit test.
#include <gtest/gtest.h>

#include "Interface/Modes/TBookIcon.h"
#include "tests/Interface/System/Panel/PanelSession.h"

namespace {

using panel::test::PanelSession;

// Checks both directions of the panel's traffic: changes in the context, the current book and the
// selection must reach the pages and set their buttons, and clicks on the buttons must reach the
// main window as commands. Most tests open the whole panel; the listener test needs only a page
// object that writes down its calls. The selection refers to icons made here, so the fixture keeps
// them until the end and empties the selection before deleting them.
class PanelPagesTest : public PanelSession {
 protected:
  // Runs before the base destructor, while the main window may still be open. The selection is
  // emptied first because it would otherwise point to deleted icons.
  ~PanelPagesTest() override {
    TLibraryManager::emptyBookSelection();
    for (TBookIcon* icon : icons_) delete icon;
  }
  void select(std::initializer_list<TBookModel*> books) {
    TLibraryManager::emptyBookSelection();
    for (TBookModel* book : books) {
      icons_.push_back(new TBookIcon(book));
      TLibraryManager::addBookInSelection(icons_.back());
    }
  }
  // Owned here and kept for the whole test, also after a row has emptied the selection.
  std::vector<TBookIcon*> icons_;
};

// A page whose calls of the base operations are counted: the listener's table.
class CountingPage : public CPanelView {
 public:
  void OnOnlineChanged(bool online) override { calls.push_back(online ? "online 1" : "online 0"); }
  void OnNextPagePresent(bool p) override { calls.push_back(p ? "next 1" : "next 0"); }
  void OnPrevPagePresent(bool p) override { calls.push_back(p ? "prev 1" : "prev 0"); }
  // Noted before the base is called, so whatever the base operation triggers comes later in the
  // list. The other overrides here do not call their base.
  void OnBookChanged(TBookModel* o, TBookModel* n) override {
    calls.push_back(std::string("book ") + (o ? "old" : "-") + (n ? " new" : " -"));
    CPanelView::OnBookChanged(o, n);
  }
  void OnSelectedPageChanged(TPageModel* page) override { calls.push_back(page ? "selected page" : "selected -"); }
  void OnViewModeChanged(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
  std::vector<std::string> calls;
};

// Eight changes are made but only six calls are expected: the book case and the book's new name
// leave no entry. The list is compared as a whole, so a wrong order or a repeated event fails too.
TEST_F(PanelPagesTest, TheListenerHandsSixEventsToThePageAndIgnoresTheRest) {
  // No window is created for it; making the object is enough for the events to arrive.
  auto* page = new CountingPage;
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  TModelPtr<TPageModel> first = newPage("first");
  context()->setOnline(true, true);
  context()->setBook(atlas, true);
  atlas->setPagePresent(TBookModel::NEXT_PAGE, true);
  atlas->setPagePresent(TBookModel::PREV_PAGE, true);
  atlas->setSelectedPage(first, true);
  context()->setViewMode(TContextModel::kBookMode, true);
  context()->setBookCase(2, true);
  atlas->setName("Atlas 2");
  const std::vector<std::string> expected = {"online 1", "book - new", "next 1", "prev 1", "selected page", "mode 4"};
  EXPECT_EQ(page->calls, expected);
  // The listener follows the current book: the old one's events no longer come.
  page->calls.clear();
  context()->setBook(nullptr, true);
  atlas->setPagePresent(TBookModel::NEXT_PAGE, false);
  // The two zeros come with the loss of the book. If the page still listened to Atlas, the change
  // made to it afterwards would add another "next 0".
  const std::vector<std::string> after = {"book old -", "next 0", "prev 0"};
  EXPECT_EQ(page->calls, after);
  delete page;
  // Puts the shared context back offline, after the page is deleted so that it gets no further
  // event.
  context()->setOnline(false, true);
}

TEST_F(PanelPagesTest, ModesCheckTheirButtonsAndNoBookDisablesTheBookModesAndPageTurning) {
  open();
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  context()->setBook(atlas, true);
  context()->setViewMode(TContextModel::kBookMode, true);
  // The small page and the navigation page both hold the four mode buttons, so both have to follow
  // the same change.
  for (CPanelView* on : {small(), page(3)}) {
    EXPECT_FALSE(button(on, 22045)->GetCheck());
    EXPECT_FALSE(button(on, 22046)->GetCheck());
    EXPECT_TRUE(button(on, 22047)->GetCheck());
    EXPECT_FALSE(button(on, 22048)->GetCheck());
    EXPECT_TRUE(button(on, 22047)->IsEnabled());
    EXPECT_EQ(button(on, 22047)->GetKind(), 5);
  }
  atlas->setPagePresent(TBookModel::NEXT_PAGE, true);
  EXPECT_TRUE(button(small(), 40026)->IsEnabled());
  // Only the next page was announced, so turning back stays disabled: the two directions are
  // independent.
  EXPECT_FALSE(button(small(), 40027)->IsEnabled());
  context()->setOnline(true, true);
  EXPECT_TRUE(button(small(), 22034)->GetCheck());
  // The same online state is shown by a different button on each page, 22034 on the small one and
  // 40041 here.
  EXPECT_TRUE(button(page(3), 40041)->GetCheck());
  context()->setOnline(false, true);

  context()->setViewMode(TContextModel::kLibraryMode, true);
  context()->setBook(nullptr, true);
  // These two modes need a book, so they are disabled on both pages once it is gone.
  for (int id : {22047, 22048}) {
    EXPECT_FALSE(button(small(), id)->IsEnabled()) << id;
    EXPECT_FALSE(button(page(3), id)->IsEnabled()) << id;
  }
  EXPECT_FALSE(button(small(), 40026)->IsEnabled());
  EXPECT_FALSE(button(small(), 40027)->IsEnabled());
}

TEST_F(PanelPagesTest, ButtonsForwardTheirCommandsToTheMainWindow) {
  open();
  // Must follow open(), as it watches the window made there. It also keeps the commands from
  // running, so no click can hide the panel or open a dialog in the middle of the table.
  recordCommands();
  // The button's id and the command differ in many rows: 40027 is passed on unchanged, 22034
  // becomes 40041 and 40004 becomes 15844.
  struct Case {
    int page;  // -1: the small page
    int button;
    UINT command;
  } cases[] = {
      {-1, 40027, 40027}, {-1, 40026, 40026}, {-1, 22034, 40041}, {-1, 40041, 40041}, {-1, 40004, 15844},
      {-1, 22045, 15837}, {-1, 22046, 15838}, {-1, 22047, 15839}, {-1, 22048, 15840}, {3, 40041, 40041},
      {3, 22045, 15837},  {3, 22048, 15840},  {4, 22013, 15874},  {4, 22014, 15875},  {0, 40003, 15799},
      {0, 22007, 15803},  {0, 22008, 15804},  {0, 22049, 15849},  {0, 22006, 15800},  {0, 40002, 15806},
      {1, 40015, 15810},  {1, 40038, 15808},  {1, 40039, 15809},  {1, 40041, 40041},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    CPanelView* on = c.page < 0 ? small() : page(c.page);
    commands_.clear();
    click(on, button(on, c.button));
    // Fatal, because the lines below read the first entry; it also catches a button that sends its
    // command twice.
    ASSERT_EQ(commands_.size(), 1u);
    // The whole wParam is compared, so its high word must be 0 as well. Together with the zero
    // lParam the command looks like one from a menu, with no control behind it.
    EXPECT_EQ(commands_[0].wParam, c.command);
    EXPECT_EQ(commands_[0].lParam, 0);
  }
  // The keyword sticker is only dragged; the trash's double click shows the trash.
  commands_.clear();
  click(page(1), button(page(1), 40040));
  EXPECT_TRUE(commands_.empty());
  // For the trash it is the notification code in the high word that selects this command.
  click(page(1), button(page(1), 40012), BN_DOUBLECLICKED);
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].wParam, 15863u);
  // The context-help button starts the main window's help mode.
  commands_.clear();
  click(small(), button(small(), 22011));
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].wParam, UINT(ID_CONTEXT_HELP));
}

TEST_F(PanelPagesTest, SendAndPublishFollowTheCurrentBookAndTheSelection) {
  open();
  TModelPtr<TBookModel> atlas = makeBook("Atlas"), bible = makeBook("Bible"), system = makeBook("Catalog");
  markSystem(system);
  // Sending needs at least one book, current or selected; publishing needs exactly one in all. So
  // Atlas alone gives both, while Atlas current with Bible selected makes two books and allows
  // sending only. A current system book rules out both, even with Atlas selected.
  struct Case {
    const char* name;
    TBookModel* current;
    std::vector<TBookModel*> selected;
    bool send, publish;
  } cases[] = {
      {"nothing", nullptr, {}, false, false},
      {"a current book", atlas, {}, true, true},
      {"one selected", nullptr, {atlas}, true, true},
      {"two selected", nullptr, {atlas, bible}, true, false},
      {"a current book among two", atlas, {atlas, bible}, true, false},
      {"another book selected", atlas, {bible}, true, false},
      {"a system book", system, {atlas}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The current book and the selection are both in place before the panel is told, since the
    // buttons are worked out from the two together.
    context()->setBook(c.current, true);
    TLibraryManager::emptyBookSelection();
    for (TBookModel* book : c.selected) {
      icons_.push_back(new TBookIcon(book));
      TLibraryManager::addBookInSelection(icons_.back());
    }
    panel_->ChangeBookSelection(int(c.selected.size()));
    EXPECT_EQ(button(page(4), 22013)->IsEnabled() != FALSE, c.send);
    EXPECT_EQ(button(page(4), 22014)->IsEnabled() != FALSE, c.publish);
  }
  // A change of book with one selected book and none current.
  context()->setBook(nullptr, true);
  // Atlas is still selected from the last row, and ChangeBookSelection is not called again: the
  // change of book alone has to refresh the buttons.
  EXPECT_TRUE(button(page(4), 22014)->IsEnabled());
  context()->setBook(system, true);
  EXPECT_FALSE(button(page(4), 22013)->IsEnabled());
}

TEST_F(PanelPagesTest, TheHelpHitTestAnswersADisabledButtonAndElseThePage) {
  open();
  context()->setBook(nullptr, true);
  CIconView* next = button(small(), 40026);
  // The case depends on this: a disabled window gets no mouse input, so the page has to find the
  // button under the point itself.
  ASSERT_FALSE(next->IsEnabled());
  CRect r;
  next->GetWindowRect(&r);
  // The hit test takes the page's client coordinates, so the button's screen rectangle is
  // converted before a point 2 pixels inside it is used.
  small()->ScreenToClient(&r);
  // Cleared so that the handle found afterwards was set by this hit test.
  frame_->GetPendingHelpInfo()->hItemHandle = nullptr;
  EXPECT_EQ(small()->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(r.left + 2, r.top + 2)), 40026);
  EXPECT_EQ(frame_->GetPendingHelpInfo()->hItemHandle, next->m_hWnd);
  // The page's background: the page itself, whose help id is in its table.
  EXPECT_EQ(page(0)->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(500, 60)), 131);
  EXPECT_EQ(frame_->GetPendingHelpInfo()->hItemHandle, page(0)->m_hWnd);
  // The shelf page holds its two shelves.
  EXPECT_NE(page(2)->GetDlgItem(22009), nullptr);
  EXPECT_NE(page(2)->GetDlgItem(22010), nullptr);
}

}  // namespace
