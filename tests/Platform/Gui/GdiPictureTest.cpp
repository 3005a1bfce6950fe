// Tests of pictures from resources and files: bitmaps loaded as DIB sections or device bitmaps, 3-D colour mapping, and icons drawn with their transparency.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Gui/Gdi.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

namespace {

// Loads one small bitmap and one icon by several routes and compares single pixels with known
// colours. The pictures come from a resource module found relative to the test program, or from a
// bitmap file in the test data. Each picture is selected into or drawn on a memory DC and read
// back with GetPixel. Small helper structs own the module and the drawing surface, so a module
// must stay in scope for as long as the handles loaded from it are used.
std::string programFolder() {
  char path[4096];
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  std::string exe(path, n);
  return exe.substr(0, exe.rfind('/'));
}

// Holds the resource module for one test. The handle may be null when loading fails, so the
// destructor checks it.
struct Pack {
  HMODULE h = LoadLibrary((programFolder() + "/Languages/GdiRes.plr").c_str());
  ~Pack() {
    if (h) FreeLibrary(h);
  }
};

struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm;
  HGDIOBJ old;
  Surface(int w, int h) {
    // The bitmap is made compatible with the screen and not with dc, because a new memory DC holds
    // a monochrome bitmap and would yield another one.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    bm = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    // The bitmap is taken out of the DC before it is deleted, since a selected bitmap is still in
    // use.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

// The bitmap's pixels, top row first: red, grey 192, grey 128, blue / blue, blue, red, red.
void expectPixels(HBITMAP bitmap, COLORREF grey192, COLORREF grey128) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Selecting fails for a bitmap that another DC holds, so callers pass one that is not selected
  // anywhere.
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), grey192);
  EXPECT_EQ(GetPixel(dc, 2, 0), grey128);
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 3, 1), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST(GdiPictures, BitmapsFromResourcesAndFiles) {
  Pack pack;
  ASSERT_NE(pack.h, nullptr);
  HBITMAP dib = static_cast<HBITMAP>(LoadImage(pack.h, "IDB_GDI", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(dib, nullptr);
  DIBSECTION ds;
  ASSERT_EQ(GetObject(dib, sizeof ds, &ds), int(sizeof ds));
  // As a DIB section the picture keeps its 8 bits per pixel and exposes its bits.
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
  EXPECT_EQ(ds.dsBm.bmWidth, 4);
  EXPECT_NE(ds.dsBm.bmBits, nullptr);
  expectPixels(dib, RGB(192, 192, 192), RGB(128, 128, 128));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  RGBQUAD table[4];
  EXPECT_EQ(GetDIBColorTable(dc, 0, 4, table), 4u);
  // Entry 3 of the colour table is the blue used by the last pixel of the top row.
  EXPECT_EQ(table[3].rgbBlue, 255);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);

  // This flag replaces the greys by system colours, 192 by the face colour and 128 by the shadow
  // colour, while red and blue stay as they are.
  HBITMAP mapped = static_cast<HBITMAP>(LoadImage(pack.h, "IDB_GDI", IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
  ASSERT_NE(mapped, nullptr);
  expectPixels(mapped, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DSHADOW));
  DeleteObject(mapped);

  // A handle of LoadBitmap is a bitmap of this layer too, and lives with its module.
  HBITMAP res = LoadBitmap(pack.h, "IDB_GDI");
  ASSERT_NE(res, nullptr);
  expectPixels(res, RGB(192, 192, 192), RGB(128, 128, 128));
  BITMAP bm;
  ASSERT_EQ(GetObject(res, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmHeight, 2);
  // Deleting reports success, yet the next line still finds a bitmap behind the handle.
  EXPECT_TRUE(DeleteObject(res));
  EXPECT_EQ(GetObjectType(res), DWORD(OBJ_BITMAP));

  std::string file = TOMELO_GUI_TEST_DATA "/Gdi8.bmp";
  HBITMAP fromFile = static_cast<HBITMAP>(LoadImage(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(fromFile, nullptr);
  expectPixels(fromFile, RGB(192, 192, 192), RGB(128, 128, 128));
  DeleteObject(fromFile);
  EXPECT_EQ(LoadImage(nullptr, "/nonexistent.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST(GdiPictures, IconsDrawWithTheirTransparency) {
  Pack pack;
  HICON icon = LoadIcon(pack.h, "IDI_GDI");
  ASSERT_NE(icon, nullptr);
  Surface s(10, 10);
  // Width and height of zero without DI_DEFAULTSIZE mean the icon's own size. Drawn at (1, 1), its
  // 4 x 4 pixels cover 1 to 4 in both directions, so (5, 5) stays white.
  ASSERT_TRUE(DrawIconEx(s.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(255, 255, 255));  // the transparent corner
  EXPECT_EQ(GetPixel(s.dc, 2, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(s.dc, 4, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(s.dc, 5, 5), RGB(255, 255, 255));  // natural size: 4 x 4
  ASSERT_TRUE(DrawIconEx(s.dc, 0, 0, icon, 8, 8, 0, nullptr, DI_NORMAL));  // stretched
  EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(255, 255, 255));
  // At 8 x 8 each icon pixel covers 2 x 2, so (7, 7) shows icon pixel (3, 3) and (1, 1) shows the
  // transparent pixel (0, 0).
  EXPECT_EQ(GetPixel(s.dc, 7, 7), RGB(255, 0, 0));
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  BITMAP bm;
  GetObject(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  // GetIconInfo hands out bitmaps that belong to the caller, so both have to be deleted here.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_FALSE(DrawIcon(s.dc, 0, 0, reinterpret_cast<HICON>(&info)));  // not an icon
}

// The disabled look: a monochrome image through 0xB8074A paints the brush where it is black.
TEST(GdiPictures, EmbossedDrawingThroughAMonochromeImage) {
  Surface s(3, 1);
  HDC mono = CreateCompatibleDC(s.dc);
  HBITMAP mbm = CreateBitmap(3, 1, 1, 1, nullptr);
  HGDIOBJ oldMono = SelectObject(mono, mbm);
  // The image becomes white, black, white: only the middle pixel may take the brush.
  PatBlt(mono, 0, 0, 3, 1, WHITENESS);
  SetPixel(mono, 1, 0, RGB(0, 0, 0));
  // White bits of the monochrome source turn into the target's background colour. It has to be
  // pure white here, so that the operation keeps every bit of the target.
  SetBkColor(s.dc, RGB(255, 255, 255));
  HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldBrush = SelectObject(s.dc, shadow);
  // Green tells an untouched pixel from one painted white, which pixel 2 alone could not show.
  SetPixel(s.dc, 0, 0, RGB(0, 255, 0));
  BitBlt(s.dc, 0, 0, 3, 1, mono, 0, 0, 0x00B8074A);
  EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(0, 255, 0));  // white in the image: the target stays
  EXPECT_EQ(GetPixel(s.dc, 1, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(s.dc, 2, 0), RGB(255, 255, 255));
  SelectObject(s.dc, oldBrush);
  DeleteObject(shadow);
  SelectObject(mono, oldMono);
  DeleteObject(mbm);
  DeleteDC(mono);
}

}  // namespace
