// Page setup: sections split and joined, codes expanded for a page and for the samples, margins in the user's unit, code buttons, the browser's key lent for a print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Data/Models/TContentModel.h"
#include "Interface/Utils/CPageSetupDlg.h"
#include "Interface/Utils/TBrowserPageSetup.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"

namespace {

using tlgui::test::UtilsSession;

// Checks how page setup text travels from stored preferences through the dialog to the browser's
// registry key and back. The first tests call the static split, join and expand functions
// directly; the later ones run the dialog through run() or bracket a print with begin() and end().
// These six names serve both as preference names and as values in the browser's key. The fixture
// removes the preferences before and after each test, so whatever a test does not store shows its
// default. Preferences are also held in memory, so the store and read helpers purge them.
const char* const kNames[6] = {"header", "footer", "margin_top", "margin_bottom", "margin_left", "margin_right"};

// A locale variable set for one test and given back after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    // A variable that did not exist is removed again, since an empty one is not the same as none.
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

class PageSetup : public UtilsSession {
 protected:
  PageSetup() {
    TPreferences preferences("Interface\\PageSetup");
    for (const char* name : kNames) preferences.Remove(name);
    TPreferences::Purge();
  }
  ~PageSetup() override {
    TPreferences preferences("Interface\\PageSetup");
    for (const char* name : kNames) preferences.Remove(name);
    TPreferences::Purge();
  }

  static std::string stored(const char* name) {
    // Purged before reading, so the value comes from the store and not from memory.
    TPreferences::Purge();
    CString value;
    if (TPreferences("Interface\\PageSetup").GetString(name, value) != 0) return "absent";
    return std::string(value);
  }
  static void store(const char* name, const char* value) {
    TPreferences("Interface\\PageSetup").SetString(name, value);
    TPreferences::Purge();
  }

  // Runs the dialog, lets `drive` act on it, then presses OK (and Cancel when the validation's message kept it open).
  int run(const std::function<void(HWND)>& drive) {
    // The message count is taken after drive() has acted and before OK. If OK adds a message, the
    // dialog has refused the input and is still open, and without the Cancel DoModal() would not
    // return. The result therefore tells the two apart: IDOK for accepted, IDCANCEL for refused.
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      drive(dialog);
      const size_t boxes = tomelo::headless::Recorded().size();
      ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
      if (tomelo::headless::Recorded().size() > boxes) ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CPageSetupDlg dialog;
    return int(dialog.DoModal());
  }

  static std::string text(HWND dialog, int id) {
    char buffer[512] = "";
    ::GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
  }
};

TEST(PageSetupSections, SplitAndJoin) {
  struct Case {
    const char* text;
    std::vector<std::string> sections;  // "-" for a section the text does not give
  };
  // "&b" separates left, centre and right, and text after a third one is dropped, so
  // "L&bC&bR&bdropped" keeps L, C and R. "&&" is a literal ampersand, so the B in "A&&B" starts no
  // code. An empty section is reported as not present, as with the left one in "&bcentre", and a
  // lone ampersand at the end is plain text.
  const Case cases[] = {
      {"&k&b&b&g / &G", {"&k", "-", "&g / &G"}},
      {"all to the left", {"all to the left", "-", "-"}},
      {"A&&B", {"A&&B", "-", "-"}},
      {"L&bC&bR&bdropped&bdropped too", {"L", "C", "R"}},
      {"&bcentre", {"-", "centre", "-"}},
      {"ends in &", {"ends in &", "-", "-"}},
  };
  for (const Case& c : cases) {
    // Filled with a marker and false, so a section counts only if splitSections() sets its flag.
    CString sections[3] = {"-", "-", "-"};
    bool present[3] = {false, false, false};
    CPageSetupDlg::splitSections(c.text, sections, present);
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) got.push_back(present[i] ? std::string(sections[i]) : "-");
    EXPECT_EQ(got, c.sections) << c.text;
  }
  // Both separators are written even for empty sections, so a joined text always splits back into
  // the same places.
  EXPECT_EQ(std::string(CPageSetupDlg::joinSections("all", "", "")), "all&b&b");
  EXPECT_EQ(std::string(CPageSetupDlg::joinSections("A&&B", "c", "r")), "A&&B&bc&br");
}

TEST(PageSetupSections, HelpIdsFollowTheControlsInTheirOrder) {
  std::vector<std::pair<DWORD, DWORD>> pairs;
  // The table is a flat list of control and help id pairs that ends with two zeros; one zero alone
  // does not end it.
  for (const DWORD* p = CPageSetupDlg::helpIds(); p[0] || p[1]; p += 2) pairs.emplace_back(p[0], p[1]);
  ASSERT_EQ(pairs.size(), 29u);
  // Builds the help id from the top bit, 187 in the upper word and the item: 1200 gives
  // 0x80BB04B0. From control 1211 on the item is one less than the control, and 1228 stands before
  // 1227, so neither number can be worked out from the position. The margin fields 1206 to 1209
  // come last with their own numbers.
  auto help = [](DWORD item) { return 0x80000000u | (187u << 16) | item; };
  EXPECT_EQ(pairs[0], std::make_pair(DWORD(1066), DWORD(0x80000001)));
  EXPECT_EQ(pairs[1], std::make_pair(DWORD(1200), help(1200)));
  EXPECT_EQ(pairs[6], std::make_pair(DWORD(1205), help(1205)));
  EXPECT_EQ(pairs[7], std::make_pair(DWORD(1211), help(1210)));
  EXPECT_EQ(pairs[22], std::make_pair(DWORD(1226), help(1225)));
  EXPECT_EQ(pairs[23], std::make_pair(DWORD(1228), help(1227)));
  EXPECT_EQ(pairs[24], std::make_pair(DWORD(1227), help(1226)));
  EXPECT_EQ(pairs[25], std::make_pair(DWORD(1206), help(1206)));
  EXPECT_EQ(pairs[28], std::make_pair(DWORD(1209), help(1209)));
}

TEST_F(PageSetup, CodesExpandForThePagePrintedAndLeaveTheBrowsersOwn) {
  TModelPtr<TContentsBagModel> bag;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
  TModelPtr<TContentModel> content;
  // The address contains "a/..", so the &u row also shows that the shortened form is printed.
  content.Attach(bag->getContentForUrl("http://example.com/a/../b.htm"));
  p2_->setContent(content, false);
  // Belongs to no book, so the book title, page position and page count expand to nothing while
  // its own title still appears.
  TModelPtr<TPageModel> loose = newPage("loose");

  // Taken from the book itself, so the table does not depend on where the fixture puts the page.
  const std::string position = std::to_string(book_->getPagePosition(p2_));
  const std::string count = std::to_string(book_->getPageCount());
  struct Case {
    const char* text;
    TPageModel* page;
    std::string expected;
  };
  // Codes that the browser fills in, such as &d and &p, and unknown ones pass through unchanged,
  // and "&&" stays doubled because the browser reads the text again. For the same reason a lone
  // ampersand at the end is doubled. &w vanishes: "&w&wtitle" gives "title".
  const Case cases[] = {
      {"&K|&k|&g|&G", p2_, "Two chapters|p2|" + position + "|" + count},
      {"&K|&k|&g|&G", loose, "|loose||"},
      {"&u", p2_, "http://example.com/b.htm"},
      {"&u", p1_, ""},
      {"&w&wtitle", p2_, "title"},
      {"&d &D &T &p &P &b &&", p2_, "&d &D &T &p &P &b &&"},
      {"&x&1 kept", p2_, "&x&1 kept"},
      {"ends in &", p2_, "ends in &&"},
      {"&", nullptr, "&&"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(TBrowserPageSetup::expandCodes(c.text, c.page)), c.expected) << c.text;
  // The time comes from the clock, so only its form can be compared.
  EXPECT_TRUE(std::regex_match(std::string(TBrowserPageSetup::expandCodes("&t", p2_)),
                               std::regex("[01][0-9]:[0-5][0-9]:[0-5][0-9] [AP]M")));
}

TEST_F(PageSetup, TheSamplesShowTheCodesWithExampleValues) {
  CString book, page;
  book.LoadString(635);
  page.LoadString(636);
  ASSERT_FALSE(book.IsEmpty());
  // expandSample() is static but uses those texts, so this object must exist before the calls
  // below even though nothing else touches it.
  CPageSetupCodeEdit edit;  // loads the sample texts
  // A sample is shown as the finished line, so "&&" becomes one ampersand here, unlike in
  // expandCodes().
  EXPECT_EQ(std::string(CPageSetupCodeEdit::expandSample("A&&B")), "A&B");
  EXPECT_EQ(std::string(CPageSetupCodeEdit::expandSample("&K/&k &g/&G &p/&P&w&b")),
            std::string(book) + "/" + std::string(page) + " 1/5 1/2");
  EXPECT_TRUE(std::regex_match(std::string(CPageSetupCodeEdit::expandSample("&T")),
                               std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
  EXPECT_EQ(std::string(CPageSetupCodeEdit::expandSample("&q")), "&q");
}

TEST_F(PageSetup, TheDialogShowsTheSectionsAndSavesThemJoinedOnOk) {
  // Only the footer is stored, so the header fields show the default. The footer has no separator
  // and fills its left field alone.
  store("footer", "left only");
  std::vector<std::string> shown;
  EXPECT_EQ(run([&](HWND dialog) {
              // 1200 to 1202 are the header's left, centre and right fields, and 1203 to 1205 the
              // footer's.
              for (int id = 1200; id <= 1205; ++id) shown.push_back(text(dialog, id));
              shown.push_back(text(dialog, 1213));
              ::SetDlgItemText(dialog, 1201, "A&&B");
              // Read straight after the centre field is set, so the sample has to follow the text
              // without waiting for OK.
              shown.push_back(text(dialog, 1212));
            }),
            IDOK);
  EXPECT_EQ(shown, (std::vector<std::string>{"&k", "", "&g / &G", "left only", "", "", "1 / 5", "A&B"}));
  EXPECT_EQ(stored("header"), "&k&bA&&B&b&g / &G");
  // The stored form gains both separators even though the user left the footer alone.
  EXPECT_EQ(stored("footer"), "left only&b&b");
  EXPECT_EQ(stored("margin_left"), "0.7500");
}

TEST_F(PageSetup, MarginsShowInTheUsersUnitAndARefusedOneIsNotSaved) {
  struct Case {
    const char* locale;
    const char* shown;
    const char* typed;
    int answer;
    const char* saved;
  };
  // Margins are stored in inches with four decimals and shown in the user's unit: 0.75 times 25.4
  // is 19.05, and 100 divided by 25.4 is 3.9370. The limit applies to the number as typed, so 100
  // passes in either unit, while 100.5 millimetres is refused though it is under four inches.
  const Case cases[] = {
      {"de_DE.UTF-8", "19.05", "100", IDOK, "3.9370"},
      {"de_DE.UTF-8", "19.05", "100.5", IDCANCEL, "absent"},
      {"en_US.UTF-8", "0.75", "100", IDOK, "100.0000"},
      {"en_US.UTF-8", "0.75", "-1", IDCANCEL, "absent"},
  };
  for (const Case& c : cases) {
    // LC_ALL overrides LC_MEASUREMENT, so it has to be out of the way for the row's locale to
    // count.
    ScopedVariable all("LC_ALL", nullptr);
    ScopedVariable measurement("LC_MEASUREMENT", c.locale);
    std::string shown, caption;
    EXPECT_EQ(run([&](HWND dialog) {
                shown = text(dialog, 1208);
                caption = text(dialog, 1229);
                ::SetDlgItemText(dialog, 1206, c.typed);
              }),
              c.answer)
        << c.locale << " " << c.typed;
    EXPECT_EQ(shown, c.shown) << c.locale;
    EXPECT_NE(caption.find(std::string(c.locale)[0] == 'd' ? "millimetres" : "inches"), std::string::npos) << caption;
    EXPECT_EQ(stored("margin_left"), c.saved) << c.locale << " " << c.typed;
    if (c.answer == IDOK) {
      EXPECT_EQ(stored("margin_top"), "0.7500") << "the shown value goes back as it came";
    }
    // Removed after each row, because a refused row expects to find "absent" and the next one
    // expects the default to be shown.
    TPreferences("Interface\\PageSetup").Remove("margin_left");
    TPreferences("Interface\\PageSetup").Remove("margin_top");
    TPreferences::Purge();
  }
}

TEST_F(PageSetup, ACodeButtonGivesTheFocusBackAndReplacesTheSelectionAtRelease) {
  std::vector<std::string> seen;
  // The driver notes each state while the dialog is open, since its windows are gone when run()
  // returns; the list is compared as a whole afterwards.
  run([&](HWND dialog) {
    HWND edit = ::GetDlgItem(dialog, 1200), button = ::GetDlgItem(dialog, 1221), margin = ::GetDlgItem(dialog, 1206);
    seen.push_back(::IsWindowEnabled(button) ? "enabled" : "disabled");
    ::SetFocus(edit);
    seen.push_back(::IsWindowEnabled(button) ? "enabled" : "disabled");
    ::SendMessage(edit, EM_SETSEL, 0, 2);  // "&k"
    ::SetFocus(button);
    // The button hands the focus straight back, which keeps the edit's selection as the target for
    // the code.
    seen.push_back(::GetFocus() == edit ? "focus back" : "focus kept");
    seen.push_back(::IsWindowEnabled(button) ? "enabled" : "disabled");
    ::SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // The release at (2, 2) lies on the button, so "&K" replaces the selected "&k", and the sample
    // read next shows the book's example title. The next release, at x = 30000, is off the button
    // and must insert nothing.
    seen.push_back(text(dialog, 1200));
    seen.push_back(text(dialog, 1211));
    ::SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(30000, 2));
    seen.push_back(text(dialog, 1200));
    ::SetFocus(margin);
    // A margin field takes no codes, so the buttons are disabled while it has the focus.
    seen.push_back(::IsWindowEnabled(button) ? "enabled" : "disabled");
  });
  CString book;
  book.LoadString(635);
  // The dialog opens with the focus in its first tab stop, the header's left section: the buttons are enabled.
  EXPECT_EQ(seen, (std::vector<std::string>{"enabled", "enabled", "focus back", "enabled", "&K", std::string(book),
                                            "&K", "disabled"}));
  EXPECT_EQ(stored("header"), "&K&b&b&g / &G");
}

TEST_F(PageSetup, APrintLendsTheBrowsersKeyAndGivesBackTheValuesThatWerePresent) {
  TBrowserPageSetup setup;
  ASSERT_TRUE(setup.isAvailable());
  TRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, TBrowserPageSetup::kBrowserKey), ERROR_SUCCESS);
  CString before[6];
  // All six values are saved first, because the test changes the user's real browser key and
  // writes them back at the end.
  for (int i = 0; i < 6; ++i) key.QueryValue(before[i], kNames[i]);
  key.SetValue("browser header", "header");
  // One value is set and one deleted, so end() meets both a value to give back and one that was
  // absent before the print.
  key.DeleteValue("margin_top");
  store("header", "&k&b&w&b&&");
  store("margin_top", "2.0000");

  setup.setPage(p1_);
  setup.begin();
  EXPECT_EQ(setup.getState(), TBrowserPageSetup::kPrinting);
  CString value;
  key.QueryValue(value, "header");
  // The stored "&k&b&w&b&&" becomes "p1&b&b&&": the title goes in and &w disappears, while the
  // separators and the doubled ampersand are left for the browser.
  EXPECT_EQ(std::string(value), "p1&b&b&&");
  key.QueryValue(value, "footer");
  EXPECT_EQ(std::string(value), "&b&b&d - &p / &P") << "no content: no address";
  key.QueryValue(value, "margin_top");
  EXPECT_EQ(std::string(value), "2.0000");
  setup.end();
  EXPECT_EQ(setup.getState(), TBrowserPageSetup::kIdle);
  key.QueryValue(value, "header");
  EXPECT_EQ(std::string(value), "browser header");
  key.QueryValue(value, "footer");
  // The footer had not been changed by the test, so it must equal the value saved at the start.
  EXPECT_EQ(value, before[1]);
  key.QueryValue(value, "margin_top");
  EXPECT_EQ(std::string(value), "2.0000") << "an absent value stays as the print left it";

  setup.begin(p2_);
  key.QueryValue(value, "header");
  EXPECT_EQ(std::string(value), "p2&b&b&&") << "a given page replaces the held one";
  setup.end();
  for (int i = 0; i < 6; ++i) key.SetValue(static_cast<LPCSTR>(before[i]), kNames[i]);
}

}  // namespace
