// The open book on a real library with the shipped look and the real controllers: the spread rule, the spread
// the browser shows and corrects, the chapter tabs' split, the page mode and the pool of each book.
#include <gtest/gtest.h>

#include "Data/Models/TIndexModel.h"
#include "Interface/Book/TBinderView.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/Interface/Modes/ShownBrowser.h"
#include "tests/support/MessageLog.h"

namespace modes::test {
namespace {

// The book reads author_, summary_, c1_, p1_, p2_, c2_, p3_, p4_ and then the index page, which
// the fixture keeps for the tables below. That order decides the expected partners and tabs.
class BookBrowserTest : public LibrarySession {
 protected:
  BookBrowserTest() {
    buildTwoChapterBook();
    index_.Attach(book_->getIndex());
  }
  ~BookBrowserTest() override {
    // Tests that make no browser leave host_ without a window. Pumping after the window is gone
    // lets messages still queued be handled while the library of the base class exists.
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    tomelo::test::pumpMessages();
  }
  // A browser of the look's size in a host window, showing the book once the posted messages are handled.
  TBookBrowser* browser(int mode = 4) { return showBrowser(host_, book_, mode); }
  static TPageModel* pageOf(TBookBrowser* browser, int side) { return browser->getPageEditor(side)->getPage(); }
  static std::vector<std::string> tabTitles(TBookBrowser* browser, int side) {
    std::vector<std::string> titles;
    // A null page shows as "?", so a hole in the list is seen in a failed comparison. The index
    // goes by its model name, which keeps its title out of the expected lists.
    for (const TModelPtr<TPageModel>& page : browser->getTabs(side))
      titles.push_back(page == nullptr ? "?" : static_cast<LPCSTR>(page->getModelName() == T_INDEX_MODEL_NAME
                                                                        ? CString("index")
                                                                        : page->getTitle()));
    return titles;
  }
  static CRect placeOf(CWnd* child) {
    CRect r;
    child->GetWindowRect(&r);
    child->GetParent()->ScreenToClient(&r);
    return r;
  }

  TModelPtr<TIndexModel> index_;
  CWnd host_;
};

TEST_F(BookBrowserTest, TheRightPartnerOfALeftPage) {
  // With two pages before the summary the table can show that the first of them alone is paired
  // with the summary; the later one stands without a partner.
  TModelPtr<TPageModel> second = newPage("second before the summary");
  book_->addPageBeforeSummary(second);
  TModelPtr<TPageModel> stranger = newPage("in no book");
  struct Case {
    const char* what;
    TPageModel* left;
    TPageModel* partner;
  } cases[] = {
      {"a listed page: the next one", c1_, p1_},
      {"the summary: the first chapter", summary_, c1_},
      {"the last page: the index", p4_, index_},
      {"the index: none", index_, nullptr},
      {"the first page before the summary: the summary", author_, summary_},
      {"a later page before the summary: none", second, nullptr},
      {"a page of no book: none", stranger, nullptr},
  };
  for (const Case& c : cases) {
    // A new pointer for each case, so that a page found for the one before can't pass as an answer
    // where none is expected.
    TModelPtr<TPageModel> partner;
    TBookBrowser::getRightPartner(book_, c.left, &partner);
    EXPECT_EQ(static_cast<TPageModel*>(partner), c.partner) << c.what;
  }
}

// The controller's opening spread is taken as it stands; one that does not belong together is sent back through
// the controller and checked again.
TEST_F(BookBrowserTest, TheSpreadFollowsTheControllerAndIsMendedThroughIt) {
  TBookBrowser* shown = browser();
  TModelPtr<TPageModel> primary, secondary;
  book_->getPrimaryPage(&primary);
  book_->getSecondaryPage(&secondary);
  ASSERT_TRUE(primary);
  EXPECT_EQ(pageOf(shown, 0), static_cast<TPageModel*>(primary));
  EXPECT_EQ(pageOf(shown, 1), static_cast<TPageModel*>(secondary));
  TModelPtr<TPageModel> partner;
  TBookBrowser::getRightPartner(book_, primary, &partner);
  EXPECT_EQ(static_cast<TPageModel*>(partner), static_cast<TPageModel*>(secondary));
  EXPECT_TRUE(shown->getPageEditor(0)->IsWindowVisible());
  EXPECT_TRUE(shown->getPageEditor(1)->IsWindowVisible());

  // A spread that does not belong together: p1 with p4.
  book_->setPrimaryPage(p1_, false);
  // The right partner of p1 is p2, so p4 can't stay. The first pump lets the browser take in both
  // pages, refreshSpread checks them, and the second pump delivers the correction. The left page
  // is kept and the right one replaced, in the book as well as in the editors.
  book_->setSecondaryPage(p4_, false);
  tomelo::test::pumpMessages();
  shown->refreshSpread(false);
  tomelo::test::pumpMessages();
  book_->getPrimaryPage(&primary);
  book_->getSecondaryPage(&secondary);
  EXPECT_EQ(static_cast<TPageModel*>(primary), static_cast<TPageModel*>(p1_));
  EXPECT_EQ(static_cast<TPageModel*>(secondary), static_cast<TPageModel*>(p2_));
  EXPECT_EQ(pageOf(shown, 0), static_cast<TPageModel*>(p1_));
  EXPECT_EQ(pageOf(shown, 1), static_cast<TPageModel*>(p2_));
}

// The left side holds the tabs up to and including the chapter of the left page, the right side
// the rest: p3_ lies in c2, so Summary, c1 and c2 go left and the index right. A page before the
// summary has no tab at or before it, so the left side stays empty.
TEST_F(BookBrowserTest, TheTabsSplitAtTheLeftPagesTopChapter) {
  TBookBrowser* shown = browser();
  struct Case {
    const char* what;
    TPageModel* left;
    TPageModel* right;
    std::vector<std::string> leftTabs, rightTabs;
  } cases[] = {
      {"right page the summary", author_, summary_, {}, {"Summary", "c1", "c2", "index"}},
      {"left page the summary", summary_, c1_, {"Summary"}, {"c1", "c2", "index"}},
      {"inside the first chapter", p1_, p2_, {"Summary", "c1"}, {"c2", "index"}},
      {"inside the second chapter", p3_, p4_, {"Summary", "c1", "c2"}, {"index"}},
  };
  for (const Case& c : cases) {
    // The pages go straight into the editors, without the book, so buildTabs has to come after
    // them and be called by hand.
    shown->getPageEditor(0)->setPage(c.left, false);
    shown->getPageEditor(1)->setPage(c.right, false);
    shown->buildTabs();
    std::vector<std::string> left = tabTitles(shown, 0), right = tabTitles(shown, 1);
    EXPECT_EQ(left, c.leftTabs) << c.what;
    EXPECT_EQ(right, c.rightTabs) << c.what;
    EXPECT_EQ(shown->getTabCount(), int(c.leftTabs.size() + c.rightTabs.size())) << c.what;
  }
}

// Page mode shows the selected page alone over both page areas, its content drawn twice as wide; the binder goes to
// the side, and no pixel is left between the neighbours at an odd size.
TEST_F(BookBrowserTest, PageModeShowsTheSelectedPageAloneAndSelectingTheOtherSwaps) {
  TBookBrowser* shown = browser(4);
  TPageEditor* left = shown->getPageEditor(0);
  TPageEditor* right = shown->getPageEditor(1);
  // A rectangle's right edge is exclusive, so equal edges mean that the pages and the binder touch
  // without a gap or an overlap.
  const CRect binder = placeOf(shown->getBinder());
  EXPECT_EQ(placeOf(left).right, binder.left);
  EXPECT_EQ(placeOf(right).left, binder.right);

  shown->SendMessage(WM_BROWSER_VIEW_MODE, 8, 0);
  TPageEditor* selected = left->isSelected() ? left : right;
  TPageEditor* other = selected == left ? right : left;
  EXPECT_TRUE(selected->IsWindowVisible());
  EXPECT_FALSE(other->IsWindowVisible());
  EXPECT_EQ(selected->getLogicalSpace().cx * 2, selected->getLogicalSize().cx);
  // The expected width is worked out from the browser's own record, so it follows the look: with
  // 800, 20 and 30 in words 0, 12 and 13 it would be 800 - 40 - 30 = 730.
  EXPECT_EQ(selected->getLogicalSize().cx, shown->recordWord(0) - 2 * shown->recordWord(12) - shown->recordWord(13));

  shown->selectSide(other == left ? 0 : 1);
  EXPECT_TRUE(other->IsWindowVisible());
  EXPECT_FALSE(selected->IsWindowVisible());

  shown->SendMessage(WM_BROWSER_VIEW_MODE, 4, 0);
  EXPECT_TRUE(left->IsWindowVisible());
  EXPECT_TRUE(right->IsWindowVisible());
  EXPECT_EQ(left->getLogicalSpace().cx, left->getLogicalSize().cx);
}

// Each book gets a pool of its own; a book about to be destroyed is let go at once.
TEST_F(BookBrowserTest, EachBookHasItsOwnPoolAndADestroyedBookIsLetGo) {
  TBookBrowser* shown = browser();
  TPageletContainerManager* first = shown->getContainerManager();
  ASSERT_NE(first, nullptr);
  TModelPtr<TBookModel> other = newBook("Other");
  shown->setBook(other);
  tomelo::test::pumpMessages();
  EXPECT_NE(shown->getContainerManager(), nullptr);
  EXPECT_EQ(shown->getBook(), static_cast<TBookModel*>(other));

  // WM_USER is 1024, so this is 1272, the message that "Want To Be Destroyed" becomes in the table
  // of the next test. Being sent and not posted, it has let go of the book, the pool and both
  // pages by the time it returns.
  shown->SendMessage(WM_USER + 248, 0, 0);
  EXPECT_EQ(shown->getBook(), nullptr);
  EXPECT_EQ(shown->getContainerManager(), nullptr);
  EXPECT_EQ(pageOf(shown, 0), nullptr);
  EXPECT_EQ(pageOf(shown, 1), nullptr);
}

// Message 0 stands for an event that leads to no message, and the flags are then not looked at.
// Both removals set takesOld as well as carriesPage; the other page events set carriesPage alone.
TEST_F(BookBrowserTest, EventsBecomeTheBrowsersMessages) {
  struct Case {
    const char* event;
    UINT message;
    bool carriesPage, takesOld;
  } cases[] = {
      {"Book: Add Page", 1266, true, false},
      {"Book: ChangePrimaryPage", 1325, true, false},
      {"Book: ChangeSecondaryPage", 1326, true, false},
      {"Book: ChangeSelectedPage", 1327, true, false},
      {"Book: Insert Page", 1267, true, false},
      {"Book: Remove Page", 1268, true, true},
      {"Book: Add Page Before Summary", 1270, true, false},
      {"Book: Remove Page Before Summary", 1271, true, true},
      {"Set Name (Medium)", 1265, false, false},
      {"Book: Set Writable Mode", 1269, false, false},
      {"Want To Be Destroyed", 1272, false, false},
      {"Set Property", 1273, false, false},
      {"Remove Property", 1274, false, false},
      {"Set Location (Medium)", 1275, false, false},
      {"Set IsAliased (Medium)", 1276, false, false},
      {"Book: Set Book Style", 1277, false, false},
      {"Book: SwitchNextPagePresent", 0, false, false},
  };
  for (const Case& c : cases) {
    // Set back to false for each event, so a flag left from the one before can't pass as this
    // one's answer.
    bool carriesPage = false, takesOld = false;
    EXPECT_EQ(TBookBrowserListener::messageOf(c.event, carriesPage, takesOld), c.message) << c.event;
    if (!c.message) continue;
    EXPECT_EQ(carriesPage, c.carriesPage) << c.event;
    EXPECT_EQ(takesOld, c.takesOld) << c.event;
  }
}

}  // namespace
}  // namespace modes::test
