// The application object: its switches, the document type's registry script, class registration, idle scripts and keys.
#include "tests/Main/MainTestSupport.h"

#include <climits>

#include "Os/Utils/TRegKey.h"
#include "Platform/Gui/Input.h"
#include "Platform/Win32/Module.h"
#include "tests/Os/Utils/ScriptsTest.h"
#include "tests/support/MessageLog.h"

using namespace tomelo::test;

namespace {

// One command line and what the parser should make of it. The arguments come without the program's
// name, and the first one labels a failure, so each case needs at least one.
struct Switches {
  std::vector<std::string> args;
  bool reg, unreg, safe, noBranding, noPhoto;
  CString file;
};

TEST(MainCommandLine, SwitchesInAnyCaseAfterADashOrASlash) {
  // The parser only records what it sees: with both registration switches both flags are set, and
  // the choice between them is made later by the application. A leading slash does not settle the
  // matter either: /home/ann/a.plx is taken as the file, while the unknown /other is neither a
  // flag nor a file.
  const Switches cases[] = {
      {{"/regserver"}, true, false, false, false, false, ""},
      {{"-RegServer"}, true, false, false, false, false, ""},
      {{"/UNREGSERVER"}, false, true, false, false, false, ""},
      {{"-unregserver", "/regserver"}, true, true, false, false, false, ""},
      {{"/SafeMode"}, false, false, true, false, false, ""},
      {{"/EXPORTNOBRANDING", "-exportnoauthorphoto"}, false, false, false, true, true, ""},
      {{"regserver", "/other"}, false, false, false, false, false, "regserver"},  // a plain word is a file
      {{"/home/ann/a.plx", "-safemode"}, false, false, true, false, false, "/home/ann/a.plx"},
  };
  for (const Switches& c : cases) {
    // The pointers lead into the strings of the case, which outlive the parsing; the cast is there
    // because argv takes non-const text.
    std::vector<char*> argv{const_cast<char*>("tomelo")};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    CWinApp::SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());
    CWinApp app("Tomelo");
    TMainCommandLineInfo info;
    app.ParseCommandLine(info);
    const std::string label = c.args[0];
    EXPECT_EQ(info.REGSERVER, c.reg) << label;
    EXPECT_EQ(info.UNREGSERVER, c.unreg) << label;
    EXPECT_EQ(info.SAFEMODE, c.safe) << label;
    EXPECT_EQ(info.EXPORTNOBRANDING, c.noBranding) << label;
    EXPECT_EQ(info.EXPORTNOAUTHORPHOTO, c.noPhoto) << label;
    EXPECT_EQ(info.m_strFileName, c.file) << label;
  }
  // The arguments are set for the whole process and the argv of the last round is gone, so they
  // are cleared for the tests that follow.
  CWinApp::SetCommandLineArguments(0, nullptr);
}

// Without a name the key's default value is read. The two markers keep a missing key apart from a
// missing value, so a failed comparison shows which of them it was.
std::string regValue(HKEY root, const std::string& key, LPCSTR name = nullptr) {
  TRegKey k;
  if (k.Open(root, key.c_str(), KEY_READ) != ERROR_SUCCESS) return "<no key>";
  CString v;
  return k.QueryValue(v, name) == ERROR_SUCCESS ? std::string(v) : std::string("<no value>");
}
bool keyExists(HKEY root, const std::string& key) {
  TRegKey k;
  return k.Open(root, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

// A null module stands for the running executable. That is the test program here, so the expected
// registry entries name it and not the real application.
std::string programFile() {
  char path[PATH_MAX] = "";
  GetModuleFileName(nullptr, path, sizeof path);
  return path;
}

class App : public MainStart {
 protected:
  // Plays one whole run of the program with the given arguments. They are taken by value because
  // argv needs writable strings that live until runProgram has returned.
  void run(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("tomelo")};
    for (std::string& a : args) argv.push_back(a.data());
    CWinApp::SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());
    status = app.runProgram();
    CWinApp::SetCommandLineArguments(0, nullptr);
  }
  // No run has ended yet; the tests expect 0 or 1, so -1 cannot pass for a result.
  int status = -1;
};

TEST_F(App, RegistrationSwitchesRegisterOrRemoveTheDocumentTypeAndEndWithoutAStart) {
  const std::string doc = "Tomelo.Tomelo.Document.1";
  const std::string clsid = "CLSID\\{7E00A100-7777-7777-829E-0060979B3BF2}";
  run({"-REGSERVER", "/unregserver"});  // both: only the registration runs
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(TSplashScreen::Recorded().empty());  // no start-up ran
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, ".plx"), doc);
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, doc), "Tomelo Document");
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, doc + "\\CLSID"), "{7E00A100-7777-7777-829E-0060979B3BF2}");
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, doc + "\\Shell\\open\\command"), programFile());
  // The shell puts the document's path in place of %1, so /b.plx arrives at the running program as
  // [open("/b.plx")], the form that its DDE server parses.
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, doc + "\\Shell\\open\\ddeexec"), "[open(\"%1\")]");
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, doc + "\\Shell\\open\\ddeexec\\application"), "Tomelo");
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, doc + "\\Shell\\open\\ddeexec\\topic"), "system");
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, "Tomelo.Tomelo.Document\\CurVer"), doc);
  // The number after the comma picks the icon within the program file.
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, clsid + "\\DefaultIcon"), programFile() + ",1");
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, clsid + "\\VersionIndependentProgID"), "Tomelo.Tomelo.Document");
  EXPECT_EQ(regValue(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Registered", "ShellFileTypes"), "true");

  run({"/UnRegServer"});
  EXPECT_EQ(status, 0);
  for (const std::string& gone : {std::string(".plx"), doc, std::string("Tomelo.Tomelo.Document"), clsid})
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, gone)) << gone;
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Registered"));
  // Removal must stop at the program's own keys. CLSID is shared with the classes of other
  // programs, and the settings key holds more than the registration mark.
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo"));
  EXPECT_TRUE(TSplashScreen::Recorded().empty());
}

TEST_F(App, AStartThatFailsEndsWithStatusOneAndRegistersTheDocumentTypeFirst) {
  allShipped();
  run({"/SAFEMODE", "-ExportNoBranding"});
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(app.safeModeOn());
  EXPECT_TRUE(app.getExportNoBranding());
  EXPECT_FALSE(app.getExportNoAuthorPhoto());
  EXPECT_TRUE(app.isFirstInstance);
  // The document type is there although the start failed, so registering it does not depend on the
  // steps that follow.
  EXPECT_EQ(regValue(HKEY_CLASSES_ROOT, ".plx"), "Tomelo.Tomelo.Document.1");
  // Unlike with the registration switches, the splash screen did come up, so the failure lies in
  // the start-up itself.
  EXPECT_FALSE(TSplashScreen::Recorded().empty());
  // The classes went with the exit, and the packs with the shut-down.
  EXPECT_FALSE(app.appClassRegistered);
  EXPECT_FALSE(app.popClassRegistered);
  EXPECT_EQ(app.getTopicsPopupPath(), nullptr);
  EXPECT_NE(logText().find("free Library"), std::string::npos);
}

TEST_F(App, ClassesAreRegisteredWithTheirFieldsAndAFailureIsLogged) {
  ASSERT_TRUE(app.registerAppClass());
  ASSERT_TRUE(app.registerPopClass());
  WNDCLASSA main{}, pop{};
  ASSERT_TRUE(GetClassInfo(AfxGetInstanceHandle(), "TomeloAppClassName", &main));
  ASSERT_TRUE(GetClassInfo(AfxGetInstanceHandle(), "TomeloPopClassName", &pop));
  const UINT style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
  EXPECT_EQ(main.style, style);
  EXPECT_EQ(pop.style, style);
  EXPECT_NE(main.hIcon, nullptr);  // icon 128 of the program
  EXPECT_EQ(pop.hIcon, nullptr);
  // Win32 takes a system colour as a class brush when one is added to its number, which keeps
  // colour 0 apart from a null brush. The popup class has a null brush, so Windows does not paint
  // its background.
  EXPECT_EQ(main.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_EQ(pop.hbrBackground, nullptr);
  EXPECT_NE(main.hCursor, nullptr);
  // The names are taken now, so these calls have to fail, and they produce the two log lines
  // checked below.
  EXPECT_FALSE(app.registerAppClass());  // already there
  EXPECT_FALSE(app.registerPopClass());
  EXPECT_NE(logText().find("App Class Registration Failed"), std::string::npos);
  EXPECT_NE(logText().find("Popup Class Registration Failed"), std::string::npos);
  // Window classes belong to the process, so they would otherwise still be taken when a later test
  // registers them.
  UnregisterClass("TomeloAppClassName", AfxGetInstanceHandle());
  UnregisterClass("TomeloPopClassName", AfxGetInstanceHandle());
}

TEST_F(App, TheFirstIdleScriptsRunOnce) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(registerTestScriptEngine(), S_OK);
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Script\\OnFirstIdle"), ERROR_SUCCESS);
  // The script is the data of the value and "first" is its name.
  ASSERT_EQ(key.SetValue("idle();", "first"), ERROR_SUCCESS);
  // The engine keeps what earlier tests of the process gave it: only what runs here counts.
  const size_t before = scriptsRun().size();
  // In MFC a true result asks for another idle call. The first call runs the script, and the next
  // two have nothing left to do.
  EXPECT_TRUE(app.OnIdle(1));
  EXPECT_FALSE(app.OnIdle(1));
  EXPECT_FALSE(app.OnIdle(1));
  std::vector<std::string> all = scriptsRun();
  // Compares only what was added since the count was taken: with 3 scripts before and 4 now, just
  // the element at index 3 is looked at. The min keeps the start inside the list should it have
  // become shorter.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()),
            std::vector<std::string>{"idle();"});
  key.Close();
  RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Script\\OnFirstIdle");
  CoUninitialize();
}

// The message names no window and is never posted; the tests hand it straight to
// PreTranslateMessage.
MSG keyDown(UINT key) {
  MSG m{};
  m.message = WM_KEYDOWN;
  m.wParam = key;
  return m;
}

// Keys held down as the window core saw them last.
void hold(std::initializer_list<UINT> keys, HWND focus) {
  // All three modifiers are let go first, so nothing held for the previous case leaks into this
  // one.
  for (UINT k : {VK_SHIFT, VK_CONTROL, VK_MENU}) tomelo::gui::injectKey(k, false);
  for (UINT k : keys) tomelo::gui::injectKey(k, true);
  (void)focus;
  pumpMessages();
}

TEST_F(App, ModifierKeysGiveSafeModeForCtrlAloneAndMarkShiftF1) {
  HWND w = CreateWindowEx(0, MessageLog::windowClass(), "focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50,
                          nullptr, nullptr, nullptr, nullptr);
  SetFocus(w);
  struct Case {
    std::initializer_list<UINT> keys;
    // A sum of bits: Ctrl alone gives 2, Shift adds 1 and Alt adds 4, so Ctrl with Alt gives 6 and
    // all three give 7.
    int modifiers;
  } cases[] = {{{}, 0}, {{VK_CONTROL}, 2}, {{VK_CONTROL, VK_SHIFT}, 3}, {{VK_CONTROL, VK_MENU}, 6},
               {{VK_SHIFT, VK_CONTROL, VK_MENU}, 7}};
  for (const Case& c : cases) {
    hold(c.keys, w);
    EXPECT_EQ(GetModifierKeys(), c.modifiers);
  }
  // The F1 message says nothing about Shift. The application has to take that from the keys held
  // down, which is why the same message gives another result further on.
  hold({VK_SHIFT}, w);
  MSG f1 = keyDown(VK_F1);
  app.PreTranslateMessage(&f1);
  EXPECT_TRUE(app.getHelpKeyPressed());
  // The mark stays until it is cleared, so without this line the second check would still see the
  // first key press.
  app.clearHelpKeyPressed();
  hold({}, w);
  app.PreTranslateMessage(&f1);
  EXPECT_FALSE(app.getHelpKeyPressed());
  DestroyWindow(w);
}

// Safe mode: the switch, or Ctrl held alone while the program starts.
TEST_F(App, SafeModeComesFromTheSwitchOrFromCtrlHeldAlone) {
  allShipped();
  HWND w = CreateWindowEx(0, MessageLog::windowClass(), "focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50,
                          nullptr, nullptr, nullptr, nullptr);
  SetFocus(w);
  struct Case {
    std::initializer_list<UINT> keys;
    std::vector<std::string> args;
    bool safe;
  } cases[] = {{{}, {}, false},
               {{VK_CONTROL}, {}, true},
               {{VK_CONTROL, VK_SHIFT}, {}, false},
               {{VK_CONTROL, VK_MENU}, {}, false},
               {{VK_SHIFT}, {"-safemode"}, true}};
  // All rows use the same application object, so the third one also shows that safe mode is worked
  // out anew in each run: it must be off again after the second row turned it on. In the last row
  // Shift does not cancel the switch.
  for (const Case& c : cases) {
    hold(c.keys, w);
    run(c.args);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(app.safeModeOn(), c.safe) << GetModifierKeys();
  }
  // The last row leaves Shift down, so the keys are let go before the window disappears.
  hold({}, w);
  DestroyWindow(w);
}

TEST_F(App, WhileTheConsoleExistsItsKeysSkipTheAccelerators) {
  HWND console = CreateWindowEx(0, MessageLog::windowClass(), "console", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                                nullptr, nullptr, nullptr);
  app.consoleWindow = console;
  MSG a = keyDown('A');
  // False means that the message was not consumed, so it goes on to the console in the normal way.
  EXPECT_FALSE(app.PreTranslateMessage(&a));
  EXPECT_EQ(app.consoleWindow, console);
  DestroyWindow(console);
  // The console is destroyed without telling the application, which still has to give up the dead
  // handle by the end of this key message.
  app.PreTranslateMessage(&a);
  EXPECT_EQ(app.consoleWindow, nullptr);
}

}  // namespace
