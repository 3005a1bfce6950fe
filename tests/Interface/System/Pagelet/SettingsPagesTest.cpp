// The program's own pages shown by the pagelets: each preference page, the search page and a book's author page
// show their controls, and what is set on them reaches the preferences and the book through window.external.
#include <gtest/gtest.h>

#include <cctype>

#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

class SettingsPages : public BrowserPageletTest {
 protected:
  void SetUp() override {
    BrowserPageletTest::SetUp();
    ASSERT_EQ(com::registerServerModule(binDir() + "/TLScript.so", true), S_OK);
  }
  // The page shown as the preference page or system page of that identifier, loaded.
  ProbePagelet* show(const char* bookId, const char* pageId) {
    book_->setIdentifier(bookId);
    TModelPtr<TPageModel> page = addPage("internal://neutral/10015");
    page->setIdentifier(pageId);
    ProbePagelet* pagelet = hostPagelet(page);
    EXPECT_EQ(control(pagelet)->Load(), S_OK);
    pump();
    return pagelet;
  }
  // The value of a script expression in the page's window, as text.
  static std::string eval(TBaseWebBrowserPageletCtrl* pagelet, const std::string& expression) {
    return script(pagelet, "String(" + expression + ")");
  }
  // Statements run in the page's window: "done", or why not.
  static std::string run(TBaseWebBrowserPageletCtrl* pagelet, const std::string& statements) {
    return script(pagelet, "(function () { " + statements + "; return 'done'; })()");
  }
  static std::string script(TBaseWebBrowserPageletCtrl* pagelet, const std::string& code) {
    CComPtr<IDispatch> dispatch;
    if (!browserOf(pagelet) || FAILED(browserOf(pagelet)->get_Document(&dispatch))) return "<no document>";
    CComQIPtr<IHTMLDocument2> document(dispatch);
    CComPtr<IHTMLWindow2> window;
    if (!document || FAILED(document->get_parentWindow(&window)) || !window) return "<no window>";
    CComVariant result;
    CComBSTR text(com::toUtf16(code).c_str()), language(u"JScript");
    if (FAILED(window->execScript(text, language, &result))) return "<failed>";
    if (result.vt != VT_BSTR) return "<not text>";
    return com::toUtf8(std::u16string_view(result.bstrVal, SysStringLen(result.bstrVal)));
  }
};

// Each preference page: its heading, the controls it must have, then a setting changed on it, read back from the
// preferences, and shown again by a new load of the page.
TEST_F(SettingsPages, EachPreferencePageShowsItsControlsAndKeepsWhatIsSetOnIt) {
  struct Case {
    const char* id;
    const char* heading;
    std::vector<const char*> controls;
    const char* change;  // script run on the page
    const char* section;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"authorPref", "Author", {"userName", "userEmail", "userPhoto", "choosePhoto", "save"},
       "settings.fill('userName', 'Ann Reader'); settings.fill('userEmail', 'ann@example.org'); authorSave()",
       "Profile", "UserName", "Ann Reader"},
      {"documentPathPref", "Document folders", {"exportPath", "importPath", "photoPath", "newPagePath", "save"},
       "settings.fill('exportPath', '/tmp/exports'); foldersSave()", "Interface\\Wizard", "ExportPath", "/tmp/exports"},
      {"stretchPref", "Page size", {"stretchBook", "stretchBookStand"},
       "settings.check('stretchBook', true); stretchSave()", "Stretcher", "Book", "1"},
      {"soundPref", "Sounds", {"soundActive", "soundName"}, "settings.check('soundActive', false); soundSave()",
       "Interface\\Sound", "Active", "0"},
      {"indexPref", "Index", {"indexAutomatic"}, "settings.check('indexAutomatic', false); indexSave()", "Indexer",
       "AutomaticIndexation", "0"},
      {"lookPref", "Look", {"lookList", "look0", "useLook"}, "settings.check('look0', true); lookUse()",
       "Interface\\Skin", "Name", "HiTech"},
      {"languagePref", "Language", {"languageList", "useLanguage"}, "languageUse()", nullptr, nullptr, nullptr},
  };
  // The values the program's start writes when they are missing.
  TPreferences("Stretcher").SetInt("Book", 0);
  TPreferences("Interface\\Sound").SetInt("Active", 1);
  TPreferences("Indexer").SetInt("AutomaticIndexation", 1);
  for (const Case& c : cases) {
    ProbePagelet* pagelet = show("preferencesBook", c.id);
    EXPECT_EQ(eval(pagelet, "document.getElementsByTagName('H1')[0].innerText"), c.heading) << c.id;
    for (const char* id : c.controls) EXPECT_EQ(eval(pagelet, std::string("!!settings.byId('") + id + "')"), "true") << c.id << " " << id;
    EXPECT_EQ(run(pagelet, c.change), "done") << c.id;
    EXPECT_NE(eval(pagelet, "settings.byId('status').innerText"), "") << c.id;
    if (!c.section) continue;
    CString stored;
    int number = 0;
    // The switches are numbers, the rest texts.
    const bool isNumber = std::isdigit(static_cast<unsigned char>(c.expected[0])) != 0;
    if (isNumber && TPreferences(c.section).GetInt(c.value, number) == 0) stored.Format("%d", number);
    if (!isNumber) TPreferences(c.section).GetString(c.value, stored);
    EXPECT_STREQ(static_cast<LPCSTR>(stored), c.expected) << c.id;
  }
  // Read back by a page shown again.
  ProbePagelet* again = show("preferencesBook", "authorPref");
  EXPECT_EQ(eval(again, "settings.value('userName')"), "Ann Reader");
  EXPECT_EQ(eval(again, "settings.value('userEmail')"), "ann@example.org");
  ProbePagelet* stretch = show("preferencesBook", "stretchPref");
  EXPECT_EQ(eval(stretch, "settings.checked('stretchBook')"), "true");
  TPreferences("Stretcher").SetInt("Book", 0);
  TPreferences("Interface\\Sound").SetInt("Active", 1);
  TPreferences("Indexer").SetInt("AutomaticIndexation", 1);
  TPreferences("Profile").Remove("UserName");
  TPreferences("Profile").Remove("UserEmail");
}

// The languages page lists the installed languages but the neutral pack, the current one marked.
TEST_F(SettingsPages, TheLanguagePageListsTheLanguagesButTheNeutralPack) {
  ProbePagelet* pagelet = show("preferencesBook", "languagePref");
  const std::string list = eval(pagelet, "settings.byId('languageList').innerText");
  EXPECT_NE(list.find("(in use)"), std::string::npos) << list;
  EXPECT_EQ(list.find("NEU"), std::string::npos) << list;
}

// The search page sends the words typed to the search address through the desktop's opener, and nothing without
// words.
TEST_F(SettingsPages, TheSearchPageOpensTheTypedWordsInTheWebBrowser) {
  std::vector<std::vector<std::string>> started;
  shell::SetLauncher([&](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    return 0;
  });
  ProbePagelet* pagelet = show("surfBook", "searchWeb");
  EXPECT_EQ(eval(pagelet, "document.getElementsByTagName('H1')[0].innerText"), "Search the Web");
  EXPECT_EQ(run(pagelet, "searchWeb()"), "done");
  EXPECT_EQ(eval(pagelet, "settings.byId('status').innerText"), "Type the words to look for first.");
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(run(pagelet, "settings.fill('searchWords', ' tall ships & sails '); searchWeb()"), "done");
  shell::SetLauncher(nullptr);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://duckduckgo.com/?q=tall%20ships%20%26%20sails"}));
}

// A book's author page: the book's name, and the author's details read from and written to the book.
TEST_F(SettingsPages, TheAuthorPageOfABookEditsItsAuthor) {
  TModelPtr<TPageModel> first;
  first.Attach(book_->getPageBeforeSummaryAt(1));
  ASSERT_TRUE(first) << "the book has no author page";
  auto* pagelet = hostPagelet<TPropertyPageletCtrl>(first);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  EXPECT_EQ(eval(pagelet, "settings.byId('bookName').innerText"), "Showcase");
  EXPECT_EQ(run(pagelet, "settings.fill('authorName', 'Bo'); settings.fill('authorEmail', 'bo@example.org'); authorPageSave()"),
            "done");
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book_->getProperty("Author Properties"));
  ASSERT_TRUE(author);
  CString name, email;
  author->getString("Name", name);
  author->getString("EMail", email);
  EXPECT_STREQ(static_cast<LPCSTR>(name), "Bo");
  EXPECT_STREQ(static_cast<LPCSTR>(email), "bo@example.org");
  pump();
  EXPECT_EQ(eval(pagelet, "settings.value('authorName')"), "Bo");
}

}  // namespace
}  // namespace tomelo::test
