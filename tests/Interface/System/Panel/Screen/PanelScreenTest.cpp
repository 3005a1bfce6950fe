// The tool panel shown through SDL2 on a private Xvfb server: the look's background behind the tab row and the
// first button of the file page, read back from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Resources/Skins/HiTechIds.h"
#include "tests/Interface/System/Panel/PanelSession.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

// The private server is the first thing made and the last thing gone.
class PanelScreenBase {
 protected:
  tomelo::test::ScreenSession screen_;
};
class PanelScreen : public PanelScreenBase, public panel::test::PanelSession {};

TEST_F(PanelScreen, TheTabRowShowsTheLooksBackgroundAndTheFilePageItsFirstButton) {
  if (screen_.skipped()) GTEST_SKIP() << screen_.error();
  ASSERT_EQ(screen_.error(), "");
  Display* d = XOpenDisplay(screen_.display().c_str());
  ASSERT_TRUE(d);
  open();
  ::SetWindowPos(frameWindow_, nullptr, 10, 10, 300, 200, SWP_NOZORDER);
  ::SetWindowPos(panel_->m_hWnd, nullptr, 40, 260, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  CRect lastTab;
  view_->GetTabCtrl().GetItemRect(4, &lastTab);
  POINT row{lastTab.right, (lastTab.top + lastTab.bottom) / 2};
  view_->GetTabCtrl().ClientToScreen(&row);
  // Between the last tab and the small page, which covers the row's right end.
  CRect strip;
  small()->GetWindowRect(&strip);
  ASSERT_LT(row.x + 2, strip.left);
  row.x = (row.x + strip.left) / 2;
  CIconView* first = button(page(0), 40003);
  ASSERT_NE(first, nullptr);
  // The button: its dark frame, its light body and the icon theme's picture in its middle.
  POINT frame{1, 1}, body{3, 3}, picture{20, 20};
  first->ClientToScreen(&frame);
  first->ClientToScreen(&body);
  first->ClientToScreen(&picture);
  unsigned long behind = 0, edge = 0, colour = 0, middle = 0;
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    tomelo::test::pumpMessages();
    behind = tomelo::test::screenPixel(d, row.x, row.y);
    edge = tomelo::test::screenPixel(d, frame.x, frame.y);
    colour = tomelo::test::screenPixel(d, body.x, body.y);
    middle = tomelo::test::screenPixel(d, picture.x, picture.y);
    shown = behind == PANEL_BACKGROUND_COLOUR && edge == 0x1C2430 && colour == 0xDCE3EB && middle != colour;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(shown) << std::hex << "row " << behind << " frame " << edge << " body " << colour << " middle " << middle;
  XCloseDisplay(d);
}

TEST_F(PanelScreen, ThePanelIsTransientForTheMainWindowSoThatItStaysAboveIt) {
  if (screen_.skipped()) GTEST_SKIP() << screen_.error();
  ASSERT_EQ(screen_.error(), "");
  Display* d = XOpenDisplay(screen_.display().c_str());
  ASSERT_TRUE(d);
  open();
  tomelo::test::pumpMessages();
  // Every owned top-level window (the panel, the tooltips) is transient for its owner's X window.
  int owned = 0;
  ::EnumWindows(
      [](HWND hwnd, LPARAM counted) -> BOOL {
        if (::GetWindow(hwnd, GW_OWNER)) ++*reinterpret_cast<int*>(counted);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&owned));
  ASSERT_GE(owned, 1);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count));
  int transient = 0;
  for (unsigned i = 0; i < count; ++i) {
    ::Window owner = 0;
    if (!XGetTransientForHint(d, children[i], &owner)) continue;
    for (unsigned j = 0; j < count; ++j) transient += children[j] == owner ? 1 : 0;
  }
  XFree(children);
  EXPECT_EQ(transient, owned);
  XCloseDisplay(d);
}

}  // namespace
