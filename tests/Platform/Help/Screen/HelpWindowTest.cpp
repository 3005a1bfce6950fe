// The help window that HtmlHelp opens on a display: one per window type, a browser view inside, closed by HH_CLOSE_ALL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Html/View/HtmlView.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

namespace {

std::string helpFile() { return std::string(std::getenv("TOMELO_BIN")) + "/TomeloHelpENU.chm"; }

// A private display with the SDL presenter, given back to the null presenter and no display afterwards.
class HelpWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tomelo::test::inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
    ASSERT_TRUE(server_.start()) << "Xvfb would not start";
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("TOMELO_HEADLESS");
    auto sdl = tomelo::gui::makeSdlPresenter();
    ASSERT_TRUE(sdl);
    tomelo::gui::setPresenter(std::move(sdl));
    CoInitialize(nullptr);
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    CoUninitialize();
    tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
    setenv("TOMELO_HEADLESS", "1", 1);
    unsetenv("DISPLAY");
  }
  tomelo::test::PrivateXServer server_;
  bool started_ = false;
};

TEST_F(HelpWindow, ATopicOpensOneWindowOfItsTypeWithTheBrowserInside) {
  const std::string topic = helpFile() + "::/HELP_ERR_LIBRARY_FULL.htm>Wizard";
  HWND window = HtmlHelp(nullptr, topic.c_str(), HH_DISPLAY_TOPIC, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(::IsWindowVisible(window));
  HWND view = ::GetWindow(window, GW_CHILD);
  ASSERT_NE(view, nullptr);
  char kind[64] = {};
  ::GetClassName(view, kind, sizeof kind);
  EXPECT_STREQ(kind, tomelo::html::kHtmlViewClassName);
  tomelo::test::pumpMessages();
  const std::string other = helpFile() + "::/index.htm>Wizard";
  EXPECT_EQ(HtmlHelp(nullptr, other.c_str(), HH_DISPLAY_TOPIC, 0), window);  // the same window type: reused
  const std::string missing = "/nonexistent.chm::/index.htm>Wizard";
  EXPECT_EQ(HtmlHelp(nullptr, missing.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
  EXPECT_FALSE(::IsWindow(window));
}

// Escape typed in the help window closes it, whether the keyboard is on its frame or on the page it shows; other
// keys leave it open.
TEST_F(HelpWindow, EscapeClosesIt) {
  const std::string topic = helpFile() + "::/index.htm>Wizard";
  for (const bool onPage : {false, true}) {
    SCOPED_TRACE(onPage ? "keyboard on the page" : "keyboard on the frame");
    HWND window = HtmlHelp(nullptr, topic.c_str(), HH_DISPLAY_TOPIC, 0);
    ASSERT_NE(window, nullptr);
    tomelo::test::pumpMessages();
    ::SetFocus(onPage ? ::GetWindow(window, GW_CHILD) : window);
    for (const UINT key : {UINT(VK_DOWN), UINT('A')}) {
      tomelo::gui::injectKey(key, true);
      tomelo::gui::injectKey(key, false);
      tomelo::test::pumpMessages();
    }
    EXPECT_TRUE(::IsWindow(window));
    tomelo::gui::injectKey(VK_ESCAPE, true);
    tomelo::gui::injectKey(VK_ESCAPE, false);
    tomelo::test::pumpMessages();
    EXPECT_FALSE(::IsWindow(window));
  }
}

}  // namespace
