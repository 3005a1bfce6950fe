// The report views' drawn texts for no, one and several pages, a window too narrow for the count, the info view's separator, and the labels' clicks.
#include <gtest/gtest.h>

#include "Collections/TLockedArray.h"
#include "Interface/System/Pagelet/Index/TIndexReportViews.h"
#include "Platform/Gui/CommCtrl.h"
#include "tests/Interface/System/Pagelet/Index/IndexFixture.h"

namespace tomelo::test {
namespace {

struct Lists : TIndexPageletLists {
  TPtrArray* getUnsearchablePages() override { return pages; }
  TPtrArray* pages = nullptr;
};

// Records the notifications its children send.
class Parent : public CWnd {
 public:
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_NOTIFY) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // A note reads "id code", with " from" added when the header names a sending window.
      notes.push_back(std::to_string(header->idFrom) + " " + std::to_string(int(header->code)) +
                      (header->hwndFrom ? " from" : ""));
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
  std::vector<std::string> notes;
};

class ReportViews : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "report host", WS_POPUP, CRect(0, 0, 600, 200), nullptr, 0));
    parent_.ShowWindow(SW_SHOW);
    tlindex::recordDrawnTexts(true);
  }
  void TearDown() override {
    tlindex::recordDrawnTexts(false);
    parent_.DestroyWindow();
    IndexTest::TearDown();
  }
  // Texts left from earlier paints are dropped first. UpdateWindow paints before it returns, so
  // the second take holds this paint's texts.
  std::vector<std::string> drawn(CWnd* view) {
    tlindex::takeDrawnTexts();
    view->ShowWindow(SW_SHOW);
    view->Invalidate();
    view->UpdateWindow();
    return tlindex::takeDrawnTexts();
  }
  // A view made as the pagelet makes it: its logical space is its rectangle.
  template <class View>
  static View* place(View* view, const CRect& rect) {
    // With the logical space as large as the rectangle, one logical unit is one pixel and the
    // expected coordinates can be read as pixels.
    view->setLogicalPoint(rect.TopLeft());
    view->setLogicalSize(rect.Size());
    view->setLogicalSpace(rect.Width(), rect.Height());
    return view;
  }
  Parent parent_;
};

TEST_F(ReportViews, TheResultViewCountsTheIndexAndLeavesTheCountOutWhenNarrow) {
  auto* view = place(new TIndexResultReportView(&parent_), CRect(0, 0, 500, 30));
  ASSERT_TRUE(view->Create(nullptr, "Result Report View", WS_CHILD, CRect(0, 0, 500, 30), &parent_, 0));
  const std::vector<std::string> none = drawn(view);
  ASSERT_EQ(none.size(), 2u);
  // The first 13 characters are exactly "No page found"; the coordinates after them are left out
  // of the comparison.
  EXPECT_EQ(none[1].substr(0, 13), "No page found") << "no page model";
  view->setPageModel(index_);
  struct Case {
    int pages;
    const char* count;
  };
  const Case cases[] = {{0, "No page found"}, {1, "1 page found"}, {3, "3 pages found"}};
  // Counts across the cases, as the index keeps its pages: the case of one adds p0, and the case
  // of three adds just p1 and p2.
  int added = 0;
  for (const Case& c : cases) {
    for (; added < c.pages; ++added) index_->addPage(page(("p" + std::to_string(added)).c_str()), false);
    const std::vector<std::string> lines = drawn(view);
    ASSERT_EQ(lines.size(), 2u) << c.pages;
    EXPECT_EQ(lines[0].rfind("Search results @ 10,5,", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(std::string(c.count) + " @ ", 0), 0u) << lines[1];
    // Top 5, right 500 and bottom 25 are checked, while the left edge of the count is left open.
    EXPECT_NE(lines[1].find(",5,500,25"), std::string::npos) << lines[1];
  }
  view->DestroyWindow();
  auto* narrow = place(new TIndexResultReportView(&parent_), CRect(0, 0, 60, 30));
  ASSERT_TRUE(narrow->Create(nullptr, "Result Report View", WS_CHILD, CRect(0, 0, 60, 30), &parent_, 0));
  narrow->setPageModel(index_);
  // At a width of 60 the heading is still drawn, cut at the right edge of 60, and the count is not
  // drawn at all.
  EXPECT_EQ(drawn(narrow), (std::vector<std::string>{"Search results @ 10,5,60,25"}));
  narrow->DestroyWindow();
}

TEST_F(ReportViews, TheInfoViewCountsTheUnsearchablePagesUnderItsSeparator) {
  Lists lists;
  auto* view = place(new TIndexInfoReportView(&lists), CRect(0, 0, 400, 90));
  ASSERT_TRUE(view->Create(nullptr, "Info Report View", WS_CHILD, CRect(0, 0, 400, 90), &parent_, 0));
  // Its entries are fillers, the array's own address, because the view is tested for how many
  // there are. It outlives the view that reads it through the lists.
  TPtrArray pages;
  struct Case {
    TPtrArray* list;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, 0, "The text of every page could be searched."},
      {&pages, 1, "The text of 1 page could not be searched"},
      {&pages, 2, "The text of 2 pages could not be searched"},
  };
  for (const Case& c : cases) {
    // A null list has to read as no unsearchable pages. The two later cases share one array, which
    // grows from one entry to two.
    lists.pages = c.list;
    while (int(pages.GetSize()) < c.count) pages.Add(&pages);
    const std::vector<std::string> lines = drawn(view);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Pages not searched @ 10,5,400,25");
    EXPECT_EQ(lines[1].rfind(c.text, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" @ 30,30,400,70"), std::string::npos) << lines[1];
    // The separator is one unit high across the top edge and is drawn after both texts.
    EXPECT_EQ(lines[2], "separator @ 0,0,400,1");
  }
  pages.RemoveAll();
  view->DestroyWindow();
}

TEST_F(ReportViews, ALabelTellsItsParentOfAClickAndNobodyWithoutOne) {
  auto* label = place(new TIndexCustomStatic, CRect(0, 0, 100, 15));
  // The control id 17364 comes back as the sender's id in the notification.
  ASSERT_TRUE(label->Create(nullptr, "Annotations", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 15), &parent_, 17364));
  EXPECT_EQ(drawn(label), (std::vector<std::string>{"Annotations @ 0,0,100,15"}));
  label->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(parent_.notes, (std::vector<std::string>{"17364 " + std::to_string(int(NM_CLICK)) + " from"}));
  label->DestroyWindow();

  auto* alone = new TIndexCustomStatic;
  // A popup without an owner has no parent to notify, so the click must pass without a
  // notification.
  ASSERT_TRUE(alone->CreateEx(0, AfxRegisterWndClass(0), "alone", WS_POPUP, CRect(0, 0, 50, 15), nullptr, 0));
  alone->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // Still the single note of the first label.
  EXPECT_EQ(parent_.notes.size(), 1u);
  alone->DestroyWindow();
}

}  // namespace
}  // namespace tomelo::test
