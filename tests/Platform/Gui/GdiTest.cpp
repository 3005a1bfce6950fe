// Tests of the drawing layer on memory DCs: mapping, raster operations, bitmaps and DIB sections, regions, clipping and objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gui/Gdi.h"

namespace {

// A memory DC with a colour bitmap selected, freed at the end of the test.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the DC was created with. It goes back in before ours is deleted.
  HGDIOBJ old = nullptr;
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) {
    // Only a DC of the screen gives a colour bitmap here, as a fresh memory DC holds a monochrome
    // one. The screen DC is not needed after that.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    old = SelectObject(dc, bitmap);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    // Deselecting comes first, because deleting a selected object merely postpones its end.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // One character per pixel of a row: '#' for `ink`, '.' for anything else.
  std::string row(int y, int x0, int x1, COLORREF ink = RGB(0, 0, 0)) const {
    std::string s;
    // Covers x0 up to but not including x1. Coordinates pass through the DC's mapping, so tests
    // return to MM_TEXT before they read a row.
    for (int x = x0; x < x1; ++x) s += GetPixel(dc, x, y) == ink ? '#' : '.';
    return s;
  }
};

// One set of mapping parameters with a point before and after the conversion.
struct MapCase {
  const char* name;
  int mode;
  SIZE windowExt, viewportExt;
  POINT windowOrg, viewportOrg;
  POINT logical, device;  // the conversion both ways (when `roundTrip`)
  // False where rounding loses information: with a half scale 3 becomes 2, and 2 would convert
  // back to 4.
  bool roundTrip;
};

// The rule for each axis is (logical - window origin) * viewport extent / window extent + viewport
// origin. For "origins with scale" that gives (6 - 5) * 2 / 1 + 10 = 12 and (7 - 5) * 2 / 1 + 0 =
// 4. For the flipped axis, 5 * -10 / 10 + 50 = 45.
TEST(GdiMapping, PointsConvertWithOneRoundingRule) {
  const MapCase cases[] = {
      {"text identity", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {17, -4}, {17, -4}, true},
      {"text origins", MM_TEXT, {1, 1}, {1, 1}, {10, 5}, {3, 2}, {12, 9}, {5, 6}, true},
      {"half scale, exact", MM_ANISOTROPIC, {200, 100}, {100, 50}, {0, 0}, {0, 0}, {40, 20}, {20, 10}, true},
      {"half rounds away from zero", MM_ANISOTROPIC, {2, 2}, {1, 1}, {0, 0}, {0, 0}, {3, -3}, {2, -2}, false},
      {"logical space of a child", MM_ANISOTROPIC, {200, 100}, {400, 300}, {0, 0}, {0, 0}, {100, 50}, {200, 150}, true},
      {"thirds round to nearest", MM_ANISOTROPIC, {3, 3}, {1, 1}, {0, 0}, {0, 0}, {4, 5}, {1, 2}, false},
      {"flipped y axis", MM_ANISOTROPIC, {10, 10}, {10, -10}, {0, 0}, {0, 50}, {3, 5}, {3, 45}, true},
      {"origins with scale", MM_ANISOTROPIC, {1, 1}, {2, 2}, {5, 5}, {10, 0}, {6, 7}, {12, 4}, true},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new DC for each case keeps the extents and origins of one case out of the next.
    Canvas cv(4, 4);
    // The mode comes before the extents, which take effect only in a mode that allows them to be
    // set.
    SetMapMode(cv.dc, c.mode);
    SetWindowExtEx(cv.dc, c.windowExt.cx, c.windowExt.cy, nullptr);
    SetViewportExtEx(cv.dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
    SetWindowOrgEx(cv.dc, c.windowOrg.x, c.windowOrg.y, nullptr);
    SetViewportOrgEx(cv.dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
    POINT p = c.logical;
    ASSERT_TRUE(LPtoDP(cv.dc, &p, 1));
    EXPECT_EQ(p.x, c.device.x);
    EXPECT_EQ(p.y, c.device.y);
    if (c.roundTrip) {
      ASSERT_TRUE(DPtoLP(cv.dc, &p, 1));
      EXPECT_EQ(p.x, c.logical.x);
      EXPECT_EQ(p.y, c.logical.y);
    }
  }
}

TEST(GdiMapping, DrawingUsesTheSameTransformAsConversion) {
  Canvas cv(20, 4);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetWindowExtEx(cv.dc, 4, 4, nullptr);
  SetViewportExtEx(cv.dc, 10, 4, nullptr);  // x scaled by 2.5
  RECT r{1, 0, 3, 1};                       // device 2.5 -> 3 and 7.5 -> 8
  FillRect(cv.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // From here on one unit is one pixel again, so that row() reads device pixels.
  SetMapMode(cv.dc, MM_TEXT);
  EXPECT_EQ(cv.row(0, 0, 10), "...#####..");
}

TEST(GdiMapping, TextModeIgnoresExtentsAndMetricModesFlipY) {
  Canvas cv(4, 4);
  SIZE old;
  // The call succeeds in text mode, but the conversion below still maps 3 to 3.
  EXPECT_TRUE(SetWindowExtEx(cv.dc, 10, 10, &old));
  POINT p{3, 3};
  LPtoDP(cv.dc, &p, 1);
  EXPECT_EQ(p.x, 3);
  SetMapMode(cv.dc, MM_LOENGLISH);  // a hundredth of an inch, y upwards
  p = POINT{100, 100};
  LPtoDP(cv.dc, &p, 1);
  // 100 hundredths of an inch at 96 dots per inch are 96 pixels, and y is negative because it
  // grows upwards in this mode.
  EXPECT_EQ(p.x, 96);
  EXPECT_EQ(p.y, -96);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  // A zero extent is refused, as the conversion divides by it.
  EXPECT_FALSE(SetWindowExtEx(cv.dc, 0, 5, nullptr));
}

TEST(GdiDc, SaveAndRestoreStates) {
  Canvas cv(4, 4);
  SetTextColor(cv.dc, RGB(1, 2, 3));
  // SaveDC returns the depth of the stack, so the first state is 1 and the next 2.
  int first = SaveDC(cv.dc);
  EXPECT_EQ(first, 1);
  SetTextColor(cv.dc, RGB(4, 5, 6));
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  IntersectClipRect(cv.dc, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(cv.dc), 2);
  SetTextColor(cv.dc, RGB(7, 8, 9));
  // A negative number counts back from the newest state: -1 drops the colour set last and returns
  // to state 2.
  EXPECT_TRUE(RestoreDC(cv.dc, -1));
  EXPECT_EQ(GetTextColor(cv.dc), RGB(4, 5, 6));
  EXPECT_EQ(GetMapMode(cv.dc), MM_ANISOTROPIC);
  // A positive number names a state. Restoring it also discards it and any state saved after it,
  // which leaves the stack empty for the checks at the end.
  EXPECT_TRUE(RestoreDC(cv.dc, first));
  EXPECT_EQ(GetTextColor(cv.dc), RGB(1, 2, 3));
  EXPECT_EQ(GetMapMode(cv.dc), MM_TEXT);
  RECT box;
  GetClipBox(cv.dc, &box);
  // The full width of the canvas, not the 1 x 1 area clipped after the first save.
  EXPECT_EQ(box.right, 4);  // the clip went with the state
  EXPECT_FALSE(RestoreDC(cv.dc, 1));  // nothing saved any more
  EXPECT_FALSE(RestoreDC(cv.dc, -1));
}

// Source 2 x 2 pixels: black, white / red, (0x33, 0x66, 0x99); destination pixels start as
// (0x0F, 0xF0, 0x55); each operation's result is checked per pixel.
struct RopCase {
  const char* name;
  DWORD rop;
  COLORREF expect[4];
};

TEST(GdiBlit, RasterOperationsPixelByPixel) {
  const COLORREF src[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0x33, 0x66, 0x99)};
  const COLORREF dst = RGB(0x0F, 0xF0, 0x55);
  const COLORREF brush = RGB(0x80, 0x80, 0x80);
  // Each channel is combined bit by bit. For the last source pixel, SRCAND gives 0x33 & 0x0F =
  // 0x03, 0x66 & 0xF0 = 0x60 and 0x99 & 0x55 = 0x11. The brush operation computes (brush &
  // ~source) | (target & source), for red (0x80 & 0xCC) | (0x0F & 0x33) = 0x83.
  const RopCase cases[] = {
      {"SRCCOPY", SRCCOPY, {src[0], src[1], src[2], src[3]}},
      {"SRCAND", SRCAND, {RGB(0, 0, 0), dst, RGB(0x0F, 0, 0), RGB(0x03, 0x60, 0x11)}},
      {"SRCPAINT", SRCPAINT, {dst, RGB(255, 255, 255), RGB(255, 0xF0, 0x55), RGB(0x3F, 0xF6, 0xDD)}},
      {"SRCINVERT", SRCINVERT, {dst, RGB(0xF0, 0x0F, 0xAA), RGB(0xF0, 0xF0, 0x55), RGB(0x3C, 0x96, 0xCC)}},
      {"DSTINVERT", DSTINVERT, {RGB(0xF0, 0x0F, 0xAA), RGB(0xF0, 0x0F, 0xAA), RGB(0xF0, 0x0F, 0xAA), RGB(0xF0, 0x0F, 0xAA)}},
      // Brush where the source is black, destination where it is white; per bit otherwise.
      {"0xB8074A", 0x00B8074A, {brush, dst, RGB(0x0F, 0x80, 0x80), RGB(0x83, 0xE0, 0x11)}},
  };
  for (const RopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both canvases are new for each operation, since the blit overwrites the target that the next
    // case starts from.
    Canvas s(2, 2), d(2, 2, dst);
    // Index i runs through the pixels row by row: i % 2 is the column and i / 2 the row.
    for (int i = 0; i < 4; ++i) SetPixel(s.dc, i % 2, i / 2, src[i]);
    HBRUSH b = CreateSolidBrush(brush);
    // Only the operation that involves a brush reads this one. The others give the same result
    // with any brush.
    HGDIOBJ oldBrush = SelectObject(d.dc, b);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 2, 2, s.dc, 0, 0, c.rop));
    SelectObject(d.dc, oldBrush);
    DeleteObject(b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GetPixel(d.dc, i % 2, i / 2), c.expect[i]) << "pixel " << i;
  }
}

TEST(GdiBlit, StretchAndNegativeExtentsMirror) {
  Canvas s(3, 1), d(6, 2);
  SetPixel(s.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(s.dc, 1, 0, RGB(0, 255, 0));
  SetPixel(s.dc, 2, 0, RGB(0, 0, 255));
  // This mode copies whole pixels without blending, so exact colours can be expected. Going from 3
  // to 6 pixels, each source pixel appears twice.
  SetStretchBltMode(d.dc, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 6, 1, s.dc, 0, 0, 3, 1, SRCCOPY));
  // Mirrored: the destination runs from x = 3 leftwards over [0, 3).
  ASSERT_TRUE(StretchBlt(d.dc, 3, 1, -3, 1, s.dc, 0, 0, 3, 1, SRCCOPY));
  const COLORREF top[6] = {RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 255)};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPixel(d.dc, x, 0), top[x]) << x;
  // The mirrored row reads blue, green, red from the left.
  EXPECT_EQ(GetPixel(d.dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(d.dc, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(d.dc, 2, 1), RGB(255, 0, 0));
  // x = 3 is the open end of the mirrored range and keeps the white of the canvas.
  EXPECT_EQ(GetPixel(d.dc, 3, 1), RGB(255, 255, 255));
}

TEST(GdiBlit, MonochromeConversionBothWays) {
  Canvas colour(2, 1);
  SetPixel(colour.dc, 0, 0, RGB(10, 20, 30));  // the background colour: becomes white
  SetPixel(colour.dc, 1, 0, RGB(200, 200, 200));
  HDC mono = CreateCompatibleDC(colour.dc);
  // No initial bits are given, as the blit below writes both pixels before they are read.
  HBITMAP mbm = CreateBitmap(2, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, mbm);
  // On the way to monochrome the background colour of the source DC decides: pixels equal to it
  // turn white, all others black.
  SetBkColor(colour.dc, RGB(10, 20, 30));
  BitBlt(mono, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  // Monochrome to colour: white bits take the background colour, black ones the text colour.
  SetTextColor(colour.dc, RGB(1, 2, 3));
  SetBkColor(colour.dc, RGB(4, 5, 6));
  BitBlt(colour.dc, 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(colour.dc, 0, 0), RGB(4, 5, 6));
  EXPECT_EQ(GetPixel(colour.dc, 1, 0), RGB(1, 2, 3));
  SelectObject(mono, old);
  DeleteObject(mbm);
  DeleteDC(mono);
}

TEST(GdiBlit, PatBltAndXorRectanglesUndoThemselves) {
  Canvas cv(6, 6, RGB(0x12, 0x34, 0x56));
  // The focus frame runs along the edge pixels 1 and 4, so (2, 2) is already inside it.
  RECT r{1, 1, 5, 5};
  DrawFocusRect(cv.dc, &r);
  EXPECT_NE(GetPixel(cv.dc, 1, 1), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetPixel(cv.dc, 2, 2), RGB(0x12, 0x34, 0x56));  // inside stays
  // The frame is drawn by XOR, so a second call with the same rectangle restores every pixel.
  DrawFocusRect(cv.dc, &r);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPixel(cv.dc, x, y), RGB(0x12, 0x34, 0x56));
  HBRUSH b = CreateSolidBrush(RGB(0xFF, 0, 0));
  HGDIOBJ old = SelectObject(cv.dc, b);
  PatBlt(cv.dc, 0, 0, 2, 2, PATINVERT);
  // Red is 0x12 ^ 0xFF = 0xED. Green and blue are combined with 0 and stay.
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(0xED, 0x34, 0x56));
  PatBlt(cv.dc, 0, 0, 2, 2, PATINVERT);
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(0x12, 0x34, 0x56));
  PatBlt(cv.dc, 0, 0, 1, 1, BLACKNESS);
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(0, 0, 0));
  SelectObject(cv.dc, old);
  DeleteObject(b);
}

TEST(GdiShapes, RectangleLinesAndFrames) {
  Canvas cv(8, 6);
  // Without a brush the inside stays white, so the rows show the pen alone.
  HGDIOBJ oldBrush = SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
  // Right and bottom are exclusive: the outline takes columns 1 to 5 and rows 1 to 4.
  Rectangle(cv.dc, 1, 1, 6, 5);  // pen pixels on the rectangle's inner border
  SelectObject(cv.dc, oldBrush);
  EXPECT_EQ(cv.row(0, 0, 8), "........");
  EXPECT_EQ(cv.row(1, 0, 8), ".#####..");
  EXPECT_EQ(cv.row(2, 0, 8), ".#...#..");
  EXPECT_EQ(cv.row(4, 0, 8), ".#####..");
  EXPECT_EQ(cv.row(5, 0, 8), "........");
  Canvas line(8, 1);
  MoveToEx(line.dc, 1, 0, nullptr);
  LineTo(line.dc, 6, 0);  // the end point is not drawn
  EXPECT_EQ(line.row(0, 0, 8), ".#####..");
  POINT at;
  GetCurrentPositionEx(line.dc, &at);
  // The current position moves to the end point although that pixel stays unpainted, so a
  // following LineTo would begin there.
  EXPECT_EQ(at.x, 6);
  Canvas filled(6, 3);
  HGDIOBJ oldPen = SelectObject(filled.dc, GetStockObject(NULL_PEN));
  oldBrush = SelectObject(filled.dc, GetStockObject(BLACK_BRUSH));
  // The fill covers columns 1 to 3 and rows 0 to 1 of a box that would reach column 4 and row 2
  // with a pen.
  Rectangle(filled.dc, 1, 0, 5, 3);  // without a pen: one pixel short on the right and at the bottom
  SelectObject(filled.dc, oldPen);
  SelectObject(filled.dc, oldBrush);
  EXPECT_EQ(filled.row(1, 0, 6), ".###..");
  EXPECT_EQ(filled.row(2, 0, 6), "......");
  Canvas frame(5, 3);
  RECT r{0, 0, 5, 3};
  // FrameRect draws a border one pixel wide with the brush and ignores the pen.
  FrameRect(frame.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(frame.row(1, 0, 5), "#...#");
}

TEST(GdiShapes, EllipseStaysInsideItsBox) {
  Canvas cv(12, 12);
  HGDIOBJ oldPen = SelectObject(cv.dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
  // The box is exclusive on the right and at the bottom, so drawing may reach 2 to 9 and columns 1
  // and 10 must stay white.
  Ellipse(cv.dc, 2, 2, 10, 10);
  SelectObject(cv.dc, oldPen);
  SelectObject(cv.dc, oldBrush);
  EXPECT_EQ(GetPixel(cv.dc, 6, 6), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(cv.dc, 2, 2), RGB(255, 255, 255));  // corners of the box stay
  EXPECT_EQ(GetPixel(cv.dc, 9, 9), RGB(255, 255, 255));
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(GetPixel(cv.dc, 1, i), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(cv.dc, 10, i), RGB(255, 255, 255));
  }
}

TEST(GdiShapes, EdgesTakeTheThreeDColours) {
  Canvas cv(6, 6);
  RECT r{0, 0, 6, 6};
  // A raised edge is two pixels thick: an outer ring of light and dark shadow and an inner one of
  // highlight and shadow. BF_ADJUST shrinks r by both, so left goes from 0 to 2 and bottom from 6
  // to 4.
  DrawEdge(cv.dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  EXPECT_EQ(GetPixel(cv.dc, 0, 3), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(GetPixel(cv.dc, 5, 3), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(GetPixel(cv.dc, 1, 3), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(GetPixel(cv.dc, 4, 3), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 4);
  Canvas etched(4, 4);
  RECT line{0, 1, 4, 3};
  // An etched line is a shadow line with a highlight line directly below it, here at y = 1 and y =
  // 2.
  DrawEdge(etched.dc, &line, EDGE_ETCHED, BF_TOP);
  EXPECT_EQ(GetPixel(etched.dc, 2, 1), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(GetPixel(etched.dc, 2, 2), GetSysColor(COLOR_3DHILIGHT));
  Canvas button(10, 10);
  RECT b{0, 0, 10, 10};
  // Pushed in, the button has the shadow colour on its left edge, where a raised one would be
  // light.
  DrawFrameControl(button.dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
  EXPECT_EQ(GetPixel(button.dc, 0, 5), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(GetPixel(button.dc, 5, 5), GetSysColor(COLOR_3DFACE));
}

TEST(GdiBrushes, PatternHatchAndHollow) {
  // A 2 x 1 monochrome pattern: 0 bits take the text colour, 1 bits the background colour.
  const BYTE bits[2] = {0x40, 0};  // .#
  // Rows of CreateBitmap are padded to 16 bits, so two pixels need two bytes. The highest bit is
  // the left pixel: 0x40 is a 0 followed by a 1.
  HBITMAP pat = CreateBitmap(2, 1, 1, 1, bits);
  HBRUSH b = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  Canvas cv(4, 1);
  SetTextColor(cv.dc, RGB(255, 0, 0));
  SetBkColor(cv.dc, RGB(0, 0, 255));
  RECT r{0, 0, 4, 1};
  FillRect(cv.dc, &r, b);
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(cv.dc, 1, 0), RGB(0, 0, 255));
  // The pattern repeats every two pixels, so pixel 2 looks like pixel 0.
  EXPECT_EQ(GetPixel(cv.dc, 2, 0), RGB(255, 0, 0));
  DeleteObject(b);
  FillRect(cv.dc, &r, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)));
  // The hollow brush painted nothing, and the blue from the pattern is still there.
  EXPECT_EQ(GetPixel(cv.dc, 1, 0), RGB(0, 0, 255));
  // The index is raised by one because index 0 would otherwise look like a null brush.
  FillRect(cv.dc, &r, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));  // a system colour index
  EXPECT_EQ(GetPixel(cv.dc, 1, 0), GetSysColor(COLOR_BTNFACE));
}

TEST(GdiObjects, SelectedObjectsOutliveDeleteObject) {
  Canvas cv(2, 1);
  HBRUSH b = CreateSolidBrush(RGB(9, 9, 9));
  HGDIOBJ old = SelectObject(cv.dc, b);
  EXPECT_TRUE(DeleteObject(b));  // still selected: it waits
  EXPECT_EQ(GetObjectType(b), DWORD(OBJ_BRUSH));
  // The postponed delete takes effect in this call, which still returns the old handle. After it
  // the handle must not be used as a brush.
  EXPECT_EQ(SelectObject(cv.dc, old), b);
  EXPECT_EQ(GetObjectType(b), 0u);  // gone once deselected
  EXPECT_FALSE(DeleteObject(b));
  // Deleting a stock object reports success and leaves it in place, as the next line shows.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), DWORD(OBJ_PEN));
  // A bitmap lives in one memory DC at a time.
  HDC other = CreateCompatibleDC(cv.dc);
  // The canvas DC still holds this bitmap, so the second DC cannot take it and returns null.
  EXPECT_EQ(SelectObject(other, cv.bitmap), nullptr);
  DeleteDC(other);
  EXPECT_EQ(GetObjectType(cv.dc), DWORD(OBJ_MEMDC));
  // New memory DCs share the one stock bitmap of a pixel.
  HDC one = CreateCompatibleDC(nullptr), two = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetCurrentObject(one, OBJ_BITMAP), GetCurrentObject(two, OBJ_BITMAP));
  BITMAP bm;
  GetObject(GetCurrentObject(one, OBJ_BITMAP), sizeof bm, &bm);
  // The shared bitmap is monochrome, which is why the canvas above needs a bitmap made for the
  // screen.
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteDC(one);
  DeleteDC(two);
}

TEST(GdiObjects, PalettesSucceedAndChangeNothing) {
  Canvas cv(1, 1);
  EXPECT_EQ(GetDeviceCaps(cv.dc, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(cv.dc, BITSPIXEL), 32);
  // LOGPALETTE ends in an array of one entry. The second entry lies directly behind it in memory,
  // where CreatePalette looks when the count is 2.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[1];
  } lp{{0x300, 2, {{255, 0, 0, 0}}}, {{0, 0, 255, 0}}};
  HPALETTE pal = CreatePalette(&lp.head);
  ASSERT_NE(pal, nullptr);
  HPALETTE old = SelectPalette(cv.dc, pal, TRUE);
  EXPECT_NE(old, nullptr);
  EXPECT_NE(RealizePalette(cv.dc), GDI_ERROR);
  // Index 1 is looked up in the selected palette, giving the blue of the second entry, although
  // the device itself has no palette.
  SetPixel(cv.dc, 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(0, 0, 255));
  SelectPalette(cv.dc, old, TRUE);
  DeleteObject(pal);
  // For a palette GetObject returns the number of its entries as a WORD.
  WORD n = 0;
  EXPECT_EQ(GetObject(GetStockObject(DEFAULT_PALETTE), sizeof n, &n), int(sizeof n));
  EXPECT_EQ(n, 20);
}

// A DIB section's bits and GDI's drawing stay in step at every depth.
TEST(GdiDib, SectionsOfEveryDepthRoundTrip) {
  for (int bpp : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bpp);
    // Sized for the largest colour table, the 256 entries of the 8-bit case.
    std::vector<BYTE> buf(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(buf.data());
    // The positive height of 2 makes the section bottom-up, so the first row in memory is the
    // lowest on screen.
    bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 2, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    if (bpp <= 8) {
      bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
      bi->bmiColors[1] = RGBQUAD{0, 0, 255, 0};  // red
      // Entry 1 has to be the only red one, since the tests look for index 1 in the bits. At 1 bit
      // per pixel the table is already full and the loop does not run.
      for (int i = 2; i < (1 << bpp); ++i) bi->bmiColors[i] = RGBQUAD{255, 255, 255, 0};
    }
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(bits, nullptr);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(h, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, bpp);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, h);
    // GDI writes into the bits: top-left pixel red lands in the last row of a bottom-up DIB.
    SetPixel(dc, 0, 0, RGB(255, 0, 0));
    // One row further on in memory, which is the top row of the picture. Rows are padded to 4
    // bytes, so for 4 pixels the step is 4 bytes up to 8 bits, 12 at 24 and 16 at 32.
    const BYTE* last = static_cast<const BYTE*>(bits) + ds.dsBm.bmWidthBytes;
    // The leftmost pixel sits in the highest bit or the high nibble. With 24 and 32 bits the bytes
    // run blue, green, red, so red is byte 2.
    switch (bpp) {
      case 1: EXPECT_EQ(last[0] & 0x80, 0x80); break;
      case 4: EXPECT_EQ(last[0] >> 4, 1); break;
      case 8: EXPECT_EQ(last[0], 1); break;
      case 24: case 32: EXPECT_EQ(last[2], 255); EXPECT_EQ(last[0], 0); break;
    }
    // The bits change under GDI and GDI reads them: bottom row, second pixel.
    switch (bpp) {
      // The second pixel of the row is bit 6 here, the low nibble at 4 bits and byte 1 at 8 bits.
      // Its red byte is 3 + 2 = 5 at 24 bits and 4 + 2 = 6 at 32.
      case 1: static_cast<BYTE*>(bits)[0] = 0x40; break;
      case 4: static_cast<BYTE*>(bits)[0] = 0x01; break;
      case 8: static_cast<BYTE*>(bits)[1] = 1; break;
      case 24: static_cast<BYTE*>(bits)[5] = 255; break;
      case 32: static_cast<BYTE*>(bits)[6] = 255; break;
    }
    // Row 1 on screen is the first row in memory, and the section started out zeroed, so only the
    // byte written above can make this pixel red.
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(h);
  }
}

TEST(GdiDib, GetAndSetDIBitsConvertDepthsAndOrder) {
  Canvas cv(3, 2);
  SetPixel(cv.dc, 0, 0, RGB(1, 2, 3));
  SetPixel(cv.dc, 2, 1, RGB(250, 251, 252));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With no buffer and a bit count of 0 the call only fills in the header, describing the bitmap
  // as it is.
  ASSERT_NE(GetDIBits(cv.dc, cv.bitmap, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(bi.bmiHeader.biWidth, 3);
  EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
  // From now on the header states the format wanted, and GetDIBits converts the 32-bit pixels to
  // it.
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  SelectObject(cv.dc, cv.old);  // GetDIBits reads a bitmap no DC is drawing on
  std::vector<BYTE> rows(12 * 2);  // rows of 9 bytes padded to 12
  ASSERT_EQ(GetDIBits(cv.dc, cv.bitmap, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
  // Bottom-up: row 0 of the DIB is the bitmap's last row.
  EXPECT_EQ(rows[6], 252);
  // The top row begins at byte 12, with blue before green and red: RGB(1, 2, 3) is stored as 3, 2,
  // 1.
  EXPECT_EQ(rows[12 + 0], 3);
  EXPECT_EQ(rows[12 + 2], 1);
  // The second pixel takes bytes 3 to 5 of its row, red last.
  rows[12 + 3] = 0, rows[12 + 4] = 0, rows[12 + 5] = 200;  // top row, second pixel red
  ASSERT_EQ(SetDIBits(cv.dc, cv.bitmap, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
  // The bitmap was out of the DC for both transfers and has to return before GetPixel can read it.
  SelectObject(cv.dc, cv.bitmap);
  EXPECT_EQ(GetPixel(cv.dc, 1, 0), RGB(200, 0, 0));
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(1, 2, 3));
}

TEST(GdiDib, StretchDIBitsTransparentDrawOfTwoPasses) {
  // A 2 x 1 DIB of 8 bits: index 0 is the transparent colour, index 1 blue.
  std::vector<BYTE> buf(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(buf.data());
  bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  // The row holds two pixels and two bytes of padding up to the 4-byte boundary.
  const BYTE bits[4] = {0, 1, 0, 0};
  Canvas cv(2, 1, RGB(0, 255, 0));
  // Pass 1: transparent entries white, others black, with SRCAND.
  bi->bmiColors[0] = RGBQUAD{255, 255, 255, 0};
  bi->bmiColors[1] = RGBQUAD{0, 0, 0, 0};
  // Green & white stays green at pixel 0, and green & black leaves a black hole at pixel 1.
  StretchDIBits(cv.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, bi, DIB_RGB_COLORS, SRCAND);
  // Pass 2: transparent entries black, others their colour, with SRCPAINT.
  bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  bi->bmiColors[1] = RGBQUAD{255, 0, 0, 0};
  // Green | black stays green, and black | blue fills the hole with blue. The same bits serve both
  // passes, since only the colour table changes.
  StretchDIBits(cv.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, bi, DIB_RGB_COLORS, SRCPAINT);
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(cv.dc, 1, 0), RGB(0, 0, 255));
}

TEST(GdiRegions, CombineAndRegionData) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  // CombineRgn writes into an existing region, so an empty one is created first.
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  struct {
    int mode, type;
    bool in3, in7, in12;
  } cases[] = {{RGN_AND, SIMPLEREGION, false, true, false},
               {RGN_OR, COMPLEXREGION, true, true, true},
               {RGN_XOR, COMPLEXREGION, true, false, true},
               {RGN_DIFF, COMPLEXREGION, true, false, false},
               {RGN_COPY, SIMPLEREGION, true, true, false}};
  // The probe points lie in a only (3), in both (7) and in b only (12), so together they tell the
  // modes apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.type);
    EXPECT_EQ(PtInRegion(out, 3, 3), c.in3);
    EXPECT_EQ(PtInRegion(out, 7, 7), c.in7);
    EXPECT_EQ(PtInRegion(out, 12, 12), c.in12);
  }
  CombineRgn(out, a, b, RGN_OR);
  // Without a buffer the call returns the size needed for the header and the rectangles.
  DWORD size = GetRegionData(out, 0, nullptr);
  std::vector<char> data(size);
  ASSERT_EQ(GetRegionData(out, size, reinterpret_cast<RGNDATA*>(data.data())), size);
  HRGN copy = ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(data.data()));
  EXPECT_TRUE(EqualRgn(copy, out));
  // A count larger than the data given is refused, not read past the end.
  reinterpret_cast<RGNDATA*>(data.data())->rdh.nCount = 1000;
  EXPECT_EQ(ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(data.data())), nullptr);
  RECT box;
  EXPECT_EQ(GetRgnBox(out, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 15);
  OffsetRgn(out, -5, 0);
  // The shift moves the right edge of b's part from 15 to 10, so x = 12 is now outside.
  EXPECT_FALSE(PtInRegion(out, 12, 12));
  for (HRGN r : {a, b, out, copy}) DeleteObject(r);
}

TEST(GdiClipping, ExcludeIntersectSelectAndVisibility) {
  Canvas cv(10, 1);
  ExcludeClipRect(cv.dc, 2, 0, 4, 1);
  // The clip is now [1, 8) without [2, 4), which leaves pixel 1 and pixels 4 to 7.
  IntersectClipRect(cv.dc, 1, 0, 8, 1);
  RECT all{0, 0, 10, 1};
  FillRect(cv.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The clip has to go before the row is read, because GetPixel fails outside it.
  SelectClipRgn(cv.dc, nullptr);
  EXPECT_EQ(cv.row(0, 0, 10), ".#..####..");
  RECT probe{2, 0, 4, 1};
  IntersectClipRect(cv.dc, 5, 0, 10, 1);
  // The probe [2, 4) misses the clip [5, 10). Widened to 6 it shares pixel 5, and a partial
  // overlap is enough.
  EXPECT_FALSE(RectVisible(cv.dc, &probe));
  probe.right = 6;
  EXPECT_TRUE(RectVisible(cv.dc, &probe));
  EXPECT_EQ(GetPixel(cv.dc, 1, 0), CLR_INVALID);  // outside the clip
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  // Selecting a region replaces the clip and does not intersect it: pixel 0 was outside the old
  // one and can be painted now.
  EXPECT_EQ(SelectClipRgn(cv.dc, r), SIMPLEREGION);
  DeleteObject(r);  // the DC keeps a copy
  FillRect(cv.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectClipRgn(cv.dc, nullptr);
  EXPECT_EQ(cv.row(0, 0, 10), "##..####..") << "only pixel 0 was painted";
}

TEST(GdiClipping, ClipRectanglesAreLogical) {
  Canvas cv(10, 1);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetWindowExtEx(cv.dc, 1, 1, nullptr);
  SetViewportExtEx(cv.dc, 2, 1, nullptr);
  IntersectClipRect(cv.dc, 1, 0, 3, 1);  // device [2, 6)
  RECT box;
  GetClipBox(cv.dc, &box);
  // The box comes back in logical units, 1 to 3, although the clip covers device pixels 2 to 5.
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 3);
  // Five logical units span all ten pixels, so the clip alone limits what is painted.
  RECT all{0, 0, 5, 1};
  FillRect(cv.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetMapMode(cv.dc, MM_TEXT);
  SelectClipRgn(cv.dc, nullptr);
  EXPECT_EQ(cv.row(0, 0, 10), "..####....");
}

}  // namespace
