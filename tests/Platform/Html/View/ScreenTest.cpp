// A page in a view window shown through the SDL2 presenter on a private Xvfb server, read back from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <string>

#include "Platform/Gui/Gdi.h"
#include "Platform/Html/Dom.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Html/View/HtmlView.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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

// Keys pressed on the display reach the focused field of a page as the keyboard's layout types them: under a German
// layout the key a US table calls Y types "z", and Shift and the layout's own letters work.
TEST(ViewScreen, TypingReachesTheFieldInTheKeyboardsLayout) {
  if (!tomelo::test::inPath("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed (tools/deps.sh installs it)";
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  ASSERT_EQ(std::system(("setxkbmap -display " + screen.display() + " de").c_str()), 0);
  Display* d = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(d);
  tomelo::gdi::setDeterministicText(true);
  HWND top = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                            40, 40, 300, 120, nullptr, nullptr, nullptr, nullptr);
  HWND view = tomelo::html::createHtmlView(top, 0, 0, 300, 120, 1);
  tomelo::html::Ref<tomelo::html::Document> doc = tomelo::html::Document::parse(
      "<body style='margin:0'><input id=t style='display:block;width:200px'>"
      "<textarea id=a style='display:block;width:200px;height:40px'></textarea></body>");
  tomelo::html::setHtmlViewDocument(view, doc.get());
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) {
      XSync(d, False);
      tomelo::test::pumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  };
  // The pointer over the window gives it the X focus (no window manager); a click puts the caret in a field.
  auto clickAt = [&](int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, 0);
    settle();
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    settle();
  };
  // Keys by their place on the keyboard (evdev key codes), each with the modifier key asked for, if any.
  constexpr unsigned kY = 29, kZ = 52, kA = 38, kQ = 24, kE = 26, kSemicolon = 47, kReturn = 36;
  constexpr unsigned kShift = 50, kAltGr = 108, kNone = 0;
  auto press = [&](std::initializer_list<std::pair<unsigned, unsigned>> keys) {
    for (auto [code, modifier] : keys) {
      if (modifier) XTestFakeKeyEvent(d, modifier, True, 0);
      XTestFakeKeyEvent(d, code, True, 0);
      XTestFakeKeyEvent(d, code, False, 0);
      if (modifier) XTestFakeKeyEvent(d, modifier, False, 0);
    }
    settle();
  };
  clickAt(40 + 190, 40 + 10);
  // AltGr types the layout's third level: "@" on Q and the euro sign on E.
  press({{kY, kNone}, {kZ, kNone}, {kA, kShift}, {kSemicolon, kNone}, {kQ, kAltGr}, {kE, kAltGr}, {kA, kNone}});
  EXPECT_EQ(doc->elementById("t")->attributeOr("value"), "zyA\xC3\xB6@\xE2\x82\xAC" "a");
  clickAt(40 + 190, 40 + 40);
  press({{kY, kNone}, {kReturn, kNone}, {kZ, kShift}});
  tomelo::html::Element* area = doc->elementById("a");
  ASSERT_EQ(area->childNodes().size(), 1u);
  EXPECT_EQ(area->childNodes()[0]->data(), "z\nY");
  EXPECT_EQ(doc->elementById("t")->attributeOr("value"), "zyA\xC3\xB6@\xE2\x82\xAC" "a") << "the first field kept its value";
  XCloseDisplay(d);
  tomelo::html::setHtmlViewDocument(view, nullptr);
  DestroyWindow(top);
  tomelo::gdi::setDeterministicText(false);
}
