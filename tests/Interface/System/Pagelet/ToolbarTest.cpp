// Pagelet tool bars and buttons: placement, states, the mouse with its frames and posted clicks, icons and the new-chapter drag.
#include <gtest/gtest.h>

#include <vector>

#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Pagelet/TPageletToolbar.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Media/Sound.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Resources.h"
#include "tests/Os/UserInterface/Canvas.h"

namespace tomelo::test {
namespace {

// The two states post different numbers, so a click that wrongly got through in the disabled state
// would show up as kInert.
constexpr UINT kClick = WM_USER + 700;
constexpr UINT kInert = WM_USER + 701;
const TPageletButtonState kActive{TRUE, 1, 2001, 0, 2010, kClick, 0, 0, 0};
const TPageletButtonState kDisabled{FALSE, 0, 2002, 0, 0, kInert, 0, 0, 0};

TEST(PageletToolbar, ButtonsArePlacedFromEitherEdgeWithTheirPictureScaledToTheBar) {
  TPageletToolbar bar;
  bar.setLogicalSize(CSize(300, 40));
  TPageletButton first, second, right;
  CRect place;
  bar.placeButton(&first, place, 1, nullptr, 50, 50);
  EXPECT_EQ(place, CRect(5, 2, 47, 38));  // 50 / (36 - 14) scales the picture to 22 wide, 20 more
  // The next button is placed from its neighbour's stored rectangle, so the first one's place has
  // to be set before the second is asked for.
  first.setLogicalRect(place);
  EXPECT_EQ(first.getLogicalPoint(), CPoint(5, 2));
  EXPECT_EQ(first.getLogicalSpace(), CSize(42, 36));
  bar.placeButton(&second, place, 1, &first, 50, 50);
  // Starts 5 pixels after the first button's right edge: 47 + 5 = 52, and 52 + 42 = 94.
  EXPECT_EQ(place, CRect(52, 2, 94, 38));
  EXPECT_EQ(second.getNeighbour(), &first);
  bar.placeButton(&right, place, 0, nullptr, 50, 50);
  // Measured from the other edge: 300 - 5 = 295 on the right and 295 - 42 = 253 on the left.
  EXPECT_EQ(place, CRect(253, 2, 295, 38));
  EXPECT_EQ(right.getSide(), 0);
}

TEST(PageletToolbar, OnlyANewStateInsideTheListIsTaken) {
  TPageletButton button;
  // addState returns the index of the new state, and that index is what setState takes.
  EXPECT_EQ(button.addState(kActive), 0);
  EXPECT_EQ(button.addState(kDisabled), 1);
  EXPECT_FALSE(button.setState(-1));
  EXPECT_TRUE(button.setState(0));
  EXPECT_EQ(button.getLabel(), "Chapter");
  // Asking for the state that is already current reports FALSE, the same answer as an index
  // outside the list.
  EXPECT_FALSE(button.setState(0));
  // Two states give the indexes 0 and 1, so 2 is the first one past the end. The refused call
  // leaves the current state alone.
  EXPECT_FALSE(button.setState(2));
  EXPECT_EQ(button.getCurrentState(), 0);
  EXPECT_TRUE(button.setState(1));
  EXPECT_EQ(button.getLabel(), "");
}

// A tool bar window holding one button of 40 x 30 that posts to a target window.
struct ButtonWindow : ::testing::Test {
  void SetUp() override {
    bar = new TPageletToolbar;  // deletes itself with its window, as its buttons do
    ASSERT_TRUE(bar->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr, nullptr));
    ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  }
  // The capture is released first because a test can end while a button still holds it. The
  // buttons are children of the bar and are destroyed along with it.
  void TearDown() override {
    ::ReleaseCapture();
    target.DestroyWindow();
    bar->DestroyWindow();
  }
  // Returns the button as its own type, so tests can call members of derived buttons. The states
  // are added before setState(0), which would be refused on an empty list.
  template <class B>
  B* make(B* button) {
    button->addState(kActive);
    button->addState(kDisabled);
    button->CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 5, 5, 40, 30, bar->m_hWnd, nullptr);
    button->setTargetWnd(target.m_hWnd);
    bar->addButton(button);
    button->setLogicalRect(CRect(0, 0, 40, 30));
    button->setState(0);
    return button;
  }
  // Empties the target's queue as it reads, so each case starts without leftovers from the one
  // before.
  std::vector<UINT> posted() {
    std::vector<UINT> got;
    MSG msg;
    while (::PeekMessage(&msg, target.m_hWnd, 0, 0, PM_REMOVE)) got.push_back(msg.message);
    return got;
  }
  TPageletToolbar* bar = nullptr;
  CWnd target;
};

TEST_F(ButtonWindow, APressReleasedInsidePostsTheStatesMessageOnce) {
  struct Step {
    UINT message;
    int x, y;
  };
  // A click needs both halves inside the button: a press that is dragged out and a release with no
  // press before it both post nothing.
  struct Case {
    const char* what;
    int state;
    std::vector<Step> steps;
    std::vector<UINT> posted;
  } cases[] = {
      {"pressed and released inside", 0, {{WM_MOUSEMOVE, 5, 5}, {WM_LBUTTONDOWN, 5, 5}, {WM_LBUTTONUP, 6, 6}}, {kClick}},
      {"released outside", 0, {{WM_LBUTTONDOWN, 5, 5}, {WM_MOUSEMOVE, 90, 90}, {WM_LBUTTONUP, 90, 90}}, {}},
      {"released without a press", 0, {{WM_MOUSEMOVE, 5, 5}, {WM_LBUTTONUP, 5, 5}}, {}},
      {"a state of mode 0", 1, {{WM_MOUSEMOVE, 5, 5}, {WM_LBUTTONDOWN, 5, 5}, {WM_LBUTTONUP, 5, 5}}, {}},
  };
  TPageletButton* button = make(new TPageletButton);
  for (const Case& c : cases) {
    button->setState(c.state);
    // The button is already up when WM_LBUTTONUP arrives, so its flags are 0, while the other
    // messages report the left button as held.
    for (const Step& s : c.steps) button->SendMessage(s.message, s.message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(s.x, s.y));
    EXPECT_EQ(posted(), c.posted) << c.what;
    EXPECT_FALSE(button->isPressed()) << c.what;
    if (c.state == 1) {
      EXPECT_FALSE(button->isHover()) << c.what;
    }
    // The mouse leaves: the button takes the capture if it had lost it, then lets it go with the hover.
    for (int i = 0; i < 2 && (::GetCapture() == button->m_hWnd || button->isHover()); ++i)
      button->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(90, 90));
    if (c.state == 0) {
      EXPECT_FALSE(button->isHover()) << c.what;
    }
  }
  button->setTargetWnd(nullptr);
  // The last case left the button in state 1, which ignores clicks. Going back to state 0 makes
  // the missing target the reason that nothing is posted.
  button->setState(0);
  button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(posted().empty());  // no target: nothing posted
}

TEST_F(ButtonWindow, TheFrameIsRaisedUnderTheMouseAndSunkenWhilePressed) {
  TPageletButton* button = make(new TPageletButton);
  const COLORREF light = RGB(0xD2, 0xD2, 0xD2), dark = RGB(0x46, 0x46, 0x46);
  struct Case {
    const char* what;
    UINT message;
    COLORREF topLeft, bottomRight;
  } cases[] = {
      {"under the mouse", WM_MOUSEMOVE, light, dark},
      {"pressed", WM_LBUTTONDOWN, dark, light},
  };
  // The second case continues from the first: the button is already under the mouse when it is
  // pressed, and the two edge colours change places.
  for (const Case& c : cases) {
    button->SendMessage(c.message, MK_LBUTTON, MAKELPARAM(5, 5));
    Canvas canvas(40, 30, RGB(255, 255, 255));
    button->drawFrame(&canvas.dc);
    EXPECT_EQ(canvas.at(1, 1), c.topLeft) << c.what;
    // The frame lies one pixel inside the 40 x 30 button, so its far corner is at 40 - 2 = 38 and
    // 30 - 2 = 28, and the outermost pixel at (0, 0) keeps the canvas colour.
    EXPECT_EQ(canvas.at(38, 28), c.bottomRight) << c.what;
    EXPECT_EQ(canvas.at(0, 0), RGB(255, 255, 255)) << c.what;
  }
  button->setState(1);  // mode 0: no frame at all
  Canvas canvas(40, 30, RGB(255, 255, 255));
  button->drawFrame(&canvas.dc);
  EXPECT_EQ(canvas.at(1, 1), RGB(255, 255, 255));
}

TEST_F(ButtonWindow, AnIconReplacesTheStatesPicturesAtOnce) {
  auto* button = make(new TPageletIconButton);
  // The state's bitmap is 16 pixels wide; an icon is drawn at the icon size, 32.
  auto width = [button] { return button->getBackground() ? button->getBackground()->getWidth() : -1; };
  EXPECT_EQ(width(), 16);
  button->setStateIcon(0, nullptr);
  EXPECT_EQ(width(), 16);  // icon 0 keeps the bitmaps
  HICON icon = LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(2003));
  ASSERT_NE(icon, nullptr);
  // The icon is stored with state 1 and has no visible effect until setState(1) below makes that
  // state current.
  button->setStateIcon(1, icon);  // not the current state: later
  EXPECT_EQ(width(), 16);
  // State 0 is the current one, so the new picture is in place as soon as the call returns.
  button->setStateIcon(0, icon);
  EXPECT_EQ(width(), 32);
  button->setState(1);
  EXPECT_EQ(width(), 32);
}

TEST_F(ButtonWindow, DraggingTheNewChapterButtonOutPlaysItsSoundOnce) {
  ASSERT_TRUE(TLGuiStart());
  CWinApp app("Tomelo");
  TGlobalResource().AddLibrary(GetModuleHandle(nullptr));
  // The sound record is shared by the whole process, so it is emptied before the test and again at
  // its end.
  media::ClearRecordedSounds();
  auto* button = make(new TPageletDragButton(TOleDataObject::CF_TOMELO_NEWCHAPTER));
  button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  button->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));  // still inside: no drag
  EXPECT_TRUE(media::RecordedSounds().empty());
  ::PostMessage(button->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);  // ends the drag at once
  // Leaving the 40 x 30 button with the mouse held starts the drag, which runs its own message
  // loop inside this call. The Escape has to be in the queue beforehand, or the call would wait
  // for input that never comes.
  button->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 90));
  EXPECT_FALSE(button->isPressed());
  EXPECT_FALSE(button->isHover());
  button->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(95, 95));  // the drag is over: no second one
  std::vector<std::string> started;
  // Only the starts are compared, since the record can hold other kinds of entries as well.
  for (const auto& e : media::RecordedSounds())
    if (e.what == "start") started.push_back(e.name);
  EXPECT_EQ(started, std::vector<std::string>{"#103"});
  TGlobalResource().RemoveLibrary(0);
  media::ClearRecordedSounds();
}

}  // namespace
}  // namespace tomelo::test
