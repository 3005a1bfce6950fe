// The send wizard on a real library: the options page's controls, the Web book's preview (one export, numbered
// private folders, its window, messages and time-out), the sent file's name, the mail's layout and warnings as the
// recording stand-in of the mail program sees them, and no temporary folder left behind on any path.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/TWebBookPreview.h"
#include "Interface/Wizard/PropertyDlg/CPropPageExportFormatInfo.h"
#include "Interface/Wizard/PropertyDlg/CPropPageSendBookOptions.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Gui/GuiCore.h"
#include "tests/Interface/Wizard/WizardSession.h"
#include "tests/Platform/Mail/FakeMailProgram.h"

namespace {

namespace fs = std::filesystem;
using tomelo::test::FakeMailProgram;
using Args = std::vector<std::string>;

using Page = CPropPageSendBookOptions;

// Reads a text from the program's string table, so the expected values below follow the resources
// instead of repeating them. The text is copied into a std::string before the CString goes.
std::string stringOf(UINT id) {
  CString loaded;
  loaded.LoadString(id);
  return static_cast<LPCSTR>(loaded);
}

// The entries of the program's temporary folder.
std::vector<std::string> tempEntries() {
  // A directory iterator promises no order. The names are sorted so that two listings, or a
  // listing and a literal list, can be compared with ==.
  std::vector<std::string> names;
  for (auto& item : fs::directory_iterator(std::string(TSystemInfo::GetTempPathA()))) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The value after an option in a stand-in's run, "" when absent.
std::string option(const Args& run, const std::string& name) {
  // The bound is i + 1 < size so that run[i + 1] always exists, and an empty run skips the loop
  // without an unsigned wrap. An option standing last, with no value after it, therefore also
  // gives "".
  for (size_t i = 0; i + 1 < run.size(); ++i)
    if (run[i] == name) return run[i + 1];
  return "";
}

// Fixture with one real book, Atlas, whose top level is One, Chapter A, Two, with the page Inner
// inside the chapter. runSend opens the send wizard on books_, walks to the options page and hands
// it to the test's callback, which must close the sheet itself with Cancel or Finish. Preferences,
// pack catalogues and PATH are shared with other tests, so the destructor puts them back.
class Send : public wizard::test::WizardSession {
 protected:
  Send() {
    const std::string bin = tomelo::test::binDir();
    setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
    EXPECT_EQ(tomelo::com::registerServerModule(bin + "/TLCache.so", true), S_OK);
    // The Web book carries the current language and look: the shipped English pack and HiTech look.
    const std::string tests = fs::canonical("/proc/self/exe").parent_path();
    // The setting holds a path relative to the folder of the running test program, found through
    // /proc/self/exe, while the packs lie under the program folder. fs::relative bridges the two.
    TPreferences("Interface\\Language").SetString("RelativePath", CString(fs::relative(bin + "/Languages", tests).c_str()));
    TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
    TPreferences("Interface\\Skin").SetString("RelativePath", CString(fs::relative(bin + "/Skins", tests).c_str()));
    TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
    // The catalogues of packs are read again from these folders, and again after the test.
    TLooksInfo().Clear();
    TLanguagesInfo().Clear();
    path_ = getenv("PATH") ? getenv("PATH") : "";
    atlas_ = newBook("Atlas");
    TModelPtr<TSummaryModel> summary;
    summary.Attach(atlas_->getSummary());
    TModelPtr<TPageModel> one = newPage("One"), two = newPage("Two"), inner = newPage("Inner");
    TModelPtr<TChapterModel> chapter = newChapter("Chapter A");
    // The additions are grouped in one transaction, ended by commit. Their order matters: the mail
    // test expects One, Chapter A, Two in just this order, and Inner nowhere.
    tldata::UpdateTransaction level;
    summary->addPage(one, true);
    summary->addPage(chapter, true);
    chapter->addPage(inner, true);
    summary->addPage(two, true);
    level.commit();
    books_.add(atlas_);
  }
  ~Send() override {
    // PATH goes back first. The catalogues are cleared only after the preferences are removed, so
    // that the next reader fills them from the restored settings and not from this test's folders.
    setenv("PATH", path_.c_str(), 1);
    for (const char* section : {"Interface\\Language", "Interface\\Skin"}) {
      TPreferences prefs(section);
      for (const char* name : {"RelativePath", "LangId", "Name"}) prefs.Remove(name);
    }
    TLooksInfo().Clear();
    TLanguagesInfo().Clear();
  }

  // The send wizard on the books; the driver sees the options page with the format set.
  bool runSend(int format, const std::function<void(HWND, CPropSheetTavu*, Page*)>& onPage) {
    // The driver runs inside exportSendBookFromBook, while that call waits on its dialog. This is
    // why it may capture locals by reference, and why it is taken away before they go out of
    // scope. It may be called for dialogs other than the wizard, which the cast filters out.
    tomelo::gui::SetDialogDriver([&](HWND sheet) {
      auto* wnd = dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(sheet));
      if (!wnd) return;
      // Presses Next until the options page is active, at most five times, so a page that refuses
      // to move on cannot hang the test. If the options page is not reached, the cast below gives
      // null, which the tests that use the page assert against or would trip over.
      for (int n = 0; n < 5 && activeId(*wnd) != Page::IDD; ++n) {
        if (activeId(*wnd) == CPropPageExportFormatInfo::IDD && format < 2) {
          HWND formatPage = wnd->GetActivePage()->m_hWnd;
          // The click helper only sends the notification and does not toggle the button. Both
          // radios are therefore set by hand first, so that the page's handler reads the wanted
          // choice.
          const int id = format == 1 ? CPropPageExportFormatInfo::IDC_WEB_BOOK : CPropPageExportFormatInfo::IDC_ARCHIVE;
          for (int radio : {CPropPageExportFormatInfo::IDC_WEB_BOOK, CPropPageExportFormatInfo::IDC_ARCHIVE})
            ::CheckDlgButton(formatPage, radio, radio == id ? BST_CHECKED : BST_UNCHECKED);
          click(formatPage, id);
        }
        press(sheet, ID_WIZNEXT);
      }
      // For 0 and 1 this repeats what the radio buttons chose. For 2 the radios were left alone
      // above, and only this assignment brings the value into the wizard's data.
      wnd->m_nExportFormat = format;  // a format no page offers, for the work's refusal
      onPage(sheet, wnd, dynamic_cast<Page*>(wnd->GetActivePage()));
    });
    const bool finished = TCreateBookWizard().exportSendBookFromBook(&books_);
    tomelo::gui::SetDialogDriver(nullptr);
    return finished;
  }
  // Sends the page the notification a button would send, and returns once the handler is done. The
  // check state stays as it was, so callers that need another state set it before.
  static void click(HWND window, int id) {
    ::SendMessage(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
  }
  // The preview button pressed and its posted work done.
  static void preview(Page* page) {
    click(page->m_hWnd, Page::IDC_PREVIEW);
    pump();
  }

  std::string path_;
  TModelPtr<TBookModel> atlas_;
  // The list given to each wizard run and to the mail handlers. It starts with Atlas alone; a test
  // may add further books before it uses the list.
  TPtrArray books_;
};

TEST_F(Send, TheOptionsPageShowsThePreviewOnlyForAWebBookAndListsTheContentsByDefault) {
  struct Case {
    int format;
    bool previewShown;
  } cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    // Collects everything in one string, so a mismatch shows the whole state. For a Web book it
    // grows to "SSS on 1 0 [...]": three visible controls, the box checked, the sheet's flag 1
    // before the click and 0 after it, then the summary, which is only two line breaks once the
    // option is off.
    std::string seen;
    runSend(c.format, [&](HWND sheet, CPropSheetTavu* wnd, Page* page) {
      ASSERT_NE(page, nullptr);
      for (int id : {Page::IDC_PREVIEW_TEXT, Page::IDC_PREVIEW, Page::IDC_PREVIEW_NOTE})
        seen += ::IsWindowVisible(::GetDlgItem(page->m_hWnd, id)) ? "S" : "h";
      seen += ::IsDlgButtonChecked(page->m_hWnd, Page::IDC_SEND_OPTION) ? " on" : " off";
      seen += " " + std::to_string(wnd->m_bSendOption);
      ::CheckDlgButton(page->m_hWnd, Page::IDC_SEND_OPTION, BST_UNCHECKED);
      click(page->m_hWnd, Page::IDC_SEND_OPTION);
      seen += " " + std::to_string(wnd->m_bSendOption);
      CString summary;
      page->AppendSummary(summary);
      seen += " [" + std::string(summary) + "]";
      press(sheet, IDCANCEL);
    });
    EXPECT_EQ(seen, std::string(c.previewShown ? "SSS" : "hhh") + " on 1 0 [\r\n\r\n]") << c.format;
  }
  // A page without a sheet and without a window is enough here, as only its help data is read.
  Page page(nullptr);
  EXPECT_EQ(page.m_pszHelpTopic, std::string("help_proppage_sendbookoptions.htm"));
  EXPECT_EQ(page.m_pHelpIds[5], CPropPageIndirect::HelpId(150, 1157));
  EXPECT_EQ(page.m_pHelpIds[7], CPropPageIndirect::HelpId(150, 1158));
}

// Folders 0 and 1 taken: the preview exports into 2 (mode 0700) once, a second press opens a new window on the same
// start page, Back removes the folder and a new preview exports again.
TEST_F(Send, ThePreviewExportsOnceIntoTheNextFreePrivateFolderAndBackRemovesIt) {
  const fs::path temp = std::string(TSystemInfo::GetTempPathA());
  // One number is taken by a folder and the other by a plain file: either kind must count as
  // taken, which leaves 2 as the first free number.
  fs::create_directories(temp / "0");
  std::ofstream(temp / "1") << "taken";
  // The steps are logged and compared as one list after the wizard has closed. Their order is part
  // of the expectation, so a new step needs its entry at the same place in the list below.
  std::vector<std::string> log;
  runSend(1, [&](HWND sheet, CPropSheetTavu* wnd, Page* page) {
    ASSERT_NE(page, nullptr);
    preview(page);
    // Despite its name, m_strTempFolder holds the path of the exported archive. The numbered
    // folder is its parent, where the unpacked pages lie too.
    const fs::path zip = std::string(wnd->m_strTempFolder);
    log.push_back(zip.parent_path().filename().string() + " " + zip.extension().string());
    struct stat st{};
    stat(zip.parent_path().c_str(), &st);
    // The mask drops the file type bits. The number is printed in decimal, so mode 0700 appears as
    // 448 (7 * 64).
    log.push_back(std::to_string(st.st_mode & 0777));
    log.push_back(fs::exists(zip.parent_path() / stringOf(Page::IDS_START_PAGE)) ? "unpacked" : "not unpacked");
    ASSERT_NE(page->m_pPreview, nullptr);
    THtmlViewerNavigatorView* first = page->m_pPreview->m_pView;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_pFrame, nullptr);
    // The handle is kept because the second preview replaces this view. A handle can still be
    // asked about with IsWindow afterwards, whereas first must not be used again.
    HWND frame = first->m_pFrame->m_hWnd;
    char title[64] = "";
    ::GetWindowText(frame, title, sizeof title);
    CRect outer;
    ::GetWindowRect(frame, &outer);
    // Works back from the outer rectangle to the inner size: a dialog frame on both sides, and the
    // caption once from the height. The result must be 600 by 453.
    const int width = outer.Width() - 2 * ::GetSystemMetrics(SM_CXDLGFRAME);
    const int height = outer.Height() - 2 * ::GetSystemMetrics(SM_CYDLGFRAME) - ::GetSystemMetrics(SM_CYCAPTION);
    log.push_back(std::string(title) + " " + std::to_string(width) + "x" + std::to_string(height) +
                  (::IsWindowVisible(frame) ? " shown" : " hidden") + (::GetParent(frame) ? " owned" : " alone") +
                  (::IsChild(frame, first->m_hWnd) ? " holds the view" : " without the view"));
    // Searches for the path within the address, since an address may carry a scheme before it.
    // When it is not found the address itself is logged, so the failure shows where the view went.
    log.push_back(std::string(first->GetLocationURL()).find(std::string(zip.parent_path() / "index.htm")) != std::string::npos
                      ? "start page" : std::string(first->GetLocationURL()));
    // The start page's script lists the book's contents (the author's page first) by what this browser runs.
    std::string listed;
    CComPtr<IDispatch> shown;
    // Attach takes over the reference that GetHtmlDocument returns, without adding another. Every
    // later step is guarded, so a missing document or body ends as an empty text and the entry "no
    // contents: ".
    shown.Attach(first->GetHtmlDocument());
    CComPtr<IHTMLElement> body;
    if (CComQIPtr<IHTMLDocument2> document{shown}) document->get_body(&body);
    CComBSTR markup;
    if (body) body->get_innerHTML(&markup);
    if (markup) listed = tomelo::com::toUtf8(std::u16string_view(markup, SysStringLen(markup)));
    log.push_back(listed.find("author.htm") != std::string::npos ? "contents listed" : "no contents: " + listed);
    // All three buttons must be usable again once the preview is open; a single one still disabled
    // gives "buttons held".
    log.push_back(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, Page::IDC_PREVIEW)) &&
                          ::IsWindowEnabled(::GetDlgItem(sheet, ID_WIZBACK)) &&
                          ::IsWindowEnabled(::GetDlgItem(sheet, IDCANCEL))
                      ? "buttons back" : "buttons held");

    preview(page);
    log.push_back(std::string(wnd->m_strTempFolder) == zip.string() ? "same export" : "exported again");
    log.push_back(::IsWindow(frame) ? "first window kept" : "first window closed");
    log.push_back(fs::exists(temp / "3") ? "another folder" : "no other folder");

    // The folder and the stored path are checked before any message is pumped, so Back itself must
    // have cleared them. The preview object is looked at only after pump, because its end may wait
    // for messages.
    press(sheet, ID_WIZBACK);
    log.push_back(fs::exists(zip.parent_path()) ? "folder kept" : "folder removed");
    log.push_back("[" + std::string(wnd->m_strTempFolder) + "]");
    pump();
    log.push_back(page->m_pPreview ? "preview kept" : "preview gone");
    press(sheet, ID_WIZNEXT);
    preview(page);
    // The removed folder has freed its number, so the new export lands in 2 again and not in 3.
    log.push_back(fs::path(std::string(wnd->m_strTempFolder)).parent_path().filename().string());
    press(sheet, IDCANCEL);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"2 .zip", "448", "unpacked", "Web Book Preview 600x453 shown alone holds the view",
                                           "start page", "contents listed", "buttons back", "same export", "first window closed",
                                           "no other folder", "folder removed", "[]", "preview gone", "2"}));
  pump();
  EXPECT_EQ(tempEntries(), (std::vector<std::string>{"0", "1"})) << "the driver removes the last preview";
  fs::remove_all(temp / "0");
  fs::remove(temp / "1");
}

TEST_F(Send, ThePreviewExportsReportsMoveItsStatusAndProgressBar) {
  runSend(1, [&](HWND sheet, CPropSheetTavu*, Page* page) {
    ASSERT_NE(page, nullptr);
    HWND bar = ::GetDlgItem(page->m_hWnd, Page::IDC_PROGRESS);
    // The rows run in order on one page, and each starts from the state the row before left. Kind
    // 9 puts the bar at 20; kind 7 with 5 moves nothing, but the next kind 8 advances by that 5 to
    // 25; kind 10 adds its own 3 and gives 28. Kind 4 hides the bar and returns it to 0. Kind 11
    // is the one answered with 0. Moving or dropping a row changes the expected values after it.
    struct Case {
      unsigned kind;
      int a, b;
      const char* text;
      int answer;
      const char* after;  // status, bar shown, position
    } cases[] = {
        {1, 0, 0, "Writing", 1, "Writing|hidden|0"}, {3, 0, 0, nullptr, 1, "Writing|shown|0"},
        {6, 0, 50, nullptr, 1, "Writing|shown|0"},   {9, 20, 0, nullptr, 1, "Writing|shown|20"},
        {7, 5, 0, nullptr, 1, "Writing|shown|20"},   {8, 0, 0, nullptr, 1, "Writing|shown|25"},
        {10, 3, 0, nullptr, 1, "Writing|shown|28"},  {0, 0, 0, nullptr, 1, "Writing|shown|28"},
        {2, 0, 0, "detail", 1, "Writing|shown|28"},  {5, 0, 0, nullptr, 1, "Writing|shown|28"},
        {4, 0, 0, nullptr, 1, "Writing|hidden|0"},   {11, 0, 0, nullptr, 0, "Writing|hidden|0"},
    };
    for (const Case& c : cases) {
      // The callback is called directly with the page as its context argument, so no export has to
      // run.
      EXPECT_EQ(Page::ProgressCallback(c.kind, c.a, c.b, c.text, nullptr, page), c.answer) << c.kind;
      const std::string state = text(page->m_hWnd, Page::IDC_STATUS) + "|" + (::IsWindowVisible(bar) ? "shown" : "hidden") +
                                "|" + std::to_string(::SendMessage(bar, PBM_GETPOS, 0, 0));
      EXPECT_EQ(state, c.after) << c.kind;
    }
    press(sheet, IDCANCEL);
  });
}

// The view's time-out: armed as 1724 for 10 000 ms while the owner waits; its end stops the wait without a window.
TEST_F(Send, TheTimeOutEndsTheWaitWithoutAWindow) {
  TWebBookPreview owner;
  // The view is built by hand under a hidden host window and loads nothing, so that only the timer
  // can end the wait.
  auto* view = new THtmlViewerNavigatorView(&owner);
  owner.m_pView = view;
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr));
  ASSERT_TRUE(view->Create(nullptr, "HtmlViewerNavigatorView", WS_CHILD, CRect(0, 0, 0, 0), &host, 0));
  view->startTimeout();
  auto timers = [&] {
    std::vector<std::pair<UINT_PTR, UINT>> out;
    // The timer list belongs to the window layer's shared state and is read under its lock. Only
    // this view's timers are taken, as the queue may hold others.
    auto lock = tomelo::gui::lockCore();
    for (const auto& t : tomelo::gui::currentQueueLocked()->timers)
      if (t.hwnd == view->m_hWnd) out.push_back({t.id, t.elapse});
    return out;
  };
  EXPECT_EQ(timers(), (std::vector<std::pair<UINT_PTR, UINT>>{{1724, 10000}}));
  // The timer message is sent by hand, so the test need not wait the ten seconds. It must mark the
  // owner done, remove the timer and create no frame.
  view->SendMessage(WM_TIMER, THtmlViewerNavigatorView::ID_TIMEOUT, 0);
  EXPECT_TRUE(owner.m_bDone);
  EXPECT_TRUE(timers().empty());
  EXPECT_EQ(view->m_pFrame, nullptr);
  // Close alone is not relied on to clear the owner's pointer to the view: the messages are pumped
  // before it is checked.
  owner.Close();
  pump();
  EXPECT_EQ(owner.m_pView, nullptr);
}

// A start page that opens a pop-up, asks for the external object and runs a script that never ends: the pop-up
// stays hidden, the page has no external object and its endless script is stopped as any page's.
TEST_F(Send, ThePreviewShowsNoPopUpGivesThePageNoExternalObjectAndStopsItsScripts) {
  const fs::path folder = tomelo::test::makeTempDir("webbook");
  std::ofstream(folder / "index.htm") << "<html><head><title>start</title></head><body>Start<script>"
                                         "window.open('other.htm', 'popup');"
                                         "</script><script>"
                                         "var e = null; try { e = window.external; } catch (x) {} document.title = e ? 'external' : 'none';"
                                         "</script><script>for (;;) {}</script>"
                                         "<script>document.title += ' after';</script></body></html>";
  std::ofstream(folder / "other.htm") << "<html><body>Pop-up</body></html>";
  // Counts the visible children of the desktop, that is, the top-level windows. Comparing with the
  // count taken before Open makes the test independent of windows already there; a shown pop-up
  // would make it one too many.
  auto visibleTopLevel = [] {
    int count = 0;
    for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
      if (::IsWindowVisible(w)) ++count;
    return count;
  };
  const int before = visibleTopLevel();
  TWebBookPreview preview;
  preview.Open("Web Book Preview", CRect(0, 0, 600, 453), (folder / "index.htm").c_str());
  ASSERT_NE(preview.m_pView, nullptr);
  EXPECT_EQ(visibleTopLevel(), before + 1) << "the preview's frame only";
  CComPtr<IDispatch> document;
  document.Attach(preview.m_pView->GetHtmlDocument());
  CComQIPtr<IHTMLDocument2> html(document.p);
  ASSERT_TRUE(html);
  CComBSTR title;
  html->get_title(&title);
  // The title tells two things: "none" comes from the script that found no external object, and "
  // after" from the one behind the endless loop. So stopping a script must not keep the later ones
  // from running.
  EXPECT_EQ(tomelo::com::toUtf8(title), "none after");
  HWND frame = preview.m_pView->m_pFrame->m_hWnd;
  preview.Close();
  pump();
  EXPECT_FALSE(::IsWindow(frame));
}

TEST_F(Send, TheSentFileIsNamedAfterTheFirstNamedBook) {
  TModelPtr<TBookModel> unnamed = newBook(""), slashed = newBook("Maps/Charts"), spaced = newBook("  Notes.v2  ");
  TModelPtr<TBookModel> longer = newBook(std::string(60, 'x').c_str()), accented = newBook((std::string(49, 'a') + "\xC3\xA9" + "z").c_str());
  const std::string books = stringOf(110);
  // Covers a skipped unnamed book, a slash turned into "_", the "etc" form for several books and
  // the extension by format, with none for 2. "  Notes.v2  " loses its outer spaces and its last
  // dotted part. Names are cut at 50 characters, not bytes: 49 letters and an accented one stay
  // whole although they take 51 bytes in UTF-8.
  struct Case {
    std::vector<TBookModel*> list;
    int format;
    std::string name;
  } cases[] = {
      {{unnamed, slashed, atlas_}, 0, books + " ('Maps_Charts',etc).plx"},
      {{atlas_}, 1, "Atlas.exe"},
      {{atlas_}, 2, "Atlas"},
      {{unnamed}, 0, books + ".plx"},
      {{}, 0, books + ".plx"},
      {{spaced}, 0, "Notes.plx"},
      {{longer}, 0, std::string(50, 'x') + ".plx"},
      {{accented}, 0, std::string(49, 'a') + "\xC3\xA9.plx"},
  };
  for (const Case& c : cases) {
    TPtrArray list;
    for (TBookModel* b : c.list) list.add(b);
    EXPECT_EQ(std::string(TCreateBookWizard::GetDefaultSentBookFileName(&list, c.format)), c.name) << c.name;
  }
  EXPECT_EQ(std::string(TCreateBookWizard::GetDefaultSentBookFileName(nullptr, 0)), books + ".plx");
}

// The mail as the mail program gets it: subject, text laid out from the format's strings with the top-level entries
// of the summary, the file attached.
TEST_F(Send, TheMailIsLaidOutFromTheFormatsTextsWithTheTopLevelEntries) {
  FakeMailProgram mailer;
  TModelPtr<TBookModel> second = newBook("Second");
  books_.add(second);
  const std::string file = tomelo::test::makeTempDir("attach") + "/Atlas.plx";
  std::ofstream(file) << "archive bytes";
  // Chapter A gets a Roman number while its page Inner is absent, because only the top level is
  // listed. Second has an empty summary, so its "Contents:" is followed by no entry. With contents
  // 0 only the titles remain.
  struct Case {
    int format;
    int contents;
    std::string subject, body;
  } cases[] = {
      {0, 1, stringOf(959),
       stringOf(960) + " It holds:\n\n- \"Atlas\"\n  Contents:\n  * One\n  * I. Chapter A\n  * Two"
                       "\n\n- \"Second\"\n  Contents:\n\n\nHappy reading!\n(sent with Tomelo)"},
      {1, 0, stringOf(980),
       stringOf(981) + " It holds:\n\n- \"Atlas\"\n\n- \"Second\"\n\nHappy reading!\n(sent with Tomelo)"},
  };
  for (const Case& c : cases) {
    TCreateBookWizard::TExportMAPIData data;
    data.nExportFormat = c.format;
    data.pBooks = &books_;
    data.bIncludeContents = c.contents;
    data.strAttachment = file.c_str();
    TCreateBookWizard::handleExportMAPIProcessing(&data);
  }
  const auto runs = mailer.runs();
  ASSERT_EQ(runs.size(), 2u);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(option(runs[i], "--subject"), cases[i].subject);
    EXPECT_EQ(option(runs[i], "--body"), cases[i].body);
    EXPECT_EQ(option(runs[i], "--attach"), file);
  }
  EXPECT_EQ(mailer.attachment(), "archive bytes");
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

// Above 2 MiB a warning with the size; no mail program: its warning and nothing run; a failed hand-over: 1132.
TEST_F(Send, TheMailsWarnings) {
  const std::string folder = tomelo::test::makeTempDir("sizes");
  // The limit is 2 * 1024 * 1024 = 2097152 bytes: a file of just that size gives no box, and one
  // byte more gives the warning but is still sent. An exit code of 1 also counts as a run, since
  // the program was started before it failed.
  struct Case {
    long long size;
    int exitCode;
    bool mailer;
    std::vector<std::string> says;  // a text each box holds
    size_t runs;
  } cases[] = {
      {2097152, 0, true, {}, 1},
      {2097153, 0, true, {"takes 2.0 MB"}, 1},
      {10, 1, true, {stringOf(1133)}, 1},
      {10, 0, false, {stringOf(1130)}, 0},
  };
  for (const Case& c : cases) {
    const std::string file = folder + "/book.exe";
    // resize_file needs an existing file. The comma expression first creates or empties it through
    // a temporary stream, then yields its path, so a case inherits nothing from the one before.
    fs::resize_file((std::ofstream(file), file), c.size);
    tomelo::headless::ClearRecorded();
    std::unique_ptr<FakeMailProgram> mailer;
    if (c.mailer) mailer = std::make_unique<FakeMailProgram>(c.exitCode);
    else FakeMailProgram::removeFromPath();
    TCreateBookWizard::TExportMAPIData data;
    data.nExportFormat = 1;
    data.pBooks = &books_;
    data.strAttachment = file.c_str();
    TCreateBookWizard::handleExportMAPIProcessing(&data);
    const auto boxes = tomelo::headless::Recorded();
    // Asserted, not just expected, because the loop below indexes says by the number of recorded
    // boxes.
    ASSERT_EQ(boxes.size(), c.says.size()) << c.size;
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_NE(boxes[i].text.find(c.says[i]), std::string::npos) << boxes[i].text;
    EXPECT_EQ(mailer ? mailer->runs().size() : 0u, c.runs) << c.size;
  }
}

// The whole wizard: Finish exports into a temporary folder, the mail program gets the file, the folder goes; the
// preview's archive becomes the program without a second export; a failure or a format without exporter sends
// nothing; no path leaves a folder behind.
TEST_F(Send, FinishSendsTheBookAndLeavesNoTemporaryFolderOnAnyPath) {
  const auto before = tempEntries();
  struct Case {
    const char* name;
    int format;
    bool previewFirst;
    bool breakPreview;
    std::string attached;  // the attachment's file name, "" for no mail
    // The Web book's signature is written as two literals because E is a hexadecimal digit: in one
    // literal the escape \x7f would run on into it.
    std::string magic;     // the first bytes of the attachment
  } cases[] = {
      {"book archive", 0, false, false, "Atlas.plx", "PK"},
      {"Web book", 1, false, false, "Atlas.exe", "\x7f" "ELF"},
      {"previewed Web book", 1, true, false, "Atlas.exe", "\x7f" "ELF"},
      {"lost preview archive", 1, true, true, "", ""},
      {"no such format", 2, false, false, "", ""},
  };
  for (const Case& c : cases) {
    FakeMailProgram mailer;
    const bool finished = runSend(c.format, [&](HWND sheet, CPropSheetTavu* wnd, Page* page) {
      if (c.previewFirst) {
        preview(page);
        // Removes just the archive and leaves the folder with the unpacked pages. Finish then has
        // nothing to turn into the program, yet the folder must still be cleaned up.
        if (c.breakPreview) fs::remove(std::string(wnd->m_strTempFolder));
      }
      press(sheet, ID_WIZNEXT);
      press(sheet, ID_WIZFINISH);
    });
    // True in every case, also in the two that send no mail: the result does not tell whether a
    // mail went out.
    EXPECT_TRUE(finished) << c.name;
    const auto runs = mailer.runs();
    if (c.attached.empty()) {
      EXPECT_TRUE(runs.empty()) << c.name;
    } else {
      ASSERT_EQ(runs.size(), 1u) << c.name;
      EXPECT_EQ(fs::path(option(runs[0], "--attach")).filename().string(), c.attached) << c.name;
      // For the previewed book this shows the conversion: the preview left a .zip, and what is
      // attached begins as an executable.
      EXPECT_EQ(mailer.attachment().substr(0, c.magic.size()), c.magic) << c.name;
    }
    pump();
    EXPECT_EQ(tempEntries(), before) << c.name << ": every temporary folder is gone";
  }
}

// A book named to break a command line reaches the mail program as values of single arguments, and nothing runs.
TEST_F(Send, ABookNamedLikeACommandIsOneArgumentAndRunsNothing) {
  const std::string canary = "/tmp/tomelo_send_canary_85";
  // A file left by an earlier run would look like a command that ran, so it is removed before the
  // test starts.
  fs::remove(canary);
  const std::string name = "Tom's \"best\"; $(touch " + canary + ") `touch " + canary + "`";
  {
    tldata::UpdateTransaction level;
    atlas_->setName(name.c_str());
    level.commit();
  }
  FakeMailProgram mailer;
  EXPECT_TRUE(runSend(0, [&](HWND sheet, CPropSheetTavu*, Page*) {
    press(sheet, ID_WIZNEXT);
    press(sheet, ID_WIZFINISH);
  }));
  const auto runs = mailer.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].size(), 7u) << "--utf8, then subject, body and attachment with their values";
  EXPECT_NE(option(runs[0], "--body").find("\"" + name + "\""), std::string::npos);
  // Rebuilds the expected file name: at most 50 characters, trailing spaces dropped, then quotes
  // and slashes replaced. Here the fiftieth character, index 49, is the space before the backtick,
  // so 49 remain and the name ends with the closing parenthesis. The attachment's name thus still
  // holds a complete $(...), which must stay plain text.
  std::string file = name.substr(0, name.find_last_not_of(' ', 49) + 1);
  for (char& ch : file)
    if (ch == '"' || ch == '/') ch = '_';
  EXPECT_EQ(fs::path(option(runs[0], "--attach")).filename().string(), file + ".plx");
  EXPECT_FALSE(fs::exists(canary)) << "nothing of the name ran";
}

}  // namespace
