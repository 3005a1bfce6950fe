// The scroll bars of windows in their frames: the client area they take, hit tests, painting, and tracking by the mouse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Painting.h"
#include "tests/support/MessageLog.h"

using tomelo::gui::injectMouseButton;
using tomelo::gui::injectMouseMove;
using tomelo::gui::MouseButton;
using tomelo::test::Expect;
using tomelo::test::MessageLog;
using tomelo::test::pumpMessages;

namespace {

// A frame at (100, 100) of 400 x 300: a 4-pixel frame and a 19-pixel caption; the client area
// starts at (104, 123).
constexpr RECT kFrame{100, 100, 500, 400};
constexpr int kBar = 16;

class ScrollBars : public testing::Test {
 protected:
  MessageLog log;
  HWND frame = nullptr;

  void SetUp() override {
    tomelo::gui::useManualClock(10000);
    tomelo::gdi::setDeterministicText(true);
  }
  void TearDown() override {
    if (IsWindow(frame)) DestroyWindow(frame);
    pumpMessages();
    tomelo::gdi::setDeterministicText(false);
    tomelo::gui::useRealClock();
  }

  void makeFrame(DWORD bars) {
    frame = CreateWindowEx(0, MessageLog::windowClass(), "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | bars, kFrame.left,
                           kFrame.top, kFrame.right - kFrame.left, kFrame.bottom - kFrame.top, nullptr, nullptr,
                           nullptr, nullptr);
    pumpMessages();
    log.clear();
  }
  static void setInfo(HWND hwnd, int bar, int minPos, int maxPos, UINT page, int pos, UINT extra = 0) {
    SCROLLINFO i{sizeof i, SIF_RANGE | SIF_PAGE | SIF_POS | extra, minPos, maxPos, page, pos, 0};
    SetScrollInfo(hwnd, bar, &i, TRUE);
  }
  LRESULT hit(HWND hwnd, POINT screen) const { return SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)); }
  static RECT client(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    OffsetRect(&r, origin.x, origin.y);
    return r;
  }
  static std::string text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," + std::to_string(r.bottom);
  }
  // The pixel of the frame at a screen point.
  COLORREF pixel(POINT screen) const {
    HDC dc = GetWindowDC(frame);
    const COLORREF c = GetPixel(dc, screen.x - kFrame.left, screen.y - kFrame.top);
    ReleaseDC(frame, dc);
    return c;
  }
  static void press(POINT p) {
    injectMouseMove(p);
    injectMouseButton(MouseButton::Left, true, p);
  }
  static void release(POINT p) { injectMouseButton(MouseButton::Left, false, p); }
};

TEST_F(ScrollBars, TheBarsTakeTheirRoomFromTheClientAreaAndAnswerHitTests) {
  makeFrame(WS_VSCROLL | WS_HSCROLL);
  const RECT inner{104, 123, 496, 396};  // inside the frame and the caption
  EXPECT_EQ(text(client(frame)), text({inner.left, inner.top, inner.right - kBar, inner.bottom - kBar}));
  // AdjustWindowRectEx leaves the bars to the caller, as the system's does.
  RECT adjusted{0, 0, 400 - 8 - kBar, 300 - 27 - kBar};
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(adjusted.right - adjusted.left + kBar, 400);
  EXPECT_EQ(adjusted.bottom - adjusted.top + kBar, 300);

  // A child with a border and a client edge has its bars inside the edge, and its corner only a border.
  HWND child = CreateWindowEx(WS_EX_CLIENTEDGE, MessageLog::windowClass(), "child",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 10, 10, 100, 80, frame,
                              nullptr, nullptr, nullptr);
  const RECT childClient = client(child);
  EXPECT_EQ(text(childClient), text({117, 136, 117 + 100 - 6 - kBar, 136 + 80 - 6 - kBar}));

  struct Case {
    const char* what;
    HWND window;
    POINT at;
    LRESULT hit;
  } cases[] = {
      {"vertical bar, top arrow", frame, {inner.right - 8, inner.top + 2}, HTVSCROLL},
      {"vertical bar, at the horizontal one", frame, {inner.right - 1, inner.bottom - kBar - 1}, HTVSCROLL},
      {"horizontal bar", frame, {inner.left, inner.bottom - 8}, HTHSCROLL},
      {"where both meet, in a sizing frame", frame, {inner.right - 8, inner.bottom - 8}, HTSIZE},
      {"the client's last pixel", frame, {inner.right - kBar - 1, inner.bottom - kBar - 1}, HTCLIENT},
      {"the frame beside the bar", frame, {inner.right, 200}, HTRIGHT},
      {"child's vertical bar", child, {childClient.right + 3, childClient.top + 20}, HTVSCROLL},
      {"child's horizontal bar", child, {childClient.left + 3, childClient.bottom + 3}, HTHSCROLL},
      {"child's corner", child, {childClient.right + 3, childClient.bottom + 3}, HTBORDER},
      {"child's client edge", child, {childClient.right + kBar, childClient.top + 20}, HTBORDER},
  };
  for (const Case& c : cases) EXPECT_EQ(hit(c.window, c.at), c.hit) << c.what;

  // Hiding a bar gives its room back at once, with the size notices of a frame change.
  log.only({WM_NCCALCSIZE, WM_SIZE});
  log.clear();
  ShowScrollBar(frame, SB_VERT, FALSE);
  EXPECT_TRUE(log.matches({{"frame", WM_NCCALCSIZE, TRUE}, {"frame", WM_SIZE, SIZE_RESTORED, MAKELPARAM(392, 257)}}))
      << log.dump();
  EXPECT_EQ(hit(frame, {inner.right - 8, inner.top + 20}), HTCLIENT);
  // Scroll information with nothing to scroll hides the other; with something it shows one.
  setInfo(frame, SB_HORZ, 0, 9, 20, 0);
  EXPECT_EQ(text(client(frame)), text(inner));
  setInfo(frame, SB_VERT, 0, 99, 10, 0);
  EXPECT_EQ(client(frame).right, inner.right - kBar);
  EXPECT_EQ(hit(frame, {inner.right - 8, inner.bottom - 2}), HTVSCROLL) << "the vertical bar runs down to the frame";
}

TEST_F(ScrollBars, TheThumbIsPaintedAtThePositionAndAnEmptyRangeLooksDisabled) {
  makeFrame(WS_VSCROLL);
  // The bar runs from y 123 to 396 at x 480..496: arrows of 16, a track of 241 with a thumb of
  // 24 for a page of 10 in 100, 217 pixels of travel over positions 0..90.
  const int x = 488;
  const POINT upGlyph{x, 123 + 8}, downGlyph{x, 396 - 8};
  const COLORREF face = GetSysColor(COLOR_3DFACE), track = GetSysColor(COLOR_SCROLLBAR);
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT), gray = GetSysColor(COLOR_GRAYTEXT);
  struct Case {
    const char* what;
    int maxPos;
    int pos;
    UINT arrows;
    int thumbMiddle;  // 0: no thumb
    COLORREF up, down;
  } cases[] = {
      {"in the middle", 99, 45, ESB_ENABLE_BOTH, 123 + 16 + 108 + 12, ink, ink},
      {"at the top", 99, 0, ESB_ENABLE_BOTH, 123 + 16 + 12, ink, ink},
      {"at the end", 99, 90, ESB_ENABLE_BOTH, 396 - 16 - 12, ink, ink},
      {"up arrow disabled", 99, 45, ESB_DISABLE_LTUP, 123 + 16 + 108 + 12, gray, ink},
      {"whole bar disabled", 99, 45, ESB_DISABLE_BOTH, 0, gray, gray},
      {"nothing to scroll", 5, 0, ESB_ENABLE_BOTH, 0, gray, gray},
  };
  const int middles[] = {123 + 16 + 12, 123 + 16 + 108 + 12, 396 - 16 - 12};
  // Disabling shows at once, before any paint of the window.
  setInfo(frame, SB_VERT, 0, 99, 10, 45);
  UpdateWindow(frame);
  EnableScrollBar(frame, SB_VERT, ESB_DISABLE_RTDN);
  EXPECT_EQ(pixel(downGlyph), gray);
  EXPECT_EQ(pixel(upGlyph), ink);

  for (const Case& c : cases) {
    EnableScrollBar(frame, SB_VERT, c.arrows);
    setInfo(frame, SB_VERT, 0, c.maxPos, 10, c.pos, SIF_DISABLENOSCROLL);
    UpdateWindow(frame);
    EXPECT_EQ(pixel(upGlyph), c.up) << c.what;
    EXPECT_EQ(pixel(downGlyph), c.down) << c.what;
    for (int y : middles) EXPECT_EQ(pixel({x, y}), y == c.thumbMiddle ? face : track) << c.what << " at " << y;
  }
}

// Presses on the bars of a frame whose procedure leaves the positions alone, as the default does.
TEST_F(ScrollBars, PressesSendTheirScrollCodesToTheWindow) {
  makeFrame(WS_VSCROLL | WS_HSCROLL);
  // Vertical: y 123..380, a track of 225 with a thumb of 22 at 240..262 for position 45 of 0..90
  // (203 pixels of travel). Horizontal: x 104..480.
  struct Case {
    const char* what;
    std::vector<POINT> path;  // pressed at the first point, moved through the others, released at the last
    UINT arrows;
    std::vector<Expect> sent;
  };
  const auto v = [](UINT code, int pos = 0) { return Expect{"frame", WM_VSCROLL, MAKEWPARAM(code, pos), 0}; };
  const auto h = [](UINT code) { return Expect{"frame", WM_HSCROLL, MAKEWPARAM(code, 0), 0}; };
  const Case cases[] = {
      {"up arrow", {{488, 130}}, ESB_ENABLE_BOTH, {v(SB_LINEUP), v(SB_ENDSCROLL)}},
      {"down arrow", {{488, 375}}, ESB_ENABLE_BOTH, {v(SB_LINEDOWN), v(SB_ENDSCROLL)}},
      {"track above the thumb", {{488, 200}}, ESB_ENABLE_BOTH, {v(SB_PAGEUP), v(SB_ENDSCROLL)}},
      {"track below the thumb", {{488, 300}}, ESB_ENABLE_BOTH, {v(SB_PAGEDOWN), v(SB_ENDSCROLL)}},
      {"thumb dragged 45 pixels down",
       {{488, 250}, {490, 295}},
       ESB_ENABLE_BOTH,
       {v(SB_THUMBTRACK, 45), v(SB_THUMBTRACK, 65), v(SB_THUMBPOSITION, 65), v(SB_ENDSCROLL)}},
      {"thumb dragged past the end", {{488, 250}, {488, 500}}, ESB_ENABLE_BOTH,
       {v(SB_THUMBTRACK, 45), v(SB_THUMBTRACK, 90), v(SB_THUMBPOSITION, 90), v(SB_ENDSCROLL)}},
      {"thumb pressed and let go", {{488, 250}}, ESB_ENABLE_BOTH,
       {v(SB_THUMBTRACK, 45), v(SB_THUMBPOSITION, 45), v(SB_ENDSCROLL)}},
      {"left arrow", {{110, 388}}, ESB_ENABLE_BOTH, {h(SB_LINELEFT), h(SB_ENDSCROLL)}},
      {"right arrow", {{475, 388}}, ESB_ENABLE_BOTH, {h(SB_LINERIGHT), h(SB_ENDSCROLL)}},
      {"a disabled arrow", {{488, 130}}, ESB_DISABLE_LTUP, {}},
      {"a disabled bar", {{488, 300}}, ESB_DISABLE_BOTH, {}},
  };
  setInfo(frame, SB_HORZ, 0, 199, 20, 0);
  for (const Case& c : cases) {
    setInfo(frame, SB_VERT, 0, 99, 10, 45);
    EnableScrollBar(frame, SB_BOTH, c.arrows);
    log.only({WM_VSCROLL, WM_HSCROLL});
    log.clear();
    press(c.path.front());
    for (size_t i = 1; i < c.path.size(); ++i) injectMouseMove(c.path[i]);
    release(c.path.back());
    pumpMessages();
    EXPECT_TRUE(log.matches(c.sent)) << c.what << "\n" << log.dump();
    EXPECT_EQ(GetScrollPos(frame, SB_VERT), 45) << c.what;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    tomelo::gui::advanceClock(1000);  // no double click with the next case
  }

  // The press reaches the window as a non-client one, and the bar is tracked as a system command.
  EnableScrollBar(frame, SB_BOTH, ESB_ENABLE_BOTH);
  log.only({WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_VSCROLL});
  log.clear();
  press({488, 130});
  release({488, 130});
  pumpMessages();
  EXPECT_TRUE(log.matches({{"frame", WM_NCLBUTTONDOWN, HTVSCROLL},
                           {"frame", WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, MAKELPARAM(488, 130)},
                           v(SB_LINEUP),
                           v(SB_ENDSCROLL)}))
      << log.dump();
}

// A held arrow or page repeats on a timer; the test's clock moves on as each step arrives.
TEST_F(ScrollBars, AHeldPressRepeats) {
  makeFrame(WS_VSCROLL);
  struct Case {
    const char* what;
    POINT at;
    std::function<void(int step)> onStep;  // after the step-th scroll message (from 1)
    std::vector<UINT> codes;
  };
  const POINT downArrow{488, 390}, below{488, 330};
  const Case cases[] = {
      {"an arrow held through two repeats",
       downArrow,
       [&](int step) {
         if (step < 3) tomelo::gui::advanceClock(step == 1 ? 250 : 50);
         else release(downArrow);
       },
       {SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}},
      {"an arrow held too briefly",
       downArrow,
       [&](int) {
         tomelo::gui::advanceClock(249);
         release(downArrow);
       },
       {SB_LINEDOWN, SB_ENDSCROLL}},
      {"the pointer slid off the arrow",
       downArrow,
       [&](int) {
         injectMouseMove({300, 300});
         tomelo::gui::advanceClock(250);
       },
       {SB_LINEDOWN, SB_ENDSCROLL}},
      // The window's page moves the thumb down by 10 each time, until it lies under the pointer.
      {"a page held until the thumb reaches the pointer",
       below,
       [&](int step) {
         SetScrollPos(frame, SB_VERT, GetScrollPos(frame, SB_VERT) + 10, TRUE);
         tomelo::gui::advanceClock(step == 1 ? 250 : 50);
       },
       {SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}},
  };
  for (const Case& c : cases) {
    setInfo(frame, SB_VERT, 0, 99, 10, 45);
    std::vector<UINT> codes;
    log.onMessage([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (hwnd != frame || message != WM_VSCROLL) return std::nullopt;
      codes.push_back(LOWORD(wParam));
      if (LOWORD(wParam) != SB_ENDSCROLL) c.onStep(static_cast<int>(codes.size()));
      return 0;
    });
    press(c.at);
    pumpMessages();
    release(c.at);
    pumpMessages();
    EXPECT_EQ(codes, c.codes) << c.what;
    log.onMessage(nullptr);
    tomelo::gui::advanceClock(1000);
  }
}

TEST_F(ScrollBars, AWindowThatGoesWhileItsBarIsHeldEndsTheTracking) {
  makeFrame(WS_VSCROLL);
  setInfo(frame, SB_VERT, 0, 99, 10, 45);
  std::vector<UINT> codes;
  log.onMessage([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (hwnd != frame || message != WM_VSCROLL) return std::nullopt;
    codes.push_back(LOWORD(wParam));
    DestroyWindow(hwnd);
    return 0;
  });
  press({488, 390});
  pumpMessages();
  release({488, 390});
  pumpMessages();
  EXPECT_EQ(codes, std::vector<UINT>{SB_LINEDOWN});
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBars, TheControlIsTrackedTheSameWayAndTellsItsParent) {
  tomelo::gui::RegisterCommonControls();
  makeFrame(0);
  HWND bar = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, kBar, 200, frame,
                            reinterpret_cast<HMENU>(7), nullptr, nullptr);
  SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
  const LPARAM control = reinterpret_cast<LPARAM>(bar);
  log.only({WM_VSCROLL});
  log.clear();
  const POINT downArrow{104 + 10 + 8, 123 + 10 + 200 - 4};
  press(downArrow);
  release(downArrow);
  pumpMessages();
  EXPECT_TRUE(log.matches({{"frame", WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), control},
                           {"frame", WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), control}}))
      << log.dump();
}

// A list box made with a bar keeps it in step with its items and scrolls by it.
TEST_F(ScrollBars, AListBoxBarFollowsItsItems) {
  tomelo::gui::RegisterCommonControls();
  makeFrame(0);
  struct Case {
    const char* what;
    DWORD style;
    bool barWithTwenty, barWhenEmpty;
  } cases[] = {
      {"with a bar", WS_VSCROLL, true, false},
      {"with a bar kept when every item fits", WS_VSCROLL | LBS_DISABLENOSCROLL, true, true},
      {"without a bar", 0, false, false},
  };
  for (const Case& c : cases) {
    // 96 pixels high: six rows of 16.
    HWND list = CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | c.style, 10, 10, 100, 96, frame, nullptr,
                               nullptr, nullptr);
    auto hasBar = [&] { return (GetWindowLong(list, GWL_STYLE) & WS_VSCROLL) != 0; };
    EXPECT_EQ(hasBar(), c.barWhenEmpty) << c.what;
    for (int i = 0; i < 20; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
    ASSERT_EQ(hasBar(), c.barWithTwenty) << c.what;
    if (c.barWithTwenty) {
      SCROLLINFO i{sizeof i, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(list, SB_VERT, &i);
      EXPECT_EQ(i.nMax, 19) << c.what;
      EXPECT_EQ(i.nPage, 6u) << c.what;
      EXPECT_EQ(client(list).right - client(list).left, 100 - kBar) << c.what;
      // A click on the down arrow scrolls one row, the thumb dragged to the end the last page.
      const RECT r = client(list);
      press({r.right + 8, r.bottom - 4});
      release({r.right + 8, r.bottom - 4});
      pumpMessages();
      EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1) << c.what;
      EXPECT_EQ(GetScrollPos(list, SB_VERT), 1) << c.what;
      tomelo::gui::advanceClock(1000);
      press({r.right + 8, r.top + 25});  // on the thumb, 19..38 for the second of 15 positions
      injectMouseMove({r.right + 8, r.bottom + 50});
      release({r.right + 8, r.bottom + 50});
      pumpMessages();
      EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 14) << c.what;
      tomelo::gui::advanceClock(1000);
    }
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(hasBar(), c.barWhenEmpty) << c.what;
    DestroyWindow(list);
  }
}

}  // namespace
