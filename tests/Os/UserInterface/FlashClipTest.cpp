// The product tour: the Show flows with dialogs 177 and 178 and the shell's launches, and the first-run offer with its timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Os/UserInterface/TFlashClip.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/support/TestHome.h"

#include <sys/stat.h>
#include <fstream>

namespace tomelo::test {
namespace {

using Texts = std::vector<std::string>;
// The registry key whose values hold the command lines of installed clips, one value for each clip
// and language.
const char kClips[] = "Software\\Tomelo\\Tomelo\\Clips";
// Only the path on the server; the class under test adds the host in front and the parameters
// behind.
const char kPage[] = "/asp/TomeloRegProcessing/GetClips.asp";

class FlashClip : public ::testing::Test {
 protected:
  FlashClip() : app("Tomelo") { app.SetRegistryKey("Tomelo"); }
  // Replaces both ways out of the program, launches and dialogs, with recorders steered by
  // playerStarts and answer, so each test can set these and read back what happened.
  void SetUp() override {
    TPreferences::Purge();
    // The value name ends in the user's language, so it is worked out here and not fixed;
    // otherwise the clip would count as not installed under another language.
    CString language;
    TLanguage::GetPreferedUserMnemoLanguage(language);
    valueName = std::string("TomeloTourCmd") + (LPCSTR)language;
    folder = makeTempDir("clip");
    player = folder + "/player";
    std::ofstream(player) << "#!/bin/sh\n";
    ::chmod(player.c_str(), 0700);
    // The quotes separate the program's path from its argument when the command line is taken
    // apart.
    command = "\"" + player + "\" tour.swf";
    tomelo::shell::ClearRecordedLaunches();
    tomelo::shell::SetLauncher([this](const Texts& argv, const std::string&) {
      launched.push_back(argv.front() == "xdg-open" ? "web " + argv.back() : "player");
      // The shell reports success with values above 32, so 42 is a start and SE_ERR_FNF a failure.
      // playerStarts affects the player alone; opening the Web page always succeeds here.
      return argv.front() == "xdg-open" || playerStarts ? 42 : SE_ERR_FNF;
    });
    tomelo::gui::SetDialogDriver([this](HWND dialog) {
      char text[200] = {};
      ::GetWindowText(::GetWindow(dialog, GW_CHILD), text, sizeof text);
      // The dialogs are told apart by the text of their first child: only the one for a missing
      // clip says "not installed".
      dialogs.push_back(std::string(text).find("not installed") != std::string::npos ? "178" : "177");
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    });
  }
  // The launcher and the driver capture this fixture, so they are removed before it is destroyed.
  void TearDown() override {
    tomelo::shell::SetLauncher(nullptr);
    tomelo::gui::SetDialogDriver(nullptr);
    ::RegDeleteKey(HKEY_LOCAL_MACHINE, kClips);
    ::RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Discover");
    TPreferences::Purge();
    removeTree(folder);
  }
  // Purges the preferences after writing, so that the new value is read from the registry. A
  // failed assertion leaves only this helper, not the calling test.
  void install(const std::string& line) {
    TRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kClips), ERROR_SUCCESS);
    key.SetValue(line.c_str(), valueName.c_str());
    TPreferences::Purge();
  }

  CWinApp app;
  std::string valueName, folder, player, command;
  Texts launched, dialogs;
  bool playerStarts = true;
  int answer = IDOK;
};

// Each row gives the state of the clip, the three arguments of Show and the user's answer, then
// the result, dialogs and launches they must lead to. A failing player with consent, for example,
// gives dialog 177, then the page.
TEST_F(FlashClip, ShowFlowsWithThePlayerTheDialogsAndTheWebPage) {
  struct Case {
    const char* name;
    bool installed, starts;
    bool onlyLocal, skipLocal, ask;
    int answer;
    bool result;
    Texts dialogs, launched;  // "web" stands for the clip's page
  };
  const Case cases[] = {
      {"played", true, true, false, false, true, IDOK, true, {}, {"player"}},
      {"player fails, consent", true, false, false, false, true, IDOK, true, {"177"}, {"player", "web"}},
      {"player fails, refused", true, false, false, false, true, IDCANCEL, false, {"177"}, {"player"}},
      {"player fails, not asked", true, false, false, false, false, IDOK, true, {}, {"player", "web"}},
      {"player fails, only local", true, false, true, false, true, IDOK, false, {"177"}, {"player"}},
      {"not installed, consent", false, false, false, false, true, IDOK, true, {"178"}, {"web"}},
      {"not installed, refused", false, false, false, false, true, IDCANCEL, false, {"178"}, {}},
      {"not installed, only local", false, false, true, false, true, IDOK, false, {}, {}},
      {"Shift: straight to the Web", true, true, false, true, true, IDOK, true, {}, {"web"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::RegDeleteKey(HKEY_LOCAL_MACHINE, kClips);
    // Undoes the installation of the previous row, so that a row without a clip really finds none.
    TPreferences::Purge();
    if (c.installed) install(command);
    playerStarts = c.starts;
    answer = c.answer;
    dialogs.clear();
    launched.clear();
    TFlashClip clip("TomeloTour", kPage);
    EXPECT_EQ(clip.IsInstalled(), c.installed);
    EXPECT_EQ(clip.Show(c.onlyLocal, c.skipLocal, c.ask), c.result);
    EXPECT_EQ(dialogs, c.dialogs);
    Texts kinds;
    // Cuts each entry at its first space, so "web" loses its address; "player" has no space and
    // stays whole.
    for (const std::string& l : launched) kinds.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(kinds, c.launched);
  }
  // The records pile up over all rows, and the last row goes straight to the Web, so the last
  // launch is the clip's page.
  const auto calls = tomelo::shell::RecordedLaunches();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().file, "IEXPLORE.EXE");
  const std::string address = calls.back().argv.back();
  EXPECT_EQ(address.rfind("https://www.tomelo.example/asp/TomeloRegProcessing/GetClips.asp", 0), 0u) << address;
  // "&ClipName=TomeloTour" is 20 characters long, so this compares the end of the address.
  EXPECT_EQ(address.substr(address.size() - 20), "&ClipName=TomeloTour") << address;
}

TEST_F(FlashClip, TheFirstRunOfferPlaysOnTheFirstTickKeepsTheWindowBehindFiveTicksAndEndsOnTheSixth) {
  install(command);
  CWnd window, other;
  ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), "other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  // A window with nothing after it in the stacking order is the one at the very back.
  const auto isLast = [&] { return ::GetWindow(window.m_hWnd, GW_HWNDNEXT) == nullptr; };
  tomelo::gui::useManualClock(10000);
  TFlashClip clip("TomeloTour", kPage);
  ASSERT_TRUE(clip.ShowAsDiscover(&window, false));
  EXPECT_TRUE(launched.empty()) << "nothing before the first tick";
  std::vector<bool> behind;
  // Before each tick the other window is sent to the back, so the main window is last only if the
  // timer handler has just put it there. Ticks one to five do that; from the sixth on it stays in
  // front.
  for (int tick = 1; tick <= 7; ++tick) {
    ::SetWindowPos(other.m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    tomelo::gui::advanceClock(1000);
    // Timer messages arrive through the queue, so it has to be emptied by hand after the clock has
    // moved.
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    behind.push_back(isLast());
  }
  tomelo::gui::useRealClock();
  EXPECT_EQ(behind, (std::vector<bool>{true, true, true, true, true, false, false}));
  EXPECT_EQ(launched, (Texts{"player"})) << "played once, on the first tick";

  EXPECT_FALSE(clip.ShowAsDiscover(&window, false)) << "offered once";
  // The forced offer starts the timer again; it is stopped right away so that no tick reaches the
  // window later.
  EXPECT_TRUE(clip.ShowAsDiscover(&window, true)) << "unless forced";
  ::KillTimer(window.m_hWnd, TIMER_DISCOVER_CLIP);
  ::RegDeleteKey(HKEY_LOCAL_MACHINE, kClips);
  TPreferences::Purge();
  // Being forced lifts only the once-only rule; an installed clip is still required.
  EXPECT_FALSE(clip.ShowAsDiscover(&window, true)) << "nothing to offer without the clip";
  other.DestroyWindow();
  window.DestroyWindow();
}

}  // namespace
}  // namespace tomelo::test
