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
    EXPECT_EQ(control.references, 1u);
  }
  EXPECT_EQ(control.calls, (std::vector<std::string>{"put 5 Emptying", "put 7 Cancel", "put 2 3", "put 3 1",
                                                     "put 4 page", "put 6 Step 1 of 3", "get 2", "call 9", "call 9",
                                                     "call 8", "call 8"}));
}

}  // namespace
}  // namespace tomelo::test
