// The case selector on a real library with the shipped look: the bar's size, the buttons and the context, the arrows,
// the images of the buttons, and the wizard's placing of a book.
#include <gtest/gtest.h>

#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TCaseView.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {
namespace {

// Puts a real selector view in a throwaway popup and checks it through mouse messages, drawn
// pixels and the models behind it. The tests set the current case on the global context, call
// view() for the bare window, and then createSelector(), after which the bar and the case view can
// be asked for. Because that context is global, what a test sets there outlasts its window, so the
// destructor switches wizard mode off again.
class CaseSelectorTest : public LibrarySession {
 protected:
  ~CaseSelectorTest() override {
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    TContextModel::gContext->setWizardMode(false);
  }
  // A view sized as the look asks, its children not made yet.
  TCaseSelectorView* view() {
    // host_ can hold one window at a time: a second view() in the same test needs
    // host_.DestroyWindow() first.
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 600, nullptr, nullptr);
    auto* made = new TCaseSelectorView;
    // Entries 2 and 3 of the layout give the logical space, 0 and 1 the size in pixels. The two
    // scales may differ, so a place in the layout must be converted before it is clicked.
    made->setLogicalSpace(TCaseSelectorView::gLayout[2], TCaseSelectorView::gLayout[3]);
    EXPECT_TRUE(made->Create(nullptr, "TCaseSelectorView", WS_CHILD | WS_VISIBLE,
                             CRect(0, 0, TCaseSelectorView::gLayout[0], TCaseSelectorView::gLayout[1]), &host_, 0));
    return made;
  }
  // SendMessage returns once the window has handled the message, so the caller can check the
  // result without pumping.
  static void press(CWnd* window, CPoint at) {
    window->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    window->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  // `first` is the index of the arrow's x, followed by y, width and height: 6 reads entries 6 to
  // 9, 10 reads 10 to 13.
  static CPoint arrow(TCaseSelectorView* view, int first) {
    const int* w = TCaseSelectorView::gLayout;
    return view->LPtoDP(CRect(CPoint(w[first], w[first + 1]), CSize(w[first + 2], w[first + 3]))).CenterPoint();
  }

  CWnd host_;
};

TEST_F(CaseSelectorTest, TheBarHoldsAButtonPerCaseAndFollowsTheContextsCase) {
  TContextModel::gContext->setBookCase(1, false);
  TCaseSelectorView* selector = view();
  ASSERT_TRUE(selector->createSelector(nullptr, nullptr));
  TCaseSelector* bar = selector->getSelector();
  ASSERT_NE(bar, nullptr);
  // Three buttons of 40 spaced by 5.
  EXPECT_EQ(TCaseSelector::gCount, 3);
  EXPECT_EQ(bar->getLogicalSpace().cx, 130);
  ASSERT_NE(selector->getCaseView(), nullptr);
  EXPECT_EQ(selector->getCaseView()->getIndex(), 1);
  EXPECT_EQ(bar->getSelected(), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(bar->getButton(i), nullptr) << i;
    // The buttons share one id, so only the index or the tool tip tells them apart.
    EXPECT_EQ(bar->getButton(i)->GetDlgCtrlID(), 22029);
    EXPECT_STREQ(bar->getButton(i)->getToolTipText(), caseAt(i)->getName());
  }

  // One click has to reach the context, the bar and the shown case, and also release button 1,
  // which was selected at the start.
  press(bar->getButton(2), CPoint(5, 5));
  EXPECT_EQ(TContextModel::gContext->getBookCase(), 2);
  EXPECT_EQ(bar->getSelected(), 2);
  EXPECT_EQ(bar->getButton(2)->getState(), 1);
  EXPECT_EQ(bar->getButton(1)->getState(), 0);
  EXPECT_EQ(selector->getCaseView()->getIndex(), 2);
  EXPECT_EQ(selector->getCaseView()->getModel(), caseAt(2));
}

TEST_F(CaseSelectorTest, OnlyTheSelectedButtonDrawsItsImage) {
  TContextModel::gContext->setBookCase(0, false);
  TCaseSelectorView* selector = view();
  ASSERT_TRUE(selector->createSelector(nullptr, nullptr));
  // Each button drawn on white: the selected one shows its picture's colour (the look's case buttons).
  const COLORREF pictures[] = {RGB(0xE0, 0x70, 0x50), RGB(0x50, 0xE0, 0x70), RGB(0x50, 0x70, 0xE0)};
  for (int i = 0; i < 3; ++i) {
    TCaseButton* button = selector->getSelector()->getButton(i);
    Canvas canvas(button, 40, 40);
    CDC& memory = canvas.dc;
    button->OnPrepareDC(&memory);
    button->OnDraw(&memory);
    // OnPrepareDC left the button's own mapping on the canvas; GetPixel must be given plain
    // pixels.
    memory.SetMapMode(MM_TEXT);
    CRect client;
    button->GetClientRect(&client);
    EXPECT_EQ(memory.GetPixel(client.CenterPoint()), i == 0 ? pictures[i] : RGB(255, 255, 255)) << i;
  }
}

TEST_F(CaseSelectorTest, TheArrowsStepTheShownCaseWithinTheLibraryWithoutChangingTheCurrentOne) {
  TContextModel::gContext->setBookCase(0, false);
  TCaseSelectorView* selector = view();
  ASSERT_TRUE(selector->createSelector(nullptr, nullptr));
  TCaseView* shown = selector->getCaseView();
  // Previous at case 0 stays at 0, and next at case 2, the last, stays at 2: the arrows stop at
  // the ends and do not wrap.
  struct Step {
    int arrow;  // 6 previous, 10 next
    int index;
  } steps[] = {{6, 0}, {10, 1}, {10, 2}, {10, 2}, {6, 1}};
  for (const Step& step : steps) {
    // The press alone makes the step; no release is sent.
    selector->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(arrow(selector, step.arrow).x,
                                                                 arrow(selector, step.arrow).y));
    EXPECT_EQ(shown->getIndex(), step.index);
    EXPECT_EQ(selector->getSelector()->getSelected(), step.index);
  }
  EXPECT_EQ(TContextModel::gContext->getBookCase(), 0);
}

TEST_F(CaseSelectorTest, InAWizardTheCaseThatTakesTheBookIsShownAndABookNoCaseTakesIsRefused) {
  TContextModel::gContext->setWizardMode(true);
  TContextModel::gContext->setBookCase(0, false);
  // The current case 0 has no room left, so the book has to go to case 1.
  fillCase(0);
  TModelPtr<TBookModel> placed = book(0);
  TCaseSelectorView* selector = view();
  ASSERT_TRUE(selector->createSelector(nullptr, placed));
  EXPECT_EQ(selector->getPlacementMode(), 1);
  EXPECT_TRUE(selector->isShowingBook());
  ASSERT_NE(selector->getCaseView(), nullptr);
  EXPECT_EQ(selector->getCaseView()->getIndex(), 1);
  EXPECT_EQ(selector->getCaseView()->getPlacementMode(), 1);
  // Unlike the arrows, the placing does move the context's current case, here from 0 to 1.
  EXPECT_EQ(TContextModel::gContext->getBookCase(), 1);
  EXPECT_EQ(TLibraryManager::findBookCase(placed), 1);
  host_.DestroyWindow();

  fillCase(1);
  fillCase(2);
  TModelPtr<TBookModel> homeless = book(0);
  selector = view();
  EXPECT_FALSE(selector->createSelector(nullptr, homeless));
  // A refusal still leaves the bar in place but no case view, so getCaseView() may be null after
  // createSelector().
  EXPECT_NE(selector->getSelector(), nullptr);
  EXPECT_EQ(selector->getCaseView(), nullptr);
}

}  // namespace
}  // namespace modes::test
