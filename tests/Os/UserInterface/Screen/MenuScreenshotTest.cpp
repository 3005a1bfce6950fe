// The menu manager's owner-drawn popup shown through SDL2 on a private Xvfb server, read back from the screen while it is open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Os/UserInterface/CCoolMenuManager.h"
#include "Platform/Gui/MenuTracking.h"
#include "Platform/Gui/Presenter.h"
#include "tests/Os/UserInterface/UiTestIds.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

constexpr POINT kAt{40, 30};  // where the popup opens, in screen pixels

struct Shot {
  Display* display = nullptr;
  int ticks = 0;
  bool taken = false;
  unsigned long besideButton = 0, image = 0;
  int rightmostText = -1;
  int highlightRight = -1;  // the last highlighted pixel of the row: the item's right edge
  int row = -1;
  int buttonRight = 0;
};
Shot gShot;

unsigned long rgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Runs inside the popup's loop: once the first row shows the highlight, read the row back, then close.
void CALLBACK onTick(HWND hwnd, UINT, UINT_PTR, DWORD) {
  Shot& s = gShot;
  if (++s.ticks > 200 || s.taken) {
    // The popup's loop takes any key message of its thread: Escape closes it.
    ::PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    return;
  }
  const unsigned long highlight = rgbOf(::GetSysColor(COLOR_HIGHLIGHT));
  const int probeX = kAt.x + s.buttonRight + 8;
  for (int y = kAt.y; y < kAt.y + 60 && s.row < 0; ++y)
    if (tomelo::test::screenPixel(s.display, probeX, y) == highlight) s.row = y;
  if (s.row < 0) return;
  const int middle = s.row + 9;
  s.besideButton = tomelo::test::screenPixel(s.display, kAt.x + s.buttonRight + 4, middle);
  // The image's red square lies around the middle of the button.
  for (int x = kAt.x; x < kAt.x + s.buttonRight && !s.image; ++x)
    if (tomelo::test::screenPixel(s.display, x, middle) == 0xC80000) s.image = 0xC80000;
  // Along the row after the button: the highlight runs to the item's right edge, text pixels interrupt it.
  for (int x = kAt.x + s.buttonRight + 2; x < kAt.x + 400; ++x)
    if (tomelo::test::screenPixel(s.display, x, middle) == highlight) s.highlightRight = x;
  for (int x = kAt.x + s.buttonRight + 2; x < s.highlightRight; ++x)
    if (tomelo::test::screenPixel(s.display, x, middle) != highlight) s.rightmostText = x;
  s.taken = true;
}

TEST(MenuScreenshot, TheSelectedRowShowsImageHighlightAndRightAlignedKeys) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  gShot = Shot{};
  gShot.display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(gShot.display);

  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(300, 300, 400, 400)));
  ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', ID_TEST_OPEN}};
  frame->m_hAccelTable = ::CreateAcceleratorTable(keys, 1);
  frame->m_bAutoMenuEnable = FALSE;
  {
    CCoolMenuManager manager;
    manager.Install(frame);
    ASSERT_TRUE(manager.LoadToolbar(IDR_TEST_TOOLBAR));
    gShot.buttonRight = manager.m_szButton.cx;
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_TEST_OPEN, "&Open");
    popup.AppendMenu(MF_STRING, ID_TEST_SAVE, "&Save");
    const UINT_PTR timer = ::SetTimer(frame->m_hWnd, 1, 30, &onTick);
    tomelo::gui::MenuTracking tracking(frame->m_hWnd);
    tomelo::gui::InitMenuPopup(frame->m_hWnd, popup.m_hMenu, 0);
    tomelo::gui::TrackPopup(popup.m_hMenu, frame->m_hWnd, kAt, nullptr, true);
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    ::KillTimer(frame->m_hWnd, timer);
    popup.DestroyMenu();
    manager.HookWindow(static_cast<HWND>(nullptr));
  }
  ASSERT_TRUE(gShot.taken) << "the highlighted row never showed";
  EXPECT_EQ(gShot.besideButton, rgbOf(::GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(gShot.image, 0xC80000u);
  // The key names end at the text rectangle's right edge, one button width inside the item.
  EXPECT_GT(gShot.rightmostText, gShot.highlightRight - gShot.buttonRight - 8);
  EXPECT_LE(gShot.rightmostText, gShot.highlightRight - gShot.buttonRight + 1);
  XCloseDisplay(gShot.display);
  ::DestroyAcceleratorTable(frame->m_hAccelTable);
  frame->m_hAccelTable = nullptr;
  frame->DestroyWindow();
}

}  // namespace
