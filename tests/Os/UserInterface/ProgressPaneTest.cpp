// The progress pane wrapper: each operation one call of the control by its dispatch id; nothing at all without the control.
#include <gtest/gtest.h>

#include "Os/UserInterface/CProgressPane.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"

namespace tomelo::test {
namespace {

class ProgressPaneTest : public ::testing::Test {
 protected:
  ProgressPaneTest() { CoInitialize(nullptr); }
  ~ProgressPaneTest() override { CoUninitialize(); }
};

TEST_F(ProgressPaneTest, WithoutTheControlNothingHappens) {
  CProgressPane pane;
  EXPECT_FALSE(pane.Create("CProgressPane", WS_CHILD, CRect(0, 0, 10, 10), nullptr, 1));
  pane.SetTitle("title");
  pane.SetUpper(5);
  EXPECT_EQ(pane.GetUpper(), 0);
  EXPECT_STREQ(pane.GetTitle(), "");
  EXPECT_EQ(pane.IsProcessCanceled(), 0);
  EXPECT_EQ(pane.ChangeAnimation(1), 0);
  EXPECT_TRUE(pane.DestroyWindow());
}

TEST_F(ProgressPaneTest, EachOperationIsOneCallByDispatchId) {
  FakeProgressControl control;
  FakeProgressFactory factory(&control);
  {
    CProgressPane pane;
    ASSERT_TRUE(pane.Create("CProgressPane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 1));
    pane.SetTitle("Emptying");
    pane.SetCancel("Cancel");
    pane.SetUpper(3);
    pane.SetPosition(1);
    pane.SetComment("page");
    pane.SetStep("Step 1 of 3");
    EXPECT_EQ(pane.GetUpper(), 3);
    EXPECT_EQ(pane.ChangeAnimation(5), 1);
    EXPECT_EQ(pane.ChangeAnimation(7), 0);
    EXPECT_EQ(pane.IsProcessCanceled(), 0);
    control.cancelAfter = 0;
    EXPECT_EQ(pane.IsProcessCanceled(), 1);
    EXPECT_TRUE(pane.DestroyWindow());
    EXPECT_EQ(control.references(), 1u);
  }
  // In a window of the caller the control is a child of it, and goes with its window.
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  {
    CProgressPane pane;
    ASSERT_TRUE(pane.Create("CProgressPane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 7));
    const HWND window = pane.m_hWnd;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), parent.m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(window), 7);
    EXPECT_TRUE(control.IsInPlaceActive());
    EXPECT_TRUE(pane.DestroyWindow());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(control.IsInPlaceActive());
    EXPECT_EQ(control.references(), 1u);
    // A pane made again (a caller that hid its progress for a while) hosts the control anew.
    ASSERT_TRUE(pane.Create("CProgressPane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 7));
    EXPECT_TRUE(control.IsInPlaceActive());
    EXPECT_TRUE(pane.DestroyWindow());
  }
  parent.DestroyWindow();
  EXPECT_EQ(control.calls, (std::vector<std::string>{"put 5 Emptying", "put 7 Cancel", "put 2 3", "put 3 1",
                                                     "put 4 page", "put 6 Step 1 of 3", "get 2", "call 9", "call 9",
                                                     "call 8", "call 8"}));
}

}  // namespace
}  // namespace tomelo::test
