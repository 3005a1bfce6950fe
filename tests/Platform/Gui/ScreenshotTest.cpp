// A top-level window shown through the SDL2 presenter on a private Xvfb server, read back from the screen.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/WinUser.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

using tomelo::test::MessageLog;
using tomelo::test::PrivateXServer;
using tomelo::test::inPath;
using tomelo::test::screenPixel;

namespace {

int gRegionsDeleted = 0;

// Stands in for the device-context layer's regions: every region is the left half of the window.
bool leftHalf(HRGN, int width, int height, std::vector<uint8_t>& mask) {
  mask.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) mask[static_cast<size_t>(y) * width + x] = 1;
  return true;
}
void countDeleted(HRGN) { ++gRegionsDeleted; }

TEST(Screen, TopLevelWindowThroughSdl) {
  if (!inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it): no screenshot taken";
  PrivateXServer server;
  ASSERT_TRUE(server.start()) << "Xvfb would not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto sdl = tomelo::gui::makeSdlPresenter();
  ASSERT_TRUE(sdl) << "SDL could not open " << server.display();
  tomelo::gui::setPresenter(std::move(sdl));
  EXPECT_STREQ(tomelo::gui::presenter().name(), "sdl2");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);

  MessageLog log;
  HWND w = CreateWindowEx(0, MessageLog::windowClass(), "shot", WS_POPUP | WS_VISIBLE, 50, 40, 120, 80, nullptr,
                          nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  // Until the device contexts draw it, the window's picture is a plain fill: red above, blue below.
  std::vector<uint32_t> picture(120 * 80, 0xFFCC2211u);
  for (int i = 120 * 40; i < 120 * 80; ++i) picture[i] = 0xFF1133CCu;
  tomelo::gui::Pixels pixels{picture.data(), 120, 80, 120 * 4};

  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(d);
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    tomelo::test::pumpMessages();
    tomelo::gui::presentPixels(w, pixels);
    shown = screenPixel(d, 110, 50) == 0xCC2211 && screenPixel(d, 110, 110) == 0x1133CC;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(shown) << std::hex << screenPixel(d, 110, 50) << " " << screenPixel(d, 110, 110);
  EXPECT_EQ(screenPixel(d, 50, 40), 0xCC2211u);   // the window's corner
  EXPECT_EQ(screenPixel(d, 49, 40), 0x000000u);   // the screen beside it
  EXPECT_EQ(screenPixel(d, 169, 119), 0x1133CCu);
  EXPECT_EQ(screenPixel(d, 170, 119), 0x000000u);

  // Moving the window moves the presenter's window.
  SetWindowPos(w, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    tomelo::test::pumpMessages();
    tomelo::gui::presentPixels(w, pixels);
    moved = screenPixel(d, 310, 210) == 0xCC2211 && screenPixel(d, 60, 50) == 0;
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(moved);

  // A window region cuts the presenter's window to its shape.
  tomelo::gui::setRegionOps({leftHalf, countDeleted});
  HRGN first = reinterpret_cast<HRGN>(0x10), second = reinterpret_cast<HRGN>(0x20);
  EXPECT_TRUE(SetWindowRgn(w, first, TRUE));
  bool shaped = false;
  for (int i = 0; i < 100 && !shaped; ++i) {
    tomelo::test::pumpMessages();
    tomelo::gui::presentPixels(w, pixels);
    shaped = screenPixel(d, 310, 210) == 0xCC2211 && screenPixel(d, 400, 210) == 0;
    if (!shaped) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(shaped) << std::hex << screenPixel(d, 310, 210) << " " << screenPixel(d, 400, 210);
  EXPECT_TRUE(SetWindowRgn(w, second, TRUE));
  EXPECT_EQ(gRegionsDeleted, 1);  // the replaced region

  EXPECT_TRUE(tomelo::gui::setClipboardText("copied text"));
  std::string back;
  EXPECT_TRUE(tomelo::gui::getClipboardText(back));
  EXPECT_EQ(back, "copied text");

  XCloseDisplay(d);
  DestroyWindow(w);
  EXPECT_EQ(gRegionsDeleted, 2);  // and the one the window held
  tomelo::gui::setRegionOps({});
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
}

// A move the display reports is checked against where the window is on the screen. SDL reports the position of a
// window that the window manager framed after the event was sent offset once more by the frame's own, twice where
// the program put it: such a report moves nothing, and a click on the window still lands where the user clicked.
// A move made by another client, as a window manager makes it, is followed.
TEST(Screen, TheDisplaysMovesAreTakenFromWhereTheWindowIs) {
  if (!inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
  PrivateXServer server;
  ASSERT_TRUE(server.start("1024x768x24")) << "Xvfb would not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto sdl = tomelo::gui::makeSdlPresenter();
  ASSERT_TRUE(sdl) << "SDL could not open " << server.display();
  tomelo::gui::setPresenter(std::move(sdl));
  MessageLog log;
  HWND w = CreateWindowEx(0, MessageLog::windowClass(), "framed", WS_POPUP | WS_VISIBLE, 284, 208, 120, 80, nullptr,
                          nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  std::vector<uint32_t> picture(120 * 80, 0xFFCC2211u);
  tomelo::gui::Pixels pixels{picture.data(), 120, 80, 120 * 4};
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(d);
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 100; ++i) {
      tomelo::test::pumpMessages();
      tomelo::gui::presentPixels(w, pixels);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  };
  ASSERT_TRUE(until([&] { return screenPixel(d, 290, 214) == 0xCC2211; }));
  SDL_Window* shown = nullptr;
  for (Uint32 id = 1; id < 64 && !shown; ++id)
    if (SDL_Window* candidate = SDL_GetWindowFromID(id)) shown = candidate;
  ASSERT_TRUE(shown);

  SDL_Event stale{};
  stale.type = SDL_WINDOWEVENT;
  stale.window.windowID = SDL_GetWindowID(shown);
  stale.window.event = SDL_WINDOWEVENT_MOVED;
  stale.window.data1 = 568;
  stale.window.data2 = 416;
  SDL_PushEvent(&stale);
  tomelo::test::pumpMessages();
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 284);
  EXPECT_EQ(r.top, 208);
  POINT click{300, 230};
  EXPECT_EQ(WindowFromPoint(click), w);

  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(shown, &info));
  XMoveWindow(d, info.info.x11.window, 100, 50);
  XSync(d, False);
  EXPECT_TRUE(until([&] {
    GetWindowRect(w, &r);
    return r.left == 100 && r.top == 50;
  })) << r.left << "," << r.top;
  XCloseDisplay(d);
  DestroyWindow(w);
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
}

}  // namespace
