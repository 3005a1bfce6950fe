// The look's start-up records: the style table read in its order with its fallbacks, the coordinates, and records
// missing or short refused by name.
#include <gtest/gtest.h>

#include "Interface/Book/TTabsViewer.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TCoordinates.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/UserInterface/CDib.h"
#include "tests/Interface/Skin/SkinSession.h"
#include "tests/Interface/Skin/SkinTestIds.h"

namespace {

using skin::test::SkinSession;

// Loads the look's records from a pack module with TLookAndFeelRes::init and checks the static
// tables they fill: book styles, shelf colours, coordinates and tab styles. The fixture only loads
// the test pack and puts it on the resource chain, so a test has to call init before it asks for
// anything. TLookAndFeelRes::exit empties the tables again. The last test hands init one defective
// pack after another and reads the reason for the refusal from the recorded message boxes.
class Styles : public SkinSession {};

TEST_F(Styles, TheCountsNameExactlyTheRecordsFromMinusSToNMinusOne) {
  // The pack also holds BOOK_STYLE_-3 and BOOK_STYLE_4, whose bitmaps do not load: reading either would fail.
  ASSERT_TRUE(TLookAndFeelRes::init(pack_)) << boxTexts();
  EXPECT_EQ(TBookStyles::gNB_BOOK_STYLE, 4);
  EXPECT_EQ(TBookStyles::gNB_SYSTEM_BOOK_STYLE, 2);
  EXPECT_EQ(TBookStyles::styleCount(), 6u);
  const COLORREF closedColours[] = {2, 1, 0x10, 0x20, 0x30, 0x40};
  // Style n sits at index n + 2, so -2 is compared with 2, -1 with 1 and 3 with 0x40. The six
  // colours differ, so a style replaced by its neighbour or by style 0 would fail here.
  for (int n = -2; n < 4; ++n) {
    ASSERT_NE(TBookStyles::findBookStyle(n), nullptr) << n;
    EXPECT_EQ(TBookStyles::findBookStyle(n)->getClosedTitleColor(), closedColours[n + 2]) << n;
  }
  EXPECT_EQ(boxTexts(), "");
}

TEST_F(Styles, AStyleKeepsItsBitmapSizeHalvedDownwardItsBoxesAndFontsAndUnknownNumbersFallBackToStyleZero) {
  ASSERT_TRUE(TLookAndFeelRes::init(pack_));
  TBookStyle* zero = TBookStyles::getBookStyle(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->getWidth(), 61);
  // The closed book's bitmap is 61 wide, and 61 / 2 drops the remainder to give 30.
  EXPECT_EQ(zero->getHalfWidth(), 30);
  EXPECT_EQ(zero->getHeight(), 20);
  EXPECT_EQ(zero->getHalfHeight(), 10);
  EXPECT_NE(zero->getOpenedImage(), nullptr);
  EXPECT_NE(zero->getOpenedMask(), nullptr);
  // Four styles and two system styles make -2 to 3 the valid numbers, so 7 and -3 both answer
  // style 0 itself, the same pointer and not a copy.
  EXPECT_EQ(TBookStyles::getBookStyle(7), zero);
  EXPECT_EQ(TBookStyles::getBookStyle(-3), zero);

  TBookStyle* system = TBookStyles::getBookStyle(-1);
  ASSERT_NE(system, zero);
  EXPECT_EQ(system->getOpenedTitleColor(), COLORREF(0x11));
  EXPECT_EQ(system->getClosedTitleFont(), 21);
  EXPECT_EQ(system->getOpenedTitleFont(), 22);
  // The two masks are independent: this style has one for the closed book and a null pointer for
  // the opened one, which callers must expect.
  EXPECT_NE(system->getMask(), nullptr);
  EXPECT_EQ(system->getOpenedMask(), nullptr);
  CRect closed, opened;
  system->getClosedTitleRect(closed);
  system->getOpenedTitleRect(opened);
  // The eight edges run from 1 to 8, so two swapped fields or swapped rectangles would show at
  // once.
  EXPECT_EQ(closed, CRect(1, 2, 3, 4));
  EXPECT_EQ(opened, CRect(5, 6, 7, 8));

  TBookStyle* one = TBookStyles::getBookStyle(1);
  EXPECT_EQ(one->getOpenedImage(), nullptr) << "an opened id 0 gives no opened image";
  EXPECT_EQ(one->getMask(), nullptr);
  ASSERT_NE(one->getImage(), nullptr);
  EXPECT_EQ(one->getImage()->getWidth(), 20);
}

TEST_F(Styles, TheShelfRecordGivesFourColoursOfTheLowBytesAndTheBooksArea) {
  ASSERT_TRUE(TLookAndFeelRes::init(pack_));
  const COLORREF colours[] = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12)};
  // Record colours are numbered from 1 and the array from 0, hence n - 1.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(TShelfView::getRecordColor(n), colours[n - 1]) << n;
  EXPECT_EQ(TShelfView::getBooksArea(), CRect(20, 0, 460, 138));
}

TEST_F(Styles, TheCoordinatesAreTheWordsWithTheRatiosInThousandths) {
  ASSERT_TRUE(TLookAndFeelRes::init(pack_));
  // A ratio in thousandths is divided by 1000, so 500 stands for 0.5 and 250 for 0.25; the other
  // coordinates are taken as whole numbers.
  EXPECT_FLOAT_EQ(TCoordinates::gXRATIO_BS2L, 0.5f);
  EXPECT_FLOAT_EQ(TCoordinates::gYRATIO_BS2L, 0.25f);
  EXPECT_EQ(TCoordinates::gCASES_LEFT, 2);
  EXPECT_EQ(TCoordinates::gCASE_WIDTH, 6);
  EXPECT_EQ(TCoordinates::gSHELF_HEIGHT, 15);
  EXPECT_EQ(TCoordinates::gLIGHT_WIDTH, 21);

  // After exit there is no style 0 left to fall back to, so getBookStyle(0) answers null. The
  // fixture's destructor calls TBookStyles::exit once more, so emptying the table has to bear
  // being repeated.
  TLookAndFeelRes::exit();
  EXPECT_EQ(TBookStyles::styleCount(), 0u);
  EXPECT_EQ(TBookStyles::getBookStyle(0), nullptr);
  EXPECT_EQ(TBookStyles::gNB_BOOK_STYLE, 0);
  EXPECT_EQ(TCoordinates::gLIGHT_WIDTH, 0);
  EXPECT_FLOAT_EQ(TCoordinates::gXRATIO_BS2L, 0.f);
}

TEST_F(Styles, TheTabStylesAreTheCountedRecordsAndTheSummaryAndIndexStyle) {
  ASSERT_TRUE(TLookAndFeelRes::init(pack_));
  EXPECT_EQ(TTabsViewer::getStyleCount(), 2);
  EXPECT_EQ(TTabsViewer::getStripBitmapId(0), UINT(IDB_TEST_GREY));
  EXPECT_EQ(TTabsViewer::getStripBitmapId(1), UINT(IDB_TEST_QUADS));
  // Index 2 is the first one past the two counted styles and answers id 0 instead of reading
  // beyond the table.
  EXPECT_EQ(TTabsViewer::getStripBitmapId(2), 0u);
  ASSERT_NE(TTabsViewer::getStyle(-1), nullptr);
  // Number -1 reaches the summary-and-index style, which is not part of the count of 2.
  EXPECT_EQ(TTabsViewer::getStyle(-1)->getStripId(), UINT(IDB_TEST_GREY));
  EXPECT_EQ(TTabsViewer::getCapHeight(), 8) << "the summary-and-index cap is the 8 x 8 picture";
  ASSERT_NE(TTabsViewer::getSummaryStrip(), nullptr);
  EXPECT_EQ(TTabsViewer::getSummaryStrip()->getWidth(), 8);
  // Chapter 5 lies past the two counted styles and still gets one of them.
  EXPECT_EQ(TTabsViewer::chapterStyle(5), 1);

  TLookAndFeelRes::exit();
  EXPECT_EQ(TTabsViewer::getStyleCount(), 0);
  EXPECT_EQ(TTabsViewer::getStyle(-1), nullptr);
  EXPECT_EQ(TTabsViewer::getSummaryStrip(), nullptr);
}

// The test pack on the chain holds every record these packs lack: init reads the look module it is given only.
TEST_F(Styles, AMissingOrShortRecordOrAClosedBitmapThatDoesNotLoadEndsTheStartUpNamingTheRecord) {
  struct {
    const char* pack;
    const char* named;
  } cases[] = {
      {"NoCount", "BOOK_STYLE_NUMBER"},
      {"ShortStyle", "BOOK_STYLE_0 is missing or shorter than 52 bytes"},
      {"BadBitmap", "39999 of the look pack's record BOOK_STYLE_0"},
      {"ShortCoordinates", "COORDINATES is missing or shorter than 44 bytes"},
      {"ShortCaseSelector", "CASE_SELECTOR is missing or shorter than 24 bytes"},
      {"ShortCaseSelectorView", "CASE_SELECTOR_VIEW is missing or shorter than 32 bytes"},
      {"ShortCaseRes", "CASE_RES is missing or shorter than 16 bytes"},
      {"ZeroTabs", "TABS_NUMBER counts no chapter tab style"},
      {"ShortTab", "TAB_2 is missing or shorter than 6 bytes"},
      {"ShortTabsViewer", "TABS_VIEWER is missing or shorter than 8 bytes"},
      {"ShortShelfRes", "SHELF_RES is missing or shorter than 32 bytes"},
      {"ShortSystemShelf", "SYSTEM_SHELF_VIEW is missing or shorter than 16 bytes"},
  };
  for (const auto& c : cases) {
    HMODULE look = skin::test::loadPack(skin::test::packPath(c.pack));
    ASSERT_NE(look, nullptr) << c.pack;
    // Boxes are cleared for each pack, so the text and the count checked below belong to this pack
    // alone.
    tomelo::headless::ClearRecorded();
    EXPECT_FALSE(TLookAndFeelRes::init(look)) << c.pack;
    const std::string boxes = boxTexts();
    // The expected words are searched for as a part of the box text, so the message may say more
    // around them.
    EXPECT_NE(boxes.find(c.named), std::string::npos) << c.pack << ": " << boxes;
    EXPECT_EQ(tomelo::headless::Recorded().size(), 1u) << c.pack << ": the first failure ends the loading";
    // Records read before the failing one may already have filled tables, so exit runs after a
    // refused init too, and before the module is freed and the next pack is tried.
    TLookAndFeelRes::exit();
    FreeLibrary(look);
  }
}

}  // namespace
