// Property sheets stepping Back and Next as wizards and as tabbed sheets; the file dialogs and the folder picker answered by a driver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Platform/MfcWin/TestIds.h"

namespace {

std::vector<std::string> gCalls;

class Page : public CPropertyPage {
 public:
  explicit Page(UINT id) : CPropertyPage(id) {}
  bool skip = false;
  LRESULT jump = 0;
  std::string name(const char* what) const { return std::string(what) + " " + std::to_string(GetTemplateId()); }
  BOOL OnSetActive() override {
    gCalls.push_back(name("active"));
    return skip ? FALSE : CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    gCalls.push_back(name("leave"));
    return CPropertyPage::OnKillActive();
  }
  LRESULT OnWizardNext() override {
    gCalls.push_back(name("next"));
    return jump;
  }
  LRESULT OnWizardBack() override {
    gCalls.push_back(name("back"));
    return 0;
  }
  BOOL OnApply() override {
    gCalls.push_back(name("apply"));
    return TRUE;
  }
};

// The name page refuses to go on with an empty name, through the data exchange.
class NamePage : public Page {
 public:
  NamePage() : Page(IDD_PAGE_NAME) {}
  CString m_name;
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_PAGE_EDIT, m_name);
    if (dx->m_bSaveAndValidate && m_name.IsEmpty()) {
      dx->PrepareEditCtrl(IDC_PAGE_EDIT);
      dx->Fail();
    }
  }
};

void press(HWND sheet, UINT id) { ::SendMessage(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

int activeId(HWND sheet) {
  auto* s = static_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet));
  return s && s->GetActivePage() ? static_cast<int>(s->GetActivePage()->GetTemplateId()) : 0;
}

bool enabled(HWND sheet, int id) { return ::IsWindowEnabled(::GetDlgItem(sheet, id)) != FALSE; }
bool shown(HWND sheet, int id) { return ::IsWindowVisible(::GetDlgItem(sheet, id)) != FALSE; }

class Sheets : public testing::Test {
 protected:
  void SetUp() override { gCalls.clear(); }
  void TearDown() override {
    tomelo::gui::SetDialogDriver(nullptr);
    tomelo::headless::SetAnswerer(nullptr);
  }
};

TEST_F(Sheets, AWizardStepsBackAndNext) {
  Page welcome(IDD_PAGE_WELCOME), optional(IDD_PAGE_OPTIONAL), done(IDD_PAGE_DONE);
  NamePage name;
  optional.skip = true;
  CPropertySheet sheet("Wizard");
  for (CPropertyPage* p : {static_cast<CPropertyPage*>(&welcome), static_cast<CPropertyPage*>(&name),
                           static_cast<CPropertyPage*>(&optional), static_cast<CPropertyPage*>(&done)})
    sheet.AddPage(p);
  sheet.SetWizardMode();
  struct Step {
    const char* what;
    UINT button;
    const char* text;  // typed into the name page first, when not null
    int pageAfter;
  };
  const Step steps[] = {
      {"Next from the welcome page", ID_WIZNEXT, nullptr, IDD_PAGE_NAME},
      {"an empty name keeps the page", ID_WIZNEXT, nullptr, IDD_PAGE_NAME},
      {"a page that refuses activation is skipped", ID_WIZNEXT, "Ann", IDD_PAGE_DONE},
      {"Back skips it again", ID_WIZBACK, nullptr, IDD_PAGE_NAME},
      {"Back to the start", ID_WIZBACK, nullptr, IDD_PAGE_WELCOME},
      {"Back at the start stays", ID_WIZBACK, nullptr, IDD_PAGE_WELCOME},
  };
  std::vector<std::string> afterSteps;
  bool backOnFirst = true, nextOnFirst = false;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    EXPECT_EQ(activeId(hwnd), IDD_PAGE_WELCOME);
    backOnFirst = enabled(hwnd, ID_WIZBACK);
    nextOnFirst = enabled(hwnd, ID_WIZNEXT) && shown(hwnd, ID_WIZNEXT);
    for (const Step& s : steps) {
      if (s.text) ::SetDlgItemText(name.m_hWnd, IDC_PAGE_EDIT, s.text);
      press(hwnd, s.button);
      EXPECT_EQ(activeId(hwnd), s.pageAfter) << s.what;
    }
    name.jump = 0;
    welcome.jump = IDD_PAGE_DONE;  // a page may name the page that Next shows
    press(hwnd, ID_WIZNEXT);
    EXPECT_EQ(activeId(hwnd), IDD_PAGE_DONE);
    press(hwnd, ID_WIZFINISH);
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_FALSE(backOnFirst);
  EXPECT_TRUE(nextOnFirst);
  EXPECT_STREQ(name.m_name, "Ann");
  const std::vector<std::string> expected = {
      "active 210",                                   // the start page
      "next 210", "leave 210", "active 211",          // Next
      "next 211", "leave 211",                        // refused by the data exchange
      "next 211", "leave 211", "active 212", "active 213",  // 212 declines, 213 takes it
      "back 213", "leave 213", "active 212", "active 211",
      "back 211", "leave 211", "active 210",
      "back 210",                                     // nothing before the first page
      "next 210", "leave 210", "active 213",
  };
  EXPECT_EQ(gCalls, expected);
}

// A wizard of a page without controls, the name page and a last page without controls, with a Help button.
struct ThreePageWizard {
  ThreePageWizard() {
    for (CPropertyPage* p : {static_cast<CPropertyPage*>(&welcome), static_cast<CPropertyPage*>(&name),
                             static_cast<CPropertyPage*>(&done)})
      sheet.AddPage(p);
    sheet.m_psh.dwFlags |= PSH_HASHELP;
    sheet.SetWizardMode();
  }
  Page welcome{IDD_PAGE_WELCOME}, done{IDD_PAGE_DONE};
  NamePage name;
  CPropertySheet sheet{"Wizard"};
};

// The keyboard starts on the page's first control, or on the default button where the page has none (never on
// the sheet's first button, Help); Enter presses the default button, from a control as from the button.
TEST_F(Sheets, AWizardGivesTheKeyboardToThePageOrItsDefaultButtonAndEnterGoesOn) {
  ThreePageWizard wizard;
  CPropertySheet& sheet = wizard.sheet;
  NamePage& name = wizard.name;
  const struct {
    const char* what;
    int page;
    int focused;  // the control id of the keyboard's window
  } steps[] = {
      {"the welcome page has no control", IDD_PAGE_WELCOME, ID_WIZNEXT},
      {"the name page's edit", IDD_PAGE_NAME, IDC_PAGE_EDIT},
      {"an empty name keeps the page", IDD_PAGE_NAME, IDC_PAGE_EDIT},
      {"the last page has no control", IDD_PAGE_DONE, ID_WIZNEXT},
  };
  std::vector<std::string> seen, expected;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    for (const auto& s : steps) {
      seen.push_back(std::string(s.what) + " " + std::to_string(activeId(hwnd)) + " " +
                     std::to_string(::GetDlgCtrlID(::GetFocus())));
      if (s.page == IDD_PAGE_NAME && seen.size() > 2) ::SetDlgItemText(name.m_hWnd, IDC_PAGE_EDIT, "Ann");
      MSG enter{::GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
      ::IsDialogMessage(hwnd, &enter);
    }
    press(hwnd, IDCANCEL);
  });
  for (const auto& s : steps) expected.push_back(std::string(s.what) + " " + std::to_string(s.page) + " " + std::to_string(s.focused));
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(seen, expected);
}

// A page's field that takes the keyboard has its text selected, so what the user types replaces the proposed text.
TEST_F(Sheets, AWizardPagesFieldTakesTheKeyboardWithItsTextSelected) {
  ThreePageWizard wizard;
  wizard.name.m_name = "My new book";
  DWORD start = 1, end = 0;
  int focused = 0;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    press(hwnd, ID_WIZNEXT);
    focused = ::GetDlgCtrlID(::GetFocus());
    ::SendMessage(::GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    press(hwnd, IDCANCEL);
  });
  EXPECT_EQ(wizard.sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(focused, IDC_PAGE_EDIT);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 11u);
}

// Alt with the letter a control marks: a button is pressed, a label gives the keyboard to its control; a letter
// nobody marks changes nothing.
TEST_F(Sheets, AltWithTheMarkedLetterPressesTheButtonOrGoesToTheLabelsControl) {
  ThreePageWizard wizard;
  CPropertySheet& sheet = wizard.sheet;
  NamePage& name = wizard.name;
  const struct {
    char letter;
    int keyboardFirst;  // the control that has the keyboard before the key, 0: where it is
    int page, focused;
  } steps[] = {
      {'n', 0, IDD_PAGE_NAME, IDC_PAGE_EDIT},         // Next
      {'B', 0, IDD_PAGE_WELCOME, ID_WIZNEXT},         // Back
      {'N', 0, IDD_PAGE_NAME, IDC_PAGE_EDIT},
      {'y', IDCANCEL, IDD_PAGE_NAME, IDC_PAGE_EDIT},  // the label "&Your name:"
      {'q', IDCANCEL, IDD_PAGE_NAME, IDCANCEL},       // nobody's letter
  };
  std::vector<std::string> seen, expected;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    for (const auto& s : steps) {
      // A disabled button takes no letter: Back is on away from the first page.
      sheet.SetWizardButtons(activeId(hwnd) == IDD_PAGE_WELCOME ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
      if (name.m_hWnd) ::SetDlgItemText(name.m_hWnd, IDC_PAGE_EDIT, "Ann");  // the name page is left only with a name
      if (s.keyboardFirst) ::SetFocus(::GetDlgItem(hwnd, s.keyboardFirst));
      MSG alt{::GetFocus(), WM_SYSCHAR, WPARAM(s.letter), LPARAM(1) << 29, 0, {}};
      ::IsDialogMessage(hwnd, &alt);
      seen.push_back(std::string(1, s.letter) + " " + std::to_string(activeId(hwnd)) + " " +
                     std::to_string(::GetDlgCtrlID(::GetFocus())));
    }
    press(hwnd, IDCANCEL);
  });
  for (const auto& s : steps)
    expected.push_back(std::string(1, s.letter) + " " + std::to_string(s.page) + " " + std::to_string(s.focused));
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(seen, expected);
}

TEST_F(Sheets, TheLastPageShowsFinishInPlaceOfNext) {
  Page first(IDD_PAGE_WELCOME), last(IDD_PAGE_DONE);
  CPropertySheet sheet("Wizard");
  sheet.AddPage(&first);
  sheet.AddPage(&last);
  sheet.SetWizardMode();
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    EXPECT_FALSE(shown(hwnd, ID_WIZFINISH));
    press(hwnd, ID_WIZNEXT);
    sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_TRUE(shown(hwnd, ID_WIZFINISH));
    EXPECT_FALSE(shown(hwnd, ID_WIZNEXT));
    EXPECT_TRUE(enabled(hwnd, ID_WIZBACK));
    sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
    EXPECT_FALSE(enabled(hwnd, ID_WIZFINISH));
    // A sheet that shows both buttons keeps them both; the flags only enable them.
    ::ShowWindow(::GetDlgItem(hwnd, ID_WIZNEXT), SW_SHOW);
    ::ShowWindow(::GetDlgItem(hwnd, ID_WIZFINISH), SW_SHOW);
    sheet.SetWizardButtons(PSWIZB_BACK);
    EXPECT_TRUE(shown(hwnd, ID_WIZFINISH) && shown(hwnd, ID_WIZNEXT));
    EXPECT_FALSE(enabled(hwnd, ID_WIZNEXT));
    // The pages lie above the buttons, at the size of the largest one.
    RECT page, button;
    ::GetWindowRect(last.m_hWnd, &page);
    ::GetWindowRect(::GetDlgItem(hwnd, ID_WIZBACK), &button);
    EXPECT_LE(page.bottom, button.top);
    press(hwnd, IDCANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(Sheets, ATabbedSheetAppliesTheCreatedPagesOnOK) {
  Page a(IDD_PAGE_WELCOME), b(IDD_PAGE_OPTIONAL), c(IDD_PAGE_DONE);
  a.m_strCaption = "One";
  b.m_strCaption = "Two";
  c.m_strCaption = "Three";
  CPropertySheet sheet("Properties");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&c);
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    CTabCtrl* tab = sheet.GetTabControl();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetItemCount(), 3);
    EXPECT_TRUE(sheet.SetActivePage(2));
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_EQ(b.m_hWnd, nullptr);  // never shown, never made
    press(hwnd, IDOK);
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"active 210", "leave 210", "active 213", "leave 213", "apply 210", "apply 213"}));
}

TEST_F(Sheets, AWizardNobodyDrivesIsCancelled) {
  Page a(IDD_PAGE_WELCOME), b(IDD_PAGE_DONE);
  CPropertySheet sheet("Wizard");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.SetWizardMode();
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

// ---- file and folder dialogs ----

class FileDialogs : public Sheets {
 protected:
  std::string folder;
  void SetUp() override {
    Sheets::SetUp();
    folder = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/dialogs";
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/sub").c_str(), 0700);
    for (const char* f : {"/a.txt", "/B.TXT", "/page.htm", "/sub/inner.txt"}) std::ofstream(folder + f) << "x";
  }
  static std::vector<std::string> listed(HWND dialog) {
    std::vector<std::string> out;
    const int n = static_cast<int>(::SendDlgItemMessage(dialog, lst1, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      ::SendDlgItemMessage(dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
};

class LocalisedFileDialog : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  void OnInitDone() override { SetControlText(IDOK, m_bOpenFileDialog ? "Open it" : "Keep it"); }
};

TEST_F(FileDialogs, OpenFiltersByTypeAndAddsTheDefaultExtension) {
  LocalisedFileDialog dlg(TRUE, "txt", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Texts|*.txt|Pages|*.htm;*.html||");
  dlg.m_ofn.lpstrInitialDir = folder.c_str();
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    char ok[32];
    ::GetDlgItemText(hwnd, IDOK, ok, sizeof ok);
    EXPECT_STREQ(ok, "Open it");
    EXPECT_EQ(listed(hwnd), (std::vector<std::string>{"[sub]", "a.txt", "B.TXT"}));  // types match without regard to case
    ::SendDlgItemMessage(hwnd, cmb1, CB_SETCURSEL, 1, 0);
    ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
    EXPECT_EQ(listed(hwnd), (std::vector<std::string>{"[sub]", "page.htm"}));
    ::SetDlgItemText(hwnd, edt1, "missing");
    press(hwnd, IDOK);  // no such file: a warning, and the dialog stays
    EXPECT_TRUE(::IsWindow(hwnd));
    ::SetDlgItemText(hwnd, edt1, "a");
    press(hwnd, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.GetPathName(), (folder + "/a.txt").c_str());
  EXPECT_STREQ(dlg.GetFileName(), "a.txt");
  EXPECT_STREQ(dlg.GetFileExt(), "txt");
  EXPECT_STREQ(dlg.GetFileTitle(), "a");
  EXPECT_STREQ(dlg.GetFolderPath(), folder.c_str());
  ASSERT_FALSE(tomelo::headless::Recorded().empty());
}

TEST_F(FileDialogs, SaveAsksBeforeReplacingAndANameEntersFolders) {
  struct Case {
    int answer;  // the answer to "replace it?"
    bool chosen;
  } cases[] = {{IDNO, false}, {IDYES, true}};
  for (const Case& c : cases) {
    tomelo::headless::SetAnswerer([&](const tomelo::headless::ModalRecord&) { return c.answer; });
    CFileDialog dlg(FALSE, "txt", "a.txt", OFN_OVERWRITEPROMPT, "Texts|*.txt||");
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    tomelo::gui::SetDialogDriver([&](HWND hwnd) {
      ::SetDlgItemText(hwnd, edt1, "sub");
      press(hwnd, IDOK);  // a folder's name opens it
      EXPECT_EQ(listed(hwnd), (std::vector<std::string>{"inner.txt"}));
      ::SetDlgItemText(hwnd, edt1, "../a.txt");
      press(hwnd, IDOK);
      press(hwnd, IDCANCEL);  // ends a dialog that stayed; one that chose keeps its choice
    });
    EXPECT_EQ(dlg.DoModal() == IDOK, c.chosen);
    if (c.chosen) {
      EXPECT_STREQ(dlg.GetPathName(), (folder + "/a.txt").c_str());
    }
  }
}

TEST_F(FileDialogs, UndrivenDialogsCancel) {
  CFileDialog save(FALSE, nullptr, "a.txt");
  save.m_ofn.lpstrInitialDir = folder.c_str();
  EXPECT_EQ(save.DoModal(), IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  BROWSEINFO info{};
  info.lpszTitle = "Pick";
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
}

TEST_F(FileDialogs, FolderPickerStartsAtTheCallersSelection) {
  char display[MAX_PATH] = {};
  BROWSEINFO info{};
  info.pszDisplayName = display;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
  std::vector<UINT> events;
  info.lpfn = [](HWND hwnd, UINT message, LPARAM, LPARAM data) -> int {
    if (message == BFFM_INITIALIZED) ::SendMessage(hwnd, BFFM_SETSELECTION, TRUE, data);
    return 0;
  };
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    HWND tree = ::GetDlgItem(hwnd, IDC_BROWSE_TREE);
    auto item = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    char text[64] = {};
    TVITEM ti{};
    ti.mask = TVIF_TEXT;
    ti.hItem = item;
    ti.pszText = text;
    ti.cchTextMax = sizeof text;
    ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, "dialogs");
    // Down to the first child, which the expansion listed.
    ::SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    auto child = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    ASSERT_NE(child, nullptr);
    ::SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
    press(hwnd, IDOK);
  });
  LPITEMIDLIST list = SHBrowseForFolder(&info);
  ASSERT_NE(list, nullptr);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDList(list, path));
  EXPECT_EQ(std::string(path), folder + "/sub");
  EXPECT_STREQ(display, "sub");
  ILFree(list);
}

}  // namespace
