// The shipped HiTech look pack: every record the size of its layout, every picture it names present as an 8-bit bitmap
// with a colour table, and its start-up records read whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TCoordinates.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "tests/support/TestHome.h"

namespace {

struct Record {
  const BYTE* data = nullptr;
  DWORD size = 0;
  WORD word(int i) const { return WORD(data[2 * i] | data[2 * i + 1] << 8); }
};

Record record(HMODULE pack, LPCSTR name, LPCSTR type = RT_RCDATA) {
  Record r;
  HRSRC found = FindResource(pack, name, type);
  if (!found) return r;
  r.data = static_cast<const BYTE*>(LockResource(LoadResource(pack, found)));
  r.size = SizeofResource(pack, found);
  return r;
}

// The colour of a pixel of an 8-bit bitmap resource (rows bottom up), as a COLORREF.
COLORREF pixelColour(const Record& bitmap, int x, int y) {
  BITMAPINFOHEADER h;
  memcpy(&h, bitmap.data, sizeof h);
  const int colours = h.biClrUsed ? int(h.biClrUsed) : 256;
  const BYTE* table = bitmap.data + h.biSize;
  const BYTE* bits = table + 4 * colours;
  const int stride = (h.biWidth + 3) & ~3;
  const BYTE* entry = table + 4 * bits[size_t(h.biHeight - 1 - y) * size_t(stride) + size_t(x)];
  return RGB(entry[2], entry[1], entry[0]);
}

// The palette value of a grey pixel.
int pixelGrey(const Record& bitmap, int x, int y) { return GetBValue(pixelColour(bitmap, x, y)); }

class LookPack : public testing::Test {
 protected:
  LookPack() {
    look_ = LoadLibraryEx((tomelo::test::binDir() + "/Skins/HiTech.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    neutral_ =
        LoadLibraryEx((tomelo::test::binDir() + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  ~LookPack() override {
    TLookAndFeelRes::exit();
    FreeLibrary(look_);
    FreeLibrary(neutral_);
    tomelo::headless::ClearRecorded();
  }

  // An 8-bit bitmap with a colour table in the pack.
  void expectPicture(WORD id, const std::string& why) {
    Record bitmap = record(look_, MAKEINTRESOURCE(id), RT_BITMAP);
    ASSERT_NE(bitmap.data, nullptr) << id << " named by " << why;
    BITMAPINFOHEADER h;
    memcpy(&h, bitmap.data, sizeof h);
    EXPECT_EQ(h.biBitCount, 8) << id;
    EXPECT_GT(h.biClrUsed, 0u) << id;
  }

  HMODULE look_ = nullptr;
  HMODULE neutral_ = nullptr;
};

TEST_F(LookPack, EveryRecordHasTheSizeOfItsLayoutAndEveryPictureItNamesIsThere) {
  ASSERT_NE(look_, nullptr);
  ASSERT_NE(neutral_, nullptr);
  Record count = record(look_, "BOOK_STYLE_NUMBER");
  ASSERT_EQ(count.size, 4u);
  const int users = count.word(0), systems = count.word(1);
  EXPECT_GE(users, 4) << "the system shelf uses style 3";
  EXPECT_EQ(systems, 4) << "the system books use styles -4 to -1";
  for (int n = -systems; n < users; ++n) {
    const std::string name = "BOOK_STYLE_" + std::to_string(n);
    Record style = record(look_, name.c_str());
    ASSERT_EQ(style.size, 52u) << name;
    for (int w = 0; w < 4; ++w) expectPicture(style.word(w), name);
    for (int w : {24, 25}) {
      char text[128] = "";
      EXPECT_GT(LoadString(neutral_, style.word(w), text, sizeof text), 0) << name << " font " << style.word(w);
    }
    // The masks hold 255 round the book (its cut corner) and 0 on it.
    for (int w : {1, 3}) {
      Record mask = record(look_, MAKEINTRESOURCE(style.word(w)), RT_BITMAP);
      BITMAPINFOHEADER h;
      memcpy(&h, mask.data, sizeof h);
      EXPECT_EQ(pixelGrey(mask, 0, 0), 255) << name;
      EXPECT_EQ(pixelGrey(mask, h.biWidth / 2, h.biHeight / 2), 0) << name;
    }
  }
  EXPECT_EQ(record(look_, "COORDINATES").size, 44u);
  for (const char* frame : {"BOOK_STYLE_RECT_OPENED", "BOOK_STYLE_RECT_SELECTED", "BOOK_STYLE_RECT_WIZARD_BOOK",
                            "BOOK_STYLE_RECT_WIZARD_STYLE_SELECTED"})
    EXPECT_EQ(record(look_, frame).size, 6u) << frame;
  EXPECT_EQ(record(look_, "TOC_BK_COLOR").size, 6u);
  Record filters = record(look_, "ICONVIEW_FILTER");
  ASSERT_EQ(filters.size, 44u);
  EXPECT_EQ(filters.word(0), 40038);
  EXPECT_EQ(filters.word(11), 40039);
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 5; ++k) expectPicture(filters.word(11 * r + 6 + k), "ICONVIEW_FILTER");
  expectPicture(20401, "the bookcase change");
  expectPicture(21613, "the sticky note");
  expectPicture(21614, "the sticky note");
  // The library and its cases: lights, the cases' frame colour and plates, the shelves, the case selector.
  EXPECT_EQ(record(look_, "LIBRARY_LIGHTS_POS").size, 12u);
  EXPECT_EQ(record(look_, "SHELF_RES").size, 32u);
  Record cases = record(look_, "CASE_RES");
  ASSERT_EQ(cases.size, 16u);
  for (int w = 3; w < 6; ++w) expectPicture(cases.word(w), "CASE_RES");
  Record bar = record(look_, "CASE_SELECTOR");
  ASSERT_EQ(bar.size, 24u);
  for (int w = 6; w < 9; ++w) expectPicture(bar.word(w), "CASE_SELECTOR");
  EXPECT_EQ(record(look_, "CASE_SELECTOR_VIEW").size, 32u);
  expectPicture(20501, "the case selector's background");
  expectPicture(20502, "the library");
  char font[128] = "";
  EXPECT_GT(LoadString(neutral_, 25154, font, sizeof font), 0) << "the case font";
  // The chapter tabs: n styles of a cap, a body and a strip, and the summary-and-index style; each cap's outer
  // corner is in its key colour (21302 for the chapter styles, the record's word 0 for the other).
  Record tabs = record(look_, "TABS_NUMBER");
  ASSERT_EQ(tabs.size, 2u);
  ASSERT_GE(tabs.word(0), 1);
  for (int k = 1; k <= tabs.word(0); ++k) {
    const std::string name = "TAB_" + std::to_string(k);
    Record tab = record(look_, name.c_str());
    ASSERT_EQ(tab.size, 6u) << name;
    for (int w = 0; w < 3; ++w) expectPicture(tab.word(w), name);
    EXPECT_EQ(pixelColour(record(look_, MAKEINTRESOURCE(tab.word(0)), RT_BITMAP), 0, 0), COLORREF(21302)) << name;
  }
  Record viewer = record(look_, "TABS_VIEWER");
  ASSERT_EQ(viewer.size, 8u);
  for (int w = 1; w < 4; ++w) expectPicture(viewer.word(w), "TABS_VIEWER");
  EXPECT_EQ(pixelColour(record(look_, MAKEINTRESOURCE(viewer.word(1)), RT_BITMAP), 0, 0), COLORREF(viewer.word(0)));
}

TEST_F(LookPack, ItsStartUpRecordsReadWholeAndLayTheCasesOutInsideTheLibraryPicture) {
  const long index = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(look_);
  EXPECT_TRUE(TLookAndFeelRes::init(look_));
  TGlobalResource().RemoveLibrary(index);
  EXPECT_EQ(TBookStyles::styleCount(), 8u);
  // Three cases side by side and five shelves with their lights inside a case.
  const int caseWidth = int(TCoordinates::gCASE_WIDTH * TCoordinates::gXRATIO_BS2L);
  EXPECT_LE(TCoordinates::gCASES_LEFT + 3 * caseWidth, 1000);
  EXPECT_LE(TCoordinates::gSHELF_TOP + 5 * TCoordinates::gSHELF_HEIGHT, TCoordinates::gCASE_HEIGHT);
  EXPECT_LE(TCoordinates::gSHELF_LEFT + TCoordinates::gSHELF_WIDTH + TCoordinates::gLIGHT_WIDTH,
            TCoordinates::gCASE_WIDTH);
  EXPECT_GE(TCoordinates::gSHELF_LEFT - TCoordinates::gLIGHT_WIDTH, 0);
}

}  // namespace
