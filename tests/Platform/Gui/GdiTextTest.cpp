// Tests of fonts and text in the deterministic text mode: the height rule, metrics, DrawText's layout, alignment, clipping and rotation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Gui/Gdi.h"

namespace {

// Draws text into a 200 by 100 memory bitmap and checks it both by the metrics GDI returns and by
// the pixels that are no longer white. SetUp turns the deterministic text on before it makes the
// font and leaves a white bitmap; a test then measures with width() and lineHeight(), draws, and
// reads the result back with ink(). These helpers share one dc, so they answer for the font and
// mapping selected in it at that moment. A test that selects a font of its own puts the fixture's
// back before it deletes that font.
class GdiText : public ::testing::Test {
 protected:
  void SetUp() override {
    tomelo::gdi::setDeterministicText(true);
    dc = CreateCompatibleDC(nullptr);
    // A new memory DC holds a monochrome bitmap, and a bitmap compatible with it would be
    // monochrome too. The screen DC gives one with colours, which the red and blue checks need.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    bitmap = CreateCompatibleBitmap(screen, 200, 100);
    DeleteDC(screen);
    oldBitmap = SelectObject(dc, bitmap);
    font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
    oldFont = SelectObject(dc, font);
    clear();
  }
  void TearDown() override {
    // The old objects go back first, because a font or bitmap must not be deleted while a DC has
    // it selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
    tomelo::gdi::setDeterministicText(false);
  }
  void clear() {
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  int width(const char* s) {
    // The extent is the advance in logical units, not the ink, so comparisons with pixels allow a
    // small tolerance.
    SIZE size;
    GetTextExtentPoint32(dc, s, int(strlen(s)), &size);
    return size.cx;
  }
  int lineHeight() {
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    return tm.tmHeight;
  }
  // Bounding box of the pixels that are not white; empty when there are none.
  RECT ink() {
    // The box starts inside out, so the first pixel found sets all four sides. One pixel at (10,
    // 20) gives {10, 20, 11, 21}: right and bottom lie one past the ink. Without ink, right stays
    // -1.
    RECT r{1000, 1000, -1, -1};
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        if (GetPixel(dc, x, y) != RGB(255, 255, 255))
          r = RECT{std::min(r.left, LONG(x)), std::min(r.top, LONG(y)), std::max(r.right, LONG(x + 1)),
                   std::max(r.bottom, LONG(y + 1))};
    return r.right < 0 ? RECT{0, 0, 0, 0} : r;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HFONT font = nullptr;
  HGDIOBJ oldBitmap = nullptr, oldFont = nullptr;
};

TEST_F(GdiText, HeightSignRuleAndPointFonts) {
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);  // negative: the character height
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  HFONT cell = CreateFont(20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, cell);
  GetTextMetrics(dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 20, 1);  // positive: the cell height
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  HFONT point = CreatePointFont(100, "Arial", nullptr);  // ten points on 96 dots per inch
  LOGFONT lf;
  ASSERT_EQ(GetObject(point, sizeof lf, &lf), int(sizeof lf));
  // 10 * 96 / 72 is 13.3, rounded to 13; the minus sign makes it a character height.
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  // Besides freeing cell for deletion, this makes GetTextFace below answer for the fixture's font.
  SelectObject(dc, font);
  DeleteObject(cell);
  DeleteObject(point);
  char face[LF_FACESIZE];
  GetTextFace(dc, sizeof face, face);
  EXPECT_STREQ(face, "MS Sans Serif");
}

TEST_F(GdiText, AWidthStretchesTheGlyphs) {
  int natural = width("nnnn");
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const LONG average = tm.tmAveCharWidth;
  // A width of 0 keeps the natural proportions; another value asks for that average character
  // width while the height stays 16.
  HFONT wide = CreateFont(-16, average * 2, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, wide);
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 2 * average);
  EXPECT_NEAR(width("nnnn"), 2 * natural, 2);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 0, 0, "nnnn", 4);
  // Unstretched text would end near natural. Ink beyond one and a half times that shows that
  // drawing is stretched too, not just measuring.
  EXPECT_GT(ink().right, natural + natural / 2);
  SelectObject(dc, font);
  DeleteObject(wide);
}

TEST_F(GdiText, ExtentsGrowWithTheTextAndScaleWithTheMapping) {
  int one = width("n"), three = width("nnn");
  EXPECT_GT(one, 0);
  EXPECT_EQ(three, 3 * one);
  SIZE size;
  // Empty text has no width but still the height of a line.
  GetTextExtentPoint32(dc, "", 0, &size);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, lineHeight());
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2, 2, nullptr);
  SetViewportExtEx(dc, 1, 1, nullptr);  // a logical unit is half a pixel: the font shrinks with it
  HFONT scalable = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  HGDIOBJ previous = SelectObject(dc, scalable);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // The font is 8 pixels high on the device, and the metrics turn that back into 16 logical units.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
  // "MS Sans Serif" has no size below 8 points (11 pixels): 22 of these half-pixel units.
  SelectObject(dc, previous);
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 22);
  DeleteObject(scalable);
}

// A row of the layout table. DrawText gets the format with DT_CALCRECT added and must return lines
// times the line height; a null widthOf leaves the width unchecked.
struct LayoutCase {
  const char* name;
  const char* text;
  UINT format;
  int boxWidth;
  const char* widthOf;  // the calculated rectangle is as wide as this text
  int lines;
};

TEST_F(GdiText, DrawTextLayoutTable) {
  // Box widths come from measured text, so the rows don't depend on a font's exact widths. With 2
  // units to spare "one two" fits and "three" wraps; the space at the break is not counted in the
  // width.
  const int wOneTwo = width("one two");
  const LayoutCase cases[] = {
      {"single line", "Hello", DT_SINGLELINE, 200, "Hello", 1},
      {"prefix taken out", "&File", DT_SINGLELINE, 200, "File", 1},
      {"double ampersand", "a&&b", DT_SINGLELINE, 200, "a&b", 1},
      {"no prefix", "&File", DT_SINGLELINE | DT_NOPREFIX, 200, "&File", 1},
      {"new lines break", "ab\nabc", 0, 200, "abc", 2},
      {"single line keeps one line", "ab\nabc", DT_SINGLELINE, 200, nullptr, 1},
      {"word break", "one two three", DT_WORDBREAK, wOneTwo + 2, "one two", 2},
      {"long word stays whole", "unbreakable", DT_WORDBREAK, 10, "unbreakable", 1},
      {"end ellipsis", "abcdefghijklmnop", DT_SINGLELINE | DT_END_ELLIPSIS, width("abcd..."), "abcd...", 1},
      {"word ellipsis", "one two three", DT_SINGLELINE | DT_WORD_ELLIPSIS, width("one two..."), "one two...", 1},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The corner is off the origin, so a calculation that moved it or returned a bottom edge
    // instead of a height would show.
    RECT r{5, 7, 5 + c.boxWidth, 90};
    int h = DrawText(dc, c.text, -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(h, c.lines * lineHeight());
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.bottom - r.top, h);
    if (c.widthOf) {
      EXPECT_EQ(r.right - r.left, width(c.widthOf));
    }
  }
}

TEST_F(GdiText, AlignmentPlacesTheInk) {
  RECT box{20, 10, 180, 90};
  const struct {
    UINT format;
    bool right, bottom, center;
  } cases[] = {{DT_SINGLELINE, false, false, false},
               {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, true, true, false},
               {DT_SINGLELINE | DT_CENTER | DT_VCENTER, false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Ink of the row before would widen the box that ink() finds.
    clear();
    RECT r = box;
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, "HH", -1, &r, c.format);
    RECT k = ink();
    ASSERT_GT(k.right, k.left);
    int w = width("HH"), h = lineHeight();
    if (c.center) {
      EXPECT_NEAR((k.left + k.right) / 2, (box.left + box.right) / 2, 2);
      EXPECT_NEAR(k.top, box.top + (box.bottom - box.top - h) / 2, h / 2);
      EXPECT_NEAR((k.top + k.bottom) / 2, (box.top + box.bottom) / 2, 4);
    } else if (c.right) {
      EXPECT_NEAR(k.right, box.right, 3);
      // The ink must lie within the last line height of the box, from 90 - h to 90.
      EXPECT_GE(k.top, box.bottom - h);
      EXPECT_LE(k.bottom, box.bottom);
    } else {
      EXPECT_NEAR(k.left, box.left, 3);
      EXPECT_LE(k.right, box.left + w);
      EXPECT_GE(k.top, box.top);
      EXPECT_LE(k.bottom, box.top + h);
    }
  }
}

TEST_F(GdiText, TwoColoursOnlyAndClippedToTheRectangle) {
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkMode(dc, TRANSPARENT);
  RECT r{10, 10, 40, 40};
  DrawText(dc, "WWWWWWWWWWWW", -1, &r, DT_SINGLELINE);
  RECT k = ink();
  EXPECT_GE(k.left, 10);
  EXPECT_LE(k.right, 40);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // Any blended edge pixel fails here: the glyphs must be drawn without smoothing.
      ASSERT_TRUE(c == RGB(255, 255, 255) || c == RGB(0, 0, 255)) << x << "," << y;
    }
  clear();
  // The same text without clipping passes x 40, so it was the rectangle that cut it above and not
  // a short text.
  DrawText(dc, "WWWWWWWWWWWW", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(ink().right, 40);
}

TEST_F(GdiText, OpaqueBackgroundAndTextOutAlignment) {
  SetBkColor(dc, RGB(255, 0, 0));
  SetBkMode(dc, OPAQUE);
  TextOut(dc, 10, 20, "ab", 2);
  // The background fills the whole cell from its top left corner at (10, 20). The checks take the
  // pixels just inside and just outside its edges.
  EXPECT_EQ(GetPixel(dc, 10, 20), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 9, 20), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 10 + width("ab") - 1, 20 + lineHeight() - 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 10, 20 + lineHeight()), RGB(255, 255, 255));
  clear();
  SetBkMode(dc, TRANSPARENT);
  // The point given to TextOut is now the bottom right corner of the cell.
  SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
  TextOut(dc, 100, 50, "HH", 2);
  RECT k = ink();
  EXPECT_LE(k.right, 100);
  EXPECT_LE(k.bottom, 50);
  EXPECT_GT(k.right, 100 - width("HH") / 2);
}

TEST_F(GdiText, EscapementTurnsTextUpwards) {
  // The angles are in tenths of a degree, so 900 is a quarter turn counterclockwise. The point
  // stays the cell's top left corner, so the turned cell reaches right from x 50 by a line height
  // and up from y 90 by the text's width.
  HFONT up = CreateFont(-16, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, up);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 50, 90, "HHHH", 4);
  SelectObject(dc, font);
  // Measured with the fixture's font, which has the same height; the limits below leave 2 pixels
  // for a difference.
  int w = width("HHHH");
  RECT k = ink();
  // Written along a spine: from (50, 90) upwards, the glyphs' tops towards the left.
  EXPECT_GT(k.bottom - k.top, k.right - k.left);
  EXPECT_LE(k.bottom, 91);
  EXPECT_GE(k.top, 90 - w - 2);
  EXPECT_GE(k.left, 50 - 1);
  EXPECT_LE(k.right, 50 + lineHeight() + 1);
  DeleteObject(up);
}

}  // namespace
