// A view's printing: the class library's page loop onto the PDF file or printer the print dialog chose, and the preview handed to the desktop's viewer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/PrintDialog.h"
#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/ShellExecute.h"
#include "Platform/Win32/ShellFolders.h"
#include "tests/support/PrintServer.h"
#include "tests/support/TestHome.h"

namespace {

using Lines = std::vector<std::string>;

// Records the steps of the loop; prints `pages` pages (0: the count is left open).
class PagesView : public CView {
 public:
  void OnDraw(CDC*) override {}
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    steps.push_back(info->m_bPreview ? "prepare preview" : "prepare");
    if (pages) info->SetMaxPage(pages);
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC* dc, CPrintInfo*) override { steps.push_back(dc->IsPrinting() ? "begin printing" : "begin"); }
  void OnPrepareDC(CDC*, CPrintInfo* info) override {
    if (info) steps.push_back("prepare dc " + std::to_string(info->m_nCurPage));
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    steps.push_back("print " + std::to_string(info->m_nCurPage));
    CBrush brush(RGB(200, 0, 0));
    dc->FillRect(&info->m_rectDraw, &brush);
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { steps.push_back("end"); }

  UINT pages = 0;
  Lines steps;
};

// Pages of a PDF as its page objects count them.
int pdfPagesIn(const std::string& all) {
  if (all.rfind("%PDF", 0) != 0) return -1;
  int count = 0;
  for (size_t at = all.find("/Type /Page"); at != std::string::npos; at = all.find("/Type /Page", at + 1))
    if (all.compare(at, 12, "/Type /Pages") != 0) ++count;
  return count;
}

int pdfPages(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::string all;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) all.append(buffer, n);
  fclose(f);
  return pdfPagesIn(all);
}

// The print files left in the private temporary folder.
int printFilesLeft() {
  std::string folder;
  if (!tomelo::win32::PrivateTempFolder(&folder)) return -1;
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    count += e.path().filename().string().rfind("print-", 0) == 0;
  return count;
}

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

class PrintingTest : public ::testing::Test {
 protected:
  PrintingTest() {
    document_.SetTitle("Atlas");
    frame_ = new CFrameWnd;  // deletes itself with its window
    EXPECT_TRUE(frame_->Create(nullptr, "Printing"));
    view_ = new PagesView;
    EXPECT_TRUE(view_->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 100, 100), frame_, AFX_IDW_PANE_FIRST));
    document_.AddView(view_);
    EXPECT_TRUE(tomelo::win32::SpecialFolderPath(CSIDL_PERSONAL, &documents_));
    tomelo::shell::SetLauncher([this](const std::vector<std::string>& argv, const std::string&) {
      opened_.push_back(argv.back());
      return 42;
    });
  }
  ~PrintingTest() override {
    server_.stop();
    tomelo::gui::SetPrintDestination({});
    tomelo::gui::SetDialogDriver(nullptr);
    tomelo::shell::SetLauncher(nullptr);
    tomelo::shell::ClearRecordedLaunches();
    frame_->DestroyWindow();  // the view leaves the document as it goes
    std::remove((documents_ + "/Atlas.pdf").c_str());
    std::remove((documents_ + "/Atlas (2).pdf").c_str());
  }
  static void confirm() {
    tomelo::gui::SetDialogDriver([](HWND dialog) { ::SendMessage(dialog, WM_COMMAND, IDOK, 0); });
  }
  // A print server of the test's own with the queues "annex" and "office", office its default.
  bool startPrintServer() {
    if (!server_.start()) return false;
    return server_.addQueue("annex") && server_.addQueue("office", true);
  }
  static void choosePrinter() {
    tomelo::gui::SetDialogDriver([](HWND dialog) {
      ::SendDlgItemMessage(dialog, 1120, LB_SETCURSEL, 1, 0);
      ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
  }
  CDocument document_;
  CFrameWnd* frame_ = nullptr;
  PagesView* view_ = nullptr;
  std::string documents_;
  Lines opened_;
  tomelo::test::PrivatePrintServer server_;
};

TEST_F(PrintingTest, PrintingRunsTheLoopOverThePagesOntoTheChosenFile) {
  struct Case {
    UINT pages;
    int printed;
  } cases[] = {{3, 3}, {0, 1}};  // an open count prints the first page only
  for (const Case& c : cases) {
    view_->pages = c.pages;
    view_->steps.clear();
    confirm();
    view_->OnFilePrint();
    Lines expected{"prepare", "begin printing"};
    for (int page = 1; page <= c.printed; ++page) {
      expected.push_back("prepare dc " + std::to_string(page));
      expected.push_back("print " + std::to_string(page));
    }
    if (!c.pages) expected.push_back("prepare dc 2");  // asked, and found past the end
    expected.push_back("end");
    EXPECT_EQ(view_->steps, expected) << c.pages;
    EXPECT_EQ(pdfPages(documents_ + "/Atlas.pdf"), c.printed) << c.pages;
    std::remove((documents_ + "/Atlas.pdf").c_str());
  }
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PrintingTest, ACancelledPrintDialogPrintsNothing) {
  view_->pages = 2;
  tomelo::gui::SetDialogDriver([](HWND dialog) { ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
  view_->OnFilePrint();
  EXPECT_EQ(view_->steps, (Lines{"prepare"}));
  EXPECT_FALSE(exists(documents_ + "/Atlas.pdf"));
}

TEST_F(PrintingTest, APrintNobodyAnswersGoesToANewFileOfTheDocumentsFolder) {
  view_->pages = 1;
  view_->OnFilePrint();  // undriven, the dialog prints to the file it proposes
  EXPECT_EQ(pdfPages(documents_ + "/Atlas.pdf"), 1);
  view_->pages = 2;
  view_->OnFilePrint();
  EXPECT_EQ(pdfPages(documents_ + "/Atlas.pdf"), 1) << "an earlier print is kept";
  EXPECT_EQ(pdfPages(documents_ + "/Atlas (2).pdf"), 2);
}

// The dialog lists the print system's queues after the PDF file and proposes its default one; without a print
// server it offers the file alone and says that no printer was found.
TEST_F(PrintingTest, TheDialogOffersThePrintSystemsQueuesWithItsDefaultChosen) {
  struct Seen {
    Lines items;
    int selected = -1;
    std::string notice;
  };
  auto look = [](Seen& seen) {
    tomelo::gui::SetDialogDriver([&seen](HWND dialog) {
      HWND list = ::GetDlgItem(dialog, 1120);
      for (LRESULT i = 0, n = ::SendMessage(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        char text[256] = "";
        ::SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        seen.items.push_back(text);
      }
      seen.selected = int(::SendMessage(list, LB_GETCURSEL, 0, 0));
      char notice[256] = "";
      if (HWND n = ::GetDlgItem(dialog, 1093)) ::GetWindowText(n, notice, sizeof notice);
      seen.notice = notice;
      ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
  };
  view_->pages = 1;
  Seen alone;
  look(alone);
  view_->OnFilePrint();
  EXPECT_EQ(alone.items, (Lines{"PDF file"}));
  EXPECT_EQ(alone.selected, 0);
  EXPECT_EQ(alone.notice, "No printer was found: the document is written to a PDF file.");

  if (!startPrintServer()) {
    if (access("/usr/sbin/cupsd", X_OK) != 0) GTEST_SKIP() << server_.error();
    FAIL() << server_.error();
  }
  Seen served;
  look(served);
  view_->OnFilePrint();
  EXPECT_EQ(served.items, (Lines{"PDF file", "annex", "office"}));
  EXPECT_EQ(served.selected, 2) << "the print system's default";
  EXPECT_EQ(served.notice, "");
}

// The DC of a chosen printer hands each complete document to the print system as a job and removes its file;
// whether the queue took the job is the document's result. The printer stays the destination of DCs made
// without asking.
TEST_F(PrintingTest, AChosenPrintersDcHandsItsDocumentsToThePrintSystem) {
  if (!startPrintServer()) {
    if (access("/usr/sbin/cupsd", X_OK) != 0) GTEST_SKIP() << server_.error();
    FAIL() << server_.error();
  }
  view_->pages = 2;
  choosePrinter();  // the first queue, "annex"
  view_->OnFilePrint();
  EXPECT_EQ(pdfPagesIn(server_.output("annex")), 2);
  EXPECT_FALSE(exists(documents_ + "/Atlas.pdf"));
  EXPECT_EQ(printFilesLeft(), 0) << "the printer's file is removed once handed on";

  tomelo::gui::SetDialogDriver(nullptr);
  ASSERT_TRUE(server_.refuseJobs("annex"));
  const char* title = "Refused";
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  pd.lCustData = reinterpret_cast<LPARAM>(title);
  ASSERT_TRUE(::PrintDlg(&pd)) << "no dialog: the destination as it is";
  ASSERT_TRUE(pd.hDC);
  DOCINFO info{sizeof info, title, nullptr, nullptr, 0};
  ASSERT_GT(::StartDoc(pd.hDC, &info), 0) << "the DC knows its file";
  ASSERT_GT(::StartPage(pd.hDC), 0);
  ASSERT_GT(::EndPage(pd.hDC), 0);
  EXPECT_EQ(::EndDoc(pd.hDC), 0) << "the queue refused the document";
  EXPECT_EQ(printFilesLeft(), 0);
  ::DeleteDC(pd.hDC);
}

TEST_F(PrintingTest, ThePreviewIsATemporaryPdfOpenedByTheDesktopsViewer) {
  view_->pages = 2;
  view_->OnFilePrintPreview();  // no dialog
  EXPECT_EQ(view_->steps, (Lines{"prepare preview", "begin printing", "prepare dc 1", "print 1", "prepare dc 2", "print 2", "end"}));
  ASSERT_EQ(opened_.size(), 1u);
  std::string temp;
  ASSERT_TRUE(tomelo::win32::PrivateTempFolder(&temp));
  EXPECT_EQ(opened_[0].rfind(temp + "/", 0), 0u) << opened_[0];
  EXPECT_EQ(pdfPages(opened_[0]), 2);
  EXPECT_FALSE(exists(documents_ + "/Atlas.pdf"));
  std::remove(opened_[0].c_str());
}

// The preview goes to the desktop's opener; when that finds no program for PDF files, the user is told where the
// preview was saved.
TEST_F(PrintingTest, APreviewThatNoProgramShowsIsSaidSo) {
  view_->pages = 1;
  tomelo::shell::SetLauncher(nullptr);
  const std::string bin = tomelo::test::makeTempDir("opener");
  tomelo::shell::SetOpener(bin + "/xdg-open");
  for (int status : {3, 0}) {
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << bin << "/opened'\nexit " << status << "\n";
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    tomelo::headless::ClearRecorded();
    view_->OnFilePrintPreview();
    std::ifstream in(bin + "/opened");
    std::string opened;
    std::getline(in, opened);
    EXPECT_EQ(pdfPages(opened), 1) << status;
    const auto boxes = tomelo::headless::Recorded();
    if (status == 0) {
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Print preview");
      EXPECT_NE(boxes[0].text.find(opened), std::string::npos) << boxes[0].text;
    }
    std::remove(opened.c_str());
    std::remove((bin + "/opened").c_str());
  }
  tomelo::shell::SetOpener("");
}

}  // namespace
