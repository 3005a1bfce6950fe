// The picture windows: a picture fitted into its window with its proportions, the bookcase cover with its strip, and
// the empty scroll view.
#include <gtest/gtest.h>

#include "Interface/Utils/TBitmapBackgroundWnd.h"
#include "Interface/Utils/TPictureWnd.h"
#include "Interface/Utils/TScrollView.h"
#include "Os/UserInterface/CDib.h"
#include "tests/Interface/Skin/SkinSession.h"
#include "tests/Os/UserInterface/Canvas.h"

namespace {

using skin::test::SkinSession;

// Checks how picture windows place a bitmap, by drawing them on a canvas and reading pixels on
// both sides of each expected border. The fixture makes bitmaps of one colour and windows whose
// logical units are pixels, so a computed rectangle can be compared with what is painted. The
// cover test adds the look pack to the global resources for its own duration, and the scroll view
// is only asked for its size and map mode.
class Pictures : public SkinSession {
 protected:
  // A bitmap of one colour, the caller's.
  static void paint(CBitmap& bitmap, CSize size, COLORREF colour) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, size.cx, size.cy, colour);
    // The bitmap must be out of the device context before that is destroyed and before a window
    // selects it to draw.
    dc.SelectObject(old);
  }

  TPictureWnd* pictureWindow(TPictureWnd* window, CSize size) {
    // The page itself is not used; making it creates the host window that is the parent below.
    page(10, 10);  // makes the host
    window->setLogicalSpace(size.cx, size.cy);
    window->setLogicalSize(size);
    window->setLogicalPoint(CPoint(0, 0));
    EXPECT_TRUE(window->Create(nullptr, "picture", WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), size), &host_, 9));
    return window;
  }
};

// The smaller of the two ratios sets the scale. A 200 x 100 picture in a 100 x 100 window is
// halved to 100 x 50, and the 50 rows left over are split into 25 above and 25 below. A picture of
// size 0 gives an empty rectangle.
TEST_F(Pictures, APictureIsScaledToFitBothWaysKeepingItsProportionsAndCentred) {
  struct {
    CSize window, picture;
    CRect expected;
  } cases[] = {
      {CSize(100, 100), CSize(200, 100), CRect(0, 25, 100, 75)},  // reduced
      {CSize(200, 100), CSize(50, 50), CRect(50, 0, 150, 100)},   // enlarged
      {CSize(100, 100), CSize(0, 0), CRect()},                    // a picture that did not load
  };
  for (const auto& c : cases)
    EXPECT_EQ(TPictureWnd::FitRect(c.window, c.picture), c.expected) << c.picture.cx << " x " << c.picture.cy;

  // The window is handed the address of these bitmaps, so they have to last until the final
  // drawing.
  CBitmap wide, square;
  paint(wide, CSize(200, 100), RGB(255, 0, 0));
  paint(square, CSize(50, 50), RGB(0, 0, 255));
  TPictureWnd* window = pictureWindow(new TPictureWnd(&wide), CSize(100, 100));
  tomelo::test::Canvas canvas(100, 100, RGB(0, 0, 0));
  window->OnDraw(&canvas.dc);
  // Rows 24 and 75 are the first ones outside the picture, 25 and 74 its first and last.
  EXPECT_EQ(canvas.at(50, 24), RGB(0, 0, 0));
  EXPECT_EQ(canvas.at(50, 25), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(50, 74), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(50, 75), RGB(0, 0, 0));

  window->SetPicture(&square);
  tomelo::test::Canvas replaced(100, 100, RGB(0, 0, 0));
  window->OnDraw(&replaced.dc);
  EXPECT_EQ(replaced.at(0, 0), RGB(0, 0, 255)) << "the new picture fills the square window";
}

TEST_F(Pictures, AWindowWithoutAPicturePaintsNothing) {
  TPictureWnd* window = pictureWindow(new TPictureWnd, CSize(40, 40));
  tomelo::test::Canvas canvas(40, 40, RGB(9, 8, 7));
  window->OnDraw(&canvas.dc);
  EXPECT_EQ(canvas.at(20, 20), RGB(9, 8, 7));
}

TEST_F(Pictures, TheBookcaseCoverStretchesItsBitmapWithAWhiteStripOnTheFlaggedSide) {
  HMODULE look = skin::test::loadPack(tomelo::test::binDir() + "/Skins/HiTech.plr");
  ASSERT_NE(look, nullptr);
  // The count before adding is the index the pack will get, which RemoveLibrary needs later.
  const long index = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(look);
  for (BYTE right : {0, 1}) {
    TBitmapBackgroundWnd cover;
    cover.SetStripOnRight(right);
    ASSERT_TRUE(cover.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_POPUP, 0, 0, 50, 40, nullptr, nullptr));
    CString name;
    cover.GetWindowText(name);
    EXPECT_EQ(name, "TScrollingWnd");
    tomelo::test::Canvas canvas(50, 40, RGB(1, 2, 3));
    cover.Draw(&canvas.dc);
    // The strip is two pixels wide: columns 48 and 49 of the 50 when on the right, 0 and 1 when on
    // the left. The outer column of the opposite side must not be white.
    const int strip = right ? 48 : 0, other = right ? 0 : 48;
    EXPECT_EQ(canvas.at(strip, 20), RGB(255, 255, 255)) << int(right);
    EXPECT_EQ(canvas.at(strip + 1, 20), RGB(255, 255, 255)) << int(right);
    EXPECT_NE(canvas.at(other, 20), RGB(255, 255, 255)) << int(right);
    EXPECT_NE(canvas.at(25, 20), RGB(1, 2, 3)) << "the background covers the window";
    // The cover lives on the stack, so its window has to go before the object does.
    cover.DestroyWindow();
  }
  // Taken off the list before the module is freed, so no later resource lookup reaches an unloaded
  // pack.
  TGlobalResource().RemoveLibrary(index);
  FreeLibrary(look);
}

TEST_F(Pictures, TheScrollViewIsOneHundredByOneHundredInTextUnits) {
  page(10, 10);
  auto* view = static_cast<TScrollView*>(RUNTIME_CLASS(TScrollView)->CreateObject());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->Create(nullptr, "scroll", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &host_, 10));
  // Called by hand, as there is no frame window here to send the initial update.
  view->OnInitialUpdate();
  EXPECT_EQ(view->GetTotalSize(), CSize(100, 100));
  EXPECT_EQ(view->GetScrollMapMode(), MM_TEXT);
  view->DestroyWindow();
}

}  // namespace
