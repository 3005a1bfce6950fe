// Blended windows read back pixel by pixel, their bitmaps' detach rules, dragging and the size cap; the sticky note's layout and notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Os/UserInterface/CAlphaBlendWnd.h"
#include "tests/Os/UserInterface/Canvas.h"
#include "tests/Os/UserInterface/UiTestIds.h"

namespace tomelo::test {
namespace {

// A 32-bit bitmap of the given pixels (row by row).
void makeBitmap(CBitmap& bitmap, int w, int h, const std::vector<COLORREF>& pixels) {
  // Draws through a Canvas and then takes its bitmap over. Pixel i lands at column i % w and row i
  // / w, so with w = 3 index 4 is (1, 1). The bitmap must be deselected before it is detached,
  // because GDI lets a bitmap be selected into only one DC at a time. Clearing old afterwards
  // leaves the Canvas destructor nothing to put back.
  Canvas canvas(w, h, 0);
  for (int i = 0; i < w * h; ++i) canvas.dc.SetPixel(i % w, i / w, pixels[size_t(i)]);
  canvas.dc.SelectObject(canvas.old);
  bitmap.Attach(canvas.bits.Detach());
  canvas.old = nullptr;
}

// The window object owned by the test; a created window is a child of a plain parent.
class Blend : public CAlphaBlendWnd {
 public:
  // Deliberately empty: the tests keep these objects on the stack, so nothing may delete them when
  // their window goes.
  void PostNcDestroy() override {}
};
class Note : public CPostItWnd {
 public:
  void PostNcDestroy() override {}
};

class Parent : public CWnd {
 public:
  // Records each WM_NOTIFY as "id:code" in order of arrival, then hands it on like any other
  // message. A child created with id 7 that sends code 2 shows up as "7:2".
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<NMHDR*>(lParam);
      notices.push_back(std::to_string(header->idFrom) + ":" + std::to_string(header->code));
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
  std::vector<std::string> notices;
};

struct BlendWindows : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr));
  }
  void TearDown() override { parent.DestroyWindow(); }
  // Gives the place in the parent's client coordinates, the same ones CreateEx and SetWindowPos
  // take for a child, so expected rectangles can be compared with them directly.
  CRect placeOf(CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
  }
  Parent parent;
};

// The blend of one channel byte.
BYTE mix(BYTE under, BYTE back, unsigned a) { return BYTE((under * a + back * (255 - a)) / 255); }
// The Get macros yield bytes, so the inner calls pick the byte overload and do not recurse.
// Division truncates: red 200 over 20 at weight 127 is (200 * 127 + 20 * 128) / 255 = 27960 / 255,
// which gives 109.
COLORREF mix(COLORREF under, COLORREF back, unsigned a) {
  return RGB(mix(GetRValue(under), GetRValue(back), a), mix(GetGValue(under), GetGValue(back), a),
             mix(GetBValue(under), GetBValue(back), a));
}

// Opacity is the weight of what the target already shows: 255 leaves it untouched, 0 replaces it
// by the back colour or bitmap, and values between mix the two channel by channel.
TEST_F(BlendWindows, OpacityWeighsWhatLiesBeneathAgainstTheBackColourOrBitmap) {
  const COLORREF under = RGB(200, 40, 10), back = RGB(20, 100, 250);
  struct Case {
    BYTE opacity;
    bool backBitmap;
    COLORREF expected;
  };
  const Case cases[] = {
      {255, false, under}, {0, false, back}, {127, false, mix(under, back, 127)},
      {255, true, under},  {0, true, RGB(1, 2, 3)}, {100, true, mix(under, RGB(1, 2, 3), 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.opacity) << (c.backBitmap ? " bitmap" : " colour"));
    Blend wnd;
    ASSERT_EQ(wnd.GetDisplayBits(), 32);
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "blend", WS_CHILD, 0, 0, 4, 3, parent.m_hWnd, nullptr));
    CBitmap bitmap;
    makeBitmap(bitmap, 4, 3, std::vector<COLORREF>(12, RGB(1, 2, 3)));
    // Has to come before SetBackBitmap, since setting a colour drops the back bitmap and the
    // bitmap cases would then blend the wrong backing.
    wnd.SetBackColor(back);
    if (c.backBitmap) {
      ASSERT_EQ(wnd.SetBackBitmap(&bitmap), 1);
    }
    wnd.SetOpacity(c.opacity);
    // Larger than the 4 by 3 window, so that pixel (4, 0) can show that the drawing stops at the
    // natural size.
    Canvas canvas(6, 5, under);
    wnd.OnDraw(&canvas.dc);
    // Destroyed while the object is still alive; the parent window lives on until TearDown, long
    // after this iteration's Blend is gone.
    wnd.DestroyWindow();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(canvas.at(x, y), c.expected) << x << "," << y;
    EXPECT_EQ(canvas.at(4, 0), under) << "outside the natural size";
  }
}

TEST_F(BlendWindows, AWindowOfItsCreationSizeBlendsTheColourAndAMaskByteByByte) {
  Blend wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "blend", WS_CHILD, 0, 0, 3, 2, parent.m_hWnd, nullptr));
  EXPECT_EQ(wnd.GetNaturalSize(), CSize(3, 2));
  wnd.SetBackColor(RGB(0, 0, 0));
  // Set before the mask is attached, because a later SetOpacity would drop the mask again.
  wnd.SetOpacity(0);
  Canvas plain(3, 2, RGB(255, 255, 255));
  wnd.OnDraw(&plain.dc);
  EXPECT_EQ(plain.at(2, 1), RGB(0, 0, 0));

  // The mask's bytes weigh each channel on their own: red and blue through, green from the colour.
  CBitmap mask;
  // Row by row: the top row is magenta, the bottom row runs black, mid grey, white, so the bottom
  // pixels take the colour, a mix and the canvas in turn.
  makeBitmap(mask, 3, 2, {RGB(255, 0, 255), RGB(255, 0, 255), RGB(255, 0, 255), 0, RGB(128, 128, 128), 0xFFFFFF});
  ASSERT_EQ(wnd.SetMaskBitmap(&mask), 1);
  // Changing the colour leaves the mask in place. Opacity is still 0, yet the canvas shows through
  // below, so the mask's bytes have taken over from it as the weight.
  wnd.SetBackColor(RGB(10, 20, 30));
  Canvas canvas(3, 2, RGB(200, 150, 100));
  wnd.OnDraw(&canvas.dc);
  EXPECT_EQ(canvas.at(0, 0), RGB(200, 20, 100));
  EXPECT_EQ(canvas.at(0, 1), RGB(10, 20, 30));
  // With weight 128 this is RGB(105, 85, 65); for red, (200 * 128 + 10 * 127) / 255 = 26870 / 255,
  // cut to 105.
  EXPECT_EQ(canvas.at(1, 1), mix(RGB(200, 150, 100), RGB(10, 20, 30), 128));
  EXPECT_EQ(canvas.at(2, 1), RGB(200, 150, 100));
  wnd.DestroyWindow();
}

// No window is created here: bitmaps can be attached and checked on the bare object. The steps
// build on each other, since each new bitmap is measured against the one of the other kind still
// held.
TEST(AlphaBlend, DetachRulesAndBitmapsOfAnotherSizeRefused) {
  Blend wnd;
  CBitmap back, mask, other;
  makeBitmap(back, 4, 3, std::vector<COLORREF>(12, 0));
  makeBitmap(mask, 4, 3, std::vector<COLORREF>(12, 0));
  makeBitmap(other, 5, 3, std::vector<COLORREF>(15, 0));
  ASSERT_EQ(wnd.SetBackBitmap(&back), 1);
  EXPECT_EQ(wnd.SetMaskBitmap(&other), 0);
  EXPECT_FALSE(wnd.HasMaskBitmap());
  ASSERT_EQ(wnd.SetMaskBitmap(&mask), 1);
  // A refusal is not a no-op: the 5 by 3 bitmap fails against the 4 by 3 mask, and the back bitmap
  // accepted earlier is gone as well. The mask stays.
  EXPECT_EQ(wnd.SetBackBitmap(&other), 0) << "checked against the mask";
  EXPECT_FALSE(wnd.HasBackBitmap()) << "the refused bitmap is detached again";
  EXPECT_EQ(wnd.SetBackBitmap(&back), 1);
  wnd.SetBackColor(RGB(1, 1, 1));
  EXPECT_FALSE(wnd.HasBackBitmap());
  wnd.SetOpacity(9);
  EXPECT_FALSE(wnd.HasMaskBitmap());
  // A CBitmap without a GDI handle is turned down just like a null pointer.
  CBitmap none;
  EXPECT_EQ(wnd.SetBackBitmap(&none), 0);
  EXPECT_EQ(wnd.SetBackBitmap(nullptr), 0);
  // The caller's bitmaps outlive the window's hold on them.
  EXPECT_TRUE(back.m_hObject && mask.m_hObject);
  // Reading the header back shows that the handle still names a live GDI object, which a non-null
  // m_hObject alone would not prove.
  BITMAP bm{};
  EXPECT_TRUE(back.GetBitmap(&bm));
}

TEST_F(BlendWindows, DraggingKeepsThePressedPointUnderThePointerAndPaintsPlain) {
  Blend wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "blend", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, parent.m_hWnd, nullptr));
  wnd.SetBackColor(RGB(0, 0, 255));
  wnd.SetOpacity(255);  // blending would show only what lies beneath
  // Mouse positions are relative to the window. The press at (5, 7) is the point that has to stay
  // under the pointer during the moves that follow.
  wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
  EXPECT_TRUE(wnd.IsDragging());
  Canvas canvas(50, 40, RGB(255, 255, 255));
  wnd.OnDraw(&canvas.dc);
  EXPECT_EQ(canvas.at(3, 3), RGB(0, 0, 255)) << "plain while dragged";
  // The pointer is now (10, 20) away from the pressed point, so the window moves from (10, 10) to
  // (20, 30) and keeps its 50 by 40 size.
  wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(15, 27));
  EXPECT_EQ(placeOf(wnd), CRect(20, 30, 70, 70));
  wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
  EXPECT_EQ(placeOf(wnd), CRect(20, 30, 70, 70)) << "no button held";
  wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(15, 27));
  EXPECT_FALSE(wnd.IsDragging());
  Canvas after(50, 40, RGB(255, 255, 255));
  wnd.OnDraw(&after.dc);
  EXPECT_EQ(after.at(3, 3), RGB(255, 255, 255));
  wnd.DestroyWindow();
}

// In the initial mode each side is capped by itself at the creation size: 80 by 30 asked of a 50
// by 40 window gives 50 by 30. Mode 1 lifts the cap.
TEST_F(BlendWindows, BitModeZeroCapsTheSize) {
  Blend wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "blend", WS_CHILD, 0, 0, 50, 40, parent.m_hWnd, nullptr));
  wnd.SetWindowPos(nullptr, 0, 0, 80, 30, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(placeOf(wnd), CRect(0, 0, 50, 30));
  wnd.SetBitMode(1);
  wnd.SetWindowPos(nullptr, 0, 0, 80, 60, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(placeOf(wnd), CRect(0, 0, 80, 60));
  wnd.DestroyWindow();
}

TEST_F(BlendWindows, TheNotesButtonsSitInTheirCornersAndTellTheNote) {
  struct Case {
    unsigned long capabilities;
    bool close, grip;
  };
  const Case cases[] = {{0, false, false}, {POSTIT_RESIZE, false, true}, {POSTIT_CLOSE | POSTIT_RESIZE, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities);
    Note note;
    note.EnableCapability(c.capabilities);
    // Without this the cap on the size would hold the note at 100 wide and the 150 by 60 layout
    // below could not be reached.
    note.SetBitMode(1);
    ASSERT_TRUE(note.CreateEx(0, AfxRegisterWndClass(0), "note", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, parent.m_hWnd,
                              reinterpret_cast<HMENU>(7)));
    EXPECT_EQ(note.GetBackColor(), RGB(255, 255, 0));
    EXPECT_EQ(note.GetOpacity(), 127);
    EXPECT_EQ(note.GetCloseButton().m_hWnd != nullptr, c.close);
    EXPECT_EQ(note.GetGrip().m_hWnd != nullptr, c.grip);
    // The second size is wider but lower, so both corners have to move. At 150 by 60 the close
    // button belongs at (139, 0, 150, 11) and the grip at (138, 48, 150, 60).
    for (const CSize size : {CSize(100, 80), CSize(150, 60)}) {
      note.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
      if (c.close) {
        CRect r;
        note.GetCloseButton().GetWindowRect(&r);
        note.ScreenToClient(&r);
        EXPECT_EQ(r, CRect(size.cx - 11, 0, size.cx, 11));
      }
      if (c.grip) {
        CRect r;
        note.GetGrip().GetWindowRect(&r);
        note.ScreenToClient(&r);
        EXPECT_EQ(r, CRect(size.cx - 12, size.cy - 12, size.cx, size.cy));
      }
    }
    note.DestroyWindow();
    EXPECT_EQ(parent.notices.back(), "7:2") << "the parent hears the note close";
  }
}

TEST_F(BlendWindows, TheGripResizesNeverBelowTwentyAndTheCloseButtonEndsTheNote) {
  Note note;
  Parent other;
  ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  note.EnableCapability(POSTIT_CLOSE | POSTIT_RESIZE);
  note.SetBitMode(1);
  // Redirects the notices: the window's real parent must end up with none of them.
  note.SetNotifyWnd(&other);
  ASSERT_TRUE(note.CreateEx(0, AfxRegisterWndClass(0), "note", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, parent.m_hWnd,
                            reinterpret_cast<HMENU>(9)));
  CMaskedButtonResize& grip = note.GetGrip();
  grip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 5));
  EXPECT_TRUE(note.IsDragging()) << "code 532 makes the note paint plain";
  grip.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 30));  // grip at (88, 68) of the note
  // The expected size is 112 by 103: the grip's origin plus the pointer plus the pressed point, 88
  // + 20 + 4 across and 68 + 30 + 5 down. The top-left corner stays put.
  EXPECT_EQ(placeOf(note), CRect(10, 10, 10 + 88 + 24, 10 + 68 + 35));
  // Far beyond the note's own corner, so both sides stop at the minimum of 20 instead of turning
  // negative.
  grip.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-500, -500));
  EXPECT_EQ(placeOf(note), CRect(10, 10, 30, 30));
  grip.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
  EXPECT_FALSE(note.IsDragging());
  // The press alone closes the note; no button-up is sent.
  note.GetCloseButton().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  EXPECT_FALSE(::IsWindow(note.m_hWnd ? note.m_hWnd : nullptr));
  // Comparing the whole list also proves that resizing sent this window nothing.
  EXPECT_EQ(other.notices, (std::vector<std::string>{"9:2"}));
  EXPECT_TRUE(parent.notices.empty());
  other.DestroyWindow();
}

// Whether any pixel of the rectangle has the colour.
bool anyOf(Canvas& canvas, const CRect& r, COLORREF colour) {
  // Right and bottom are exclusive, as in CRect, so an empty rectangle yields false.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (canvas.at(x, y) == colour) return true;
  return false;
}

TEST_F(BlendWindows, TheNotesTextIsDrawnInsideTheMarginsOnlyWhenThereIsOne) {
  Note note;
  note.SetFontColor(RGB(255, 0, 0));
  note.SetFontDesc("Sans,14,0,0,0,700");
  // The rectangle serves as four margins, not as a place: left 20, top 10, right 20, bottom 0. On
  // a 120 by 60 note this leaves (20, 10) to (100, 60) for the text.
  note.SetTextMargin(CRect(20, 10, 20, 0));
  note.SetFastDrawingMode(0);
  ASSERT_TRUE(note.CreateEx(0, AfxRegisterWndClass(0), "note", WS_CHILD, 0, 0, 120, 60, parent.m_hWnd, nullptr));
  Canvas empty(120, 60, RGB(255, 255, 255));
  note.OnDraw(&empty.dc);
  EXPECT_FALSE(anyOf(empty, CRect(0, 0, 120, 60), RGB(255, 0, 0)));
  // Blending would let the white canvas raise the blue channel above 0, so pure yellow means the
  // background was painted without it.
  EXPECT_EQ(empty.at(60, 30), RGB(255, 255, 0)) << "plain yellow";
  ASSERT_TRUE(note.SetText(IDS_TEST_NOTE));
  EXPECT_FALSE(note.SetText(54321));
  // Set again after the unknown id was refused, so the drawing below does not depend on what the
  // failed call left behind.
  ASSERT_TRUE(note.SetText(IDS_TEST_NOTE));
  Canvas text(120, 60, RGB(255, 255, 255));
  note.OnDraw(&text.dc);
  EXPECT_TRUE(anyOf(text, CRect(20, 10, 100, 60), RGB(255, 0, 0)));
  EXPECT_FALSE(anyOf(text, CRect(0, 0, 120, 10), RGB(255, 0, 0))) << "the top margin";
  EXPECT_FALSE(anyOf(text, CRect(0, 0, 20, 60), RGB(255, 0, 0))) << "the left margin";
  note.DestroyWindow();
}

}  // namespace
}  // namespace tomelo::test
