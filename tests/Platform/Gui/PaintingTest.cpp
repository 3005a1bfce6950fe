// Tests of window painting: invalid areas and BeginPaint, erasing, the shared back surface and the clipping of children.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Gui/Painting.h"
#include "Platform/Gui/Presenter.h"

namespace {

struct Seen {
  RECT rcPaint{};
  BOOL fErase = FALSE;
  COLORREF beneath = CLR_INVALID;  // what the child found under its top-left pixel
  int paints = 0;
};
Seen gParent, gChild;
COLORREF gParentColour = RGB(255, 0, 0);

LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  gParent.rcPaint = ps.rcPaint;
  gParent.fErase = ps.fErase;
  ++gParent.paints;
  HBRUSH b = CreateSolidBrush(gParentColour);
  RECT all{0, 0, 1000, 1000};
  FillRect(dc, &all, b);
  DeleteObject(b);
  EndPaint(hwnd, &ps);
  return 0;
}

LRESULT CALLBACK childProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  gChild.beneath = GetPixel(dc, 0, 0);
  gChild.rcPaint = ps.rcPaint;
  ++gChild.paints;
  RECT all{0, 0, 1000, 1000};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(hwnd, &ps);
  return 0;
}

void registerClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASS wc{};
  wc.lpfnWndProc = parentProc;
  wc.lpszClassName = "PaintParent";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClass(&wc);
  wc.lpfnWndProc = childProc;
  wc.lpszClassName = "PaintChild";
  wc.hbrBackground = nullptr;
  RegisterClass(&wc);
}

void pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

COLORREF shown(HWND top, int x, int y) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!tomelo::gui::lastPresentedPixels(top, px, w, h) || x >= w || y >= h) return CLR_INVALID;
  uint32_t p = px[size_t(y) * w + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

struct Tree {
  HWND parent, child;
  explicit Tree(DWORD parentStyle, DWORD childExStyle = 0) {
    registerClasses();
    gParent = Seen{};
    gChild = Seen{};
    parent = CreateWindowEx(0, "PaintParent", "", WS_POPUP | WS_VISIBLE | parentStyle, 0, 0, 60, 40, nullptr, nullptr,
                            nullptr, nullptr);
    child = CreateWindowEx(childExStyle, "PaintChild", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 10, parent, nullptr,
                           nullptr, nullptr);
  }
  ~Tree() { DestroyWindow(parent); }
};

TEST(Painting, ParentBeforeChildrenAndClipChildren) {
  const struct {
    DWORD style;
    COLORREF beneath;  // the parent's paint reached the child's area only without WS_CLIPCHILDREN
  } cases[] = {{0, RGB(255, 0, 0)}, {WS_CLIPCHILDREN, GetSysColor(COLOR_WINDOW)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Tree t(c.style);
    pump();
    EXPECT_EQ(gParent.paints, 1);
    EXPECT_EQ(gChild.paints, 1);
    EXPECT_EQ(gChild.beneath, c.beneath);
    EXPECT_EQ(shown(t.parent, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(shown(t.parent, 15, 15), RGB(0, 0, 0));  // the child paints over its area
    EXPECT_EQ(shown(t.parent, 35, 15), RGB(255, 0, 0));
  }
}

// A WS_EX_TRANSPARENT child is left in the parent's clip and repaints after it, over what it painted.
TEST(Painting, TransparentChildrenShowTheParentUnderThem) {
  Tree t(WS_CLIPCHILDREN, WS_EX_TRANSPARENT);
  pump();
  EXPECT_EQ(gChild.beneath, RGB(255, 0, 0));  // the parent painted under it first
  HDC dc = GetDC(t.parent);
  EXPECT_TRUE(PtVisible(dc, 15, 15));
  ReleaseDC(t.parent, dc);
  gChild = Seen{};
  RECT part{0, 0, 15, 15};
  InvalidateRect(t.parent, &part, TRUE);
  pump();
  EXPECT_EQ(gChild.paints, 1);  // the parent's area under it went with it
  EXPECT_EQ(gChild.rcPaint.right, 5);
  EXPECT_EQ(gChild.rcPaint.bottom, 5);
  // A transparent sibling above does not clip a WS_CLIPSIBLINGS window either.
  HWND below = CreateWindowEx(0, "PaintChild", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 60, 40, t.parent,
                              nullptr, nullptr, nullptr);
  SetWindowPos(below, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  dc = GetDC(below);
  EXPECT_TRUE(PtVisible(dc, 15, 15));
  ReleaseDC(below, dc);
}

int gBelowPaints = 0;

// A sibling that fills its whole area green, with no regard for the windows above it.
LRESULT CALLBACK belowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  ++gBelowPaints;
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT all{0, 0, 1000, 1000};
  FillRect(dc, &all, green);
  DeleteObject(green);
  EndPaint(hwnd, &ps);
  return 0;
}

// A child that asks to be painted at once while it is being created, as views that lay themselves out do.
LRESULT CALLBACK earlyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    return 0;
  }
  return childProc(hwnd, msg, wp, lp);
}

void registerOrderClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASS wc{};
  wc.lpfnWndProc = belowProc;
  wc.lpszClassName = "PaintBelow";
  RegisterClass(&wc);
  wc.lpfnWndProc = earlyProc;
  wc.lpszClassName = "PaintEarly";
  RegisterClass(&wc);
}

// A transparent window shows the sibling beneath it: it paints after that sibling, also when only the
// sibling was invalid, so what it drew is never covered by it.
TEST(Painting, TransparentWindowsPaintAfterTheSiblingsBeneathThem) {
  Tree t(WS_CLIPCHILDREN, WS_EX_TRANSPARENT);
  registerOrderClasses();
  HWND below = CreateWindowEx(0, "PaintBelow", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 60, 40, t.parent,
                              nullptr, nullptr, nullptr);
  SetWindowPos(below, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pump();
  EXPECT_EQ(shown(t.parent, 15, 15), RGB(0, 0, 0)) << "the transparent child over its sibling";
  EXPECT_EQ(shown(t.parent, 40, 30), RGB(0, 255, 0));
  const int childPaints = gChild.paints;
  InvalidateRect(below, nullptr, TRUE);
  pump();
  EXPECT_EQ(gChild.paints, childPaints + 1) << "the sibling beneath drew over it";
  EXPECT_EQ(shown(t.parent, 15, 15), RGB(0, 0, 0));
  // An invalid part of the sibling away from the transparent window leaves that window alone.
  RECT away{40, 0, 60, 40};
  InvalidateRect(below, &away, TRUE);
  pump();
  EXPECT_EQ(gChild.paints, childPaints + 1);
  DestroyWindow(below);
}

// A stack of transparent windows over a sibling: invalidating the sibling marks each of them once over the
// part it covers and no more, however many there are (each used to pass the area on to all those above it).
TEST(Painting, AStackOfTransparentWindowsIsMarkedOnce) {
  Tree t(WS_CLIPCHILDREN);
  registerOrderClasses();
  HWND below = CreateWindowEx(0, "PaintBelow", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 40, 40, t.parent,
                              nullptr, nullptr, nullptr);
  std::vector<HWND> stack;
  for (int i = 0; i < 48; ++i)  // each one over the one before, on top of the sibling: 0,0 to 50,20
    stack.push_back(CreateWindowEx(WS_EX_TRANSPARENT, "PaintChild", "", WS_CHILD | WS_VISIBLE, 10, 0, 40, 20,
                                   t.parent, nullptr, nullptr, nullptr));
  HWND aside = CreateWindowEx(WS_EX_TRANSPARENT, "PaintChild", "", WS_CHILD | WS_VISIBLE, 45, 25, 10, 10, t.parent,
                              nullptr, nullptr, nullptr);
  SetWindowPos(below, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pump();
  InvalidateRect(below, nullptr, TRUE);
  for (HWND w : stack) {
    RECT r{};
    ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 30);  // the part over the sibling, which ends at 40
    EXPECT_EQ(r.bottom, 20);
  }
  EXPECT_FALSE(GetUpdateRect(aside, nullptr, FALSE));
  pump();
  DestroyWindow(below);
}

// A child painted from inside its own creation would come before its invalid parent and be drawn over; it
// waits for the ordinary order instead.
TEST(Painting, AChildIsNotPaintedBeforeItsCreationEnds) {
  Tree t(0);
  pump();
  registerOrderClasses();
  gChild = Seen{};
  InvalidateRect(t.parent, nullptr, TRUE);
  HWND early = CreateWindowEx(0, "PaintEarly", "", WS_CHILD | WS_VISIBLE, 40, 20, 15, 15, t.parent, nullptr, nullptr,
                              nullptr);
  EXPECT_EQ(gChild.paints, 0);
  pump();
  EXPECT_EQ(shown(t.parent, 45, 25), RGB(0, 0, 0)) << "the child over the parent's paint";
  EXPECT_EQ(shown(t.parent, 5, 5), RGB(255, 0, 0));
  DestroyWindow(early);
}

TEST(Painting, BeginPaintClipsToTheInvalidAreaAndErases) {
  Tree t(WS_CLIPCHILDREN);
  pump();
  gParentColour = RGB(0, 255, 0);
  RECT corner{0, 0, 5, 5};
  InvalidateRect(t.parent, &corner, TRUE);
  UpdateWindow(t.parent);  // synchronous
  gParentColour = RGB(255, 0, 0);
  EXPECT_EQ(gParent.paints, 2);
  EXPECT_EQ(gParent.rcPaint.right, 5);
  EXPECT_EQ(gParent.rcPaint.bottom, 5);
  EXPECT_FALSE(gParent.fErase);  // the class brush erased it
  EXPECT_EQ(shown(t.parent, 2, 2), RGB(0, 255, 0));
  EXPECT_EQ(shown(t.parent, 6, 6), RGB(255, 0, 0));  // outside rcPaint nothing changed
  RECT none;
  EXPECT_FALSE(GetUpdateRect(t.parent, &none, FALSE));
  UpdateWindow(t.parent);
  EXPECT_EQ(gParent.paints, 2);  // nothing invalid: no paint
  RedrawWindow(t.parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(gParent.paints, 3);
}

TEST(Painting, ClientDcsDrawOutsidePaintAndReadBack) {
  Tree t(WS_CLIPCHILDREN);
  pump();
  HDC dc = GetDC(t.child);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 25, 5), CLR_INVALID);  // beyond the child's client area
  SetPixel(dc, 1, 1, RGB(1, 2, 3));
  ReleaseDC(t.child, dc);
  EXPECT_EQ(shown(t.parent, 11, 11), RGB(1, 2, 3));
  HDC pdc = GetDC(t.parent);
  EXPECT_EQ(GetPixel(pdc, 11, 11), CLR_INVALID);  // the parent's DC leaves out its clipped child
  EXPECT_EQ(GetPixel(pdc, 5, 5), RGB(255, 0, 0));
  ReleaseDC(t.parent, pdc);
}

TEST(Painting, InvalidAreasAreRegionsNotTheirBounds) {
  Tree t(WS_CLIPCHILDREN);
  pump();
  RECT a{0, 0, 4, 4}, b{50, 30, 60, 40};
  InvalidateRect(t.parent, &a, FALSE);
  InvalidateRect(t.parent, &b, FALSE);
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(t.parent, update, FALSE), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(update, 30, 20));
  RECT bounds;
  GetUpdateRect(t.parent, &bounds, FALSE);
  EXPECT_EQ(bounds.right, 60);
  // Validating one part leaves the other.
  ValidateRect(t.parent, &b);
  GetUpdateRect(t.parent, &bounds, FALSE);
  EXPECT_EQ(bounds.right, 4);
  InvalidateRect(t.parent, &b, FALSE);
  gParentColour = RGB(0, 255, 0);
  UpdateWindow(t.parent);
  gParentColour = RGB(255, 0, 0);
  EXPECT_EQ(gParent.rcPaint.right, 60);  // rcPaint is the bounds
  EXPECT_EQ(shown(t.parent, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(shown(t.parent, 55, 35), RGB(0, 255, 0));
  EXPECT_EQ(shown(t.parent, 40, 5), RGB(255, 0, 0));  // between the two parts nothing was painted
  EXPECT_EQ(GetUpdateRgn(t.parent, update, FALSE), NULLREGION);
  DeleteObject(update);
}

TEST(Painting, SiblingsAboveClipAWindowWithClipSiblings) {
  registerClasses();
  gParent = Seen{};
  HWND top = CreateWindowEx(0, "PaintParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  // Children created later go below the earlier ones.
  HWND above = CreateWindowEx(0, "PaintChild", "", WS_CHILD | WS_VISIBLE, 10, 0, 20, 20, top, nullptr, nullptr, nullptr);
  HWND below = CreateWindowEx(0, "PaintChild", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 20, 20, top, nullptr,
                              nullptr, nullptr);
  pump();
  HDC dc = GetDC(below);
  EXPECT_NE(GetPixel(dc, 5, 5), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 15, 5), CLR_INVALID);  // under the sibling above
  ReleaseDC(below, dc);
  dc = GetDC(above);
  EXPECT_NE(GetPixel(dc, 2, 5), CLR_INVALID);  // the upper one is not clipped by the lower
  ReleaseDC(above, dc);
  DestroyWindow(top);
}

TEST(Painting, FramesOfBorderedWindows) {
  registerClasses();
  gParent = Seen{};
  HWND top = CreateWindowEx(0, "PaintParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
  CreateWindowEx(0, "PaintChild", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 20, 20, top, nullptr, nullptr, nullptr);
  CreateWindowEx(WS_EX_CLIENTEDGE, "PaintChild", "", WS_CHILD | WS_VISIBLE, 30, 0, 20, 20, top, nullptr, nullptr, nullptr);
  pump();
  EXPECT_EQ(shown(top, 0, 10), GetSysColor(COLOR_WINDOWFRAME));  // not the parent's red beneath
  EXPECT_EQ(shown(top, 1, 10), RGB(0, 0, 0));  // the client area, painted black by the child
  EXPECT_EQ(shown(top, 30, 10), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(shown(top, 49, 10), GetSysColor(COLOR_3DHILIGHT));
  DestroyWindow(top);
}

}  // namespace

namespace {

// The display's mask under a point, read through a "DISPLAY" device context.
COLORREF onDisplay(int x, int y) {
  HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  const COLORREF c = GetPixel(display, x, y);
  DeleteDC(display);
  return c;
}

void focusOnDisplay(const RECT& r) {
  HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  DrawFocusRect(display, &r);
  DeleteDC(display);
}

}  // namespace

// A focus rectangle drawn on the display inverts the picture of the windows under it; drawn again, it is gone from
// the mask and from the picture.
TEST(Painting, FocusRectanglesOnTheDisplayAreXoredIntoTheWindowsTheyCrossAndUndoneByASecondDrawing) {
  gParentColour = RGB(255, 0, 0);
  Tree t(WS_CLIPCHILDREN);
  pump();
  RECT window;
  GetWindowRect(t.parent, &window);
  const RECT r{window.left + 2, window.top + 2, window.left + 12, window.top + 8};
  ASSERT_EQ(onDisplay(r.left, r.top), RGB(0, 0, 0));
  focusOnDisplay(r);
  EXPECT_EQ(onDisplay(r.left, r.top), RGB(255, 255, 255));
  EXPECT_EQ(onDisplay(r.left + 1, r.top), RGB(0, 0, 0)) << "a dotted frame";
  EXPECT_EQ(onDisplay(r.left + 4, r.top + 3), RGB(0, 0, 0)) << "nothing inside";
  EXPECT_EQ(shown(t.parent, 2, 2), RGB(0, 255, 255)) << "red XORed with white";
  EXPECT_EQ(shown(t.parent, 3, 2), RGB(255, 0, 0));
  focusOnDisplay(r);
  EXPECT_EQ(onDisplay(r.left, r.top), RGB(0, 0, 0));
  EXPECT_EQ(shown(t.parent, 2, 2), RGB(255, 0, 0));
}
