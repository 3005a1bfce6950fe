// The layout record readers over the test pack: whole-record counts, the buttons they make and where, colours, name
// lists and frame records.
#include <gtest/gtest.h>

#include "Interface/Modes/TLastBooksShelf.h"
#include "Interface/Modes/TSystemShelfView.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/CResInfo.h"
#include "tests/Interface/Skin/SkinSession.h"
#include "tests/Interface/Skin/SkinTestIds.h"

namespace {

using skin::test::SkinSession;

// Feeds small records of the test pack to the layout readers and checks what they count, create
// and return. A reader is made with a record name and does nothing until LoadInfo; after that the
// button readers create their views on a page, where position, parent and logical space are
// measured. Cut-off and missing records run through the tests, since a reader has to answer those
// with zero counts, empty names, white or a refusal.
class Readers : public SkinSession {};

// Each record is read under three layouts, and the count is its size divided by the layout's,
// rounded down. A button takes 38 bytes, so 37 give none and 48 give one with 10 left over. A
// shelf or filter must take 20 to 24 bytes, as 48 bytes hold two and 76 only three.
TEST_F(Readers, OnlyWholeRecordsCountAndAMissingRecordCountsNone) {
  struct Case {
    const char* record;
    int buttons, shelves, filters;
    DWORD size;
  } cases[] = {
      {"BUTTONS_ONE", 1, 2, 2, 48},  // 38 + 10 stray bytes
      {"BUTTONS_SHORT", 0, 1, 1, 37},
      {"BUTTONS_TWO", 2, 3, 3, 76},
      {"NO_SUCH_RECORD", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CResButtonInfo buttons(c.record);
    CResShelfInfo shelves(c.record);
    CResFilterInfo filters(c.record);
    buttons.LoadInfo();
    shelves.LoadInfo();
    filters.LoadInfo();
    EXPECT_EQ(buttons.GetSize(), c.size) << c.record;
    EXPECT_EQ(buttons.GetCount(), c.buttons) << c.record;
    EXPECT_EQ(shelves.GetCount(), c.shelves) << c.record;
    EXPECT_EQ(filters.GetCount(), c.filters) << c.record;
    // Loaded means that the record was found, not that it is usable: the one of 37 bytes is loaded
    // although it holds no whole button.
    EXPECT_EQ(buttons.IsLoaded(), c.size != 0) << c.record;
  }
}

TEST_F(Readers, EachButtonIsSizedByItsFirstLoadableBitmapAndBecomesALogicalChildPaintedByItsParent) {
  auto* parent = page(200, 100);
  CResButtonInfo one("BUTTONS_ONE");
  one.LoadInfo();
  ASSERT_EQ(one.CreateAllButtons(parent), 1);
  CIconView* button = one.GetView(0);
  ASSERT_NE(button, nullptr);
  CRect rect;
  button->GetWindowRect(&rect);
  // GetWindowRect gives screen coordinates, while the record places the button relative to the
  // page.
  parent->ScreenToClient(&rect);
  EXPECT_EQ(rect, CRect(10, 20, 30, 30));  // WORD 3 is 0: the 20 x 10 bitmap of WORD 4
  EXPECT_EQ(button->GetDlgCtrlID(), 501);
  EXPECT_EQ(parent->childCount(), 1);
  EXPECT_EQ(parent->getChildAt(0), button);
  EXPECT_EQ(button->getLogicalSpace(), CSize(20, 10));
  HWND background = nullptr;
  button->m_opacity.get_BackgroundWnd(&background);
  // The button names its parent as the window that paints its background.
  EXPECT_EQ(background, parent->m_hWnd);
  EXPECT_EQ(button->GetKind(), 0);

  CResButtonInfo shortRecord("BUTTONS_SHORT");
  shortRecord.LoadInfo();
  // Nothing is made from a cut-off record, and the page keeps just the child it had.
  EXPECT_EQ(shortRecord.CreateAllButtons(parent), 0);
  EXPECT_EQ(parent->childCount(), 1);
  one.FreeInfo();
  EXPECT_TRUE(::IsWindow(button->m_hWnd)) << "freeing the reader leaves the buttons alive";
}

// The shift is the difference in width, 200 - 100 = 100, so a button placed at x = 10 lands at 110
// and one at 50 lands at 150. The second has no bitmap to take a size from; its window is empty
// but still answers to its id.
TEST_F(Readers, AReferenceNarrowerThanTheParentMovesEveryButtonRightAndABitmaplessOneIsEmptyButFound) {
  auto* parent = page(200, 100);
  auto* reference = page(100, 100, 78);
  CResButtonInfo two("BUTTONS_TWO");
  two.LoadInfo();
  ASSERT_EQ(two.CreateAllButtons(parent, reference), 2);
  struct {
    int id;
    CRect rect;
  } expected[] = {{601, CRect(110, 5, 140, 25)}, {602, CRect(150, 5, 150, 5)}};
  for (const auto& e : expected) {
    CWnd* button = parent->GetDlgItem(e.id);
    ASSERT_NE(button, nullptr) << e.id;
    CRect rect;
    button->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    EXPECT_EQ(rect, e.rect) << e.id;
  }
}

// A reader that cannot make the button of control 601.
class RefusingReader : public CResButtonInfo {
 public:
  using CResButtonInfo::AllocateNewIconView;
  using CResButtonInfo::CResButtonInfo;
  // Returning null stands for a failed creation; other ids go on to the normal reader.
  CIconView* AllocateNewIconView(int parentId, int controlId, int textId, int tooltipId, const WORD bitmaps[7],
                                 const WORD mirrors[7]) override {
    if (controlId == 601) return nullptr;
    return CResButtonInfo::AllocateNewIconView(parentId, controlId, textId, tooltipId, bitmaps, mirrors);
  }
};

TEST_F(Readers, ARecordWhoseViewCannotBeMadeIsSkipped) {
  auto* parent = page(200, 100);
  RefusingReader two("BUTTONS_TWO");
  two.LoadInfo();
  EXPECT_EQ(two.CreateAllButtons(parent), 1);
  // Views keep the index of their record, so the failed first one leaves a null at 0 and does not
  // move the second down. Callers must check GetView for null.
  EXPECT_EQ(two.GetView(0), nullptr);
  ASSERT_NE(two.GetView(1), nullptr);
  EXPECT_EQ(two.GetView(1)->GetDlgCtrlID(), 602);
  EXPECT_EQ(parent->childCount(), 1);
}

// A shelf's logical space is twice its width and 2.25 times its height, with the fraction dropped.
// A shelf 60 wide and 30 high gets 120 x 67, from 67.5; one of 80 x 40 gets 160 x 90.
TEST_F(Readers, ShelfRecordsPlaceTheirHoldersWhichHoldTheirShelvesInADoubledLogicalSpace) {
  auto* parent = page(200, 200);
  CResShelfInfo shelves("SHELVES");
  shelves.LoadInfo();
  ASSERT_EQ(shelves.CreateAllButtons(parent), 2);
  struct {
    int id;
    CRect button;
    CSize space;
    bool lastBooks;
  } expected[] = {{22009, CRect(0, 0, 100, 60), CSize(160, 90), true},
                  {22010, CRect(0, 60, 100, 120), CSize(120, 67), false}};
  for (int i = 0; i < 2; ++i) {
    // The cast relies on the shelf reader making only this kind of view.
    auto* holder = static_cast<CShelfIconView*>(shelves.GetView(i));
    ASSERT_NE(holder, nullptr);
    CRect rect;
    holder->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    EXPECT_EQ(rect, expected[i].button);
    HWND background = nullptr;
    holder->m_opacity.get_BackgroundWnd(&background);
    EXPECT_EQ(background, nullptr) << "shelf holders paint their own background";
    auto* shelf = static_cast<TSystemShelfView*>(holder->GetShelf());
    ASSERT_NE(shelf, nullptr);
    // Both shelves are system shelves, but only the one with id 22009 is of the last books class.
    EXPECT_EQ(shelf->IsKindOf(RUNTIME_CLASS(TLastBooksShelf)) != 0, expected[i].lastBooks);
    EXPECT_EQ(shelf->getLogicalSpace(), expected[i].space) << "2 x width, 2.25 x height truncated";
    EXPECT_EQ(shelf->GetDlgCtrlID(), expected[i].id);
    EXPECT_EQ(shelf->getFillCount(), 1);
    EXPECT_EQ(holder->childCount(), 1);
  }
  EXPECT_EQ(shelves.GetView(0)->GetCaption(), "Caption");
}

// The high byte 2 marks a palette-relative COLORREF. Below it the bytes run blue, green, red, so
// 0x028000FF is red 255, green 0, blue 128. The fallback is white with the same mark.
TEST_F(Readers, AColourKeepsTheLowBytesAsPaletteRelativeAndAMissingOrShortOneIsWhite) {
  struct {
    const char* record;
    COLORREF color;
  } cases[] = {{"RGB_TEST", 0x028000FF}, {"RGB_SHORT", 0x02FFFFFF}, {"NO_SUCH_RECORD", 0x02FFFFFF}};
  for (const auto& c : cases) {
    CResRgbInfo rgb(c.record);
    rgb.LoadInfo();
    EXPECT_EQ(rgb.m_color, c.color) << c.record;
  }
}

// The list has three words and the middle one names nothing. Index 3 is one past the end and has
// to be refused like -1, without reading beyond the record.
TEST_F(Readers, NamesAreEmptyAtAndPastTheEndAndForAHoleAndSubListsAreNewReaders) {
  CResInitNamesInfo names("NAMES");
  ASSERT_NE(names.LoadInfo(), nullptr);
  EXPECT_EQ(names.getName(0), "First");
  EXPECT_EQ(names.getName(1), "");
  EXPECT_EQ(names.getName(2), "Third");
  EXPECT_EQ(names.getName(3), "") << "the index equal to the number of words";
  EXPECT_EQ(names.getName(-1), "");
  EXPECT_EQ(names.getSubNames(1), nullptr);
  EXPECT_EQ(names.getSubNames(3), nullptr);
  // A new reader for the record whose id is word 0 of this list. It comes back unloaded, so the
  // caller has to load it before asking for names, and has to delete it.
  CResInitNamesInfo* sub = names.getSubNames(0);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetId(), IDS_TEST_FIRST);
  EXPECT_FALSE(sub->IsLoaded());
  sub->LoadInfo();
  EXPECT_EQ(sub->getName(0), "Third");
  delete sub;

  CResInitNamesInfo missing("NO_SUCH_RECORD");
  EXPECT_EQ(missing.LoadInfo(), nullptr);
  // Asking after a failed load is allowed and gives the same empty answers as an index out of
  // range.
  EXPECT_EQ(missing.getName(0), "");
  EXPECT_EQ(missing.getSubNames(0), nullptr);
}

TEST_F(Readers, AFrameRecordShorterThanItsLayoutIsTreatedAsMissing) {
  // 7 is a value that no record here holds, so a reader that wrote to its outputs despite failing
  // would be noticed.
  COLORREF color = 7;
  int width = 7;
  EXPECT_TRUE(ReadFrameRecord("FRAME_RED", &color, &width));
  EXPECT_EQ(color, COLORREF(0xFF));
  EXPECT_EQ(width, 2);
  for (const char* record : {"FRAME_SHORT", "NO_SUCH_RECORD"}) {
    color = 7;
    EXPECT_FALSE(ReadFrameRecord(record, &color, &width)) << record;
    EXPECT_EQ(color, COLORREF(7)) << record;
  }
  CResDataInfo shortFrame("FRAME_SHORT");
  shortFrame.LoadInfo();
  // GetData takes the number of bytes the caller needs and gives null when the record is shorter.
  // This one has at least 4 but fewer than the 6 of a frame record.
  EXPECT_NE(shortFrame.GetData(4), nullptr);
  EXPECT_EQ(shortFrame.GetData(6), nullptr);
}

}  // namespace
