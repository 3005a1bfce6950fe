// The about box's dialog on the display: 500 x 550, centred, the page's colour inside the browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Data/Script/TScriptGlobals.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

// A private X server hosts a real window, and the test reads the result back from the screen.
// Because showDialog blocks until the dialog closes, a timer set beforehand does the looking from
// inside the modal loop, stores what it saw in one shared record and asks the dialog to close. The
// assertions on that record run after the call returns.
CComModule _Module;

namespace {

// The callbacks get no pointer to the test's data, so they share this record. The start value of
// inside has all bits set, which no 24-bit colour can equal.
struct Seen {
  Display* display = nullptr;
  HWND dialog = nullptr;
  RECT rect{};
  char caption[64] = {};
  unsigned long inside = ~0ul;
  int ticks = 0;
};
Seen seen;

// Returning TRUE keeps the enumeration going, so the last visible window of the system dialog
// class #32770 wins.
BOOL CALLBACK findDialog(HWND hwnd, LPARAM) {
  char name[32] = {};
  GetClassName(hwnd, name, sizeof name);
  if (std::string(name) == "#32770" && IsWindowVisible(hwnd)) seen.dialog = hwnd;
  return TRUE;
}

// Runs in the dialog's modal loop: waits for the page's colour at the window's centre, then closes it.
void CALLBACK look(HWND, UINT, UINT_PTR, DWORD) {
  ++seen.ticks;
  if (!seen.dialog) EnumWindows(findDialog, 0);
  if (!seen.dialog) return;
  // Position, caption and pixel are read afresh on each tick, so the record ends with the state at
  // the last look.
  GetWindowRect(seen.dialog, &seen.rect);
  GetWindowText(seen.dialog, seen.caption, sizeof seen.caption);
  seen.inside = tomelo::test::screenPixel(seen.display, (seen.rect.left + seen.rect.right) / 2,
                                          (seen.rect.top + seen.rect.bottom) / 2);
  // At 40 ms a tick, the limit of 150 gives a page that never shows its colour about six seconds;
  // then the dialog closes and the colour check fails instead of hanging. Posting lets this
  // callback return before the dialog handles the command.
  if (seen.inside == 0x22AA44 || seen.ticks > 150) PostMessage(seen.dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST(ScriptDialogScreen, AboutFeaturesShowACentredDialogOfTheirSizeWithThePageInside) {
  if (!tomelo::test::inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
  tomelo::test::PrivateXServer server;
  ASSERT_TRUE(server.start("1024x768x24")) << "Xvfb would not start";  // room for the whole dialog
  // The environment must be set before the presenter is made, because SDL picks its driver and
  // display when it starts video.
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("TOMELO_HEADLESS");
  auto sdl = tomelo::gui::makeSdlPresenter();
  ASSERT_TRUE(sdl) << "SDL could not open " << server.display();
  tomelo::gui::setPresenter(std::move(sdl));
  tomelo::gdi::setDeterministicText(true);
  CoInitialize(nullptr);
  seen.display = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(seen.display);

  const std::string page = tomelo::test::makeTempDir("about") + "/about.html";
  std::ofstream(page) << "<html><head><title>About</title></head><body style='margin:0;background:#22aa44'></body></html>";
  CComPtr<IDispatch> globals;
  ASSERT_EQ(TScriptGlobals::Make(&globals), S_OK);
  CComQIPtr<IScriptGlobals> typed(globals);
  CComBSTR url(tomelo::com::toUtf16("file://" + page).c_str());
  CComBSTR features(u"dialogWidth:500px;dialogHeight:550px;center:yes;");
  VARIANT none;
  VariantInit(&none);
  // The timer has no window, so the returned id is the one KillTimer needs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 40, look);
  EXPECT_EQ(typed->showDialog(url, none, features), S_OK);
  KillTimer(nullptr, timer);

  ASSERT_TRUE(seen.dialog) << "no dialog was shown";
  EXPECT_EQ(seen.rect.right - seen.rect.left, 500);
  EXPECT_EQ(seen.rect.bottom - seen.rect.top, 550);
  // On a screen of 1024 x 768, a centred dialog spans 262 to 762 across and 109 to 659 down, which
  // gives the centres 512 and 384.
  EXPECT_EQ((seen.rect.left + seen.rect.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2);
  EXPECT_EQ((seen.rect.top + seen.rect.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
  EXPECT_EQ(seen.inside, 0x22AA44u) << std::hex << seen.inside;
  EXPECT_STREQ(seen.caption, "About") << "the page's title";
  // The connection is closed while the private server still runs; the server object goes at the
  // end of the test.
  XCloseDisplay(seen.display);
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
  CoUninitialize();
}

}  // namespace
