// The wizards' frame: the sheet's data and buttons, the page map walked both ways, Finish, the progress page and its
// protocol, the welcome and completion lists, context help and the program's file dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Interface/Wizard/CFileDialogEx.h"
#include "Interface/Wizard/CPropPageProgress.h"
#include "Interface/Wizard/PropertyDlg/CPropPageCompletion.h"
#include "Interface/Wizard/PropertyDlg/CPropPageWelcome.h"
#include "Os/Utils/TGlobalResource.h"
#include "tests/Interface/Wizard/WizardSession.h"

namespace {

using wizard::test::TestPage;
using wizard::test::WizardSession;

class Frame : public WizardSession {};

// A record of the export list that counts its deletions.
struct CountedOption : TExportBookOption {
  explicit CountedOption(int* deleted) : deleted_(deleted) {}
  ~CountedOption() override { ++*deleted_; }
  int* deleted_;
};

TEST_F(Frame, EveryConstructorSetsTheDefaultsAndTheSheetDeletesTheExportRecordsItOwns) {
  CPropSheetTavu plain;
  CPropSheetTavu byId(63u);
  CPropSheetTavu byText("PropSheetTavu", nullptr);
  for (CPropSheetTavu* sheet : {&plain, &byId, &byText}) {
    EXPECT_EQ(sheet->m_pBook, nullptr);
    EXPECT_EQ(sheet->m_nBookStyle, 0);
    EXPECT_EQ(sheet->m_bRefillImportList, 1);
    EXPECT_EQ(sheet->m_bStartPageFlag, 1);
    EXPECT_EQ(sheet->m_bAnnounceByMail, 1);
    EXPECT_EQ(sheet->m_bFinishEnabled, 1);
    EXPECT_EQ(sheet->m_nImportIndex, 0);
    EXPECT_EQ(sheet->m_pContext, nullptr);
    EXPECT_TRUE(sheet->m_strReadPassword.IsEmpty());
    EXPECT_TRUE(sheet->IsWizard());
    ASSERT_EQ(sheet->m_arrHelpPrefixes.GetSize(), 6);
    EXPECT_STREQ(sheet->m_arrHelpPrefixes.GetAt(3), "BPM");
  }
  int deleted = 0;
  {
    CPropSheetTavu sheet;
    sheet.m_pExportBookOptions = new CPtrArray;
    sheet.m_pExportBookOptions->Add(new CountedOption(&deleted));
    sheet.m_pExportBookOptions->Add(new CountedOption(&deleted));
  }
  EXPECT_EQ(deleted, 2);
}

// Pages A to E; B and D refuse activation. Next and Back skip them both ways; the first page has no Back, the last
// no Next; a page that does not validate keeps the user and stores nothing.
TEST_F(Frame, ThePageMapSkipsPagesThatRefuseActivationBothWaysAndKeepsAPageThatDoesNotValidate) {
  CPropSheetTavu sheet("PropSheetTavu", nullptr);
  std::vector<std::string> calls;
  TestPage a(IDD_TEST_PAGE_A, &sheet, &calls, "A"), b(IDD_TEST_PAGE_B, &sheet, &calls, "B"),
      c(IDD_TEST_PAGE_C, &sheet, &calls, "C"), d(IDD_TEST_PAGE_D, &sheet, &calls, "D"), e(IDD_TEST_PAGE_E, &sheet, &calls, "E");
  b.activatable = d.activatable = false;
  for (TestPage* page : {&a, &b, &c, &d, &e}) sheet.AddWizardPage(page);
  std::vector<std::string> seen;
  const INT_PTR result = run(sheet, [&](HWND shown) {
    auto step = [&](int button) {
      if (button) press(shown, button);
      pump();
      seen.push_back(std::to_string(activeId(sheet)) + " " + buttons(shown));
    };
    step(0);
    step(ID_WIZNEXT);  // A -> C
    c.valid = false;
    step(ID_WIZNEXT);  // stays on C
    c.valid = true;
    step(ID_WIZNEXT);  // C -> E
    step(ID_WIZBACK);  // E -> C
    step(ID_WIZBACK);  // C -> A
    press(shown, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(seen, (std::vector<std::string>{"9201 bNF", "9203 BNF", "9203 BNF", "9205 BnF", "9203 BNF", "9201 bNF"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"A.ValidateData", "A.StoreData", "C.ValidateData", "C.ValidateData",
                                             "C.StoreData"}));
}

// Finish runs the defaults of the pages Next would still show (never the current one's); a failed validation keeps
// the sheet open and runs none; a sheet without a progress page then closes with Finish.
TEST_F(Frame, FinishAppliesTheDefaultsOfThePagesAheadOnlyAfterAValidation) {
  CPropSheetTavu sheet("PropSheetTavu", nullptr);
  std::vector<std::string> calls;
  TestPage a(IDD_TEST_PAGE_A, &sheet, &calls, "A"), b(IDD_TEST_PAGE_B, &sheet, &calls, "B"),
      c(IDD_TEST_PAGE_C, &sheet, &calls, "C"), d(IDD_TEST_PAGE_D, &sheet, &calls, "D");
  c.activatable = false;
  for (TestPage* page : {&a, &b, &c, &d}) sheet.AddWizardPage(page);
  std::vector<std::string> afterFailure;
  const INT_PTR result = run(sheet, [&](HWND shown) {
    a.valid = false;
    press(shown, ID_WIZFINISH);
    afterFailure = calls;
    a.valid = true;
    calls.clear();
    press(shown, ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(afterFailure, std::vector<std::string>{"A.ValidateData"});
  EXPECT_EQ(calls, (std::vector<std::string>{"A.ValidateData", "A.StoreData", "B.ApplyDefaults", "D.ApplyDefaults"}));
}

// The sheet's buttons: Back, Next and Finish side by side before Cancel and Help, with the packs' texts; a one-page
// sheet has only Finish, which takes the focus; a sheet that keeps Finish disabled shows it disabled.
TEST_F(Frame, FinishStandsBesideBackAndNextWithThePacksTextsAndTakesTheFocusWhenNextIsOff) {
  struct Case {
    int pages;
    BYTE finishEnabled;
    std::string buttons;
    bool finishFocused;
  } cases[] = {{1, 1, "bnF", true}, {2, 1, "bNF", false}, {2, 0, "bNf", false}};
  for (const Case& k : cases) {
    CPropSheetTavu sheet("PropSheetTavu", nullptr);
    sheet.m_bFinishEnabled = k.finishEnabled;
    std::vector<std::string> calls;
    TestPage a(IDD_TEST_PAGE_A, &sheet, &calls, "A"), b(IDD_TEST_PAGE_B, &sheet, &calls, "B");
    sheet.AddWizardPage(&a);
    if (k.pages > 1) sheet.AddWizardPage(&b);
    std::string shownButtons, texts;
    bool focused = false, ordered = false;
    run(sheet, [&](HWND shown) {
      pump();
      shownButtons = buttons(shown);
      focused = ::GetFocus() == ::GetDlgItem(shown, ID_WIZFINISH);
      for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL, IDHELP}) texts += text(shown, id) + "|";
      int last = -1;
      ordered = true;
      for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL, IDHELP}) {
        CRect r;
        ::GetWindowRect(::GetDlgItem(shown, id), &r);
        ordered = ordered && r.left > last && ::IsWindowVisible(::GetDlgItem(shown, id));
        last = r.right - 1;
      }
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(shownButtons, k.buttons) << k.pages << " " << int(k.finishEnabled);
    EXPECT_EQ(focused, k.finishFocused) << k.pages;
    EXPECT_EQ(texts, "< &Back|&Next >|Finish|Cancel|Help|");
    EXPECT_TRUE(ordered);
  }
}

// The publish wizard's site pages: the selection skips the new-site pages unless a new site is asked for, the
// identification returns to the selection, Back from the page after it goes to the selection; other kinds: -1.
TEST_F(Frame, ThePublishWizardsOverridesFollowTheNewSiteChoice) {
  CPropSheetTavu sheet("PropSheetTavu", nullptr);
  std::vector<std::string> calls;
  TestPage welcome(145, &sheet, &calls, "W"), selection(181, &sheet, &calls, "S"), descr(182, &sheet, &calls, "D"),
      ident(183, &sheet, &calls, "I"), info(169, &sheet, &calls, "X");
  for (TestPage* page : {&welcome, &selection, &descr, &ident, &info}) sheet.AddWizardPage(page);
  struct Case {
    int kind;
    BYTE newSite;
    int nextFromSelection, nextFromIdent, backFromInfo;
  } cases[] = {{5, 0, 169, 181, 181}, {5, 1, -1, 181, 181}, {2, 0, -1, -1, -1}};
  for (const Case& k : cases) {
    sheet.m_nWizardKind = k.kind;
    sheet.m_bNewSite = k.newSite;
    EXPECT_EQ(sheet.GetNextPageOverride(1), k.nextFromSelection) << k.kind << int(k.newSite);
    EXPECT_EQ(sheet.GetNextPageOverride(3), k.nextFromIdent) << k.kind;
    EXPECT_EQ(sheet.GetBackPageOverride(4), k.backFromInfo) << k.kind;
    EXPECT_EQ(selection.GetNextPageId(), k.newSite || k.kind != 5 ? 182 : 169);
  }
  EXPECT_EQ(sheet.GetPageAt(-1), nullptr);
  EXPECT_EQ(sheet.GetPageAt(5), nullptr);
}

// The help of every kind: its prefix and the active page's topic, in the help window ">Wizard"; the help ids of the
// controls and the pictures each kind draws.
// Each kind's sheet has its title, its help prefix and its picture; the welcome page has no control of its own, so
// the keyboard starts on Next, the default button, and Enter goes on.
TEST_F(Frame, TitlesHelpTopicsIdsAndPicturesFollowTheWizardKind) {
  EXPECT_EQ(CPropPageIndirect::HelpId(145, 1105), 0x80910451u);
  EXPECT_EQ(CPropPageIndirect::HelpId(138, 1100), 0x808A044Cu);
  const struct {
    int kind;
    const char* title;
    const char* topic;
    UINT picture;
  } cases[] = {{0, "New book", "BChelp_proppage_welcome.htm", 0},
               {1, "Import books", "BIhelp_proppage_welcome.htm", 21374},
               {2, "Export books", "BEhelp_proppage_welcome.htm", 21373},
               {3, "Book properties", "BPMhelp_proppage_welcome.htm", 21372},
               {4, "Send books", "BShelp_proppage_welcome.htm", 21386},
               {5, "Publish a book", "BPhelp_proppage_welcome.htm", 21387}};
  for (const auto& k : cases) {
    CPropSheetTavu sheet("PropSheetTavu", nullptr);
    sheet.m_nWizardKind = k.kind;
    CPropPageWelcome welcome(&sheet);
    CPropPageCompletion completion(&sheet);
    sheet.AddWizardPage(&welcome);
    sheet.AddWizardPage(&completion);
    std::string topic, title, focused, afterEnter;
    int pictures = 0;
    run(sheet, [&](HWND shown) {
      pump();
      topic = static_cast<LPCSTR>(sheet.GetHelpTopic());
      char caption[256] = "";
      ::GetWindowText(shown, caption, sizeof caption);
      title = caption;
      focused = std::to_string(::GetDlgCtrlID(::GetFocus()));
      for (CDib& picture : welcome.m_dibBackground) pictures += picture.GetSafeHandle() != nullptr;
      MSG enter{::GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
      ::IsDialogMessage(shown, &enter);
      afterEnter = sheet.GetActivePage() ? std::to_string(sheet.GetActivePage()->GetTemplateId()) : "";
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(title, k.title);
    EXPECT_EQ(focused, std::to_string(ID_WIZNEXT)) << k.kind;
    EXPECT_EQ(afterEnter, "146") << "Enter on the welcome page shows the completion page";
    EXPECT_EQ(topic, k.topic);
    EXPECT_EQ(CPropPageIndirect::KindPictureId(k.kind), k.picture);
    EXPECT_EQ(pictures, k.picture ? 2 : 1) << k.kind;
  }
}

TEST_F(Frame, EachKindOfTheProtocolSendsItsMessageAndAnswers) {
  const UINT expected[] = {1243, 1236, 1237, 1244, 0, 1245, 1238, 1239, 1240, 1241, 1242, 0, 0};
  for (unsigned kind = 0; kind < std::size(expected); ++kind)
    EXPECT_EQ(CPropPageProgress::MessageOfKind(kind), expected[kind]) << kind;
  // Without a page the callback still pumps and answers by kind.
  EXPECT_EQ(CPropPageProgress::ProgressCallback(1, 0, 0, "x", nullptr, nullptr), 1);
  EXPECT_EQ(CPropPageProgress::ProgressCallback(4, 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(CPropPageProgress::ProgressCallback(12, 0, 0, nullptr, nullptr, nullptr), 0);
  // The bridges pass kinds 0 to 10 on and answer 0 for the others, with no call.
  std::vector<std::string> got;
  TProgressOutputCallbackData progress(
      [](unsigned kind, int a, int b, const char* t, const char*, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(kind) + " " + std::to_string(a) + " " +
                                                                 std::to_string(b) + " " + (t ? t : "-"));
        return 7;
      },
      &got);
  TBooksMessageBridge bridge{nullptr, &progress};
  EXPECT_EQ(BooksExport_MessageCallback(9, 42, 0, "half", 0, &bridge), 7);
  EXPECT_EQ(BooksImport_MessageCallback(6, 1, 9, nullptr, 0, &bridge), 7);
  EXPECT_EQ(BooksImport_MessageCallback(11, 1, 9, nullptr, 0, &bridge), 0);
  EXPECT_EQ(BooksExport_MessageCallback(-1, 1, 9, nullptr, 0, &bridge), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"9 42 0 half", "6 1 9 -"}));
  EXPECT_EQ(ReportProgress(nullptr, 1, 0, 0, "nobody"), 0);
}

TEST_F(Frame, TheAnimationTakesAtMost130By89CentredOnItsPlaceholder) {
  const struct {
    CRect placeholder, expected;
  } cases[] = {{CRect(0, 0, 200, 100), CRect(35, 6, 165, 95)},
               {CRect(10, 10, 110, 60), CRect(10, 10, 110, 60)},
               {CRect(0, 0, 130, 89), CRect(0, 0, 130, 89)}};
  for (const auto& k : cases) EXPECT_EQ(CPropPageProgress::AnimationRect(k.placeholder), k.expected);
  // Without a current look there is no animation (the shipped look's is shown by the gallery's wizard frame).
  EXPECT_EQ(CPropPageProgress::AnimationUrl(), CString(""));
}

// A work that reports: Finish on the page before the progress page moves to it; the work runs there with the buttons
// off, the texts shown as given (a percent sign too), the bar following the reports, a quit asked during the work
// kept for the loop outside, and the sheet ends with Finish.
struct ReportingWork {
  CPropPageProgress* page;
  std::vector<std::string> seen;
  std::string buttons;
};

int reportingWork(TProgressOutputCallbackData* progress, void* data) {
  auto* work = static_cast<ReportingWork*>(data);
  HWND sheet = work->page->GetParent()->m_hWnd;
  for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL}) work->buttons += ::IsWindowEnabled(::GetDlgItem(sheet, id)) ? "1" : "0";
  ::PostQuitMessage(3);
  auto state = [&] {
    char status[256] = "", detail[256] = "";
    work->page->GetDlgItemText(CPropPageProgress::IDC_STATUS, status, sizeof status);
    work->page->GetDlgItemText(CPropPageProgress::IDC_DETAIL, detail, sizeof detail);
    int low = 0, high = 0;
    work->page->m_wndProgress.GetRange(low, high);
    work->seen.push_back(std::string(status) + "|" + detail + "|" +
                         (work->page->m_wndDetail.IsWindowVisible() ? "shown" : "hidden") + "|" +
                         (work->page->m_wndProgress.IsWindowVisible() ? "bar" : "nobar") + " " + std::to_string(low) + "-" +
                         std::to_string(high) + " " + std::to_string(work->page->m_wndProgress.GetPos()));
  };
  ReportProgress(progress, 1, 0, 0, "Copying 50% of %1");
  state();
  ReportProgress(progress, 2, 0, 0, "Second line");
  ReportProgress(progress, 3);
  state();
  ReportProgress(progress, 6, 0, 200);
  ReportProgress(progress, 9, 120);
  ReportProgress(progress, 10, 30);
  state();
  ReportProgress(progress, 7, 10);
  ReportProgress(progress, 8);
  ReportProgress(progress, 4);
  state();
  return 0;
}

TEST_F(Frame, TheProgressPageRunsTheWorkShowsItsReportsAndEndsTheSheetWithFinish) {
  CPropSheetTavu sheet("PropSheetTavu", nullptr);
  std::vector<std::string> calls;
  TestPage a(IDD_TEST_PAGE_A, &sheet, &calls, "A");
  CPropPageProgress progress(&sheet);
  ReportingWork work{&progress, {}, ""};
  TDoWorkCallbackData record(&reportingWork, &work);
  progress.SetWorkData(&record);
  sheet.AddWizardPage(&a);
  sheet.AddWizardPage(&progress);
  std::string before;
  UINT shownId = 0;
  const INT_PTR result = run(sheet, [&](HWND shown) {
    before = buttons(shown);
    press(shown, ID_WIZFINISH);
    shownId = activeId(sheet);
  });
  EXPECT_EQ(before, "bnF");
  EXPECT_EQ(shownId, 138u);
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(work.buttons, "0000");
  EXPECT_EQ(work.seen, (std::vector<std::string>{"Copying 50% of %1||hidden|nobar 0-100 0",
                                                 "Copying 50% of %1|Second line|shown|bar 0-100 0",
                                                 "Copying 50% of %1|Second line|shown|bar 0-200 150",
                                                 "Copying 50% of %1|Second line|shown|bar 0-200 160"}));
  MSG quit;
  EXPECT_TRUE(::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 3u);
}

TEST_F(Frame, AProgressPageWithoutWorkEndsTheSheetWithFinishAtOnce) {
  CPropSheetTavu sheet("PropSheetTavu", nullptr);
  CPropPageProgress progress(&sheet);
  sheet.AddWizardPage(&progress);
  EXPECT_EQ(run(sheet, [](HWND) {}), ID_WIZFINISH);
}

// The welcome page numbers the steps of the pages that give one, each followed by a blank line; the completion page
// gathers the summaries; the export wizard shows note 119 on both and keeps their lists at the template's size.
TEST_F(Frame, WelcomeAndCompletionGatherTheStepsAndSummariesOfThePages) {
  for (int kind : {CPropSheetTavu::KIND_PROPERTIES, CPropSheetTavu::KIND_EXPORT}) {
    CPropSheetTavu sheet("PropSheetTavu", nullptr);
    sheet.m_nWizardKind = kind;
    std::vector<std::string> calls;
    CPropPageWelcome welcome(&sheet);
    TestPage book(IDD_TEST_PAGE_A, &sheet, &calls, "Book"), author(IDD_TEST_PAGE_B, &sheet, &calls, "Author"),
        silent(IDD_TEST_PAGE_C, &sheet, &calls, "Silent");
    book.summaryText = "Name: Birds";
    author.summaryText = "Author: Ann";
    silent.step = false;
    CPropPageCompletion completion(&sheet);
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{&welcome, &book, &silent, &author, &completion})
      sheet.AddWizardPage(page);
    std::string title, steps, note, summary;
    int listBottom = 0, pageBottom = 0;
    bool noteShown = false;
    run(sheet, [&](HWND shown) {
      title = text(welcome.m_hWnd, CPropPageWelcome::IDC_TITLE);
      steps = text(welcome.m_hWnd, CPropPageWelcome::IDC_STEPS);
      note = text(welcome.m_hWnd, CPropPageWelcome::IDC_NOTE);
      noteShown = ::IsWindowVisible(::GetDlgItem(welcome.m_hWnd, CPropPageWelcome::IDC_NOTE));
      CRect list, client;
      ::GetWindowRect(::GetDlgItem(welcome.m_hWnd, CPropPageWelcome::IDC_STEPS), &list);
      welcome.ScreenToClient(&list);
      welcome.GetClientRect(&client);
      listBottom = list.bottom;
      pageBottom = client.bottom;
      for (int i = 0; i < 4; ++i) press(shown, ID_WIZNEXT);
      summary = text(completion.m_hWnd, CPropPageCompletion::IDC_SUMMARY);
      press(shown, IDCANCEL);
    });
    CString expectedTitle, expectedNote;
    expectedTitle.LoadString(512 + kind);
    EXPECT_EQ(title, static_cast<LPCSTR>(expectedTitle));
    EXPECT_EQ(steps, "1. Book\r\n\r\n2. Author\r\n\r\n");
    EXPECT_EQ(summary, "Name: Birds\r\n\r\nAuthor: Ann\r\n\r\n");
    if (kind == CPropSheetTavu::KIND_EXPORT) {
      expectedNote.LoadString(119);
      EXPECT_EQ(note, static_cast<LPCSTR>(expectedNote));
      EXPECT_TRUE(noteShown);
      EXPECT_LT(listBottom, pageBottom);
    } else {
      EXPECT_FALSE(noteShown);
      EXPECT_EQ(listBottom, pageBottom);
    }
  }
}

// Back from the completion page moves the archive loop's index on, except in the create wizard.
TEST_F(Frame, BackFromTheCompletionPageRaisesTheImportIndexExceptInTheCreateWizard) {
  for (int kind : {CPropSheetTavu::KIND_CREATE, CPropSheetTavu::KIND_IMPORT}) {
    CPropSheetTavu sheet("PropSheetTavu", nullptr);
    sheet.m_nWizardKind = kind;
    std::vector<std::string> calls;
    TestPage a(IDD_TEST_PAGE_A, &sheet, &calls, "A");
    CPropPageCompletion completion(&sheet);
    sheet.AddWizardPage(&a);
    sheet.AddWizardPage(&completion);
    UINT back = 0;
    std::string onCompletion;
    run(sheet, [&](HWND shown) {
      press(shown, ID_WIZNEXT);
      pump();
      onCompletion = buttons(shown);
      press(shown, ID_WIZBACK);
      back = activeId(sheet);
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(onCompletion, "BnF");
    EXPECT_EQ(back, UINT(IDD_TEST_PAGE_A));
    EXPECT_EQ(sheet.m_nImportIndex, kind == CPropSheetTavu::KIND_CREATE ? 0 : 1);
  }
}

// The open and the save dialog speak the packs' language: OK, Cancel and the four labels.
TEST_F(Frame, TheFileDialogsLabelsComeFromThePacks) {
  for (BOOL open : {TRUE, FALSE}) {
    CFileDialogEx dialog(open, nullptr, nullptr, OFN_EXPLORER | OFN_FILEMUSTEXIST);
    std::vector<std::string> labels, expected;
    tomelo::gui::SetDialogDriver([&](HWND shown) {
      for (const CFileDialogEx::Label& label : CFileDialogEx::kLabels) {
        labels.push_back(text(shown, label.control));
        CString want;
        TLLoadString(open ? label.openText : label.saveText, want);
        expected.push_back(static_cast<LPCSTR>(want));
      }
      press(shown, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    tomelo::gui::SetDialogDriver(nullptr);
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(labels[0], open ? "&Open" : "&Save");
    EXPECT_EQ(labels[4], open ? "Files of &type:" : "Save as &type:");
  }
}

}  // namespace
