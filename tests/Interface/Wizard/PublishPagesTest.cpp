// The publish wizard's site and content pages against the real publisher (the folder provider and a WebDAV server
// on 127.0.0.1): each page's controls and checks, the site created off the user-interface thread with the sheet
// frozen meanwhile, the address rules that keep a book and its site's password on the site, and a real Web book
// generated from a fixture book and unpacked file by file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Data/Models/TChapterModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishBookAudience.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishDataGeneration.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishExportInfo.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishNewServerDescr.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishNewServerIdent.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishServerSelection.h"
#include "Interface/Wizard/PropertyDlg/TPublishLinkWnd.h"
#include "Interface/Wizard/PropertyDlg/TPublisherSites.h"
#include "Os/Utils/CErrorDlg.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Publish/SiteStore.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/BookPress/LoopbackServers.h"
#include "tests/Interface/Wizard/WizardSession.h"

namespace {

namespace fs = std::filesystem;
using wizard::test::TestPage;
using wizard::test::WizardSession;
using Selection = CPropPagePublishServerSelection;
using Descr = CPropPagePublishNewServerDescr;
using Ident = CPropPagePublishNewServerIdent;
using Audience = CPropPagePublishBookAudience;
using Generation = CPropPagePublishDataGeneration;

// Reads in binary mode so that two files compare byte for byte. A file that cannot be opened gives
// an empty string and no error, so a comparison of contents says something only when the files'
// names have been compared as well.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The address rules every site page relies on; the folder typed on the site page must keep the book, and the
// site's user name and password, on the site's own scheme, host, port and path.
TEST(PublisherSites, ATargetStaysOnItsSitesSchemeHostPortAndPath) {
  // The folder column is what a user types after choosing the site, and target is the address the
  // two make together. A null target leaves the combined text unchecked and tests only the
  // verdict, as in the row with the escaped dots.
  struct Case {
    const char* site;
    const char* folder;
    const char* target;
    bool stays;
  } cases[] = {
      {"http://h.example/dav/", "", "http://h.example/dav/", true},
      {"http://h.example/dav/", "books", "http://h.example/dav/books", true},
      {"http://h.example/dav/", "a/b/", "http://h.example/dav/a/b/", true},
      {"http://H.Example:80/dav/", "x", "http://h.example:80/dav/x", true},
      {"http://h.example/dav/", "../other", "http://h.example/other", false},
      {"http://h.example/dav/", "/elsewhere", "http://h.example/elsewhere", false},
      {"http://h.example/dav/", "http://evil.example/dav/", "http://evil.example/dav/", false},
      {"http://h.example/dav/", "https://h.example/dav/", "https://h.example/dav/", false},
      {"http://h.example/dav/", "http://h.example:8080/dav/", "http://h.example:8080/dav/", false},
      {"http://h.example/dav/", "ftp://h.example/dav/", "ftp://h.example/dav/", false},
      {"http://h.example/dav/", "http://h.example/davx/", "http://h.example/davx/", false},
      {"http://h.example/dav/", "http://h.example/dav/%2e%2e/x", nullptr, false},
      {"ftp://f.example/pub/", "site", "ftp://f.example/pub/site", true},
      {"file://localhost/srv/books/", "one", "file://localhost/srv/books/one", true},
  };
  for (const Case& c : cases) {
    const CString target = TPublisherSites::Combine(c.site, c.folder);
    if (c.target) {
      EXPECT_STREQ(target, c.target) << c.folder;
    }
    // The site is passed as written and the target as combined. In the row with H.Example:80 the
    // two differ in the case of the host and still count as the same site. The row with /davx/
    // shows that the path has to match as a folder: it begins with the same letters as /dav/ but
    // lies outside it.
    EXPECT_EQ(TPublisherSites::StaysOnSite(c.site, target), c.stays) << c.site << " + " << c.folder;
  }
  for (auto [text, web] : {std::pair{"http://h.example/", true}, {"ftp://f/", true}, {"file://localhost/x/", true},
                           {"file:///x/", false}, {"h.example/dav", false}, {"", false}, {"mailto:a@b.c", false}})
    EXPECT_EQ(TPublisherSites::IsWebAddress(text), web) << text;
  EXPECT_STREQ(TPublisherSites::WithSlash("ftp://f/pub"), "ftp://f/pub/");
  // A final backslash already counts as an ending, so no "/" is put after it.
  EXPECT_STREQ(TPublisherSites::WithSlash("ftp://f/pub\\"), "ftp://f/pub\\");
}

// The link picture opens Web addresses only, and only through the desktop's opener.
TEST(PublishLink, OnlyAWebAddressGoesToTheOpenerAndTheHandFollowsTheCursorSize) {
  for (auto [given, shown] : {std::pair{"www.tomelo.example/redirect/x.asp?a=1", "https://www.tomelo.example/redirect/x.asp?a=1"},
                              {"http://h.example/x", "http://h.example/x"}, {"https://h.example/", "https://h.example/"},
                              {"file:///etc/passwd", ""}, {"javascript:alert(1)", ""}, {"ftp://h/x", ""}, {"", ""}})
    EXPECT_STREQ(TPublishLinkWnd::BrowsableAddress(given), shown) << given;
  EXPECT_NE(TPublishLinkWnd::HandCursorOfSize(32), nullptr);
  EXPECT_NE(TPublishLinkWnd::HandCursorOfSize(16), nullptr);
  // A size without a hand of its own gives null and not the nearest cursor, so a caller has to be
  // ready for null.
  EXPECT_EQ(TPublishLinkWnd::HandCursorOfSize(24), nullptr);
  // The check stops at "Lang=", which leaves the value after it free to change with the program's
  // language.
  const std::string link = static_cast<LPCSTR>(TPublishLinkWnd::LinkAddress());
  EXPECT_NE(link.find("/redirect/WhereToPublish.asp?Lang="), std::string::npos) << link;
}

// The publish wizard's pages in a sheet of the publish kind over the real publisher, the page after the generation
// stood for by a test page; the sites, their passwords and the profiles' settings are gone before and after.
class PublishPages : public WizardSession {
 protected:
  // Sites are cleared first, so that what an interrupted run left behind does not show up in the
  // lists. The checks are EXPECT and not ASSERT because a constructor cannot return early with a
  // fatal failure; if the publisher cannot be created, publisher_ stays null and the destructor
  // allows for that.
  PublishPages() {
    forgetSites();
    EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The class is looked up by its CLSID on the next line, so the module that serves it has to be
    // registered before.
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/BookPress.so", true), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_SimplePublisher, nullptr, CLSCTX_INPROC_SERVER, IID_ISimplePublisher,
                               reinterpret_cast<void**>(&publisher_)),
              S_OK);
    folder_ = tomelo::test::makeTempDir("sites");
    tomelo::headless::SetAnswerer(nullptr);
    tomelo::headless::ClearRecorded();
  }
  // The publisher is released before CoUninitialize, because COM may unload the server's module
  // there and a later Release would run in code that is gone. The answerer is taken off as well,
  // so that one test's answers do not reach the next.
  ~PublishPages() override {
    if (publisher_) publisher_->Release();
    forgetSites();
    tomelo::headless::SetAnswerer(nullptr);
    CoUninitialize();
  }
  // Profile settings are removed by site name, so the sites have to be listed before their
  // registry key is deleted. The fixed names catch settings that belong to no listed site, such as
  // "Gone". The result of unlink is ignored, since a missing password file is the state wanted.
  void forgetSites() {
    for (const tomelo::publish::Site& site : tomelo::publish::ListSites()) TWebPublisherProfileExtension(site.name.c_str()).Remove();
    for (const char* name : {"Alpha", "Beta", "Dav", "Gone", "Home", "Broken", "Fake"}) TWebPublisherProfileExtension(name).Remove();
    TWebPublisherProfileExtension::SetLastUsedWebPublisherProfileName("");
    RegDeleteTree(HKEY_CURRENT_USER, tomelo::publish::kSitesKey);
    unlink(tomelo::publish::PasswordFilePath().c_str());
  }
  // A site of the folder provider under the test's folder.
  std::string folderSite(const char* name, const char* password = "") {
    const std::string root = folder_ + "/" + name;
    fs::create_directories(root);
    const std::string url = "file://localhost" + root + "/";
    EXPECT_EQ(publisher_->CreateFullSite(CComBSTR(name), CComBSTR(url.c_str()), CComBSTR("ann"), CComBSTR(password)), S_OK);
    // Anything recorded during the creation is dropped, so takeBoxes and takeMessageBoxes report
    // only what the pages show later.
    tomelo::headless::ClearRecorded();
    // The site's address as the publisher keeps it.
    return "file://" + root + "/";
  }

  // The sheet of the publish kind with the six pages and a stand-in for the completion page.
  struct Sheet {
    explicit Sheet(ISimplePublisher* publisher)
        : selection(&sheet), descr(&sheet), ident(&sheet), info(&sheet), audience(&sheet), generation(&sheet),
          after(IDD_TEST_PAGE_A, &sheet, &calls, "after") {
      sheet.m_nWizardKind = CPropSheetTavu::KIND_PUBLISH;
      // Finish starts disabled, which buttons() writes as the small f in strings such as "bNf"; a
      // capital letter stands for an enabled button.
      sheet.m_bFinishEnabled = 0;
      // The sheet borrows the publisher without a lasting reference: the test with GatedPublisher
      // expects the count back at 1 while its Sheet still exists. The publisher therefore has to
      // outlive the Sheet, and is declared before it there.
      sheet.m_pPublisher = publisher;
      // The order of this list is the order of the wizard's pages: 181, 182, 183, 169, 186, 184
      // and then the test page. From 181, Next goes straight to 169, and the two new-site pages
      // 182 and 183 are reached through the New site button.
      for (CPropPageIndirect* page : std::initializer_list<CPropPageIndirect*>{&selection, &descr, &ident, &info,
                                                                             &audience, &generation, &after})
        sheet.AddWizardPage(page);
    }
    // The sheet and the call list stand before the pages because members are built in the order of
    // declaration and the pages are given their addresses. They are destroyed in reverse, so the
    // pages go while the sheet still exists.
    CPropSheetTavu sheet{"PropSheetTavu", nullptr};
    std::vector<std::string> calls;
    Selection selection;
    Descr descr;
    Ident ident;
    CPropPagePublishExportInfo info;
    Audience audience;
    Generation generation;
    TestPage after;
  };

  // Runs the sheet; the script sees the sheet, every other dialog is answered by its default button.
  static INT_PTR runSheet(Sheet& s, const std::function<void(HWND)>& script) {
    // The driver holds the sheet and the script by reference, so it is taken off before this
    // function returns. DoModal comes back only once the sheet is closed, which is why each script
    // ends by pressing Cancel, on its early exit too.
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      if (dialog == s.sheet.m_hWnd) script(dialog);
    });
    const INT_PTR result = s.sheet.DoModal();
    tomelo::gui::SetDialogDriver(nullptr);
    return result;
  }
  // The error boxes shown since the last call (on any thread), by message identifier: each box says the
  // correction text of its identifier.
  static std::vector<int> takeBoxes() {
    // Identifiers are collected in the order of the records, and a box shown twice is listed
    // twice, so comparing with a list of one also proves that it came once. A box whose identifier
    // is missing from the list below goes unnoticed; a new check needs its number added there.
    std::vector<int> ids;
    for (const auto& r : tomelo::headless::Recorded()) {
      for (int id : {1024, 1230, 1147, 1150, 1153, 1156, 1159, 1162, 1165, 1168, 1195}) {
        CString correction;
        // The correction text is the string two above the identifier: for box 1147 it is string
        // 1149.
        correction.LoadString(static_cast<UINT>(id + 2));
        // A string that fails to load would be empty, and an empty text is found in any record;
        // the test for emptiness keeps such an identifier from matching everything.
        if (!correction.IsEmpty() && r.text.find(static_cast<LPCSTR>(correction)) != std::string::npos) ids.push_back(id);
      }
    }
    tomelo::headless::ClearRecorded();
    return ids;
  }
  // The texts of the program's own message boxes shown since the last call (not the publishing service's).
  static std::vector<std::string> takeMessageBoxes() {
    std::vector<std::string> texts;
    for (const auto& r : tomelo::headless::Recorded())
      if (r.kind == "MessageBox" && r.caption != "Web Publishing") texts.push_back(r.text);
    // Both take functions empty the whole record, not only the entries they report. Calling one
    // therefore discards what the other would have returned, so a test has to choose the one it
    // needs after each step.
    tomelo::headless::ClearRecorded();
    return texts;
  }
  // The pump after the press handles the messages a page posts to itself. The generation page
  // depends on it, since its work is posted and only starts when the queue is dispatched.
  static void next(HWND sheet) {
    press(sheet, ID_WIZNEXT);
    pump();
  }
  static void back(HWND sheet) {
    press(sheet, ID_WIZBACK);
    pump();
  }
  static void setText(CWnd& page, int id, const char* text) { ::SetDlgItemText(page.m_hWnd, id, text); }
  // Writes the entries joined by "|" with a star after the selected one: Alpha and Beta with Beta
  // chosen give "Alpha|Beta*". Without a selection GetCurSel gives -1, which equals no index, and
  // no star appears.
  static std::string comboEntries(CComboBox& combo) {
    std::string out;
    for (int i = 0; i < combo.GetCount(); ++i) {
      CString entry;
      combo.GetLBText(i, entry);
      out += std::string(i ? "|" : "") + static_cast<LPCSTR>(entry) + (i == combo.GetCurSel() ? "*" : "");
    }
    return out;
  }
  // Sends the page the notification a button gives when pressed, and nothing more. The check mark
  // of a box does not change through it, so a test that unticks a box sets the mark itself first.
  static void click(CWnd& page, int id) {
    ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, id)));
    pump();
  }

  // This is the fixture's own reference, given back in the destructor; it is null when the
  // creation failed.
  ISimplePublisher* publisher_ = nullptr;
  std::string folder_;
};

// The site page as the user meets it: no site, the last used one, one that has gone, and the folder typed.
TEST_F(PublishPages, TheSitePageListsTheSitesPreselectsTheLastUsedOneAndShowsTheTargetAsTheFolderIsTyped) {
  struct Seen {
    std::string entries, target, path;
    bool pathEnabled;
    UINT activeAfterNext;
  };
  auto look = [&](Sheet& s, HWND shown) {
    // The controls are read before Next, while the page is as the user first meets it, and the
    // active page is read before Cancel, because the sheet's windows are gone after that.
    Seen seen{comboEntries(s.selection.m_comboSites), text(s.selection.m_hWnd, Selection::IDC_TARGET_URL),
              text(s.selection.m_hWnd, Selection::IDC_SITE_PATH),
              ::IsWindowEnabled(::GetDlgItem(s.selection.m_hWnd, Selection::IDC_SITE_PATH)) != FALSE, 0};
    next(shown);
    seen.activeAfterNext = activeId(s.sheet);
    press(shown, IDCANCEL);
    return seen;
  };
  {  // no site at all
    Sheet s(publisher_);
    Seen seen;
    runSheet(s, [&](HWND shown) { seen = look(s, shown); });
    // The star shows that the placeholder is itself the selected entry. A selection alone thus
    // does not mean that a site is chosen, and Next has to tell the two apart and answer with the
    // box.
    EXPECT_EQ(seen.entries, "(no site yet: press New site)*");
    EXPECT_EQ(seen.target, "(choose a site)");
    EXPECT_FALSE(seen.pathEnabled);
    EXPECT_EQ(seen.activeAfterNext, 181u);
    EXPECT_EQ(takeBoxes(), std::vector<int>{Selection::IDM_NO_SITE_CHOSEN});
  }
  const std::string alpha = folderSite("Alpha"), beta = folderSite("Beta");
  {  // the last used site, named in another case, is chosen
    TWebPublisherProfileExtension::SetLastUsedWebPublisherProfileName("BETA");
    Sheet s(publisher_);
    Seen seen;
    runSheet(s, [&](HWND shown) { seen = look(s, shown); });
    EXPECT_EQ(seen.entries, "Alpha|Beta*");
    EXPECT_EQ(seen.target, beta);
    EXPECT_TRUE(seen.pathEnabled);
    EXPECT_EQ(seen.activeAfterNext, 169u) << "the new-site pages are skipped";
    // The sheet takes the name as the site has it and not as the settings spelled it: "BETA" was
    // stored as last used and "Beta" is what the later pages get.
    EXPECT_STREQ(s.sheet.m_strSiteName, "Beta");
    EXPECT_TRUE(takeBoxes().empty());
  }
  {  // a last used site that has gone is forgotten and the first site chosen
    TWebPublisherProfileExtension::SetLastUsedWebPublisherProfileName("Gone");
    Sheet s(publisher_);
    Seen seen;
    runSheet(s, [&](HWND shown) { seen = look(s, shown); });
    EXPECT_EQ(seen.entries, "Alpha*|Beta");
    EXPECT_EQ(seen.target, alpha);
    // The text starts as "?" so that an empty result proves the stored name was read back empty,
    // and was not simply left untouched.
    CString last = "?";
    TWebPublisherProfileExtension::GetLastUsedWebPublisherProfileName(last);
    EXPECT_TRUE(last.IsEmpty()) << static_cast<LPCSTR>(last);
  }
  {  // the folder updates the target at every keystroke; choosing another site empties it
    Sheet s(publisher_);
    std::vector<std::string> targets;
    std::string pathAfterChoice;
    runSheet(s, [&](HWND shown) {
      // Each text replaces the whole field, and the target is read after each one without pressing
      // Next, so only the field's own change notification can have updated it.
      for (const char* typed : {"b", "bo", "books/"}) {
        setText(s.selection, Selection::IDC_SITE_PATH, typed);
        targets.push_back(text(s.selection.m_hWnd, Selection::IDC_TARGET_URL));
      }
      // Selecting an entry from code sends the page no notification, so the one that a user's
      // choice would cause is sent by hand on the next line.
      s.selection.m_comboSites.SetCurSel(1);
      ::SendMessage(s.selection.m_hWnd, WM_COMMAND, MAKEWPARAM(Selection::IDC_SITES, CBN_SELENDOK),
                    reinterpret_cast<LPARAM>(s.selection.m_comboSites.m_hWnd));
      pathAfterChoice = text(s.selection.m_hWnd, Selection::IDC_SITE_PATH);
      targets.push_back(text(s.selection.m_hWnd, Selection::IDC_TARGET_URL));
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(targets, (std::vector<std::string>{alpha + "b", alpha + "bo", alpha + "books/", beta}));
    EXPECT_EQ(pathAfterChoice, "");
    EXPECT_TRUE(s.sheet.m_strSitePath.IsEmpty());
  }
}

// A folder that leads off the site is refused with the two addresses said; one under the site goes on.
TEST_F(PublishPages, AFolderLeadingOffTheSiteIsRefusedAndOneUnderItGoesOn) {
  const std::string alpha = folderSite("Alpha");
  // The second number tells the outcome: 181 is the site page, where a refused folder leaves the
  // user, and 169 is the export information that follows an accepted one.
  struct Case {
    const char* folder;
    UINT active;
  } cases[] = {{"../Beta", 181}, {"file://localhost/etc/", 181}, {"http://127.0.0.1/", 181}, {"one/two", 169}};
  for (const Case& c : cases) {
    // A fresh sheet for each folder keeps the previous case's typed path and chosen site out of
    // the next.
    Sheet s(publisher_);
    UINT active = 0;
    runSheet(s, [&](HWND shown) {
      setText(s.selection, Selection::IDC_SITE_PATH, c.folder);
      next(shown);
      active = activeId(s.sheet);
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(active, c.active) << c.folder;
    const auto shown = takeMessageBoxes();
    if (c.active == 181) {
      ASSERT_EQ(shown.size(), 1u) << c.folder;
      EXPECT_NE(shown[0].find("leads away from the site"), std::string::npos) << shown[0];
      EXPECT_NE(shown[0].find(alpha), std::string::npos) << shown[0];
    } else {
      EXPECT_TRUE(shown.empty()) << c.folder;
      // The sheet keeps the folder as it was typed, not the combined address; the audience page
      // later adds it to the browsing address in its proposal.
      EXPECT_STREQ(s.sheet.m_strSitePath, c.folder);
    }
  }
}

// Removing a site asks first; a yes removes it with its stored password and its profile settings.
TEST_F(PublishPages, RemovingASiteAsksFirstAndTakesItsPasswordAndSettingsAlong) {
  folderSite("Alpha", "alpha-secret");
  folderSite("Beta", "beta-secret");
  TWebPublisherProfileExtension("Alpha").SetBrowsingBaseUrl("http://alpha.example/");
  // The refusal has to run first: it must leave Alpha with its password and settings, and the
  // second round then needs that same site in order to remove it.
  for (int answer : {IDNO, IDYES}) {
    // The low four bits of a message box's style say which buttons it has. Only a yes/no question
    // gets the answer under test, and another box is closed with OK.
    tomelo::headless::SetAnswerer([answer](const tomelo::headless::ModalRecord& r) {
      return (r.style & 0xF) == MB_YESNO ? answer : IDOK;
    });
    Sheet s(publisher_);
    std::string entries, target;
    runSheet(s, [&](HWND shown) {
      // No site is chosen beforehand: the fixture clears the last used name, so the page
      // preselects the first site, which is Alpha.
      click(s.selection, Selection::IDC_REMOVE_SITE);
      entries = comboEntries(s.selection.m_comboSites);
      target = text(s.selection.m_hWnd, Selection::IDC_TARGET_URL);
      press(shown, IDCANCEL);
    });
    const auto asked = takeMessageBoxes();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Remove the site \"Alpha\""), std::string::npos) << asked[0];
    CString browsing;
    TWebPublisherProfileExtension("Alpha").GetBrowsingBaseUrl(browsing);
    bool exists = false;
    tomelo::publish::SiteExists("Alpha", exists);
    if (answer == IDNO) {
      EXPECT_EQ(entries, "Alpha*|Beta");
      EXPECT_TRUE(exists);
      EXPECT_EQ(tomelo::publish::SitePassword("Alpha"), "alpha-secret");
      EXPECT_STREQ(browsing, "http://alpha.example/");
    } else {
      // With Alpha gone, the remaining site is selected by the page itself and the target follows
      // it, so the address shown does not go on naming a removed site.
      EXPECT_EQ(entries, "Beta*");
      EXPECT_EQ(target, "file://" + folder_ + "/Beta/");
      EXPECT_FALSE(exists);
      EXPECT_EQ(tomelo::publish::SitePassword("Alpha"), "");
      EXPECT_TRUE(browsing.IsEmpty());
      EXPECT_EQ(tomelo::publish::SitePassword("Beta"), "beta-secret");
    }
  }
}

// The description and identification pages' checks in order, each box with its field; a site made on a WebDAV
// server then chosen on the site page with its browsing address kept.
TEST_F(PublishPages, NewSitePagesCheckTheirFieldsThenCreateTheSiteAndComeBackToTheSitePage) {
  // This site is there for the name check: "home" is refused as taken because of "Home", so names
  // are compared without regard to case.
  folderSite("Home");
  tomelo::test::DavServer dav;
  // missing() returns a text naming what the server lacks on this machine; the test is skipped
  // with that text before the server is started.
  if (!tomelo::test::DavServer::missing().empty()) GTEST_SKIP() << tomelo::test::DavServer::missing();
  // The user and password given to the server are the ones typed on the identification page
  // further down, so the creation can log in.
  ASSERT_TRUE(dav.start(tomelo::test::makeTempDir("dav-root"), "ann", "dav-secret", "basic"));
  // Each row has exactly one bad field and names the box and the control that must have the focus
  // afterwards. The other fields are acceptable, so the box can only come from the check that the
  // row is for.
  struct Case {
    const char* name;
    const char* posting;
    const char* browsing;
    int box;
    int focused;
  } descrCases[] = {
      {"", "http://h/", "", Descr::IDM_NO_NAME, Descr::IDC_NAME},
      {"home", "http://h/", "", Descr::IDM_NAME_TAKEN, Descr::IDC_NAME},
      {"Dav", "127.0.0.1/dav", "", Descr::IDM_BAD_POSTING_URL, Descr::IDC_POSTING_URL},
      {"Dav", "file:///srv/", "", Descr::IDM_BAD_POSTING_URL, Descr::IDC_POSTING_URL},
      {"Dav", "http://h/", "somewhere", Descr::IDM_BAD_BROWSING_URL, Descr::IDC_BROWSING_URL},
  };
  Sheet s(publisher_);
  std::vector<std::string> seen;
  std::string postingAfter, browsingAfter;
  bool passwordsHidden = false;
  std::vector<std::string> entries;
  runSheet(s, [&](HWND shown) {
    click(s.selection, Selection::IDC_NEW_SITE);
    seen.push_back("new site -> " + std::to_string(activeId(s.sheet)) + " " + buttons(shown));
    for (const Case& c : descrCases) {
      setText(s.descr, Descr::IDC_NAME, c.name);
      setText(s.descr, Descr::IDC_POSTING_URL, c.posting);
      setText(s.descr, Descr::IDC_BROWSING_URL, c.browsing);
      next(shown);
      const std::vector<int> boxes = takeBoxes();
      const bool focused = ::GetFocus() == ::GetDlgItem(s.descr.m_hWnd, c.focused);
      // The number is -1 when no box or more than one was shown, so each expected string also
      // states that a single box appeared.
      seen.push_back(std::to_string(activeId(s.sheet)) + " box " + std::to_string(boxes.size() == 1 ? boxes[0] : -1) +
                     (focused ? " focused" : " elsewhere"));
    }
    // A posting address without its final "/" gets one; an empty browsing address is accepted.
    setText(s.descr, Descr::IDC_NAME, "Dav");
    setText(s.descr, Descr::IDC_POSTING_URL, (dav.url() + "books").c_str());
    setText(s.descr, Descr::IDC_BROWSING_URL, "http://readers.example/books");
    next(shown);
    postingAfter = static_cast<LPCSTR>(s.sheet.m_strNewSiteUrl);
    browsingAfter = static_cast<LPCSTR>(s.sheet.m_strNewSiteBrowsingUrl);
    seen.push_back(std::to_string(activeId(s.sheet)));
    passwordsHidden = (::GetWindowLong(::GetDlgItem(s.ident.m_hWnd, Ident::IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD) &&
                      (::GetWindowLong(::GetDlgItem(s.ident.m_hWnd, Ident::IDC_CONFIRM), GWL_STYLE) & ES_PASSWORD);
    setText(s.ident, Ident::IDC_USER, "ann");
    setText(s.ident, Ident::IDC_PASSWORD, "dav-secret");
    setText(s.ident, Ident::IDC_CONFIRM, "Dav-secret");  // differs in case only
    next(shown);
    const std::vector<int> boxes = takeBoxes();
    seen.push_back(std::to_string(activeId(s.sheet)) + " box " + std::to_string(boxes.size() == 1 ? boxes[0] : -1));
    setText(s.ident, Ident::IDC_CONFIRM, "dav-secret");
    // This press creates the site and returns only when the work is over, so the active page and
    // the list can be read straight after it. Success leads back to the site page and not on to
    // the next page in the list.
    next(shown);
    seen.push_back(std::to_string(activeId(s.sheet)) + " " + buttons(shown));
    entries.push_back(comboEntries(s.selection.m_comboSites));
    entries.push_back(text(s.selection.m_hWnd, Selection::IDC_TARGET_URL));
    press(shown, IDCANCEL);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"new site -> 182 BNf", "182 box 1147 focused", "182 box 1150 focused",
                                            "182 box 1153 focused", "182 box 1153 focused", "182 box 1195 focused",
                                            "183", "183 box 1024", "181 bNf"}));
  EXPECT_EQ(postingAfter, dav.url() + "books/");
  EXPECT_EQ(browsingAfter, "http://readers.example/books/");
  EXPECT_TRUE(passwordsHidden);
  // Home was created first and still stands second, so the list goes by name and not by age. The
  // star on Dav shows that the new site is selected on return.
  EXPECT_EQ(entries, (std::vector<std::string>{"Dav*|Home", dav.url() + "books/"}));
  EXPECT_STREQ(s.sheet.m_strSiteName, "Dav");
  // The new-site fields are emptied once the site exists, so the password does not stay in the
  // sheet and another new site would start blank.
  EXPECT_TRUE(s.sheet.m_strNewSitePassword.IsEmpty() && s.sheet.m_strNewSiteName.IsEmpty() && !s.sheet.m_bNewSite);
  CString browsing;
  TWebPublisherProfileExtension("Dav").GetBrowsingBaseUrl(browsing);
  EXPECT_STREQ(browsing, "http://readers.example/books/");
  EXPECT_EQ(tomelo::publish::SitePassword("Dav"), "dav-secret");
}

// Back from the description clears every new-site field; a creation the publisher refuses shows its text in box
// 1159 and the wizard goes back to the site page with no site chosen.
TEST_F(PublishPages, BackClearsTheNewSiteAndAFailedCreationShowsThePublishersText) {
  Sheet s(publisher_);
  std::vector<std::string> fields;
  UINT afterFailure = 0;
  runSheet(s, [&](HWND shown) {
    click(s.selection, Selection::IDC_NEW_SITE);
    setText(s.descr, Descr::IDC_NAME, "Broken");
    // The description page lets this scheme pass, since it is written as a full address. The
    // refusal comes only when the publisher is asked to create the site, which is the failure this
    // test needs.
    setText(s.descr, Descr::IDC_POSTING_URL, "gopher://h.example/");
    next(shown);
    back(shown);  // 183 -> 182
    back(shown);  // 182 -> 181
    fields = {static_cast<LPCSTR>(s.sheet.m_strNewSiteName), static_cast<LPCSTR>(s.sheet.m_strNewSiteUrl),
              std::to_string(s.sheet.m_bNewSite), std::to_string(activeId(s.sheet))};
    click(s.selection, Selection::IDC_NEW_SITE);
    // The control is read here, not only the sheet's fields, to prove that the page shows itself
    // blank again when it is entered a second time.
    fields.push_back(text(s.descr.m_hWnd, Descr::IDC_NAME));
    setText(s.descr, Descr::IDC_NAME, "Broken");
    setText(s.descr, Descr::IDC_POSTING_URL, "gopher://h.example/");
    next(shown);
    // User and password are left empty; two empty passwords agree, so the identification page has
    // nothing to refuse and goes on to the creation.
    next(shown);  // creates: the provider refuses the scheme
    afterFailure = activeId(s.sheet);
    fields.push_back(comboEntries(s.selection.m_comboSites));
    press(shown, IDCANCEL);
  });
  EXPECT_EQ(fields, (std::vector<std::string>{"", "", "0", "181", "", "(no site yet: press New site)*"}));
  EXPECT_EQ(afterFailure, 181u);
  EXPECT_EQ(takeBoxes(), std::vector<int>{Ident::IDM_CREATION_FAILED});
  EXPECT_TRUE(s.sheet.m_strSiteName.IsEmpty());
  // Starts as true so that the expected false has to come from SiteExists.
  bool exists = true;
  tomelo::publish::SiteExists("Broken", exists);
  EXPECT_FALSE(exists);
}

// A publisher that creates sites on the thread that calls it, after the test has looked at the sheet.
class GatedPublisher : public ISimplePublisher {
 public:
  // Hands itself out for whatever interface is asked, without looking at the identifier. That is
  // enough here because the same object has to answer the sheet's thread and the worker's.
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = this;
    AddRef();
    return S_OK;
  }
  // The count starts at 1 for the test's own reference and is atomic because two threads use the
  // object. Release does not delete at zero, since the publisher lives on the test's stack.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Version(BSTR*) override { return E_NOTIMPL; }
  // Detach passes the string's ownership to the caller, who frees it by the usual rule for a BSTR;
  // the wrapper would otherwise free it on leaving the function. The names and addresses of sites
  // below are handed out in the same way.
  STDMETHODIMP get_LastErrorString(BSTR* text) override {
    *text = CComBSTR("The gate refused the site.").Detach();
    return S_OK;
  }
  STDMETHODIMP get_LastErrorCode(LONG* code) override {
    *code = succeed ? 0 : -1;
    return S_OK;
  }
  STDMETHODIMP get_IsTomeloCode(LONG* own) override {
    *own = 0;
    return S_OK;
  }
  // There is no site until the creation succeeds and exactly one, "Fake", afterwards. The site
  // page therefore finds the new site when it lists them again, and finds an empty list after a
  // refusal.
  STDMETHODIMP get_NbSites(LONG* count) override {
    *count = created ? 1 : 0;
    return S_OK;
  }
  STDMETHODIMP get_SiteNames(LONG, BSTR* name) override {
    *name = CComBSTR("Fake").Detach();
    return S_OK;
  }
  STDMETHODIMP get_SiteURLs(LONG, BSTR* url) override {
    *url = CComBSTR("http://fake.example/").Detach();
    return S_OK;
  }
  STDMETHODIMP get_CheckSystem(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateSite(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteSite(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP SiteExists(BSTR, LONG* exists) override {
    *exists = created;
    return S_OK;
  }
  STDMETHODIMP PostDir(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP CreateFullSite(BSTR, BSTR, BSTR, BSTR) override {
    // Notes the calling thread, then waits until Frozen::look opens the gate. The gate is opened
    // from a timer on the interface thread, so a wizard that waited without dispatching messages
    // would hang here instead of passing.
    thread = std::this_thread::get_id();
    while (!opened.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    created = succeed;
    // A refusal is S_FALSE, which the SUCCEEDED macro accepts. A caller has to compare with S_OK
    // or ask for the last error to notice it.
    return succeed ? S_OK : S_FALSE;
  }
  STDMETHODIMP FullPostDir(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectSite(BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP DisconnectSite(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP PostFile(BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP PostErrorString(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP NewPostDir(BSTR, BSTR, LONG*) override { return E_NOTIMPL; }

  std::atomic<int> refs{1};
  std::atomic<bool> opened{false};
  bool succeed = true;
  bool created = false;
  std::thread::id thread;
};

// What the user-interface thread sees while the worker creates the site: set by a timer the wait dispatches.
struct Frozen {
  // A timer procedure gets no pointer of its own from SetTimer, so the running round is found
  // through this static.
  static Frozen* current;
  // Kills its timer first so that it looks once, then writes the state in a fixed order: Back,
  // Next, Finish and Cancel, the system menu, and the three fields of the identification page,
  // with E for enabled and d for disabled.
  static void CALLBACK look(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    Frozen& f = *current;
    f.dispatchedOn = std::this_thread::get_id();
    for (int button : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL})
      f.state += ::IsWindowEnabled(::GetDlgItem(f.sheet, button)) ? 'E' : 'd';
    f.state += (::GetWindowLong(f.sheet, GWL_STYLE) & WS_SYSMENU) ? " menu" : " no menu";
    for (int edit : {Ident::IDC_USER, Ident::IDC_PASSWORD, Ident::IDC_CONFIRM})
      f.state += ::IsWindowEnabled(::GetDlgItem(f.page, edit)) ? 'E' : 'd';
    // This lets CreateFullSite go on and so ends the wait. It comes after the state is complete,
    // so what was noted belongs to the time when the creation was still held.
    f.publisher->opened = true;
  }
  HWND sheet = nullptr, page = nullptr;
  GatedPublisher* publisher = nullptr;
  std::string state;
  std::thread::id dispatchedOn;
};
Frozen* Frozen::current = nullptr;

TEST_F(PublishPages, TheSiteIsCreatedOffTheInterfaceThreadWhileTheSheetIsFrozenAndComesBackAfterBothOutcomes) {
  for (bool succeed : {true, false}) {
    GatedPublisher publisher;
    // Set before the sheet runs, because the worker reads it when the gate opens.
    publisher.succeed = succeed;
    Sheet s(&publisher);
    Frozen frozen;
    frozen.publisher = &publisher;
    Frozen::current = &frozen;
    std::string before, after;
    runSheet(s, [&](HWND shown) {
      // The system menu is added so that there is one to take away; without it "no menu" would be
      // seen whether or not the wizard froze the sheet.
      s.sheet.ModifyStyle(0, WS_SYSMENU);
      click(s.selection, Selection::IDC_NEW_SITE);
      setText(s.descr, Descr::IDC_NAME, "Fake");
      setText(s.descr, Descr::IDC_POSTING_URL, "http://fake.example/");
      next(shown);
      // The windows are stored now, and the timer is started before the second Next: that press
      // does not return until look has run and used them.
      frozen.sheet = shown;
      frozen.page = s.ident.m_hWnd;
      before = buttons(shown);
      ::SetTimer(nullptr, 0, 20, &Frozen::look);
      next(shown);  // waits for the worker, dispatching the timer
      after = buttons(shown) + (::IsWindowEnabled(::GetDlgItem(shown, IDCANCEL)) ? "C" : "c") +
              ((s.sheet.GetStyle() & WS_SYSMENU) ? " menu" : " no menu");
      // The fields are on the identification page, which is no longer the active one, but each
      // window keeps its own enabled state. The page must not stay frozen, as the user can come
      // back to it for another site.
      for (int edit : {Ident::IDC_USER, Ident::IDC_PASSWORD, Ident::IDC_CONFIRM})
        after += ::IsWindowEnabled(::GetDlgItem(s.ident.m_hWnd, edit)) ? 'E' : 'd';
      press(shown, IDCANCEL);
    });
    // Read in look's order, the text is four disabled buttons, no system menu and three disabled
    // fields.
    EXPECT_EQ(frozen.state, "dddd no menuddd") << succeed;
    EXPECT_EQ(frozen.dispatchedOn, std::this_thread::get_id()) << "the wait dispatches the interface thread's messages";
    // A default thread identifier means that CreateFullSite was not called. Without this check the
    // next one would pass as well, since the default also differs from this thread.
    EXPECT_NE(publisher.thread, std::thread::id());
    EXPECT_NE(publisher.thread, std::this_thread::get_id()) << "the site is created on a worker thread";
    EXPECT_EQ(before, "BNf");
    EXPECT_EQ(after, "bNfC menuEEE") << succeed << " (the site page is the sheet's first)";
    EXPECT_EQ(takeBoxes(), succeed ? std::vector<int>{} : std::vector<int>{Ident::IDM_CREATION_FAILED});
    EXPECT_STREQ(s.sheet.m_strSiteName, succeed ? "Fake" : "");
    EXPECT_EQ(publisher.refs.load(), 1) << "the worker's reference is given back";
  }
  // The last round's object is gone, so the static must not go on pointing to it.
  Frozen::current = nullptr;
}

// The export information: defaults 25, both boxes off give 1, and a box the page leaves disabled sets no bit.
TEST_F(PublishPages, TheExportInformationStoresItsBitsAndNoneOfADisabledBox) {
  folderSite("Alpha");
  // The options are a sum of bits. With both boxes off 1 remains, with only the stickers on it is
  // 9, so they count 8, and with the stickers' box disabled it is 17, so the highlights count 16.
  // Everything on gives 1 + 8 + 16 = 25.
  struct Case {
    std::vector<int> clicks;
    bool disableStickers;
    int options;
    std::string summary;
  } cases[] = {
      {{}, false, 25, "The Web book\r\nStickers: yes\r\nHighlights: yes\r\n\r\n"},
      {{CPropPagePublishExportInfo::IDC_STICKERS, CPropPagePublishExportInfo::IDC_HIGHLIGHTS}, false, 1,
       "The Web book\r\nStickers: no\r\nHighlights: no\r\n\r\n"},
      {{CPropPagePublishExportInfo::IDC_HIGHLIGHTS}, false, 9, "The Web book\r\nStickers: yes\r\nHighlights: no\r\n\r\n"},
      {{}, true, 17, "The Web book\r\nStickers: yes\r\nHighlights: yes\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Sheet s(publisher_);
    std::string summary;
    UINT active = 0;
    runSheet(s, [&](HWND shown) {
      next(shown);  // 181 -> 169
      // The mark is cleared before the click is sent, because the click only notifies the page and
      // leaves the mark as it is.
      for (int id : c.clicks) {
        ::CheckDlgButton(s.info.m_hWnd, id, BST_UNCHECKED);
        click(s.info, id);
      }
      if (c.disableStickers) ::EnableWindow(::GetDlgItem(s.info.m_hWnd, CPropPagePublishExportInfo::IDC_STICKERS), FALSE);
      CString text;
      // The summary goes by the check marks alone: in the last case the stickers' box is disabled
      // but still ticked, so the text says yes while the stored options leave its bit out.
      s.info.AppendSummary(text);
      summary = static_cast<LPCSTR>(text);
      next(shown);
      active = activeId(s.sheet);
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(s.sheet.m_nPublishOptions, c.options) << c.clicks.size() << c.disableStickers;
    EXPECT_EQ(summary, c.summary);
    EXPECT_EQ(active, 186u);
  }
}

// The audience page: the proposal from the site's profile or from its posting address, stored back as the
// profile's root only in the second case; without a mail program the announcement is off; the address is checked.
TEST_F(PublishPages, TheAudiencePageProposesTheBrowsingAddressAndChecksIt) {
  const std::string alpha = folderSite("Alpha");
  struct Case {
    const char* profileBase;
    const char* folder;
    const char* typed;  // null: the proposal kept
    bool mail;
    std::string proposed;
    std::string storedBase;
    UINT active;
    std::string controls;  // start page, announce, address: checked/enabled
  } cases[] = {
      {"http://readers.example/alpha/", "vol1", nullptr, true, "http://readers.example/alpha/vol1", "http://readers.example/alpha/", 184, "C E|C E|E"},
      {nullptr, "vol1", "http://readers.example/vol1/", true, alpha + "vol1", "http://readers.example/", 184, "C E|C E|E"},
      {nullptr, "", "not an address", true, alpha, "", 186, "C E|C E|E"},
      {nullptr, "", "http://readers.example/alpha/", false, alpha, "http://readers.example/", 184, "C E|u d|d"},
  };
  for (const Case& c : cases) {
    // Each accepted address may leave a base in the profile, and the next case would then take its
    // proposal from there, so the settings are removed first.
    TWebPublisherProfileExtension("Alpha").Remove();
    if (c.profileBase) TWebPublisherProfileExtension("Alpha").SetBrowsingBaseUrl(c.profileBase);
    const char* path = getenv("PATH");
    // The value is copied at once, because the pointer from getenv may no longer hold after setenv
    // changes the variable.
    const std::string savedPath = path ? path : "";
    if (!c.mail) setenv("PATH", folder_.c_str(), 1);  // no xdg-email: no mail program
    // The search path is changed only around this line, so the page has to look for the mail
    // program while it is being built. A look-up made later, when the page is shown, would see the
    // restored path.
    Sheet s(publisher_);
    if (!c.mail) setenv("PATH", savedPath.c_str(), 1);
    std::string proposed, controls;
    UINT active = 0;
    runSheet(s, [&](HWND shown) {
      setText(s.selection, Selection::IDC_SITE_PATH, c.folder);
      next(shown);  // -> 169
      next(shown);  // -> 186
      proposed = text(s.audience.m_hWnd, Audience::IDC_BROWSING_URL);
      for (int id : {Audience::IDC_START_PAGE, Audience::IDC_ANNOUNCE, Audience::IDC_BROWSING_URL}) {
        if (id != Audience::IDC_START_PAGE) controls += "|";
        if (id != Audience::IDC_BROWSING_URL) controls += ::IsDlgButtonChecked(s.audience.m_hWnd, id) ? "C " : "u ";
        controls += ::IsWindowEnabled(::GetDlgItem(s.audience.m_hWnd, id)) ? "E" : "d";
      }
      // Setting the text works on a disabled field too, which is how the last case can enter an
      // address although the page has turned the field off.
      if (c.typed) setText(s.audience, Audience::IDC_BROWSING_URL, c.typed);
      next(shown);
      active = activeId(s.sheet);
      // Leaves before the generation starts.
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(proposed, c.proposed);
    EXPECT_EQ(controls, c.controls) << c.proposed;
    EXPECT_EQ(active, c.active) << c.proposed;
    EXPECT_EQ(takeBoxes(), c.active == 186 ? std::vector<int>{Audience::IDM_BAD_URL} : std::vector<int>{});
    CString base;
    TWebPublisherProfileExtension("Alpha").GetBrowsingBaseUrl(base);
    EXPECT_STREQ(base, c.storedBase.c_str()) << c.proposed;
    if (!c.mail) {
      EXPECT_EQ(s.sheet.m_bAnnounceByMail, 0);
    }
  }
}

// A real book made into the published Web book: the unpacked folder holds exactly the zip's members with their
// bytes; the bar goes up to 80 in the export and on to 100 in the unpacking; the book is reused after Back and Next,
// and Back from the generation removes it, the next one made in the first free numbered folder again.
TEST_F(PublishPages, TheWebBookIsGeneratedOnceUnpackedFileByFileReusedAndRemovedOnBack) {
  folderSite("Alpha");
  // The look and language the Web book takes its files from, as the program's settings name them; the catalogues of
  // packs are read again from them, and again once the settings are gone after the test.
  struct PackSettings {
    PackSettings() {
      // The settings hold paths relative to the folder of the running program, so the test takes
      // that folder from the system and works out the way to the packs: from /b/tests to
      // /b/Languages it is ../Languages.
      const fs::path exe = fs::canonical("/proc/self/exe").parent_path(), bin = tomelo::test::binDir();
      TPreferences("Interface\\Language").SetString("RelativePath", fs::relative(bin / "Languages", exe).c_str());
      TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
      TPreferences("Interface\\Skin").SetString("RelativePath", fs::relative(bin / "Skins", exe).c_str());
      TPreferences("Interface\\Skin").SetString("Name", "HiTech");
      TLooksInfo().Clear();
      TLanguagesInfo().Clear();
    }
    ~PackSettings() {
      for (const char* section : {"Interface\\Language", "Interface\\Skin"})
        for (const char* name : {"RelativePath", "LangId", "Name"}) TPreferences(section).Remove(name);
      TLooksInfo().Clear();
      TLanguagesInfo().Clear();
    }
  } packs;
  const fs::path bin = tomelo::test::binDir();
  // Loaded as a data file, the library serves only its resources, and none of its code is run.
  HINSTANCE english = LoadLibraryEx((bin / "Languages/English.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // The count before the addition is the place the library will take, and it is what RemoveLibrary
  // needs at the end. It holds only as long as no library before it is removed in between.
  const int englishAt = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(english);
  TModelPtr<TBookModel> book = newBook("Field notes");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  TModelPtr<TChapterModel> chapter;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true));
  chapter->setTitle("Birds");
  summary->addPage(chapter, true);
  for (const char* title : {"Herons", "Owls"}) {
    TModelPtr<TPageModel> page;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
    page->setTitle(title);
    chapter->addPage(page, true);
  }
  TPtrArray books;
  books.add(book);

  Sheet s(publisher_);
  s.sheet.m_pBooks = &books;
  // The bar's positions, as the page sets them.
  static std::vector<int>* positions = nullptr;
  // The replacement window procedure is a lambda without captures, as only that converts to a
  // plain function pointer. What it needs, the list and the bar's former procedure, therefore has
  // to be static.
  static WNDPROC barProc = nullptr;
  std::vector<int> seen, firstRun;
  positions = &seen;
  std::vector<std::string> zips, folders;
  std::vector<UINT> active;
  std::string unpackedMismatch;
  bool removedOnBack = false;
  runSheet(s, [&](HWND shown) {
    next(shown);  // -> 169
    next(shown);  // -> 186
    setText(s.audience, Audience::IDC_BROWSING_URL, "http://readers.example/");
    next(shown);  // -> 184
    // The bar is hooked only now, because its page has just been reached and the generation has
    // not begun, so no position of the first run is missed.
    HWND bar = ::GetDlgItem(s.generation.m_hWnd, Generation::IDC_PROGRESS);
    barProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(
        bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
          if (m == PBM_SETPOS && positions) positions->push_back(static_cast<int>(wp));
          // The message goes on to the former procedure, so the bar behaves as usual while it is
          // being recorded.
          return ::CallWindowProc(barProc, w, m, wp, lp);
        })));
    next(shown);  // posts the generation, which presses Next itself
    pump();
    active.push_back(activeId(s.sheet));
    zips.push_back(static_cast<LPCSTR>(s.sheet.m_strPublishZip));
    folders.push_back(static_cast<LPCSTR>(s.sheet.m_strPublishFolder));
    // Without a folder there is nothing to compare. The script still has to press Cancel before it
    // returns, or the sheet would stay open.
    if (folders[0].empty()) {
      ADD_FAILURE() << "no Web book was made";
      press(shown, IDCANCEL);
      return;
    }
    // Every member of the zip, and nothing else, in the unpacked folder, byte for byte.
    std::set<std::string> members;
    const std::string listing = tomelo::test::makeTempDir("listing") + "/members";
    // The listing gives one name a line, with a "/" at the end of a folder's name. Folders are
    // left out below, because only regular files are collected from the unpacked side.
    std::system(("unzip -Z1 '" + zips[0] + "' > '" + listing + "'").c_str());
    std::ifstream lines(listing);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line.back() != '/') members.insert(line);
    std::set<std::string> files;
    for (auto& item : fs::recursive_directory_iterator(folders[0]))
      if (item.is_regular_file()) files.insert(fs::relative(item.path(), folders[0]).string());
    // An empty list counts as a difference: if the listing failed while the folder was empty too,
    // the two sets would otherwise agree.
    if (members != files || members.empty()) unpackedMismatch = "the names differ";
    const std::string bytes = tomelo::test::makeTempDir("member") + "/m";
    // Each member is written over the same scratch file and compared with its unpacked copy, so
    // the message names each member that differs.
    for (const std::string& name : members) {
      std::system(("unzip -p '" + zips[0] + "' '" + name + "' > '" + bytes + "'").c_str());
      if (readFile(bytes) != readFile(fs::path(folders[0]) / name)) unpackedMismatch += " " + name;
    }
    // Keeps the first run's positions and leaves the list empty. The hook still points to the same
    // list, so what it holds at the end comes from the steps after this line.
    firstRun = std::exchange(seen, {});
    for (const char* name : {"index.htm", "default.htm", "webbook/book.js"})
      if (!fs::exists(fs::path(folders[0]) / name)) unpackedMismatch += std::string(" no ") + name;
    back(shown);  // the stand-in -> 184
    next(shown);  // reuses the Web book
    active.push_back(activeId(s.sheet));
    zips.push_back(static_cast<LPCSTR>(s.sheet.m_strPublishZip));
    back(shown);  // -> 184
    back(shown);  // -> 186, removing the Web book
    // The parent of the zip is the numbered work folder, so its absence covers the unpacked files
    // in it too. The sheet's path has to be empty as well: otherwise the following Next would have
    // an old Web book to reuse.
    removedOnBack = !fs::exists(fs::path(zips[0]).parent_path()) && s.sheet.m_strPublishZip.IsEmpty();
    next(shown);  // -> 184
    next(shown);  // makes it anew
    pump();
    active.push_back(activeId(s.sheet));
    zips.push_back(static_cast<LPCSTR>(s.sheet.m_strPublishZip));
    press(shown, IDCANCEL);
  });
  // The list is local while the pointer is static and would outlive it.
  positions = nullptr;
  EXPECT_EQ(active, (std::vector<UINT>{IDD_TEST_PAGE_A, IDD_TEST_PAGE_A, IDD_TEST_PAGE_A}));
  EXPECT_EQ(unpackedMismatch, "");
  EXPECT_EQ(zips[1], zips[0]) << "made once, reused after Back and Next";
  EXPECT_TRUE(removedOnBack);
  const std::string temp = static_cast<LPCSTR>(TSystemInfo::GetTempPathA());
  EXPECT_EQ(fs::path(zips[0]).parent_path(), fs::path(zips[2]).parent_path()) << "the first free numbered folder again";
  const fs::path work = fs::path(zips[0]).parent_path();
  // Adding "/x" and taking the parent again removes a final slash: /tmp/t/ becomes /tmp/t//x, then
  // /tmp/t/x, and its parent is /tmp/t, the form the left side has.
  EXPECT_EQ(work.parent_path(), fs::path(temp + "/x").lexically_normal().parent_path()) << "in the program's temporary folder";
  EXPECT_EQ(work.filename().string().find_first_not_of("0123456789"), std::string::npos) << work;
  ASSERT_FALSE(firstRun.empty());
  // The last position is left out because it is the return to 0, which is checked on its own
  // below. The list was just shown not to be empty, so end() - 1 is valid.
  EXPECT_TRUE(std::is_sorted(firstRun.begin(), firstRun.end() - 1)) << ::testing::PrintToString(firstRun);
  const auto firstAbove80 = std::find_if(firstRun.begin(), firstRun.end(), [](int p) { return p > 80; });
  ASSERT_NE(firstAbove80, firstRun.end()) << ::testing::PrintToString(firstRun);
  // The search stops at the first position above 80, so 80 itself has to be reached before the
  // unpacking moves the bar any further.
  EXPECT_NE(std::find(firstRun.begin(), firstAbove80, 80), firstAbove80) << "the export fills 80 parts";
  EXPECT_NE(std::find(firstRun.begin(), firstRun.end(), 100), firstRun.end()) << "the unpacking the last 20";
  EXPECT_EQ(firstRun.back(), 0) << "the bar is put back when the work is over";
  EXPECT_FALSE(seen.empty()) << "the second Web book was made with its own progress";
  // The third Web book's work folder is removed by the test itself, so that its number is free
  // again; the next test expects the folder "0" to be absent.
  TPath::RemoveDirectoryA(fs::path(zips[2]).parent_path().c_str());
  // The library leaves the list of resources before it is freed, so no look-up can reach an
  // unloaded module.
  TGlobalResource().RemoveLibrary(englishAt);
  FreeLibrary(english);
}


// A Web book that cannot be made (here: no books to write) is said so in a box; the user stays on the page and no
// work folder stays behind.
TEST_F(PublishPages, AWebBookThatCannotBeMadeIsSaidAndLeavesNoFolder) {
  folderSite("Alpha");
  // The sheet's list of books is left unset here, unlike in the test before, and that alone makes
  // the generation fail.
  Sheet s(publisher_);
  const fs::path temp = static_cast<LPCSTR>(TSystemInfo::GetTempPathA());
  std::vector<UINT> active;
  std::vector<int> boxes;
  runSheet(s, [&](HWND shown) {
    next(shown);  // -> 169
    next(shown);  // -> 186
    setText(s.audience, Audience::IDC_BROWSING_URL, "http://readers.example/");
    next(shown);  // -> 184
    // Boxes from the earlier pages are dropped, so the list taken below holds only what the
    // generation shows.
    takeBoxes();
    next(shown);  // the generation fails
    pump();
    active.push_back(activeId(s.sheet));
    boxes = takeBoxes();
    press(shown, IDCANCEL);
  });
  EXPECT_EQ(active, std::vector<UINT>{Generation::IDD});
  EXPECT_EQ(boxes, std::vector<int>{Generation::IDM_NOT_MADE});
  // Both paths stay empty after a failure, so a later Next would not take the failed attempt for a
  // Web book to reuse.
  EXPECT_TRUE(s.sheet.m_strPublishZip.IsEmpty() && s.sheet.m_strPublishFolder.IsEmpty());
  // Work folders take the first free number, counted from 0, so in a clean temporary folder the
  // failed attempt would have used this one.
  EXPECT_FALSE(fs::exists(temp / "0")) << "the work folder is removed";
}

}  // namespace
