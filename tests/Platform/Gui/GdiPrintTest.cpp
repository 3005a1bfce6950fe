// Tests of printing DCs: a two-page PDF turned into pictures by pdftoppm, the document states, and the device capabilities.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Platform/Gui/Gdi.h"

namespace {

// Prints to PDF files through a printer DC and checks the outcome from outside. The first test
// draws two pages, has pdftoppm turn them into PNG pictures at a tenth of the printer's
// resolution, and samples pixels through cairo with some tolerance. The second walks through the
// document calls in wrong and right order, because a page needs an open document and a document
// needs an output file. Output goes to TMPDIR, or to /tmp when that is not set.
std::string tempPath(const char* name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/" + name;
}

// The colour of a pixel of a PNG file as COLORREF.
COLORREF pngPixel(cairo_surface_t* s, int x, int y) {
  // Cairo may hold back drawing, so its surface is flushed before the pixels are read directly.
  cairo_surface_flush(s);
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s));
  // A pixel holds red in bits 16 to 23 and blue in the lowest byte, while COLORREF has red lowest.
  // 0xFFFF0000 therefore becomes RGB(255, 0, 0).
  uint32_t p = row[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Leaves room for the rounding and smoothing of the conversion. A channel of 232 still counts as
// 255, one of 231 does not.
bool near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
         std::abs(GetBValue(a) - GetBValue(b)) < 24;
}

TEST(GdiPrint, TwoPagesReachThePdf) {
  if (system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  std::string pdf = tempPath("two-pages.pdf");
  HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  // The width of A4 paper: 210 mm / 25.4 * 300 dots per inch is about 2480.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2480);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, PHYSICALWIDTH) - 2 * GetDeviceCaps(dc, PHYSICALOFFSETX));
  DOCINFO di{sizeof(DOCINFO), "Two pages", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // With the 50 dot offset the square covers dots 50 to 1050 of the paper, or pixels 5 to 105 at
  // 30 dots per inch. The samples at 50, 2 and 120 lie inside, before and behind it.
  RECT r1{0, 0, 1000, 1000};
  FillRect(dc, &r1, red);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  SetMapMode(dc, MM_ANISOTROPIC);  // a page in tenths of the printable width
  SetWindowExtEx(dc, 10, 10, nullptr);
  // The horizontal resolution serves both axes, which keeps the units square at 2380 / 10 = 238
  // dots each.
  SetViewportExtEx(dc, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, HORZRES), nullptr);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT r2{5, 5, 10, 10};
  FillRect(dc, &r2, blue);
  SetMapMode(dc, MM_TEXT);
  // Back in MM_TEXT these are plain dots, so the text begins near pixel (15, 305): (100 + 50) / 10
  // and (3000 + 50) / 10.
  TextOut(dc, 100, 3000, "Printed", 7);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteDC(dc);

  std::string prefix = tempPath("page");
  std::string cmd = "pdftoppm -r 30 -png '" + pdf + "' '" + prefix + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  cairo_surface_t* p1 = cairo_image_surface_create_from_png((prefix + "-1.png").c_str());
  cairo_surface_t* p2 = cairo_image_surface_create_from_png((prefix + "-2.png").c_str());
  ASSERT_EQ(cairo_surface_status(p1), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(p2), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(access((prefix + "-3.png").c_str(), F_OK), -1);  // two pages, no more
  // 30 of 300 dots per inch: the printable area starts 5 pixels in.
  EXPECT_NEAR(cairo_image_surface_get_width(p1), 248, 1);
  EXPECT_TRUE(near(pngPixel(p1, 50, 50), RGB(255, 0, 0)));
  EXPECT_TRUE(near(pngPixel(p1, 2, 2), RGB(255, 255, 255)));
  EXPECT_TRUE(near(pngPixel(p1, 120, 120), RGB(255, 255, 255)));
  EXPECT_TRUE(near(pngPixel(p2, 50, 50), RGB(255, 255, 255)));
  // Half of the printable width (2380 dots) from the corner at 50 dots: 124 pixels and on.
  EXPECT_TRUE(near(pngPixel(p2, 130, 130), RGB(0, 0, 255)));
  EXPECT_TRUE(near(pngPixel(p2, 118, 118), RGB(255, 255, 255)));
  // Glyph shapes depend on the font, so one pixel that is not white anywhere in the area behind
  // the text's corner is enough.
  bool text = false;
  for (int y = 305; y < 320 && !text; ++y)
    for (int x = 15; x < 40 && !text; ++x) text = !near(pngPixel(p2, x, y), RGB(255, 255, 255));
  EXPECT_TRUE(text) << "the text of page 2";
  cairo_surface_destroy(p1);
  cairo_surface_destroy(p2);
}

TEST(GdiPrint, DocumentStatesAndAbort) {
  HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  EXPECT_EQ(StartPage(dc), 0);  // no document yet
  DOCINFO noFile{sizeof(DOCINFO), "No file", nullptr, nullptr, 0};
  // Without an output file the document is refused and the DC stays usable for the next StartDoc.
  EXPECT_EQ(StartDoc(dc, &noFile), 0);
  std::string pdf = tempPath("aborted.pdf");
  DOCINFO di{sizeof(DOCINFO), "Aborted", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  EXPECT_EQ(StartDoc(dc, &di), 0);  // one document at a time
  ASSERT_GT(StartPage(dc), 0);
  // A second page cannot begin before the first has ended.
  EXPECT_EQ(StartPage(dc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(access(pdf.c_str(), F_OK), -1);  // nothing half-written is left
  // The abort has closed the document, so there is nothing left to end.
  EXPECT_EQ(EndDoc(dc), 0);
  DeleteDC(dc);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  DeleteDC(screen);
}

}  // namespace
