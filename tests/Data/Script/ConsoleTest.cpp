// The console over a registry of snippets: listing, loading (files too), saving, removing, runs and errors.
#include <gtest/gtest.h>

#include <fstream>

#include "Data/Script/TScriptConsole.h"
#include "Data/Script/TScriptGlobals.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Gui/Controls.h"
#include "Platform/MfcWin/ModalState.h"
#include "tests/Data/Script/ScriptSession.h"
#include "tests/support/TestHome.h"

namespace tlscript::test {
namespace {

using Boxes = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Each test gets a console window over four snippets, two in the snippet key itself and two in its
// subkey Startup.
class ConsoleTest : public ScriptSession {
 protected:
  ConsoleTest() {
    HKEY root = HKEY_CURRENT_USER;
    TRegKey key, sub;
    key.Create(root, kConsoleSnippetKey);
    // SetValue takes the content first and the name second, so the snippet is called alpha.
    key.SetValue("alert('a')", "alpha");
    key.SetValue("alert('ab')", "alphabet");
    file_ = tomelo::test::makeTempDir("console") + "/run.js";
    std::ofstream(file_) << "// TLScript\nalert('from file')";
    sub.Create(key, "Startup");
    // The value is the path of a script file instead of script text; the console is expected to
    // show the file's contents.
    sub.SetValue(file_.c_str(), "fileRun");
    sub.SetValue("alert('p')", "plain");
    site_ = new TScriptSite();
    // The engine comes first, then the globals, and the console is opened on a site that is ready
    // to run scripts.
    site_->CreateScriptEngine(0);
    CComPtr<IDispatch> globals;
    TScriptGlobals::Make(&globals);
    site_->AddGlobals(globals);
    window_ = TScriptConsole::Open(site_);
  }
  // The window goes before the site is released, because destroying it closes the site's engine. A
  // test may have destroyed it already, hence the check. The registry key is removed with its
  // subkeys, so no snippet reaches the next test.
  ~ConsoleTest() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    site_->Release();
    HKEY root = HKEY_CURRENT_USER;
    TRegKey key;
    if (key.Open(root, "Software\\Tomelo\\Tomelo") == ERROR_SUCCESS) key.RecurseDeleteKey("Script");
  }

  HWND combo() const { return GetDlgItem(window_, kConsoleSnippets); }
  Texts list() const {
    Texts out;
    const int n = int(SendMessage(combo(), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      SendMessage(combo(), CB_GETLBTEXT, WPARAM(i), LPARAM(text));
      out.push_back(text);
    }
    return out;
  }
  std::string edit() const {
    char text[1024] = {};
    GetDlgItemText(window_, kConsoleText, text, sizeof text);
    return text;
  }
  void type(const char* name, const char* text) {
    SetWindowText(combo(), name);
    SetDlgItemText(window_, kConsoleText, text);
  }
  // Sends the message a real button would send. SendMessage returns after the console has handled
  // it, so a test can check the result at once.
  void click(int id) { SendMessage(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(window_, id))); }
  void select(const std::string& entry) {
    // The exact search matters because alpha is also the beginning of alphabet; -1 starts it at
    // the top of the list.
    const int i = int(SendMessage(combo(), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(entry.c_str())));
    ASSERT_NE(i, CB_ERR) << entry;
    SendMessage(combo(), CB_SETCURSEL, WPARAM(i), 0);
    // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand; without it
    // the console would not load the snippet.
    SendMessage(window_, WM_COMMAND, MAKEWPARAM(kConsoleSnippets, CBN_SELCHANGE), LPARAM(combo()));
  }
  static std::string stored(const char* name) {
    HKEY root = HKEY_CURRENT_USER;
    TRegKey key;
    CString value;
    if (key.Open(root, kConsoleSnippetKey) != ERROR_SUCCESS || key.QueryValue(value, name) != ERROR_SUCCESS)
      return "<none>";
    return std::string(static_cast<LPCSTR>(value));
  }

  std::string file_;
  TScriptSite* site_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(ConsoleTest, ListsValuesThenSubkeyValuesAndLoadsThemFilesByTheirContents) {
  ASSERT_TRUE(IsWindow(window_));
  EXPECT_TRUE(IsWindowVisible(window_));
  // No parent means that the console is a top-level window.
  EXPECT_EQ(GetParent(window_), nullptr);
  EXPECT_EQ(list(), (Texts{"alpha", "alphabet", "Startup/fileRun", "Startup/plain"}));
  struct Case {
    const char* entry;
    const char* shown;
  };
  const Case cases[] = {{"Startup/plain", "alert('p')"},
                        {"Startup/fileRun", "// TLScript\nalert('from file')"},
                        {"alphabet", "alert('ab')"}};
  for (const Case& c : cases) {
    select(c.entry);
    EXPECT_EQ(edit(), c.shown) << c.entry;
  }
}

TEST_F(ConsoleTest, SavesUnderTheTypedNameWithThePrefixRuleAndRemoves) {
  struct Case {
    const char* name;
    const char* text;
    Texts list;
  };
  // The cases build on each other. "alph" is stored but gets no entry, because alpha begins with
  // it; "a/b" is new and goes to the end; the empty name changes nothing in the list.
  const Case cases[] = {
      {"alpha", "x = 1", {"alpha", "alphabet", "Startup/fileRun", "Startup/plain"}},
      {"alph", "x = 2", {"alpha", "alphabet", "Startup/fileRun", "Startup/plain"}},  // an entry begins with it
      {"a/b", "x = 3", {"alpha", "alphabet", "Startup/fileRun", "Startup/plain", "a/b"}},
      {"", "x = 4", {"alpha", "alphabet", "Startup/fileRun", "Startup/plain", "a/b"}},
  };
  for (const Case& c : cases) {
    type(c.name, c.text);
    click(kConsoleSave);
    EXPECT_EQ(list(), c.list) << c.name;
    if (*c.name) {
      EXPECT_EQ(stored(c.name), c.text) << c.name;
    }
  }
  EXPECT_EQ(stored("a/b"), "x = 3") << "a value of the snippet key itself";
  // Another entry is selected first, so that the text seen afterwards must have been loaded anew.
  select("alpha");
  select("a/b");
  EXPECT_EQ(edit(), "x = 3") << "loaded back from the value the save wrote";

  type("alphabet", "");
  click(kConsoleRemove);
  EXPECT_EQ(list(), (Texts{"alpha", "Startup/fileRun", "Startup/plain", "a/b"}));
  EXPECT_EQ(stored("alphabet"), "<none>");
  // x = 1 is what the first case saved under alpha.
  EXPECT_EQ(edit(), "x = 1") << "the first entry is selected and loaded";
}

TEST_F(ConsoleTest, RunsKeepDefinitionsAndErrorsAreBoxed) {
  // The variable is defined in one run and read in the next, so both runs must share one engine.
  type("", "var kept = 5;");
  click(IDOK);
  type("", "alert(kept)");
  click(IDOK);
  EXPECT_EQ(boxes(), (Boxes{"alert|5|0x0"}));
  // Cleared so that the box counted next can only come from the faulty script.
  tomelo::headless::ClearRecorded();
  type("", "var = ;");
  click(IDOK);
  ASSERT_EQ(boxes().size(), 1u);
  // The title and its separator are 21 characters; the message after them is left open.
  EXPECT_EQ(boxes()[0].substr(0, 21), "JScript Engine Error|");
}

TEST_F(ConsoleTest, IsDisabledDuringAModalStateAndClosingOnlyHides) {
  tomelo::mfc::BeginModalState();
  EXPECT_FALSE(IsWindowEnabled(window_));
  tomelo::mfc::EndModalState();
  EXPECT_TRUE(IsWindowEnabled(window_));
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_FALSE(IsWindowVisible(window_));
  // Destroying it closes the engine of its site.
  DestroyWindow(window_);
  CComBSTR text(u"1");
  // The site still exists, but with its engine closed even a trivial script is refused.
  EXPECT_EQ(site_->ParseAndRun(text), E_FAIL);
}

TEST_F(ConsoleTest, TheEngineShowsItOnItsOwnSiteAndHandsBackTheWindow) {
  // This engine is separate from the fixture's site_, and the test destroys the window handed back
  // by it.
  CComPtr<IScriptEngine> engine = newEngine();
  HWND shown = nullptr;
  ASSERT_EQ(engine->ShowConsole(&shown), S_OK);
  EXPECT_TRUE(IsWindowVisible(shown));
  EXPECT_EQ(GetParent(shown), nullptr);
  DestroyWindow(shown);
}

}  // namespace
}  // namespace tlscript::test
