// The toolkit's drop target: TWnd windows hear the drop protocol, other windows get the class library's; drag-scroll codes and timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"
#include "Platform/Gui/Clock.h"

namespace tomelo::test {
namespace {

// A target whose drag-scroll state the tests read.
struct ProbeTarget : TOleDropTarget {
  // The low byte is the horizontal direction and the high byte the vertical one; 0xFF in a byte
  // means no scrolling that way, so 0xFFFF is none at all.
  UINT code() const { return m_nScrollCode; }
  DWORD wait() const { return m_dwScrollWait; }
};

// A toolkit window that records what it hears and can scroll only the ways it is told.
class ScrollingWnd : public TWnd {
 public:
  DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) override { log.push_back("enter"); return DROPEFFECT_COPY; }
  DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) override { log.push_back("over"); return DROPEFFECT_COPY; }
  void OnDragLeave() override { log.push_back("leave"); }
  BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) override { log.push_back("drop"); return TRUE; }
  DROPEFFECT OnDragScroll(DWORD, CPoint) override { return scrollAnswer; }
  // With doScroll false the call only asks whether scrolling is possible, so it is answered but
  // not logged. A code with a horizontal part is answered by the horizontal flag alone, even for a
  // corner such as 0x0100.
  BOOL OnScroll(UINT code, UINT position, BOOL doScroll) override {
    EXPECT_EQ(position, 0u);
    if (doScroll) log.push_back("scroll " + std::to_string(code));
    return LOBYTE(code) != 0xFF ? canScrollHorizontally : canScrollVertically;
  }
  void PostNcDestroy() override {}  // the test owns it

  std::vector<std::string> log;
  DROPEFFECT scrollAnswer = DROPEFFECT_SCROLL;
  bool canScrollHorizontally = true;
  bool canScrollVertically = true;
};

class DropTargetTest : public ::testing::Test {
 protected:
  // From here time moves only through advanceClock, which makes the delay checks exact to the
  // millisecond.
  void SetUp() override {
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "drop", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    tomelo::gui::useManualClock(1000);
  }
  // The clock is shared by the whole process, so it goes back to real time before other tests run.
  void TearDown() override {
    tomelo::gui::useRealClock();
    wnd.DestroyWindow();
  }
  ScrollingWnd wnd;
  ProbeTarget target;
};

// With a client area of 100 by 100 and an inset of 11, the inner rectangle runs from 11 up to but
// not including 89. So x = 5 lies in the left band and x = 89 already in the right one.
TEST_F(DropTargetTest, ScrollCodesOfTheBandAndWhatTheWindowCanDo) {
  struct Case {
    CPoint point;
    bool horizontal, vertical;  // what the window can scroll
    UINT code;
    DROPEFFECT effect;
  };
  // No keys are held in these cases, and a plain drag proposes a move.
  const DROPEFFECT scrollMove = DROPEFFECT_SCROLL | DROPEFFECT_MOVE;
  const Case cases[] = {
      {{50, 50}, true, true, 0xFFFF, DROPEFFECT_NONE},            // inside the inner rectangle
      {{5, 50}, true, true, 0xFF00, scrollMove},                  // left: low byte 0
      {{89, 50}, true, true, 0xFF01, scrollMove},                 // at the inner right edge: 1
      {{50, 3}, true, true, 0x00FF, scrollMove},                  // above: high byte 0
      {{50, 95}, true, true, 0x01FF, scrollMove},                 // below
      {{2, 98}, true, true, 0x0100, scrollMove},                  // a corner sets both
      {{5, 50}, false, true, 0xFFFF, DROPEFFECT_NONE},            // cannot scroll that way
      {{150, 50}, true, true, 0xFFFF, DROPEFFECT_NONE},           // outside the client area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    // A new target for each case keeps the scroll code and start time of the previous point from
    // influencing this one.
    ProbeTarget fresh;
    wnd.canScrollHorizontally = c.horizontal;
    wnd.canScrollVertically = c.vertical;
    EXPECT_EQ(fresh.OnDragScroll(&wnd, 0, c.point), c.effect);
    EXPECT_EQ(fresh.code(), c.code);
  }
}

// The window's own answer is examined first. Anything but exactly DROPEFFECT_SCROLL is handed back
// unchanged and no scroll code is set, although the point lies in the left band.
TEST_F(DropTargetTest, OnlyScrollAloneScrollsAndTheKeysChooseTheEffect) {
  wnd.scrollAnswer = DROPEFFECT_SCROLL | DROPEFFECT_COPY;
  EXPECT_EQ(target.OnDragScroll(&wnd, 0, CPoint(5, 50)), DROPEFFECT_SCROLL | DROPEFFECT_COPY);
  EXPECT_EQ(target.code(), 0xFFFFu);
  wnd.scrollAnswer = DROPEFFECT_SCROLL;
  // Control turns the move into a copy, and Control with Shift into a link; the scroll flag stays
  // in both answers.
  EXPECT_EQ(target.OnDragScroll(&wnd, MK_CONTROL, CPoint(5, 50)), DROPEFFECT_SCROLL | DROPEFFECT_COPY);
  EXPECT_EQ(target.OnDragScroll(&wnd, MK_CONTROL | MK_SHIFT, CPoint(5, 50)), DROPEFFECT_SCROLL | DROPEFFECT_LINK);
}

// Follows one drag on the manual clock: a step needs strictly more than the waiting time, so 50 ms
// do nothing and 51 ms scroll.
TEST_F(DropTargetTest, FirstStepAfterTheDelayThenAtTheIntervalAndFeedbackAroundIt) {
  EXPECT_EQ(target.m_nScrollInset, 11);
  EXPECT_EQ(target.m_nScrollDelay, 50u);
  EXPECT_EQ(target.m_nScrollInterval, 50u);
  const CPoint band(50, 95);
  target.OnDragScroll(&wnd, 0, band);  // the window's feedback ends as scrolling starts
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"leave"}));
  tomelo::gui::advanceClock(50);
  target.OnDragScroll(&wnd, 0, band);
  EXPECT_EQ(wnd.log.size(), 1u) << "not more than the delay yet";
  tomelo::gui::advanceClock(1);
  target.OnDragScroll(&wnd, 0, band);
  // 511 is 0x01FF: down in the high byte, nothing horizontal in the low one.
  EXPECT_EQ(wnd.log.back(), "scroll 511");
  EXPECT_EQ(target.wait(), 50u);
  // The interval counts from the last step, not from the last call: after 30 ms nothing happens,
  // and 21 ms more make 51, which gives the second step.
  tomelo::gui::advanceClock(30);
  target.OnDragScroll(&wnd, 0, band);
  tomelo::gui::advanceClock(21);
  target.OnDragScroll(&wnd, 0, band);
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"leave", "scroll 511", "scroll 511"}));
  // A new direction starts the delay again.
  target.OnDragScroll(&wnd, 0, CPoint(50, 3));
  // Only 40 ms have passed in the new direction, so the log keeps its three entries; the change of
  // direction does not send a second leave either.
  tomelo::gui::advanceClock(40);
  target.OnDragScroll(&wnd, 0, CPoint(50, 3));
  EXPECT_EQ(wnd.log.size(), 3u);
  // Back inside: the drag re-enters the window.
  EXPECT_EQ(target.OnDragScroll(&wnd, 0, CPoint(50, 50)), DROPEFFECT_NONE);
  // Scrolling began with a leave, so the window must hear an enter before it can show its feedback
  // again.
  EXPECT_EQ(wnd.log.back(), "enter");
  target.OnDragScroll(&wnd, 0, CPoint(50, 50));
  EXPECT_EQ(wnd.log.size(), 4u) << "entered once";
}

// Each call must reach the window once and bring back the window's own answer, in the order of a
// real drag.
TEST_F(DropTargetTest, TheProtocolGoesToATWndAndOtherWindowsGetTheBase) {
  COleDataObject data;
  EXPECT_EQ(target.OnDragEnter(&wnd, &data, 0, CPoint(1, 1)), DROPEFFECT_COPY);
  EXPECT_EQ(target.OnDragOver(&wnd, &data, 0, CPoint(1, 1)), DROPEFFECT_COPY);
  EXPECT_TRUE(target.OnDrop(&wnd, &data, DROPEFFECT_COPY, CPoint(1, 1)));
  // -1 tells the class library that the extended drop was not handled and that OnDrop should be
  // called. The window hears nothing of it, so the log holds a single drop.
  EXPECT_EQ(target.OnDropEx(&wnd, &data, DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(1, 1)), DROPEFFECT(-1));
  target.OnDragLeave(&wnd);
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"enter", "over", "drop", "leave"}));

  // A CWnd that is not a TWnd has none of the toolkit's handlers, so the base class answers: no
  // effect and no drop.
  CWnd plain;
  ASSERT_TRUE(plain.CreateEx(0, AfxRegisterWndClass(0), "plain", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  EXPECT_EQ(target.OnDragEnter(&plain, &data, 0, CPoint(1, 1)), DROPEFFECT_NONE);
  EXPECT_FALSE(target.OnDrop(&plain, &data, DROPEFFECT_COPY, CPoint(1, 1)));
  EXPECT_EQ(target.OnDragScroll(&plain, 0, CPoint(5, 50)), DROPEFFECT_NONE) << "no scroll bars";
  plain.DestroyWindow();
}

}  // namespace
}  // namespace tomelo::test
