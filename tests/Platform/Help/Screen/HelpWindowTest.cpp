// The help window that HtmlHelp opens on a display: one per window type, a browser view inside, closed by HH_CLOSE_ALL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Html/View/HtmlView.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

namespace {

std::string helpFile() { return std::string(std::getenv("TOMELO_BIN")) + "/TomeloHelpENU.chm"; }

TEST(HelpWindow, ATopicOpensOneWindowOfItsTypeWithTheBrowserInside) {
  if (!tomelo::test::inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
  tomelo::test::PrivateXServer server;
  ASSERT_TRUE(server.start()) << "Xvfb would not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("TOMELO_HEADLESS");
  auto sdl = tomelo::gui::makeSdlPresenter();
  ASSERT_TRUE(sdl);
  tomelo::gui::setPresenter(std::move(sdl));
  CoInitialize(nullptr);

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
  CoUninitialize();
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
  setenv("TOMELO_HEADLESS", "1", 1);
  unsetenv("DISPLAY");
}

}  // namespace
