// A page in a view window shown through the SDL2 presenter on a private Xvfb server, read back from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Html/View/HtmlView.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

using tomelo::test::screenPixel;

TEST(ViewScreen, PageShowsOnTheDisplay) {
  if (!tomelo::test::inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
  tomelo::test::PrivateXServer server;
  ASSERT_TRUE(server.start()) << "Xvfb would not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto sdl = tomelo::gui::makeSdlPresenter();
  ASSERT_TRUE(sdl) << "SDL could not open " << server.display();
  tomelo::gui::setPresenter(std::move(sdl));
  tomelo::gdi::setDeterministicText(true);

  HWND top = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                            60, 50, 160, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top);
  HWND view = tomelo::html::createHtmlView(top, 0, 0, 160, 100, 1);
  ASSERT_TRUE(view);
  tomelo::html::htmlViewLayout(view)->setMarkup(
      "<body style='margin:0'><div style='background:#cc2211;height:40px'></div>"
      "<div style='margin-left:80px;width:80px;height:60px;background:#1133cc'></div></body>",
      "");
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(d);
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    tomelo::test::pumpMessages();
    shown = screenPixel(d, 70, 60) == 0xCC2211 && screenPixel(d, 200, 120) == 0x1133CC;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(shown) << std::hex << screenPixel(d, 70, 60) << " " << screenPixel(d, 200, 120);
  EXPECT_EQ(screenPixel(d, 100, 120), 0xFFFFFFu) << "the page's own white";
  EXPECT_EQ(screenPixel(d, 59, 60), 0x000000u) << "the screen beside the window";
  XCloseDisplay(d);
  DestroyWindow(top);
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
}
