// The tree's holding window: its children, column widths, background colour and menu states.
#include <gtest/gtest.h>

#include <vector>

#include "Interface/System/Pagelet/CTlTreeWnd.h"

namespace tomelo::test {
namespace {

struct TreeWnd : ::testing::Test {
  void SetUp() override {
    wnd = new CTlTreeWnd;  // deletes itself with its window
    // Has to come before CreateEx, because the tree is created along with its holding window and
    // takes the style then.
    wnd->SetTreeStyle(TVS_HASBUTTONS);
    ASSERT_TRUE(wnd->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr));
  }
  void TearDown() override { wnd->DestroyWindow(); }
  CTlTreeWnd* wnd = nullptr;
};

TEST_F(TreeWnd, HoldsAHiddenColumnModelAndTheTreeOverItsClientAreaAndFollowsResizes) {
  CWnd* tree = wnd->GetDlgItem(CTlTreeWnd::ID_TREE);
  CWnd* header = wnd->GetDlgItem(CTlTreeWnd::ID_HEADER);
  ASSERT_EQ(tree, &wnd->GetTree());
  ASSERT_EQ(header, &wnd->GetHeader());
  EXPECT_TRUE(tree->IsWindowVisible());
  EXPECT_FALSE(header->IsWindowVisible());
  // Masks two styles and expects one, so label editing must stay off when it was not asked for.
  EXPECT_EQ(tree->GetStyle() & (TVS_HASBUTTONS | TVS_EDITLABELS), static_cast<DWORD>(TVS_HASBUTTONS));
  // The tree's parent is the window that answers its holder questions, so the same object must be
  // reachable through both types.
  EXPECT_EQ(dynamic_cast<ITlTreeHolder*>(tree->GetParent()), static_cast<ITlTreeHolder*>(wnd));
  wnd->SetWindowPos(nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
  CRect client, treeRect, headerRect;
  wnd->GetClientRect(&client);
  tree->GetClientRect(&treeRect);
  header->GetWindowRect(&headerRect);
  EXPECT_EQ(treeRect.Size(), client.Size());
  EXPECT_EQ(headerRect.Size(), client.Size());
}

TEST_F(TreeWnd, FixedColumnsKeepTheirWidthsAndProportionalOnesShareTheRest) {
  struct Column {
    int width, options;
  };
  struct Case {
    const char* what;
    int headerWidth;
    std::vector<Column> columns;
    std::vector<int> widths;
  } cases[] = {
      {"shared by integer arithmetic", 200, {{100, 4}, {40, 1 | 8}, {50, 0}}, {106, 40, 53}},
      {"all fixed keep their requests", 200, {{100, 1}, {40, 1}}, {100, 40}},
      {"fixed wider than the header leave nothing", 30, {{100, 0}, {40, 1}}, {0, 40}},
  };
  for (const Case& c : cases) {
    CTlHeaderCtrl header;
    ASSERT_TRUE(header.Create(WS_CHILD, CRect(0, 0, c.headerWidth, 20), wnd, 300));
    for (size_t i = 0; i < c.columns.size(); ++i)
      header.InsertColumn(static_cast<int>(i), "", 0, c.columns[i].width, c.columns[i].options);
    std::vector<int> got;
    for (const TlTreeColumn& column : header.GetColumns()) got.push_back(column.width);
    EXPECT_EQ(got, c.widths) << c.what;
    header.DestroyWindow();
  }
}

TEST_F(TreeWnd, ANewBackgroundReachesTheTreeWithItsLines) {
  wnd->SetBkColor(RGB(10, 20, 30));
  EXPECT_EQ(wnd->GetTreeBkColor(), RGB(10, 20, 30));
  EXPECT_EQ(wnd->GetTree().GetBkColor(), RGB(10, 20, 30));
  // SetUp asked for buttons alone, so the line style comes from the window's own code.
  EXPECT_TRUE(wnd->GetTree().GetStyle() & TVS_HASLINES);
}

TEST_F(TreeWnd, DeleteAsksForASelectionAndTheSingleCommandForExactlyOne) {
  CTlTreeCtrl& tree = wnd->GetTree();
  HTREEITEM a = tree.InsertItem("");
  HTREEITEM b = tree.InsertItem("");
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 15862, "One");
  menu.AppendMenu(MF_STRING, 15807, "Delete");
  struct Case {
    std::vector<HTREEITEM> selection;
    bool one, del;
  } cases[] = {{{}, false, false}, {{a}, true, true}, {{a, b}, false, true}};
  // One menu serves all three cases, so the handler must both grey and enable: the single command
  // goes from grey to enabled and back to grey.
  for (const Case& c : cases) {
    tree.ClearSelection();
    for (HTREEITEM at : c.selection) tree.SelectItem(at);
    // Sent directly, this updates the menu states as opening the menu would, without showing it.
    wnd->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSafeHmenu()), 0);
    EXPECT_EQ(!(menu.GetMenuState(15862, MF_BYCOMMAND) & MF_GRAYED), c.one) << c.selection.size();
    EXPECT_EQ(!(menu.GetMenuState(15807, MF_BYCOMMAND) & MF_GRAYED), c.del) << c.selection.size();
  }
}

}  // namespace
}  // namespace tomelo::test
