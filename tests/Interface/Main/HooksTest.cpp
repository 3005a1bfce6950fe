// The help hook against the built help file's pop-up texts, and the placement hook's round trips through the preferences.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Interface/Main/TGuiApplication.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Files.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"

namespace {

using tomelo::test::MessageLog;

// The program's application as TLGui sees it: the built English help file's topics.
class FakeApp : public CWinApp, public TGuiApplication {
 public:
  FakeApp() : CWinApp("Tomelo") { SetRegistryKey("Tomelo"); }
  void CloseMainWindow() override {}
  CString GetHelpFilePath() override { return CString(); }
  CString GetSecondHelpFilePath() override { return CString(); }
  // The part before "::" is the help file and the part after it the text file inside that holds
  // the pop-up topics.
  CString GetPopupHelpPath() override { return (tomelo::test::binDir() + "/TomeloHelpENU.chm::/TopicsENU.txt").c_str(); }
  bool IsShiftF1() override { return shiftF1; }
  void ClearShiftF1() override { shiftF1 = false; }
  // A test raises this flag and the hook is expected to lower it through ClearShiftF1.
  bool shiftF1 = false;
};

// A main frame that keeps the pending help information.
class FakeFrame : public CWnd, public IHelpInfoOwner {
 public:
  HELPINFO* GetPendingHelpInfo() override { return &pending; }
  HELPINFO pending{sizeof(HELPINFO), 0, 0, nullptr, 0, {0, 0}};
};

class HooksTest : public ::testing::Test {
 protected:
  // The recorded help calls and pop-ups are kept outside the fixture, so what an earlier test left
  // there would otherwise be counted in this one.
  HooksTest() {
    tomelo::help::ClearRecordedHelpCalls();
    tomelo::help::ClearRecordedPopups();
  }
  // The main window is a local of the test body and already gone when this runs, so the
  // application's pointer to it is dropped before the application itself is destroyed.
  ~HooksTest() override {
    app_.m_pMainWnd = nullptr;
    TPreferences::Purge();
  }
  // r gives edges, not a size: the default {10, 20, 210, 120} makes a window 200 wide and 100 high
  // at (10, 20). With a parent the window is a visible child and id its control id; without one it
  // is a top-level window that stays hidden until ShowWindow.
  HWND window(const char* name, HWND parent = nullptr, int id = 0, RECT r = {10, 20, 210, 120}) {
    const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
    return ::CreateWindowEx(0, MessageLog::windowClass(), name, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // Sent, not posted, so the HELPINFO on the stack is still alive while the hook reads it. The
  // message goes to the hooked window and the item inside names the control; a null item gives
  // control id 0.
  static LRESULT askHelp(HWND hooked, HWND item) {
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, ::GetDlgCtrlID(item), item, 0, {0, 0}};
    return ::SendMessage(hooked, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  }

  MessageLog log_;
  FakeApp app_;
};

TEST_F(HooksTest, HelpShowsThePopupTextOfTheFirstPairWithAHelpIdAndNothingAfterShiftF1OrForUnknownControls) {
  HWND dialog = window("dialog");
  HWND panelButton = window("panel", dialog, 40011), unknown = window("other", dialog, 12345);
  HWND twice = window("twice", dialog, 7);
  // Pairs of control id and help id, ended by a pair of zeros. Control 7 stands here twice: its
  // first pair has help id 0 and is passed over, so the answer comes from the second, 0x808B000A.
  DWORD custom[] = {7, 0, 7, 0x808B000A, 0, 0};
  struct Case {
    const char* what;
    DWORD* table;
    HWND item;
    bool shiftF1;
    LRESULT answer;
    DWORD helpId;  // 0: no pop-up asked for
    const char* text;
  } cases[] = {
      {"default table", nullptr, panelButton, false, TRUE, 0x808B0009, "Folds the panel's pages away, or unfolds them again."},
      {"pair with help id 0 skipped", custom, twice, false, TRUE, 0x808B000A, "Hides the tool panel. View, Panel shows it again."},
      {"control not in the table", nullptr, unknown, false, FALSE, 0, nullptr},
      {"no window", nullptr, nullptr, false, FALSE, 0, nullptr},
      {"Shift+F1", nullptr, panelButton, true, TRUE, 0, nullptr},
  };
  for (const Case& c : cases) {
    tomelo::help::ClearRecordedHelpCalls();
    tomelo::help::ClearRecordedPopups();
    // Moves away from the program's folder first, so that finding the current directory there
    // afterwards shows that the hook put it there.
    SetCurrentDirectory("/");
    CHtmlHelpHook hook(c.table);
    hook.HookWindow(dialog);
    app_.shiftF1 = c.shiftF1;
    // Shift+F1 is answered TRUE although nothing pops up, while an unknown control or a missing
    // window is answered FALSE.
    EXPECT_EQ(askHelp(dialog, c.item), c.answer) << c.what;
    EXPECT_FALSE(app_.shiftF1) << c.what;
    const auto popups = tomelo::help::RecordedPopups();
    if (!c.helpId) {
      EXPECT_TRUE(popups.empty()) << c.what;
      EXPECT_TRUE(tomelo::help::RecordedHelpCalls().empty()) << c.what;
    } else {
      ASSERT_EQ(popups.size(), 1u) << c.what;
      EXPECT_EQ(popups[0].caller, c.item) << c.what;
      EXPECT_EQ(popups[0].helpId, c.helpId) << c.what;
      EXPECT_EQ(popups[0].text, c.text) << c.what;
      const auto calls = tomelo::help::RecordedHelpCalls();
      ASSERT_EQ(calls.size(), 1u) << c.what;
      EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_TP_HELP_WM_HELP)) << c.what;
      // The call carries the address of the table in use; a hook made with a null table falls back
      // to the default one.
      EXPECT_EQ(calls[0].data, reinterpret_cast<DWORD_PTR>(c.table ? c.table : CHtmlHelpHook::DefaultTable()));
      char folder[MAX_PATH] = "";
      GetCurrentDirectory(sizeof folder, folder);
      CString program = TAppInfo().GetPath();
      // Both paths lose their trailing slashes, so the comparison does not depend on whether
      // either one was written with it.
      program.TrimRight('/');
      CString current(folder);
      current.TrimRight('/');
      EXPECT_STREQ(current, program) << c.what;
    }
    // The dialog outlives the hook of each case, so the hook lets go of it before going out of
    // scope and the next case can hook it again.
    hook.HookWindow(static_cast<HWND>(nullptr));
  }
  ::DestroyWindow(dialog);
}

// Thirty-six pairs fill indexes 0 to 71, so the last pair stands at 70 and 71 and the closing
// zeros at 72 and 73. The first pair is the one the default-table case of the help test looks up.
TEST_F(HooksTest, TheDefaultTableHasItsThirtySixPairsThenTheEnd) {
  const DWORD* table = CHtmlHelpHook::DefaultTable();
  EXPECT_EQ(table[0], 40011u);
  EXPECT_EQ(table[1], 0x808B0009u);
  EXPECT_EQ(table[70], 22013u);
  EXPECT_EQ(table[71], 0x80B40001u);
  EXPECT_EQ(table[72], 0u);
  EXPECT_EQ(table[73], 0u);
}

TEST_F(HooksTest, AHelpModeHitTestRecordsTheHookedWindowForTheFrameAndAnswersItsId) {
  FakeFrame frame;
  frame.Attach(window("frame"));
  // The hook has no pointer to the frame of its own here; it has to reach the frame's pending help
  // information through the application's main window.
  app_.m_pMainWnd = &frame;
  HWND button = window("button", frame.m_hWnd, 40004);
  CHtmlHelpHook hook;
  hook.HookWindow(button);
  EXPECT_EQ(::SendMessage(button, WM_HELPHITTEST, 0, 0), 40004);
  EXPECT_EQ(frame.pending.hItemHandle, button);
  // A window that answers the hit test itself keeps its answer.
  log_.onMessage([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_HELPHITTEST) return 99;
    return std::nullopt;
  });
  // Cleared again, because the first hit test left the button here; still null after the second
  // one, it shows that the hook recorded nothing.
  frame.pending.hItemHandle = nullptr;
  EXPECT_EQ(::SendMessage(button, WM_HELPHITTEST, 0, 0), 99);
  EXPECT_EQ(frame.pending.hItemHandle, nullptr);
  log_.onMessage(nullptr);
  hook.HookWindow(static_cast<HWND>(nullptr));
  ::DestroyWindow(frame.Detach());
}

TEST(PopupTopics, TopicsAreFoundByDecimalOrHexNumberUpToTheNext) {
  // Mixes both line endings and both number forms. Topic 12 loses its carriage returns and the
  // blank line before the next topic, giving "Twelve\nstill twelve"; topic 5 exists with an empty
  // text, which is found, unlike the absent topic 6.
  const std::string file = ".comment x\r\n.topic 12\r\nTwelve\r\nstill twelve\r\n\r\n.topic 0x8000000D\nHex\n.topic 5\n\n";
  struct Case {
    DWORD id;
    bool found;
    const char* text;
  } cases[] = {{12, true, "Twelve\nstill twelve"}, {0x8000000D, true, "Hex"}, {5, true, ""}, {6, false, ""}};
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(tomelo::help::FindPopupTopic(file, c.id, text), c.found) << c.id;
    EXPECT_EQ(text, c.text) << c.id;
  }
}

// A missing value, or one of another size, gives an all-zero placement, whose length of 0 tells it
// from a saved one.
WINDOWPLACEMENT stored(const char* name) {
  WINDOWPLACEMENT placement{};
  BYTE* data = nullptr;
  UINT length = 0;
  if (TPreferences(CWindowPlacement::SectionName()).GetBinary(name, &data, &length, false) == 0 && length == sizeof placement)
    std::memcpy(&placement, data, sizeof placement);
  // The buffer comes from GetBinary and belongs to the caller; it is freed even when its size did
  // not fit.
  delete[] data;
  return placement;
}

// A window with its placement hook, as its creation handler makes it; shown or moved by the test.
struct Placed {
  Placed(HWND w, const char* name) : hwnd(w), hook(new CWindowPlacement(name)) { hook->HookWindow(hwnd); }
  ~Placed() { destroy(); }
  // The window goes first, while the hook is still attached, because its end is when the placement
  // is stored. Both pointers are then cleared, so the destructor does nothing after an explicit
  // call.
  void destroy() {
    if (hwnd) ::DestroyWindow(hwnd);
    hwnd = nullptr;
    delete hook;
    hook = nullptr;
  }
  HWND hwnd;
  CWindowPlacement* hook;
};

TEST_F(HooksTest, AMaximisedMainWindowComesBackMaximisedAtItsNormalRectangle) {
  CWnd main;
  {
    Placed first(window("WorkSpace", nullptr, 0, {30, 40, 330, 280}), "WorkSpace");
    main.Attach(first.hwnd);
    app_.m_pMainWnd = &main;
    ::ShowWindow(first.hwnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(::IsZoomed(first.hwnd));
    // Detached while the window still exists, so that main does not hold a dead handle when the
    // closing brace destroys the window and the placement is saved.
    main.Detach();
  }
  const WINDOWPLACEMENT saved = stored("WorkSpace");
  // Three UINTs, two points and a rectangle: 12 + 16 + 16 = 44 bytes.
  EXPECT_EQ(saved.length, 44u);
  EXPECT_EQ(saved.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(saved.rcNormalPosition.left, 30);
  EXPECT_EQ(saved.rcNormalPosition.bottom, 280);
  // The platform answers (-1, -1) for both positions: stored as (0, 0) and (-2, -2).
  EXPECT_EQ(saved.ptMinPosition.x, 0);
  EXPECT_EQ(saved.ptMinPosition.y, 0);
  EXPECT_EQ(saved.ptMaxPosition.x, -2);
  EXPECT_EQ(saved.ptMaxPosition.y, -2);

  // Made at another place and size than the first window, so the rectangle found below can only
  // come from the preferences.
  Placed second(window("WorkSpace", nullptr, 0, {0, 0, 100, 100}), "WorkSpace");
  main.Attach(second.hwnd);
  ::ShowWindow(second.hwnd, SW_SHOW);
  // SW_SHOW alone would not maximise the window; the saved state does.
  EXPECT_TRUE(::IsZoomed(second.hwnd));
  WINDOWPLACEMENT now{};
  now.length = sizeof now;
  ::GetWindowPlacement(second.hwnd, &now);
  EXPECT_EQ(now.rcNormalPosition.left, 30);
  EXPECT_EQ(now.rcNormalPosition.top, 40);
  EXPECT_EQ(now.rcNormalPosition.right, 330);
  EXPECT_EQ(now.rcNormalPosition.bottom, 280);
  ::ShowWindow(second.hwnd, SW_RESTORE);
  RECT r{};
  ::GetWindowRect(second.hwnd, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 330);
  main.Detach();
}

TEST_F(HooksTest, AHiddenPanelIsStoredHiddenAndStaysHiddenAtItsFirstMove) {
  {
    Placed panel(window("Panel", nullptr, 0, {5, 5, 521, 105}), "Panel");
    ::ShowWindow(panel.hwnd, SW_SHOWNORMAL);
    ::ShowWindow(panel.hwnd, SW_HIDE);
  }
  EXPECT_EQ(stored("Panel").showCmd, static_cast<UINT>(SW_HIDE));
  // Created at (0, 0) and then asked to move to (1, 1), the window lands at left 5 and right 521:
  // the saved rectangle replaces the move that was asked for.
  Placed again(window("Panel", nullptr, 0, {0, 0, 516, 100}), "Panel");
  ::SetWindowPos(again.hwnd, nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_FALSE(::IsWindowVisible(again.hwnd));
  RECT r{};
  ::GetWindowRect(again.hwnd, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 521);
}

TEST_F(HooksTest, WithoutASavedPlacementTheWindowKeepsItsRectangleAndIsShown) {
  Placed fresh(window("Fresh", nullptr, 0, {50, 60, 250, 160}), "Fresh");
  ::ShowWindow(fresh.hwnd, SW_SHOW);
  EXPECT_TRUE(::IsWindowVisible(fresh.hwnd));
  RECT r{};
  ::GetWindowRect(fresh.hwnd, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.bottom, 160);
  // Destroyed by hand, since the placement is written only when the window goes and is read on the
  // next line.
  fresh.destroy();
  EXPECT_EQ(stored("Fresh").showCmd, static_cast<UINT>(SW_SHOWNORMAL));
}

// Saved on a larger screen: the rectangle is moved onto this one, by the hook and by SetWindowPlacement alike.
TEST_F(HooksTest, ARectangleWhollyOffTheScreenIsBroughtOntoIt) {
  const LONG cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // A window 300 by 200 lying beyond the right and bottom edges. Brought back, it keeps its size
  // and touches both edges, so its right is cx and its left cx - 300.
  WINDOWPLACEMENT far{sizeof far, 0, SW_SHOWNORMAL, {0, 0}, {-2, -2}, {cx + 500, cy + 400, cx + 800, cy + 600}};
  TPreferences(CWindowPlacement::SectionName()).SetBinary("Far", reinterpret_cast<BYTE*>(&far), sizeof far);
  Placed placed(window("Far", nullptr, 0, {0, 0, 100, 100}), "Far");
  ::ShowWindow(placed.hwnd, SW_SHOW);
  RECT r{};
  ::GetWindowRect(placed.hwnd, &r);
  EXPECT_EQ(r.right, cx);
  EXPECT_EQ(r.bottom, cy);
  EXPECT_EQ(r.right - r.left, 300);

  // This window has no hook, so what follows is the work of SetWindowPlacement alone.
  HWND plain = window("plain", nullptr, 0, {0, 0, 100, 100});
  // 200 wide and wholly to the left of the screen: it moves to 0..200, and its top stays at 10
  // because it already fitted in height.
  WINDOWPLACEMENT left{sizeof left, 0, SW_SHOWNORMAL, {0, 0}, {-2, -2}, {-900, 10, -700, 110}};
  ::SetWindowPlacement(plain, &left);
  ::GetWindowRect(plain, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.top, 10);
  WINDOWPLACEMENT partly{sizeof partly, 0, SW_SHOWNORMAL, {0, 0}, {-2, -2}, {-50, 10, 150, 110}};
  ::SetWindowPlacement(plain, &partly);
  ::GetWindowRect(plain, &r);
  EXPECT_EQ(r.left, -50);  // still seen in part: left where it was
  ::DestroyWindow(plain);
}

}  // namespace
