// The main window after its start-up shown through SDL2 on a private Xvfb server: its menu bar and the mode view's border, read back from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Data/Models/TContextModel.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Interface/Main/MainWindow.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

unsigned long rgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class MainWindowScreen : public tldata::test::ModelSession {
 protected:
  MainWindowScreen() {
    tomelo::test::removeMainWindowPlacements();
    TContextModel::initGlobalContext();
    EXPECT_TRUE(TLGuiStart());
  }
  ~MainWindowScreen() override {
    TContextModel::exitGlobalContext();
    TLGuiStop();
    tomelo::test::removeMainWindowPlacements();
  }
};

TEST_F(MainWindowScreen, TheMenuBarLiesOnItsRowAboveTheBorderOfTheModeView) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* d = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(d);
  TTavuFrame* frame = tomelo::test::openMainWindow(*app_);
  ASSERT_NE(frame, nullptr);
  const HWND window = frame->m_hWnd;
  tomelo::test::pumpMessages();
  ::SetWindowPos(window, nullptr, 30, 20, 420, 300, SWP_NOZORDER);
  // The panel is a window of its own: out of the way of the frame.
  ::SetWindowPos(frame->GetPanelFrame()->m_hWnd, nullptr, 30, 360, 200, 60, SWP_NOZORDER);

  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  RECT client;
  ::GetClientRect(window, &client);
  const int row = origin.y - GetSystemMetrics(SM_CYMENU) / 2;  // the middle of the one row of the bar
  const int pastItems = origin.x + client.right - 12;          // on the bar, right of its last item
  const unsigned long menu = rgbOf(GetSysColor(COLOR_MENU)), border = rgbOf(GetSysColor(COLOR_WINDOWFRAME));
  unsigned long bar = 0, corner = 0, top = 0, inside = 0;
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    tomelo::test::pumpMessages();
    bar = tomelo::test::screenPixel(d, pastItems, row);
    corner = tomelo::test::screenPixel(d, origin.x, origin.y);
    top = tomelo::test::screenPixel(d, origin.x + client.right / 2, origin.y);
    inside = tomelo::test::screenPixel(d, origin.x + client.right / 2, origin.y + 1);
    shown = bar == menu && corner == border && top == border && inside != border;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(shown) << std::hex << "bar " << bar << " corner " << corner << " top " << top << " inside " << inside;
  // The view fills the client area: its border runs along the client's bottom as well.
  EXPECT_EQ(tomelo::test::screenPixel(d, origin.x + client.right / 2, origin.y + client.bottom - 1), border);
  XCloseDisplay(d);
  ::SendMessage(window, WM_CLOSE, 0, 0);
  tomelo::test::pumpMessages();
}

}  // namespace
