// The publish wizard's upload: the completion page's summary and size, Finish running the publishing dialog and its
// worker against loopback WebDAV and FTP servers (the whole tree, retries, passes, a lost connection, Cancel), and
// the announcement mail that follows a published book.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Wizard/CPublishDlg.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/TPublishRequest.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishBookAudience.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishCompletion.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Registry.h"
#include "tests/BookPress/LoopbackServers.h"
#include "tests/Interface/Wizard/WizardSession.h"
#include "tests/Platform/Mail/FakeMailProgram.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"

namespace {

using tomelo::test::DavServer;
using tomelo::test::FtpServer;
using tomelo::test::ResettingServer;
using wizard::test::TestPage;
using wizard::test::WizardSession;
using Files = std::map<std::string, std::string>;  // relative path -> content; "" and a final "/" for a folder
using Lines = std::vector<std::string>;

constexpr char kSitesKey[] = "Software\\MicroSoft\\WebPost\\Sites";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return static_cast<LPCSTR>(text);
}

template <class... A>
std::string formatted(UINT id, const A&... args) {
  CString text;
  text.FormatMessage(id, args...);
  return static_cast<LPCSTR>(text);
}

// A Web book's folder with these files (folders made as their paths need them).
std::string makeBook(const Files& files) {
  const std::string folder = tomelo::test::makeTempDir("webbook");
  for (const auto& [relative, content] : files) {
    const std::string path = folder + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (relative.back() == '/') continue;
    std::ofstream(path, std::ios::binary) << content;
  }
  return folder;
}

// Files of a few sizes, one with the characters an address must not carry as they are.
Files sampleBook() {
  return {{"index.htm", "<html><body>Start</body></html>"},
          {"a b#c%d.htm", std::string(3000, 'x')},
          {"pages/page1.htm", std::string(70000, 'p')},
          {"pages/pictures/\xC3\xA9t\xC3\xA9.gif", std::string(1234, 'g')},
          {"empty/", ""}};
}

std::vector<std::string> boxes() {
  std::vector<std::string> out;
  for (const auto& r : tomelo::headless::Recorded())
    if (r.kind == "MessageBox") out.push_back(r.text);
  return out;
}

class Publish : public WizardSession {
 protected:
  Publish() {
    RegDeleteTree(HKEY_CURRENT_USER, kSitesKey);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/BookPress.so", true), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_SimplePublisher, nullptr, CLSCTX_INPROC_SERVER, IID_ISimplePublisher,
                               reinterpret_cast<void**>(&publisher_)),
              S_OK);
    tomelo::headless::ClearRecorded();
  }
  ~Publish() override {
    tomelo::headless::SetAnswerer(nullptr);
    tomelo::gui::SetDialogDriver(nullptr);
    if (publisher_) publisher_->Release();
    RegDeleteTree(HKEY_CURRENT_USER, kSitesKey);
  }

  void makeSite(const std::string& name, const std::string& url, const std::string& user = "",
                const std::string& password = "") {
    const HRESULT hr = user.empty() ? publisher_->CreateSite(CComBSTR(name.c_str()), CComBSTR(url.c_str()))
                                    : publisher_->CreateFullSite(CComBSTR(name.c_str()), CComBSTR(url.c_str()),
                                                                 CComBSTR(user.c_str()), CComBSTR(password.c_str()));
    ASSERT_EQ(hr, S_OK) << url;
  }

  // Yes to the question whether a password may travel unencrypted, the answers given in turn to the upload's
  // questions, Yes once they are used up.
  void answer(std::vector<int> answers) {
    auto queue = std::make_shared<std::vector<int>>(std::move(answers));
    auto lock = std::make_shared<std::mutex>();
    tomelo::headless::SetAnswerer([queue, lock](const tomelo::headless::ModalRecord& r) {
      if ((r.style & 0xF) != MB_YESNO) return IDOK;
      if (r.text.find("unencrypted") != std::string::npos || r.text.find("clear") != std::string::npos) return IDYES;
      std::lock_guard<std::mutex> guard(*lock);
      if (queue->empty()) return IDYES;
      const int next = queue->front();
      queue->erase(queue->begin());
      return next;
    });
  }

  struct Outcome {
    INT_PTR result = 0;
    BYTE published = 0;
    std::string summary, size;
    int percent = -1;  // the last percentage the dialog was given
    Lines line1, line2;  // every text the dialog's two lines were given, in order
  };

  // The completion page after a page with a summary, the wizard data set, `button` (Finish) pressed; the publishing
  // dialog is pumped until its worker ends, `during` called at each turn.
  Outcome finish(const std::string& site, const std::string& folder, const std::string& sitePath = "",
                 std::function<void(CPublishDlg&)> during = nullptr, int button = ID_WIZFINISH) {
    CPropSheetTavu sheet("PropSheetTavu", nullptr);
    sheet.m_nWizardKind = CPropSheetTavu::KIND_PUBLISH;
    sheet.m_strSiteName = site.c_str();
    sheet.m_strPublishFolder = folder.c_str();
    sheet.m_strSitePath = sitePath.c_str();
    sheet.m_pPublisher = publisher_;
    std::vector<std::string> calls;
    TestPage before(IDD_TEST_PAGE_A, &sheet, &calls, "A");
    before.summaryText = "The book: Atlas";
    CPropPagePublishCompletion completion(&sheet);
    sheet.AddWizardPage(&before);
    sheet.AddWizardPage(&completion);
    Outcome out;
    // Every report the publishing dialog takes, from the first: a hook of all threads sees each one before it is
    // handled, and gives the test its turn.
    gLines = &out;
    gDuring = during;
    HHOOK hook = ::SetWindowsHookEx(WH_GETMESSAGE, &recordLines, nullptr, 0);
    out.result = run(sheet, [&](HWND dialog) {
      // The dialog's first turn may have run the whole upload; otherwise it runs on here.
      if (auto* publishing = dynamic_cast<CPublishDlg*>(CWnd::FromHandlePermanent(dialog))) {
        while (!publishing->WorkerDone()) {
          ::WaitMessage();
          tomelo::test::pumpMessages();
        }
        tomelo::test::pumpMessages();
        return;
      }
      press(dialog, ID_WIZNEXT);
      pump();
      out.summary = text(completion.m_hWnd, CPropPagePublishCompletion::IDC_SUMMARY);
      out.size = text(completion.m_hWnd, CPropPagePublishCompletion::IDC_SIZE);
      press(dialog, button);
    });
    ::UnhookWindowsHookEx(hook);
    gLines = nullptr;
    gDuring = nullptr;
    out.published = sheet.m_bPublished;
    sheet.m_pPublisher = nullptr;
    return out;
  }

  static LRESULT recordLines(int code, WPARAM wParam, LPARAM lParam) {
    const auto* taken = reinterpret_cast<const MSG*>(lParam);
    const UINT message = taken->message;
    auto* dialog = wParam == PM_REMOVE && gLines && message >= CPublishDlg::WM_PUBLISH_PERCENT &&
                           message <= CPublishDlg::WM_PUBLISH_LINE2
                       ? dynamic_cast<CPublishDlg*>(CWnd::FromHandlePermanent(taken->hwnd))
                       : nullptr;
    if (!dialog) return ::CallNextHookEx(nullptr, code, wParam, lParam);
    if (message == CPublishDlg::WM_PUBLISH_PERCENT) {
      gLines->percent = static_cast<int>(taken->wParam);
    } else {
      const BSTR b = reinterpret_cast<BSTR>(taken->lParam);
      (message == CPublishDlg::WM_PUBLISH_LINE1 ? gLines->line1 : gLines->line2)
          .push_back(b ? tomelo::Utf16ToUtf8(std::u16string_view(b, SysStringLen(b))) : "");
    }
    if (gDuring) gDuring(*dialog);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }
  // The hook runs on the publishing thread while the test's thread waits in Finish.
  static inline Outcome* gLines = nullptr;
  static inline std::function<void(CPublishDlg&)> gDuring;

  static std::string lastSite() {
    CString name;
    TWebPublisherProfileExtension::GetLastUsedWebPublisherProfileName(name);
    return static_cast<LPCSTR>(name);
  }

  ISimplePublisher* publisher_ = nullptr;
};

TEST(PublishWalk, FoldersComeBeforeTheirFilesAndEveryAddressLiesBelowTheTarget) {
  struct Case {
    const char* site;
    const char* path;
    const char* base;
  } bases[] = {
      {"http://h/dav/", "", "http://h/dav/"},
      {"http://h/dav/", "books", "http://h/dav/books/"},
      {"http://h/dav/", "books\\2026 spring", "http://h/dav/books/2026 spring/"},
      {"http://h/dav", "/books//new/", "http://h/dav/books/new/"},
      {"", "", ""},
  };
  for (const Case& c : bases) EXPECT_STREQ(CPublishDlg::TargetBaseUrl(c.site, c.path), c.base) << c.path;

  const std::string folder = makeBook(sampleBook());
  std::vector<CPublishDlg::Entry> entries;
  ASSERT_TRUE(CPublishDlg::ListFolder(folder.c_str(), "http://h/dav/books", entries));
  std::set<std::string> urls;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string path = static_cast<LPCSTR>(entries[i].path), url = static_cast<LPCSTR>(entries[i].url);
    urls.insert(url);
    ASSERT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    EXPECT_EQ(url, "http://h/dav/books/" + path.substr(folder.size() + 1));
    // The folder of an entry came before it.
    const std::string relative = path.substr(folder.size() + 1, path.size() - folder.size() - 1 - (path.back() == '/'));
    if (const size_t slash = relative.rfind('/'); slash != std::string::npos) {
      const std::string parent = "http://h/dav/books/" + relative.substr(0, slash + 1);
      auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return parent == static_cast<LPCSTR>(e.url); });
      EXPECT_LT(at - entries.begin(), static_cast<std::ptrdiff_t>(i)) << url;
    }
  }
  EXPECT_EQ(urls, (std::set<std::string>{"http://h/dav/books/index.htm", "http://h/dav/books/a b#c%d.htm",
                                         "http://h/dav/books/pages/", "http://h/dav/books/pages/page1.htm",
                                         "http://h/dav/books/pages/pictures/",
                                         "http://h/dav/books/pages/pictures/\xC3\xA9t\xC3\xA9.gif",
                                         "http://h/dav/books/empty/"}));

  EXPECT_FALSE(CPublishDlg::ListFolder((folder + "/missing").c_str(), "http://h/", entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(CPublishDlg::ListFolder((folder + "/index.htm").c_str(), "http://h/", entries));
  EXPECT_TRUE(CPublishDlg::ListFolder((folder + "/empty").c_str(), "http://h/", entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(Publish, TheCompletionPageShowsThePagesSummaryAndTheWebBooksSizeInKilobytes) {
  struct Case {
    Files files;
    bool folder;
    std::string size;
  } cases[] = {
      {{{"a.htm", std::string(3000, 'a')}, {"img/b.gif", std::string(2500, 'b')}}, true, formatted(127, 5)},
      {{{"a.htm", std::string(1000, 'a')}}, true, formatted(127, 0)},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    const std::string folder = c.folder ? makeBook(c.files) : "";
    const Outcome out = finish("", folder, "", nullptr, IDCANCEL);
    EXPECT_EQ(out.result, IDCANCEL);
    EXPECT_EQ(out.summary, "The book: Atlas\r\n\r\n");
    EXPECT_EQ(out.size, c.size) << folder;
  }
}

// Every file and folder reaches the server whole, below the site path, whatever characters the names hold; the
// site is found by its name in any case; the site becomes the last one used.
TEST_F(Publish, FinishPostsTheWholeWebBookToWebDavAndFtpServers) {
  for (const std::string& missing : {DavServer::missing(), FtpServer::missing()})
    if (!missing.empty()) GTEST_SKIP() << missing;
  struct Case {
    const char* kind;
    const char* sitePath;
    const char* onServer;  // the path's folders on the server
  } cases[] = {
      {"dav", "", ""},
      {"dav", "books\\2026 spring", "books/2026 spring/"},
      {"ftp", "books/new", "books/new/"},
  };
  const Files files = sampleBook();
  const std::string folder = makeBook(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.sitePath);
    const std::string root = tomelo::test::makeTempDir("siteroot");
    DavServer dav;
    FtpServer ftp;
    if (std::string(c.kind) == "dav") {
      ASSERT_TRUE(dav.start(root, "ann", "pw", "none"));
      makeSite("Loopback Site", dav.url());
    } else {
      ASSERT_TRUE(ftp.start(root, "ann", "ftp-pass"));
      makeSite("Loopback Site", ftp.url(), "ann", "ftp-pass");
    }
    tomelo::headless::ClearRecorded();
    answer({});
    const Outcome out = finish("LOOPBACK site", folder, c.sitePath);
    EXPECT_EQ(out.result, ID_WIZFINISH);
    EXPECT_EQ(out.published, 1);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back(), loaded(140));
    for (const auto& [relative, content] : files) {
      const std::string path = root + "/" + c.onServer + relative;
      if (relative.back() == '/') EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
      else EXPECT_EQ(readAll(path), content) << path;
    }
    EXPECT_EQ(lastSite(), "LOOPBACK site");
    EXPECT_EQ(out.percent, 100);
    ASSERT_FALSE(out.line1.empty());
    EXPECT_EQ(out.line1.front(), loaded(160));
    const std::string url = (std::string(c.kind) == "dav" ? dav.url() : ftp.url()) + c.onServer + "index.htm";
    EXPECT_EQ(std::count(out.line1.begin(), out.line1.end(), formatted(162, "index.htm", url.c_str())), 1) << url;
    EXPECT_EQ(out.line1.back(), loaded(161));
    EXPECT_EQ(std::count(out.line2.begin(), out.line2.end(), loaded(167)), 1);
    RegDeleteTree(HKEY_CURRENT_USER, kSitesKey);
  }
}

// Files the server refuses: each is given three attempts; the sixth failure of a pass asks once whether to go on;
// No ends with the cancel message, Yes finishes the pass and asks whether to try the failed files again.
TEST_F(Publish, ASiteThatRefusesEveryFileAsksOnceAfterTheSixthFailure) {
  Files files;
  for (int i = 0; i < 8; ++i) files["file" + std::to_string(i) + ".htm"] = "content " + std::to_string(i);
  const std::string folder = makeBook(files);
  struct Case {
    std::vector<int> answers;
    int puts;
    std::vector<std::string> boxes;
  } cases[] = {
      {{IDNO}, 18, {formatted(165, 5), formatted(141, loaded(164).c_str())}},
      {{IDYES, IDNO}, 24, {formatted(165, 5), formatted(171, 8), formatted(141, "")}},
  };
  for (const Case& c : cases) {
    ResettingServer server([](const std::string&, int) { return 403; });
    makeSite("Refusing", server.url());
    tomelo::headless::ClearRecorded();
    answer(c.answers);
    const Outcome out = finish("Refusing", folder);
    int puts = 0;
    for (const auto& [path, n] : server.puts()) puts += n;
    EXPECT_EQ(puts, c.puts);
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_EQ(out.published, 0);
    EXPECT_EQ(out.result, ID_WIZFINISH);
    // The attempts as the second line tells them.
    EXPECT_NE(std::find(out.line2.begin(), out.line2.end(), formatted(166, loaded(168).c_str(), 3, 3)), out.line2.end());
    RegDeleteTree(HKEY_CURRENT_USER, kSitesKey);
  }
}

// A file that fails its three attempts goes to the next pass, which the user starts; it lands there.
TEST_F(Publish, FailedFilesAreTriedAgainInANewPassWhenTheUserWishes) {
  const std::string folder = makeBook({{"a.htm", "A"}, {"b.htm", "B"}, {"c.htm", "C"}});
  struct Case {
    std::set<std::string> failing;
    std::string question;
  } cases[] = {
      {{"/a.htm"}, formatted(163, 1)},
      {{"/a.htm", "/c.htm"}, formatted(171, 2)},
  };
  for (const Case& c : cases) {
    ResettingServer server([&](const std::string& path, int n) {
      return c.failing.count(path) && n <= 3 ? 500 : int(ResettingServer::kLand);
    });
    makeSite("Flaky", server.url());
    tomelo::headless::ClearRecorded();
    answer({IDYES});
    const Outcome out = finish("Flaky", folder);
    EXPECT_EQ(boxes(), (std::vector<std::string>{c.question, loaded(140)}));
    EXPECT_EQ(out.published, 1);
    EXPECT_EQ(server.landed(), (std::map<std::string, std::string>{{"/a.htm", "A"}, {"/b.htm", "B"}, {"/c.htm", "C"}}));
    for (const std::string& path : c.failing) EXPECT_EQ(server.puts()[path], 4) << path;
    EXPECT_EQ(std::count(out.line2.begin(), out.line2.end(), loaded(167)), 2) << "one connection a pass";
    RegDeleteTree(HKEY_CURRENT_USER, kSitesKey);
  }
}

// The connection reset in the middle of a file's body: the dialog says so, the site is connected again and the file
// lands once, with its whole content.
TEST_F(Publish, AConnectionResetMidUploadReconnectsAndTheFileLandsOnce) {
  const std::string big(200000, 'z');
  const std::string folder = makeBook({{"big.htm", big}, {"small.htm", "s"}});
  ResettingServer server([](const std::string& path, int n) {
    return path == "/big.htm" && n == 1 ? int(ResettingServer::kReset) : int(ResettingServer::kLand);
  });
  makeSite("Resetting", server.url());
  answer({});
  const Outcome out = finish("Resetting", folder);
  EXPECT_EQ(out.published, 1);
  EXPECT_EQ(server.resets(), 1);
  EXPECT_EQ(server.puts()["/big.htm"], 2);
  EXPECT_EQ(server.landed()["/big.htm"], big);
  EXPECT_EQ(server.landed()["/small.htm"], "s");
  EXPECT_EQ(std::count(out.line2.begin(), out.line2.end(), loaded(170)), 1);
  EXPECT_EQ(boxes(), (std::vector<std::string>{loaded(140)}));
}

// Cancel in the middle of the walk: Cancel is disabled at once and the second line says the upload stops; the
// worker stops at its next step; the site holds whole files only.
TEST_F(Publish, CancelMidWalkStopsAtTheNextStepAndLeavesOnlyWholeFiles) {
  if (!DavServer::missing().empty()) GTEST_SKIP() << DavServer::missing();
  Files files;
  for (int i = 0; i < 300; ++i) files["p" + std::to_string(i) + ".htm"] = std::string(20000 + i, char('a' + i % 26));
  const std::string folder = makeBook(files);
  const std::string root = tomelo::test::makeTempDir("siteroot");
  DavServer dav;
  ASSERT_TRUE(dav.start(root, "ann", "pw", "none"));
  makeSite("Loopback", dav.url());
  answer({});
  bool cancelDisabled = false;
  std::string line2AfterCancel;
  const Outcome out = finish("Loopback", folder, "", [&](CPublishDlg& dialog) {
    if (dialog.m_bCancel || dialog.m_wndProgress.GetPos() < 5) return;
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    cancelDisabled = !::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, IDCANCEL));
    line2AfterCancel = text(dialog.m_hWnd, CPublishDlg::IDC_LINE2);
  });
  EXPECT_TRUE(cancelDisabled);
  EXPECT_EQ(line2AfterCancel, loaded(172));
  EXPECT_EQ(out.published, 0);
  EXPECT_EQ(boxes(), (std::vector<std::string>{formatted(141, loaded(164).c_str())}));
  size_t present = 0;
  for (const auto& [relative, content] : files) {
    const std::string path = root + "/" + relative;
    if (!std::filesystem::exists(path)) continue;
    ++present;
    EXPECT_EQ(readAll(path), content) << path;
  }
  EXPECT_GT(present, 0u);
  EXPECT_LT(present, files.size());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(present))
      << "nothing but whole files on the site";
}

// The announcement: the fixed texts around the browsing address, every text one argument of the mail program, no
// attachment; none when the book was not published or the user did not ask; a warning without a mail program.
TEST_F(Publish, ThePublishedBookIsAnnouncedByMailOnlyWhenPublishedAndAsked) {
  // The stand-in mail program takes PATH over: it is given back however the test ends.
  struct PathKept {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    ~PathKept() { setenv("PATH", path.c_str(), 1); }
  } kept;
  tomelo::test::FakeMailProgram mail;
  const std::string subject = loaded(991);
  const std::string body = loaded(992) + formatted(999, "\n", "http://example.org/books/Atlas/") + formatted(994, "\n");
  TCreateBookWizard::TPublishMAPIData data;
  data.m_strBrowsingUrl = "http://example.org/books/Atlas/";
  TCreateBookWizard::handlePublishMAPIProcessing(&data);
  TCreateBookWizard::handlePublishMAPIProcessing(nullptr);
  ASSERT_EQ(mail.runs().size(), 1u);
  EXPECT_EQ(mail.runs()[0], (std::vector<std::string>{"--utf8", "--subject", subject, "--body", body}));
  EXPECT_EQ(body,
            "Hello,\n\nI have published a book. You can read it at this address:\nhttp://example.org/books/Atlas/\n"
            "\nHappy reading!");

  // Through the driver: the mail follows a publish only when the book was published and the announcement asked.
  struct Case {
    BYTE published, announce;
    size_t mails;
  } cases[] = {{1, 1, 2}, {0, 1, 2}, {1, 0, 2}};
  for (const Case& c : cases) {
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      auto* sheet = dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(dialog));
      if (!sheet) return;
      // The announcement is chosen on the readers' page: Finish there keeps the choice (an earlier page's Finish
      // would give the pages after it their defaults).
      using Audience = CPropPagePublishBookAudience;
      for (int i = 0; i < sheet->GetPageCount(); ++i)
        if (sheet->GetPage(i)->GetTemplateId() == Audience::IDD) sheet->SetActivePage(i);
      HWND page = sheet->GetActivePage()->m_hWnd;
      ::CheckDlgButton(page, Audience::IDC_ANNOUNCE, c.announce ? BST_CHECKED : BST_UNCHECKED);
      ::SendMessage(page, WM_COMMAND, MAKEWPARAM(Audience::IDC_ANNOUNCE, BN_CLICKED), 0);
      ::SetDlgItemText(page, Audience::IDC_BROWSING_URL, "http://example.org/books/Atlas/");
      sheet->m_bPublished = c.published;
      press(dialog, ID_WIZFINISH);
    });
    TPtrArray books;
    TCreateBookWizard().publishBookFromBook(&books);
    tomelo::gui::SetDialogDriver(nullptr);
    EXPECT_EQ(mail.runs().size(), c.mails) << int(c.published) << int(c.announce);
  }
  EXPECT_EQ(mail.runs().back(), mail.runs().front());

  tomelo::test::FakeMailProgram::removeFromPath();
  tomelo::headless::ClearRecorded();
  TCreateBookWizard::handlePublishMAPIProcessing(&data);
  // The warning comes as a box or as the error dialog, as the program's settings show errors.
  const auto shown = tomelo::headless::Recorded();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE((shown[0].caption + shown[0].text).find(loaded(1130)), std::string::npos) << shown[0].text;
}

}  // namespace
