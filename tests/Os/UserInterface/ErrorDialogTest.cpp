// The accelerator filter against the shipped key tables, and the error dialog driven as a user would: by gravity, number, help button and closing.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "Os/Utils/CErrorDlg.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TTomeloKeyController.h"
#include "Platform/Gui/Input.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Media/Sound.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/SystemPictures.h"
#include "tests/support/HeldKeys.h"
#include "tests/support/MessageLog.h"

namespace tomelo::test {
namespace {

// The message is never posted; it goes straight to the filter, so window, time and position can
// stay empty.
MSG keyMessage(UINT message, UINT key) { return MSG{nullptr, message, key, 0, 0, {}}; }

// Needs a process with no CWinApp alive, which holds because the other tests keep theirs as a
// local or a fixture member. Note the last answer: without an application, focus counts as being
// in an edit field.
TEST(KeyController, WithoutAnApplicationNothingMatchesOrTranslates) {
  ASSERT_EQ(AfxGetApp(), nullptr);
  MSG msg = keyMessage(WM_KEYDOWN, VK_F5);
  EXPECT_FALSE(TTomeloKeyController::IsProhibitedAccel(&msg));
  EXPECT_FALSE(TTomeloKeyController::IsTOCKey(&msg));
  EXPECT_EQ(TTomeloKeyController::TranslateTOCAccelerator(nullptr, &msg), 0);
  EXPECT_TRUE(TTomeloKeyController::FocusInEdit());
}

TEST(KeyController, KeysMatchWithExactlyTheirModifiers) {
  // The filter finds nothing without an application object, so this one has to live for the whole
  // test.
  CWinApp app("Tomelo");
  HWND focus = ::CreateWindowEx(0, MessageLog::windowClass(), "focus", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  ::SetFocus(focus);
  // The last three columns are the expected answers of the prohibited, edition and contents
  // checks. Key down and key up both match while a character message does not, and an extra
  // modifier spoils a match: Control+N is prohibited, Control+Shift+N is not.
  struct Case {
    UINT message, key;
    std::initializer_list<UINT> held;
    int prohibited, edition, toc;
  } cases[] = {
      {WM_KEYDOWN, 'N', {VK_CONTROL}, 1, 0, 0},
      {WM_KEYUP, 'N', {VK_CONTROL}, 1, 0, 0},
      {WM_CHAR, 'N', {VK_CONTROL}, 0, 0, 0},
      {WM_KEYDOWN, 'N', {VK_CONTROL, VK_SHIFT}, 0, 0, 0},
      {WM_KEYDOWN, 'N', {}, 0, 0, 0},
      {WM_KEYDOWN, VK_F5, {}, 1, 0, 0},
      {WM_KEYDOWN, VK_F5, {VK_MENU}, 0, 0, 0},
      {WM_KEYDOWN, 'C', {VK_CONTROL}, 0, 1, 0},
      {WM_KEYDOWN, VK_DELETE, {VK_SHIFT}, 0, 1, 0},
      {WM_KEYDOWN, VK_UP, {}, 0, 0, 1},
      {WM_KEYDOWN, VK_UP, {VK_CONTROL}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The message carries no modifier state, so the keys are held separately, for this one case
    // only.
    HeldKeys held(c.held);
    MSG msg = keyMessage(c.message, c.key);
    EXPECT_EQ(TTomeloKeyController::IsProhibitedAccel(&msg), c.prohibited) << c.key << " " << c.message;
    EXPECT_EQ(TTomeloKeyController::IsEditionKey(&msg), c.edition) << c.key << " " << c.message;
    EXPECT_EQ(TTomeloKeyController::IsTOCKey(&msg), c.toc) << c.key << " " << c.message;
  }
  { TTomeloKeyController freed; }  // the copies go, and come back at the next test
  // The last case held Control, which would spoil the match for F5; this check therefore also
  // relies on the keys having been released at the end of the loop body.
  MSG f5 = keyMessage(WM_KEYDOWN, VK_F5);
  EXPECT_TRUE(TTomeloKeyController::IsProhibitedAccel(&f5));
  ::DestroyWindow(focus);
}

// ---- the error dialog ----

class ErrorDialog : public testing::Test {
 protected:
  // The application's own help path is kept aside while a fixed one is in place, so that the tests
  // can compare the full name of the opened page.
  ErrorDialog() {
    app.SetRegistryKey("Tomelo");
    ownHelpFile = app.m_pszHelpFilePath;
    app.m_pszHelpFilePath = "/opt/tomelo/TomeloHelp.chm";
  }
  // The body runs before the members are destroyed, so app goes away with the pointer it had at
  // first and not with a string literal.
  ~ErrorDialog() override {
    app.m_pszHelpFilePath = ownHelpFile;
    TPreferences::Purge();
  }
  // Sounds, help calls and message boxes are recorded for the whole process, so entries of earlier
  // tests have to go first.
  void SetUp() override {
    tomelo::media::ClearRecordedSounds();
    tomelo::help::ClearRecordedHelpCalls();
    tomelo::headless::ClearRecorded();
  }
  // The drivers refer to locals of the test body, which are gone by now.
  void TearDown() override { tomelo::gui::SetDialogDriver(nullptr); }

  static std::string text(HWND dialog, int id) {
    char buffer[256] = {};
    ::GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
  }
  static bool visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }
  // Keeps only the names of sounds that were started, in order, and drops other kinds of records.
  static std::vector<std::string> started() {
    std::vector<std::string> names;
    for (const auto& e : tomelo::media::RecordedSounds())
      if (e.what == "start") names.push_back(e.name);
    return names;
  }

  CWinApp app{"Tomelo"};
  LPCSTR ownHelpFile = nullptr;
};

// Gravity 7 stands for a value outside the known ones: the dialog still appears, with a neutral
// caption, no icon and no sound.
TEST_F(ErrorDialog, EachGravityHasItsIconCaptionAndSound) {
  struct Case {
    int gravity;
    LPCSTR icon;
    const char* caption;
    const char* sound;
  } cases[] = {
      {TErr::G_INF, IDI_ASTERISK, "Information", "#120"},
      {TErr::G_WAR, IDI_EXCLAMATION, "Warning", "#121"},
      {TErr::G_FAT, IDI_HAND, "Error", "#122"},
      {7, nullptr, "Message", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    tomelo::media::ClearRecordedSounds();
    // Without this flag a dialog that never came up would go unnoticed, because the checks inside
    // the driver would simply not run.
    bool driven = false;
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      driven = true;
      char caption[64] = {};
      ::GetWindowText(dialog, caption, sizeof caption);
      EXPECT_STREQ(caption, c.caption);
      auto shown = reinterpret_cast<HICON>(::SendDlgItemMessage(dialog, 1035, STM_GETICON, 0, 0));
      // System icons are shared, so loading the same one again gives the same handle and the two
      // can be compared directly.
      EXPECT_EQ(shown, c.icon ? ::LoadIcon(nullptr, c.icon) : nullptr);
      // Rules out that the comparison above passed because both handles were null.
      if (c.icon) {
        EXPECT_NE(shown, nullptr);
      }
    });
    CErrorDlg dialog(c.gravity, 42, "Title", "Description", "Correction");
    // The driver sends no closing command here, and the result must be IDOK all the same.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(driven);
    EXPECT_EQ(started(), c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
  }
}

// The number is padded to four digits, so 42 shows as 0042. The help button depends on the
// identifier alone: 1039 and 1174 have it, 1040 does not, though all are warnings.
TEST_F(ErrorDialog, TextsNumberAndHelpButtonFollowTheReport) {
  struct Case {
    int id;
    const char* description;
    const char* correction;
    const char* number;
    bool help;
  } cases[] = {
      {42, "What broke", "", "Message number 0042", false},
      {1039, "", "Do this", "Message number 1039", true},
      {1174, "x", "y", "Message number 1174", true},
      {1040, "x", "y", "Message number 1040", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      EXPECT_EQ(text(dialog, 1026), "The title");
      EXPECT_EQ(text(dialog, 1023), c.description);
      EXPECT_EQ(text(dialog, 1024), c.correction);
      // An empty text hides the control that belongs to it, so the first character decides the
      // expected visibility.
      EXPECT_EQ(visible(dialog, 1036), *c.description != 0);
      EXPECT_EQ(visible(dialog, 1037), *c.correction != 0);
      EXPECT_EQ(text(dialog, 1053), c.number);
      EXPECT_EQ(visible(dialog, 1151), c.help);
    });
    CErrorDlg dialog(TErr::G_WAR, c.id, "The title", c.description, c.correction);
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
}

// Goes through the dialog once for each way of closing; even IDCANCEL must come back from DoModal
// as IDOK.
TEST_F(ErrorDialog, TheHelpButtonOpensThePageOfTheIdentifierAndEveryCloseIsOk) {
  const UINT closings[] = {IDCANCEL, IDOK};
  for (UINT closing : closings) {
    tomelo::help::ClearRecordedHelpCalls();
    // Starts from a known folder, so that the change made by the help button can be seen at the
    // end of the round.
    ASSERT_EQ(::chdir("/"), 0);
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1151, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, 1151)));
      EXPECT_TRUE(::IsWindow(dialog));  // the dialog stays open
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(closing, BN_CLICKED), 0);
    });
    CErrorDlg dialog(TErr::G_WAR, 1039, "t", "d", "c");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    auto calls = tomelo::help::RecordedHelpCalls();
    // Exactly one call is expected, and the assertion also protects the index below.
    ASSERT_EQ(calls.size(), 1u);
    // In HTML Help's notation the page inside the help file follows "::/" and the name of the
    // window to show it in follows ">".
    EXPECT_EQ(calls[0].file, "/opt/tomelo/TomeloHelp.chm::/HELP_ERR_BAD_DB_SCHEMA_VERSION.htm>Wizard");
    EXPECT_EQ(calls[0].command, UINT(HH_DISPLAY_TOPIC));
    EXPECT_EQ(calls[0].caller, nullptr);
    char here[4096] = {};
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_NE(std::string(here), "/");  // the program folder became the current one
  }
}

// The identifier decides the route: with one the report opens the dialog, without one it goes to a
// plain message box.
TEST_F(ErrorDialog, AReportWithAnIdentifierShowsTheDialogAndNoBoxWhenItEndsWithOk) {
  bool driven = false;
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    driven = true;
    ::SendMessage(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  });
  // The driver closes with Escape and IDCANCEL; since the dialog turns this into IDOK, no message
  // box may follow.
  TL_TRACE(TErr::D_BOX, TErr::G_FAT, 1060);
  EXPECT_TRUE(driven);
  for (const auto& record : tomelo::headless::Recorded()) EXPECT_NE(record.kind, "MessageBox");
  // Without an identifier the box alone.
  driven = false;
  // The driver is still installed, so driven staying false shows that no dialog was opened this
  // time.
  TL_TRACE(TErr::D_BOX, TErr::G_INF, TErr::NO_ID, "plain %s", "text");
  EXPECT_FALSE(driven);
  auto records = tomelo::headless::Recorded();
  // back() on an empty list is undefined, so the test stops here if nothing was recorded.
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().kind, "MessageBox");
}

}  // namespace
}  // namespace tomelo::test
