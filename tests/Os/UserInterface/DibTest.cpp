// Bitmaps and palettes: HLS conversions, filtered colour tables, plain and transparent draws, embossing, backgrounds, off-screen drawing.
#include <gtest/gtest.h>

#include <vector>

#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "tests/Os/UserInterface/Canvas.h"
#include "tests/Os/UserInterface/UiTestIds.h"

namespace tomelo::test {
namespace {

// An 8-bit DIB section of the given colour table, its pixels given by index.
HBITMAP makeSection(const std::vector<COLORREF>& colors, int width, int height, const std::vector<BYTE>& pixels) {
  // BITMAPINFO declares only one colour entry, so the room for all 256 is allocated behind the
  // header. The vector starts zeroed, which makes every entry beyond the given colours black.
  std::vector<BYTE> buffer(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* info = reinterpret_cast<BITMAPINFO*>(buffer.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = -height;  // top-down: pixels in reading order
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  // The section always carries a full table, which is why the tests read a colour count of 256
  // even when they pass only a few colours.
  info->bmiHeader.biClrUsed = 256;
  // RGBQUAD is laid out blue, green, red, while COLORREF holds red in its lowest byte, hence the
  // reordering.
  for (size_t i = 0; i < colors.size(); ++i)
    info->bmiColors[i] = RGBQUAD{GetBValue(colors[i]), GetGValue(colors[i]), GetRValue(colors[i]), 0};
  void* bits = nullptr;
  HBITMAP section = ::CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // DIB rows are padded to a multiple of four bytes, whereas the given pixels are packed. At width
  // 3 the stride is 4, so the first pixel of row 1 is read from index 3 and written to byte 4.
  const int stride = (width + 3) & ~3;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) static_cast<BYTE*>(bits)[y * stride + x] = pixels[size_t(y * width + x)];
  return section;
}


// The scale ends at 252, not 255: white has lightness 252, and green and blue sit at 84 and 168,
// thirds of the hue circle. Greys have no hue of their own and report 168 with saturation 0.
TEST(Hls, ConversionsAreBitExact) {
  struct Case {
    BYTE r, g, b, h, l, s;
  } cases[] = {
      {0, 0, 0, 168, 0, 0},        {255, 255, 255, 168, 252, 0}, {128, 128, 128, 168, 126, 0},
      {255, 0, 0, 0, 126, 252},    {0, 255, 0, 84, 126, 252},    {0, 0, 255, 168, 126, 252},
      {255, 255, 0, 42, 126, 252}, {212, 208, 200, 28, 204, 31}, {10, 36, 106, 157, 57, 209},
  };
  for (const Case& c : cases) {
    BYTE h, l, s;
    CDib::RGB2HLS(c.r, c.g, c.b, h, l, s);
    // Cast to int so that a failure prints numbers rather than characters.
    EXPECT_EQ(int(h), int(c.h)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(int(l), int(c.l)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(int(s), int(c.s)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // The way back is tested on its own values because a round trip loses precision: grey 128
  // becomes lightness 126, which returns as 127. With saturation 0 the hue is ignored, so (128,
  // 100, 0) is a plain grey of 101.
  struct Back {
    BYTE h, l, s, r, g, b;
  } back[] = {
      {0, 126, 252, 255, 0, 0}, {84, 126, 252, 0, 255, 0}, {168, 126, 252, 0, 0, 255},
      {128, 100, 0, 101, 101, 101}, {128, 126, 126, 64, 185, 191}, {200, 200, 200, 224, 161, 244},
      {40, 60, 250, 121, 115, 0},
  };
  for (const Back& c : back) {
    BYTE r, g, b;
    CDib::HLS2RGB(c.h, c.l, c.s, r, g, b);
    EXPECT_EQ(int(r), int(c.r)) << int(c.h) << "," << int(c.l) << "," << int(c.s);
    EXPECT_EQ(int(g), int(c.g)) << int(c.h) << "," << int(c.l) << "," << int(c.s);
    EXPECT_EQ(int(b), int(c.b)) << int(c.h) << "," << int(c.l) << "," << int(c.s);
  }
}

TEST(Dib, AHueFilterKeepsGreysAndTheLastColourAndIsCached) {
  CDib dib;
  ASSERT_TRUE(dib.Attach(makeSection({RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 0, 255), RGB(1, 2, 3)}, 2, 2, {0, 1, 2, 3})));
  EXPECT_EQ(dib.GetColorCount(), 256);
  // The high byte of 0x8001 is 0x80, the hue 128 that the coloured entries are turned to.
  RGBQUAD* table = dib.CreateColorTable(0x8001);
  EXPECT_EQ(table[0].rgbRed, 127);  // a grey stays grey (at the lightness the conversion gives it)
  EXPECT_EQ(table[0].rgbGreen, 127);
  EXPECT_EQ(table[0].rgbBlue, 127);
  EXPECT_EQ(table[1].rgbRed, 0);  // pure red at hue 128
  // Between cyan at 126 and blue at 168 green falls from 255 to 0, so at hue 128 it is 255 * 40 /
  // 42, rounded to 243.
  EXPECT_EQ(table[1].rgbGreen, 243);
  EXPECT_EQ(table[1].rgbBlue, 255);
  EXPECT_EQ(table[255].rgbRed, 0);  // the last entry keeps its own colour
  // The same pointer shows that the table was kept, not built again; another filter gets a table
  // of its own.
  EXPECT_EQ(dib.CreateColorTable(0x8001), table);
  RGBQUAD* plain = dib.CreateColorTable(FILTER_NONE);
  EXPECT_NE(plain, table);
  EXPECT_EQ(plain[1].rgbRed, 255);
}

TEST(Dib, DrawsWholeAtItsOwnSizeByDefault) {
  CDib dib;
  // The rows are red, blue, red and blue, red, blue. The odd width makes the rows padded, so a
  // wrong stride would show in the second one.
  ASSERT_TRUE(dib.Attach(makeSection({RGB(255, 0, 0), RGB(0, 0, 255)}, 3, 2, {0, 1, 0, 1, 0, 1})));
  // Twice the image's size in both directions, so a stretched draw would cover the green at (3, 0)
  // and (0, 2).
  Canvas canvas(6, 4, RGB(0, 255, 0));
  ASSERT_TRUE(dib.GdiDraw(&canvas.dc));
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
  EXPECT_EQ(canvas.at(0, 0), red);
  EXPECT_EQ(canvas.at(1, 0), blue);
  EXPECT_EQ(canvas.at(0, 1), blue);
  EXPECT_EQ(canvas.at(3, 0), green);
  EXPECT_EQ(canvas.at(0, 2), green);
  CDib empty;
  EXPECT_FALSE(empty.GdiDraw(&canvas.dc));
}

TEST(Dib, TransparentDrawsKeyOnTheButtonFaceAndKeepWhite) {
  // The button face is a system setting, so the key colour is asked for at run time and built into
  // the image instead of being a constant.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE), white = RGB(255, 255, 255), red = RGB(255, 0, 0);
  CDib dib;
  ASSERT_TRUE(dib.Attach(makeSection({face, white, red}, 3, 1, {0, 1, 2})));
  Canvas canvas(3, 1, RGB(0, 0, 255));
  ASSERT_TRUE(dib.GdiDraw(&canvas.dc, nullptr, nullptr, FILTER_NONE, TRUE));
  EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 255));  // the key leaves the target
  EXPECT_EQ(canvas.at(1, 0), white);
  EXPECT_EQ(canvas.at(2, 0), red);
  // Moves the key to red: the button face is now drawn like any other colour and the red pixel
  // becomes the hole.
  dib.SetColorBlackSource(red);
  Canvas second(3, 1, RGB(0, 0, 255));
  dib.GdiDraw(&second.dc, nullptr, nullptr, FILTER_NONE, TRUE);
  EXPECT_EQ(second.at(0, 0), face);
  EXPECT_EQ(second.at(2, 0), RGB(0, 0, 255));
}

TEST(Dib, ABitmapThatIsNoSectionIsRefused) {
  CBitmap plain;
  // CreateBitmap makes a device-dependent bitmap, not a DIB section. Attach must refuse it and
  // leave the CDib empty.
  plain.CreateBitmap(4, 4, 1, 32, nullptr);
  CDib dib;
  EXPECT_FALSE(dib.Attach(static_cast<HBITMAP>(plain.m_hObject)));
  EXPECT_EQ(dib.GetSize(), CSize(0, 0));
}

TEST(Dib, EmbossedImagesUseHighlightAndShadow) {
  CDib dib;
  // One black pixel in the middle of white. Drawn at (1, 1) it falls on (2, 2) in the shadow
  // colour, with its highlight one pixel further down and right; the white around it leaves the
  // target alone.
  ASSERT_TRUE(dib.Attach(makeSection({RGB(255, 255, 255), RGB(0, 0, 0)}, 3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0})));
  Canvas canvas(5, 5, RGB(0, 255, 0));
  PxLib::DrawEmbossed(&canvas.dc, dib, CPoint(1, 1));
  EXPECT_EQ(canvas.at(2, 2), ::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(canvas.at(3, 3), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(canvas.at(1, 1), RGB(0, 255, 0));
}

TEST(Background, ModesCopyStretchAndMirror) {
  CDib dib;  // two columns: red then blue, two rows
  ASSERT_TRUE(dib.Attach(makeSection({RGB(255, 0, 0), RGB(0, 0, 255)}, 2, 2, {0, 1, 0, 1})));
  // Built on a pointer to dib, which is declared first and so outlives it.
  TBackGround background(&dib);
  EXPECT_EQ(background.getWidth(), 2);
  EXPECT_EQ(background.getHeight(), 2);
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
  {
    Canvas canvas(8, 8, green);
    background.bit(&canvas.dc, CRect(0, 0, 2, 2), CRect(0, 0, 2, 2), 1);
    EXPECT_EQ(canvas.at(0, 0), red);
    EXPECT_EQ(canvas.at(1, 0), blue);
    EXPECT_EQ(canvas.at(2, 0), green);
  }
  {
    Canvas canvas(8, 8, green);
    // Each source pixel becomes a 2 by 2 block: columns 0 and 1 are red, 2 and 3 blue.
    background.bit(&canvas.dc, CRect(0, 0, 4, 4), CRect(0, 0, 2, 2), 0);  // not 1: stretched
    EXPECT_EQ(canvas.at(1, 3), red);
    EXPECT_EQ(canvas.at(3, 3), blue);
  }
  {
    Canvas canvas(8, 8, green);
    // The image lands up and left of (4, 4) instead of inside the target rectangle. Red, the first
    // column, stays next to the corner at x = 2 and 3, blue moves out to 0 and 1, and (5, 5) keeps
    // its green.
    background.stretch(&canvas.dc, CRect(4, 4, 8, 8), CRect(0, 0, 2, 2), 6);  // about the top-left corner
    EXPECT_EQ(canvas.at(3, 3), red);
    EXPECT_EQ(canvas.at(0, 3), blue);
    EXPECT_EQ(canvas.at(5, 5), green);
  }
  {
    Canvas canvas(8, 8, green);
    // The mode that draws nothing has to go first, as both draws share one canvas and the second
    // paints the pixel that is checked.
    background.draw(&canvas.dc, 1, 1, 4, 1);
    EXPECT_EQ(canvas.at(1, 1), green);  // view mode 4 draws nothing
    background.draw(&canvas.dc, 1, 1, 2, 1);
    EXPECT_EQ(canvas.at(1, 1), red);
  }
}

// A rectangle drawn off-screen through an anisotropic target lands where it would have on the target.
TEST(MemDC, TheCallerDrawsInTheTargetsCoordinates) {
  Canvas canvas(200, 100, RGB(0, 255, 0));
  canvas.dc.SetMapMode(MM_ANISOTROPIC);
  canvas.dc.SetWindowExt(100, 50);
  canvas.dc.SetViewportExt(200, 100);  // one logical unit is two pixels
  {
    // The inner block ends the memory DC before the target's pixels are read below.
    CMemDC mem(&canvas.dc, CRect(20, 10, 60, 40), nullptr, TRUE);
    // In logical units this covers (30, 20) to (40, 25), which is (60, 40) to (80, 50) in pixels.
    // The points checked on the target lie one pixel inside and outside its left and right edges.
    mem.FillSolidRect(30, 20, 10, 5, RGB(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(25, 15), RGB(0, 255, 0));  // the background was copied in
  }
  // GetPixel takes logical coordinates too. Without the switch back to one unit per pixel, (61,
  // 41) would read the pixel at (122, 82).
  canvas.dc.SetMapMode(MM_TEXT);
  EXPECT_EQ(canvas.at(61, 41), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(79, 49), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(59, 41), RGB(0, 255, 0));
  EXPECT_EQ(canvas.at(81, 41), RGB(0, 255, 0));
}

TEST(Palette, ADisplayWithoutPaletteGetsNone) {
  EXPECT_FALSE(TCustomPalette::IsPaletteDisplay());
  EXPECT_FALSE(TCustomPalette::LoadPaletteFromBmp(ID_TEST_OPEN));
  EXPECT_FALSE(TCustomPalette::LoadPaletteFromBrowser("res://nowhere/1"));
  HWND window = ::CreateWindowEx(0, AfxRegisterWndClass(0), "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  {
    // Both hooks sit on the same window and share the static count, which rises to 2 and must be
    // back at 0 once the block ends. The block also makes them let go while the window still
    // exists.
    CColorPaletteHook first, second;
    first.HookWindow(window);
    second.HookWindow(window);
    EXPECT_EQ(CColorPaletteHook::m_nRef, 2);
    EXPECT_EQ(CColorPaletteHook::GetPalette(), nullptr);
    // Answering 0 tells the system that no palette was realized.
    EXPECT_EQ(::SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 0);
    EXPECT_EQ(::SendMessage(window, WM_PALETTECHANGED, 0, 0), 1);
  }
  EXPECT_EQ(CColorPaletteHook::m_nRef, 0);
  EXPECT_EQ(CColorPaletteHook::m_pCustomPalette, nullptr);
  ::DestroyWindow(window);
}

TEST(Dib, LoadsItsBitmapsFromTheResourceChain) {
  CDib dib;
  ASSERT_TRUE(dib.Load(ID_TEST_OPEN));
  EXPECT_EQ(dib.GetSize(), CSize(16, 15));
  EXPECT_EQ(dib.GetColorCount(), 256);
  // An id without a bitmap makes Load report failure.
  EXPECT_FALSE(dib.Load(4711));
}

}  // namespace
}  // namespace tomelo::test
