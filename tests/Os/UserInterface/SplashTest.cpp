// The splash screen: its shape from the bitmap, the area table painted at once, filters of hidden areas, and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Os/UserInterface/TSplashScreen.h"
#include "Platform/Gui/Clock.h"
#include "tests/Os/UserInterface/Canvas.h"
#include "tests/Os/UserInterface/UiTestIds.h"

namespace tomelo::test {
namespace {

// Where the area's colour lies in the splash's image once the area is drawn.
struct InkFilter : ISplashScreenPostRenderFilter {
  // The scan covers the 120 by 60 pixels of the test splash. Everything but the call count is
  // reset, so the fields describe the latest drawing; with no ink at all, left stays above right.
  int apply(HDC dc, const CRect&, const CRect& area) override {
    ++calls;
    inside = outside = 0;
    left = 1000;
    right = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 120; ++x) {
        // Red must exceed green by at least 60. The grey has equal channels and the transparent
        // green has no red, so both drop out, while ink half mixed with the grey, about (220, 120,
        // 120), still counts.
        const COLORREF p = ::GetPixel(dc, x, y);
        // Smoothed edges mix the ink with the light grey: any reddish pixel is ink.
        if (GetRValue(p) < GetGValue(p) + 60) continue;
        if (area.PtInRect(CPoint(x, y))) ++inside;
        else ++outside;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    return 0;
  }
  COLORREF ink = RGB(200, 0, 0);
  int calls = 0, inside = 0, outside = 0;
  int left = 1000, right = -1;  // the ink's columns
};

struct SplashFixture : ::testing::Test {
  // The record is shared by all splash screens of the program, so it is emptied on both sides of a
  // test.
  void SetUp() override { TSplashScreen::ClearRecorded(); }
  void TearDown() override {
    if (splash) splash->Destroy();
    TSplashScreen::ClearRecorded();
  }
  // Set only by tests that leave a live splash behind for TearDown to destroy.
  TSplashScreen* splash = nullptr;
};

// Green stands for transparent and (9, 9, 9) for opaque. The caller owns the returned bitmap and
// must delete it.
HBITMAP pattern(int w, int h, bool (*opaque)(int, int)) {
  Canvas canvas(w, h, RGB(0, 255, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (opaque(x, y)) canvas.dc.SetPixel(x, y, RGB(9, 9, 9));
  // The bitmap has to leave the DC before it is detached: while selected, it could be neither
  // deleted nor selected into another DC.
  canvas.dc.SelectObject(canvas.old);
  canvas.old = nullptr;
  return static_cast<HBITMAP>(canvas.bits.Detach());
}

TEST(SplashRegion, OpaquePixelsMakeTheRegionAndAnAbsentColourTheWholeBitmap) {
  HBITMAP border = pattern(30, 20, [](int x, int y) { return x >= 5 && y >= 2 && x < 25 && y < 18; });
  // No pixel has this colour, so nothing is cut away and the region spans all 30 by 20 pixels.
  HRGN whole = BitmapToRegion(border, RGB(1, 2, 3), 0);
  CRect box;
  ::GetRgnBox(whole, &box);
  EXPECT_EQ(box, CRect(0, 0, 30, 20));
  EXPECT_TRUE(::PtInRegion(whole, 0, 0) && ::PtInRegion(whole, 29, 19));
  HRGN shaped = BitmapToRegion(border, RGB(0, 255, 0), 0);
  ::GetRgnBox(shaped, &box);
  // The right and bottom edges are exclusive: the last opaque pixel is (24, 17).
  EXPECT_EQ(box, CRect(5, 2, 25, 18));
  EXPECT_FALSE(::PtInRegion(shaped, 4, 10));
  EXPECT_TRUE(::PtInRegion(shaped, 24, 17));
  // The tolerance widens the transparent range upwards, per channel: the opaque grey falls inside it.
  HRGN none = BitmapToRegion(border, RGB(0, 0, 0), RGB(9, 255, 9));
  ::GetRgnBox(none, &box);
  // The range runs from 0 to 9 in red and blue and from 0 to 255 in green, which takes in both
  // colours of the bitmap. The result is an empty region, not a null handle.
  EXPECT_TRUE(box.IsRectEmpty());
  for (HRGN r : {whole, shaped, none}) ::DeleteObject(r);
  ::DeleteObject(border);
  EXPECT_EQ(BitmapToRegion(nullptr, 0, 0), nullptr);

  // A checkerboard: more runs than one batch of region data holds.
  HBITMAP board = pattern(100, 100, [](int x, int y) { return (x + y) % 2 == 0; });
  // No two opaque pixels touch within a row, which makes 50 runs a row and 5000 in all. The steps
  // of 7 and 3 below still sample both kinds of square.
  HRGN checks = BitmapToRegion(board, RGB(0, 255, 0), 0);
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 100; x += 3) ASSERT_EQ(bool(::PtInRegion(checks, x, y)), (x + y) % 2 == 0) << x << "," << y;
  ::DeleteObject(checks);
  ::DeleteObject(board);
}

TEST_F(SplashFixture, AreasDrawInsideThemselvesAndHiddenOnesStillCallTheirFilter) {
  splash = new TSplashScreen(ID_TEST_SPLASH, RGB(0, 255, 0));
  ASSERT_TRUE(splash->Create());
  EXPECT_TRUE(splash->visible());
  CRect window;
  splash->GetWindowRect(&window);
  EXPECT_EQ(window.Size(), CSize(120, 60));
  EXPECT_EQ(splash->GetStyle() & WS_DLGFRAME, 0u) << "shaped: no frame";
  // The splash is owned by a second window of its own, which stays invisible.
  EXPECT_EQ(::GetWindow(splash->m_hWnd, GW_OWNER), splash->ownerWindow()->m_hWnd);
  EXPECT_FALSE(splash->ownerWindow()->IsWindowVisible());

  struct Case {
    const char* name;
    CRect rect;
    const char* text;
    int horizontal, vertical;
    int fontHeight;  // 0: the default font
  };
  // The two numbers after the text align it across and down: 0 to the left or top, 1 centred, 2 to
  // the right or bottom.
  const Case cases[] = {
      {"low", CRect(15, 10, 100, 18), "Tall letters", 1, 1, 40},                // the font is cut to the area's height
      {"narrow", CRect(15, 25, 45, 40), "A text far longer than its area", 0, 0, 0},  // ends with an ellipsis
      {"right", CRect(15, 42, 105, 54), "end", 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InkFilter filter;
    splash->AddTextArea(c.name, c.rect);
    CFont font;
    if (c.fontHeight) font.CreateFont(c.fontHeight, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
    splash->ShowText(c.name, c.text, filter.ink, c.horizontal, c.vertical, c.fontHeight ? &font : nullptr, &filter);
    ASSERT_GE(filter.calls, 1) << "painted before ShowText returned, without a message loop";
    EXPECT_GT(filter.inside, 0);
    EXPECT_EQ(filter.outside, 0);
    if (c.fontHeight) {
      EXPECT_EQ(font.GetSafeHandle(), nullptr) << "the area took the font over";
      // Cut to 8 pixels the centred words stay clear of both ends; at 40 they would overflow the area.
      EXPECT_GT(filter.left, c.rect.left + 10);
      EXPECT_LT(filter.right, c.rect.right - 10);
    }
    splash->HideText(c.name);
    // Taken after the first HideText, so the increase below can only come from hiding an area that
    // is already hidden.
    const int before = filter.calls;
    splash->HideText(c.name);
    EXPECT_GT(filter.calls, before) << "a hidden area's filter is still called";
    EXPECT_EQ(filter.inside, 0);
    // The area keeps a pointer to the filter, which goes out of scope at the end of this pass, so
    // the area has to go first.
    splash->RemoveTextArea(c.name);
    EXPECT_EQ(splash->area(c.name), nullptr);
  }
  // The right-aligned, bottom-aligned text ends at the area's right edge.
  InkFilter filter;
  splash->AddTextArea("edge", CRect(15, 20, 105, 50));
  splash->AddTextArea("edge", CRect(0, 0, 5, 5));
  EXPECT_EQ(splash->area("edge")->rect, CRect(15, 20, 105, 50)) << "an existing area keeps its rectangle";
  splash->ShowText("edge", "WWW", filter.ink, 2, 2, nullptr, &filter);
  splash->ShowText("unknown", "x", 0, 0, 0, nullptr, &filter);
  // Calls without effect leave no trace: the second AddTextArea for "edge" and the ShowText for
  // "unknown" are absent. Removals are not recorded either.
  EXPECT_EQ(TSplashScreen::Recorded(), (std::vector<std::string>{
      "Create", "AddTextArea low", "ShowText low: Tall letters", "HideText low", "HideText low",
      "AddTextArea narrow", "ShowText narrow: A text far longer than its area", "HideText narrow", "HideText narrow",
      "AddTextArea right", "ShowText right: end", "HideText right", "HideText right",
      "AddTextArea edge", "ShowText edge: WWW"}));
}

TEST_F(SplashFixture, AnUnshapedSplashHasAFrameAndAMissingBitmapLeavesItEmpty) {
  splash = new TSplashScreen(ID_TEST_SPLASH);
  ASSERT_TRUE(splash->Create());
  EXPECT_NE(splash->GetStyle() & WS_DLGFRAME, 0u);
  EXPECT_TRUE(splash->Destroy());
  // The first splash is gone by now, so the pointer can be reused. No bitmap has this id: Create
  // still succeeds, but the given colour has nothing to shape.
  splash = new TSplashScreen(54321, RGB(0, 255, 0));
  ASSERT_TRUE(splash->Create());
  EXPECT_FALSE(splash->shaped());
  EXPECT_EQ(splash->bitmap(), nullptr);
}

TEST_F(SplashFixture, UnderAutoCloseDestroyIsRefusedAndTheTimerEndsIt) {
  // With a clock moved by hand, the 300 milliseconds pass at once: advancing by 301 goes just
  // beyond the limit.
  tomelo::gui::useManualClock(5000);
  // Kept out of the fixture's pointer, because this splash ends by its timer and TearDown must not
  // destroy it again.
  auto* closing = new TSplashScreen(ID_TEST_SPLASH, RGB(0, 255, 0), 300);
  ASSERT_TRUE(closing->Create());
  // The handles are copied while the splash exists, so the checks after its end need not touch the
  // object.
  const HWND window = closing->m_hWnd, owner = closing->ownerWindow()->m_hWnd;
  EXPECT_FALSE(closing->Destroy());
  EXPECT_TRUE(::IsWindow(window));
  tomelo::gui::advanceClock(301);
  MSG msg;
  // The timer takes effect only through dispatched messages. The bound of 50 rounds lets the test
  // fail instead of hanging if the window never closes.
  for (int i = 0; i < 50 && ::IsWindow(window); ++i)
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  // The clock is shared by the program, so it is put back before the checks.
  tomelo::gui::useRealClock();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_FALSE(::IsWindow(owner));
  EXPECT_EQ(TSplashScreen::Recorded().back(), "Closed by its timer");
}

}  // namespace
}  // namespace tomelo::test
