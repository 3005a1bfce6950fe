// The skinned buttons on the manual clock: clicks, double clicks and latches as notifications, drag thresholds, slots,
// mirrors and edges pixel by pixel, colour filters through the context, book style buttons and panel tooltips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/Utils/TBookStyles.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Interface/Main/MainWindow.h"
#include "tests/Interface/Skin/SkinSession.h"
#include "tests/Interface/Skin/SkinTestIds.h"
#include "tests/Os/UserInterface/Canvas.h"

namespace {

using skin::test::RecordingPage;
using skin::test::SkinSession;

// Drives real child windows with mouse messages and checks what reaches the page that holds them
// and which pixels they draw. A helper builds each plain button at one logical unit per pixel;
// input goes through SendMessage, and time passes only when a test moves the manual clock and
// pumps the messages. Notifications and drags are read back from the recording page, pictures from
// an 8 x 8 or larger canvas that OnDraw paints directly. The colour filter test has its own
// fixture, because the filter is stored in the global context, which must exist before the button
// uses it.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

// The seven picture slots of a button and the mirror of each. A zero id leaves the slot without a
// picture. The tests below use slot 0 for the normal state, 3 for disabled and 4 for checked,
// while a 1 in slot 1 is a marker and not a picture.
struct Images {
  WORD ids[7] = {};
  WORD mirrors[7] = {};
};

// Makes a button at the parent's top left corner. Callers end it by destroying its window or the
// parent's, and do not delete the pointer. A failed Create is only recorded here, so the test goes
// on with a view that has no window.
CIconView* button(CWnd* parent, UINT id, const Images& images, int kind, CSize size = CSize(8, 8), int caption = 0) {
  auto* view = new CIconView(77, int(id), caption, 0, images.ids, images.mirrors, kind);
  // Logical space, logical size and window rectangle all get the same size, so the points sent and
  // the pixels read need no scaling.
  view->setLogicalSpace(size.cx, size.cy);
  view->setLogicalSize(size);
  view->setLogicalPoint(CPoint(0, 0));
  EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), size), parent, id));
  return view;
}

void press(CWnd* view, CPoint at = CPoint(2, 2)) {
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
}
void release(CWnd* view) { view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2)); }
// Stands for the second press of a double click. Windows sends down, up, double click, up, so a
// test has to press and release before this and release again after it.
void doubleClick(CWnd* view) { view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2)); }

// The clock moves on and what became due is delivered.
void wait(DWORD milliseconds) {
  // The clock has to move first: pumping before it would find nothing due yet.
  tomelo::gui::advanceClock(milliseconds);
  tomelo::test::pumpMessages();
}

class Buttons : public SkinSession {
 protected:
  // Switched on before a test makes its first window, so that no timer starts on the real clock.
  Buttons() { tomelo::gui::useManualClock(1000); }
};

// The delay runs from the first release and a double click does not restart it. One notification
// comes out in either case, with the code telling which it was, and a latch that is already
// checked sends none and stays checked.
TEST_F(Buttons, ClicksAreReportedAfterTheDelayADoubleClickOnceAndACheckedLatchIgnoresThem) {
  enum Step { kClick, kDoubleClick };
  struct Case {
    const char* name;
    int kind;
    BOOL checkedBefore;
    Step step;
    std::vector<UINT> codes;
    BOOL checkedAfter;
  } cases[] = {
      {"push", 0, FALSE, kClick, {BN_CLICKED}, FALSE},
      {"toggle", 1, FALSE, kClick, {BN_CLICKED}, TRUE},
      {"toggle, double click", 1, FALSE, kDoubleClick, {BN_DOUBLECLICKED}, FALSE},
      {"latch", 5, FALSE, kClick, {BN_CLICKED}, TRUE},
      {"checked latch", 5, TRUE, kClick, {}, TRUE},
  };
  for (const Case& c : cases) {
    // Each case gets a new page, so the commands recorded for one case cannot count for the next.
    RecordingPage* parent = page(200, 100);
    CIconView* view = button(parent, 40, Images{}, c.kind);
    // Set before the press; the later check for an empty list also shows that changing the state
    // from code notifies nobody.
    view->SetCheck(c.checkedBefore);
    press(view);
    release(view);
    if (c.step == kDoubleClick) {
      wait(100);
      doubleClick(view);
      release(view);
    }
    // Both paths stop 1 ms short of the limit: 100 + 149 = 249 for the double click, 249 for the
    // single one. The wait(1) that follows reaches 250.
    wait(c.step == kDoubleClick ? 149 : 249);
    EXPECT_TRUE(parent->commands.empty()) << c.name << ": nothing before 250 ms after the first release";
    wait(1);
    std::vector<UINT> codes;
    for (const auto& command : parent->commands) {
      codes.push_back(command.code);
      EXPECT_EQ(command.id, 40u) << c.name;
      EXPECT_EQ(command.from, reinterpret_cast<LPARAM>(view->m_hWnd)) << c.name;
    }
    EXPECT_EQ(codes, c.codes) << c.name;
    // The double-clicked toggle ends unchecked, as it began, whereas a single click leaves it
    // checked.
    EXPECT_EQ(view->GetCheck(), c.checkedAfter) << c.name;
    parent->DestroyWindow();
  }
}

// The press is at (2, 2). Moving to x = 18 or y = 18 is a distance of 16 and starts nothing; x =
// 19 is 17 and starts the drag, reported with the control id.
TEST_F(Buttons, ADragStartsOnThePageOnlyBeyondSixteenPixelsFromThePress) {
  RecordingPage* parent = page(200, 100);
  CIconView* view = button(parent, 41, Images{}, 0, CSize(40, 20));
  press(view);
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 2));  // enters
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(18, 2));
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 18));
  EXPECT_TRUE(parent->drags.empty()) << "16 pixels are no drag";
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(19, 2));
  EXPECT_EQ(parent->drags, std::vector<int>{41});
  // 28 pixels from the press, far enough for a drag, but the message carries no MK_LBUTTON, so the
  // count stays at one.
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 2));
  EXPECT_EQ(parent->drags.size(), 1u) << "without the button held";
}

// Enter, over and drop are called directly on the button, without a real OLE drag loop. Enter and
// over are expected to give different effects, so a mix-up of the two would show.
TEST_F(Buttons, OleDragsOverAButtonReachItsPanelPageWithTheButtonsIdAndTheDroppedData) {
  COleDataSource source;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 4);
  // The data source owns the block from here on, so the test does not free it. Its bytes are never
  // set, because only the identity of the data object is compared.
  source.CacheGlobalData(CF_TEXT, block);
  COleDataObject data;
  // FALSE keeps the wrapper from releasing the interface when it goes out of scope; it still
  // belongs to the source.
  data.Attach(source.GetDataObject(), FALSE);

  RecordingPage* parent = page(200, 100);
  CIconView* view = button(parent, 47, Images{}, 0);
  EXPECT_EQ(view->OnDragEnter(&data, 0, CPoint(1, 1)), DROPEFFECT_COPY);
  EXPECT_EQ(view->OnDragOver(&data, 0, CPoint(2, 1)), DROPEFFECT_MOVE);
  EXPECT_TRUE(view->OnDrop(&data, DROPEFFECT_LINK, CPoint(2, 1)));
  ASSERT_EQ(parent->oleDrags.size(), 3u);
  for (const auto& drag : parent->oleDrags) {
    EXPECT_EQ(drag.id, 47);
    EXPECT_EQ(drag.data, source.GetDataObject());
  }

  // The parent is the host window itself and not a page, so the button answers with no effect and
  // a refused drop.
  CIconView* outside = button(&host_, 48, Images{}, 0);
  EXPECT_EQ(outside->OnDragEnter(&data, 0, CPoint(1, 1)), DROPEFFECT_NONE) << "no panel page to ask";
  EXPECT_FALSE(outside->OnDrop(&data, DROPEFFECT_COPY, CPoint(1, 1)));
}

// The test picture has red and green in its upper half, blue and white in its lower. Flipped top
// to bottom, the lower left blue comes to the top left and the upper right green to the bottom
// right; flipped left to right, the same two corners show green and blue.
TEST_F(Buttons, TheSlotDrawnFollowsStateAndEachMirrorFlipsThePicture) {
  RecordingPage* parent = page(200, 100);
  struct Case {
    const char* name;
    int mirror;
    COLORREF topLeft, bottomRight;
  } cases[] = {
      {"as is", 0, kRed, kWhite},
      {"top to bottom", 1, kBlue, kGreen},
      {"left to right", 2, kGreen, kBlue},
  };
  for (const Case& c : cases) {
    Images images;
    images.ids[0] = IDB_TEST_QUADS;
    images.mirrors[0] = WORD(c.mirror);
    CIconView* view = button(parent, 42, images, 0);
    tomelo::test::Canvas canvas(8, 8, RGB(1, 2, 3));
    view->OnDraw(&canvas.dc);
    EXPECT_EQ(canvas.at(1, 1), c.topLeft) << c.name;
    EXPECT_EQ(canvas.at(6, 6), c.bottomRight) << c.name;
    view->DestroyWindow();
  }

  Images states;
  states.ids[0] = IDB_TEST_QUADS;
  states.ids[3] = IDB_TEST_20X10;  // green
  states.ids[4] = IDB_TEST_30X20;  // blue
  // Kind -1 leaves the choice to the view, which becomes a toggle because slot 4 holds a picture.
  CIconView* toggle = button(parent, 43, states, -1);
  EXPECT_EQ(toggle->GetKind(), 1) << "a checked picture makes a toggle";
  struct {
    const char* name;
    BOOL checked, enabled;
    COLORREF shown;
  } slots[] = {{"normal", FALSE, TRUE, kRed}, {"checked", TRUE, TRUE, kBlue}, {"disabled", TRUE, FALSE, kGreen}};
  // The last row is checked and disabled at once and shows slot 3, so the disabled picture wins
  // over the checked one.
  for (const auto& s : slots) {
    toggle->SetCheck(s.checked);
    toggle->Enable(s.enabled);
    tomelo::test::Canvas canvas(8, 8, RGB(1, 2, 3));
    toggle->OnDraw(&canvas.dc);
    EXPECT_EQ(canvas.at(1, 1), s.shown) << s.name;
  }
  EXPECT_FALSE(button(parent, 0xFFFF, states, -1)->IsEnabled()) << "control id 0xFFFF is made disabled";
}

// Slot 3 is empty here, and the button does not fall back to the normal picture in slot 0.
TEST_F(Buttons, ADisabledButtonWithoutItsPictureShowsOnlyItsCaption) {
  RecordingPage* parent = page(200, 100);
  Images images;
  images.ids[0] = IDB_TEST_QUADS;
  CIconView* view = button(parent, 44, images, 0, CSize(60, 20), IDS_TEST_CAPTION);
  view->Enable(FALSE);
  const COLORREF fill = RGB(200, 200, 200);
  tomelo::test::Canvas canvas(60, 20, fill);
  view->OnDraw(&canvas.dc);
  EXPECT_EQ(canvas.at(1, 1), fill) << "no picture";
  // Counts dark pixels anywhere, since their exact places depend on the font. The fill's red of
  // 200 lies well above the limit of 100, so the background never counts.
  int ink = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (GetRValue(canvas.at(x, y)) < 100) ++ink;
  EXPECT_GT(ink, 0) << "the caption in black";
}

TEST_F(Buttons, TheThreeDMarkerMapsTheGreysAndDrawsARaisedEdgeSunkenWhilePressed) {
  RecordingPage* parent = page(200, 100);
  Images images;
  images.ids[0] = IDB_TEST_GREY;
  // The marker: with a 1 in slot 1 the button draws a 3D edge and maps the greys of its picture to
  // system colours.
  images.ids[1] = 1;
  CIconView* view = button(parent, 45, images, 0);
  // Draws the expected edge with the system's own DrawEdge, so the test holds under any system
  // colours. Two opposite corners are enough, as raised and sunken edges light them differently.
  auto edge = [](UINT kind) {
    tomelo::test::Canvas reference(8, 8, RGB(1, 2, 3));
    CRect rect(0, 0, 8, 8);
    reference.dc.DrawEdge(&rect, kind, BF_RECT);
    return std::make_pair(reference.at(0, 0), reference.at(7, 7));
  };
  tomelo::test::Canvas raised(8, 8, RGB(1, 2, 3));
  view->OnDraw(&raised.dc);
  EXPECT_EQ(raised.at(4, 4), GetSysColor(COLOR_3DSHADOW)) << "the grey mapped to the 3D shadow";
  EXPECT_EQ(std::make_pair(raised.at(0, 0), raised.at(7, 7)), edge(EDGE_RAISED));
  // There is no release, so the button is still held down when it is drawn again.
  press(view);
  tomelo::test::Canvas sunken(8, 8, RGB(1, 2, 3));
  view->OnDraw(&sunken.dc);
  EXPECT_EQ(std::make_pair(sunken.at(0, 0), sunken.at(7, 7)), edge(EDGE_SUNKEN));
  // If both edges had the same corner colours, the two comparisons above could not tell them
  // apart.
  EXPECT_NE(edge(EDGE_RAISED), edge(EDGE_SUNKEN));
}

TEST_F(Buttons, ABookStyleButtonTogglesAndFramesItsBlendedPictureWhileChecked) {
  // The styles must be loaded before the button is made, because the button is given no pictures
  // and takes them from its style.
  ASSERT_TRUE(TBookStyles::init(pack_));
  RecordingPage* parent = page(200, 100);
  auto* view = new CBookIconView(77, 0);
  view->setLogicalSpace(61, 20);
  view->setLogicalSize(CSize(61, 20));
  view->setLogicalPoint(CPoint(0, 0));
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 61, 20), parent, 300));
  EXPECT_EQ(view->GetKind(), 1);
  EXPECT_EQ(view->GetImageId(0), IDB_TEST_61X20);
  // The normal and the checked slot share one picture; the checked state is told only by the frame
  // drawn over it.
  EXPECT_EQ(view->GetImageId(4), IDB_TEST_61X20);
  CBookIconAlphaWnd* alpha = view->GetAlphaWnd();
  ASSERT_NE(alpha, nullptr);
  CString name;
  alpha->GetWindowText(name);
  EXPECT_EQ(name, "BookIconViewAlphaBlend");
  EXPECT_EQ(alpha->GetDlgCtrlID(), 400);
  // A disabled window takes no mouse input, so the window with the blended picture does not catch
  // clicks meant for the button.
  EXPECT_TRUE(alpha->GetStyle() & WS_DISABLED);
  EXPECT_TRUE(alpha->IsWindowVisible());
  EXPECT_EQ(alpha->getLogicalSpace(), CSize(61, 20));
  HWND background = nullptr;
  static_cast<TWnd*>(alpha)->TLogicalWindow<CWnd>::m_opacity.get_BackgroundWnd(&background);
  EXPECT_EQ(background, parent->m_hWnd);

  for (BOOL checked : {FALSE, TRUE}) {
    view->SetCheck(checked);
    tomelo::test::Canvas canvas(61, 20, RGB(1, 2, 3));
    alpha->OnDraw(&canvas.dc);
    EXPECT_EQ(canvas.at(30, 10), kRed) << "the style's closed picture";
    // Compares two truth values: the edge must be green when checked and must not be green when
    // unchecked.
    EXPECT_EQ(canvas.at(0, 10) == kGreen, checked != FALSE) << "the selection frame's colour at the edge";
  }
}

TEST_F(Buttons, AButtonInThePanelAddsItsTooltipToThePanelsControl) {
  // The panel is created by class name, so the window classes have to be registered first.
  tomelo::test::registerMainWindowClasses();
  auto* panel = new CPanelFrame;
  ASSERT_TRUE(panel->CreateEx(0, GetPopClassName(), "Panel", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr));
  ASSERT_NE(panel->GetToolTip(), nullptr);
  auto* pageInPanel = new RecordingPage;
  ASSERT_TRUE(pageInPanel->Create(nullptr, "page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 100), panel, 5));
  auto* view = new CIconView(5, 46, 0, IDS_TEST_TOOLTIP, nullptr, nullptr, 0);
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), pageInPanel, 46));
  EXPECT_EQ(panel->GetToolTip()->GetToolCount(), 1);
  CString text;
  // The tool is looked up by the button's own window, which shows that the text belongs to this
  // button and not to the panel.
  panel->GetToolTip()->GetText(text, view);
  EXPECT_EQ(text, "Tip");
  panel->DestroyWindow();
}

// The colour filters need the global context and so a library.
class Filters : public tldata::test::ModelSession, public skin::test::SkinPacks {
 protected:
  // The bases are built before this body runs and torn down after the destructor's, so the library
  // is open for the whole life of the global context.
  Filters() { TContextModel::initGlobalContext(); }
  ~Filters() override { TContextModel::exitGlobalContext(); }

  // Fetches the default property anew on each call and so sees what a button has just stored.
  // Without a default property the result is -1.
  static LONG stored(const char* field) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(TContextModel::gContext->getDefaultProperty(false));
    LONG value = -1;
    if (defaults) defaults->getLong(field, value);
    return value;
  }
};

TEST_F(Filters, TheStickerColourGoesThroughTheContextAndShowsItsPicture) {
  RecordingPage* parent = page(200, 100);
  Images images;
  images.ids[0] = IDB_TEST_QUADS;
  CIconView* sticker = button(parent, 40039, images, 0);
  // Remembered so that the end of the test can show that the button without a property name did
  // not change it.
  const LONG highlighter = stored("Highlighter_Color");
  // Called for its side effect: it gives the button the name of the property under which SetFilter
  // then stores the colour.
  sticker->GetFilter("Sticker_Color");
  sticker->SetFilter(3);
  EXPECT_EQ(stored("Sticker_Color"), 3);
  EXPECT_EQ(sticker->GetFilter(), 3);
  tomelo::test::Canvas coloured(8, 8, RGB(1, 2, 3));
  sticker->OnDraw(&coloured.dc);
  EXPECT_EQ(coloured.at(1, 1), RGB(0x80, 0x40, 0x00)) << "colour 3's picture in place of slot 0's";

  // 9 has no picture in the filter record, so drawing falls back to slot 0 and its red corner.
  sticker->SetFilter(9);
  tomelo::test::Canvas plain(8, 8, RGB(1, 2, 3));
  sticker->OnDraw(&plain.dc);
  EXPECT_EQ(plain.at(1, 1), kRed) << "a colour without a picture leaves slot 0's own";

  // GetFilter is never called with a name here, so SetFilter(2) has nowhere to store the value and
  // the filter reads 0.
  CIconView* unnamed = button(parent, 40038, images, 0);
  unnamed->SetFilter(2);
  EXPECT_EQ(unnamed->GetFilter(), 0) << "without a property name nothing is stored";
  EXPECT_EQ(stored("Highlighter_Color"), highlighter);
}

}  // namespace
