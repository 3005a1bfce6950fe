// The wizards' frame shown on its own: test pages in the real sheet, the progress page fed by a worker that reports
// each kind of the protocol.
#include "tests/Gallery/WizardPieces.h"

#include <cstdio>
#include <cstdlib>

#include "Interface/Main/TLGui.h"
#include "Interface/Wizard/CPropPageProgress.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/CPropPageCompletion.h"
#include "Interface/Wizard/PropertyDlg/CPropPageWelcome.h"
#include "Platform/Gui/Dialog.h"
#include "tests/Gallery/GalleryIds.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/Gallery/SkinPieces.h"

// Runs the wizard sheet over five pages and records how the progress page and its work callback
// talk to each other. wizardFramePiece ties the callback to the progress page and adds the pages
// in order; with dump a driver types the words and presses the buttons. LoggedProgressPage notes
// messages as they come in, while reportEveryKind notes the answers and the state of the controls.
// Both lists are printed after the sheet has closed.
void dumpTree(HWND hwnd, int depth);

namespace {

// A plain page: its word is its step line and its summary.
class WordPage : public CPropPageIndirect {
 public:
  // Only the pointer to step is kept, so the text must outlive the page; the callers pass
  // literals.
  WordPage(UINT id, CPropSheetTavu* sheet, const char* step) : CPropPageIndirect(id, sheet), step_(step) {
    m_pszHelpTopic = "help_proppage_welcome.htm";
  }
  // Copies between the edit and word_ in either direction, so both page templates need an edit
  // with this id.
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_GALLERY_WIZARD_EDIT, word_); }
  bool AppendStepLine(int& number, CString& list) override {
    CString line;
    // Uses the running number and moves it on for the next page: with number 2 it adds "2. Type a
    // first word" and leaves 3.
    line.Format("%d. %s", number++, step_);
    list += line;
    return true;
  }
  void AppendSummary(CString& summary) override { summary += CString(step_) + ": " + word_ + "\r\n\r\n"; }

 private:
  const char* step_;
  CString word_;
};

// The progress page with every message of the protocol written down as it arrives.
class LoggedProgressPage : public CPropPageProgress {
 public:
  using CPropPageProgress::CPropPageProgress;
  std::vector<std::string> log;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The test relies on the progress messages being numbered without a gap between these two.
    if (message >= WM_PROGRESS_STATUS && message <= WM_PROGRESS_ANIMATION) {
      char line[128];
      std::snprintf(line, sizeof line, "message %u %ld %ld", message, long(wParam), long(lParam));
      std::string entry = line;
      // Status and detail are logged without their parameters; their texts are picked up by
      // reportEveryKind.
      if (message == WM_PROGRESS_STATUS || message == WM_PROGRESS_DETAIL) entry = "message " + std::to_string(message);
      log.push_back(entry);
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == ID_RUN_WORK || LOWORD(wParam) == ID_END_SHEET))
      log.push_back("command " + std::to_string(LOWORD(wParam)));
    return CPropPageProgress::WindowProc(message, wParam, lParam);
  }
};

// Passed to the callback as a plain pointer. It does not own the page, and both must live until
// the sheet has closed.
struct Work {
  LoggedProgressPage* page;
  std::vector<std::string> answers;
};

// Each kind once, in order, and one beyond the protocol: the answers and what the page shows afterwards.
int reportEveryKind(TProgressOutputCallbackData* progress, void* data) {
  auto* work = static_cast<Work*>(data);
  struct Report {
    unsigned kind;
    int a, b;
    const char* text;
  } reports[] = {{0, 0, 0, nullptr},   {1, 0, 0, "Working at 100% of the plan"}, {2, 0, 0, "A detail line"},
                 {3, 0, 0, nullptr},   {4, 0, 0, nullptr}, {5, 0, 0, nullptr},  {6, 0, 50, nullptr},
                 {7, 5, 0, nullptr},   {8, 0, 0, nullptr}, {9, 20, 0, nullptr}, {10, 10, 0, nullptr},
                 {11, 0, 0, nullptr}};
  // The controls are read back after each report, so a line shows the state that report left
  // behind. A kind that changes no text repeats the earlier one.
  for (const Report& r : reports) {
    const int answer = ReportProgress(progress, r.kind, r.a, r.b, r.text);
    CPropPageProgress* page = work->page;
    char status[256] = "", detail[256] = "";
    page->GetDlgItemText(CPropPageProgress::IDC_STATUS, status, sizeof status);
    page->GetDlgItemText(CPropPageProgress::IDC_DETAIL, detail, sizeof detail);
    char line[512];
    // The position is -1 while the progress bar has no window. A line longer than the buffer is
    // cut, not overrun.
    std::snprintf(line, sizeof line, "kind %u answer %d status \"%s\" detail \"%s\" position %d", r.kind, answer, status,
                  detail, page->m_wndProgress.GetSafeHwnd() ? page->m_wndProgress.GetPos() : -1);
    work->answers.push_back(line);
  }
  return 1;
}

}  // namespace

int wizardFramePiece(const std::vector<std::string>& args, bool dump) {
  GalleryLibrary library;
  if (!library.ok() || !TLGuiStart()) return 1;
  const bool look = gallery::loadLook();
  CPropSheetTavu sheet("PropSheetTavu", nullptr);
  sheet.m_nWizardKind = args.size() > 1 ? std::atoi(args[1].c_str()) : CPropSheetTavu::KIND_CREATE;
  CPropPageWelcome welcome(&sheet);
  WordPage first(IDD_GALLERY_WIZARD_PAGE1, &sheet, "Type a first word");
  WordPage second(IDD_GALLERY_WIZARD_PAGE2, &sheet, "Type a second word");
  CPropPageCompletion completion(&sheet);
  LoggedProgressPage progress(&sheet);
  Work work{&progress, {}};
  // The record and the work are locals of this function, which outlast DoModal below.
  TDoWorkCallbackData record(&reportEveryKind, &work);
  progress.SetWorkData(&record);
  // The order of this list is the order of the pages, and the driver's steps and words depend on
  // it.
  for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{&welcome, &first, &second, &completion, &progress})
    sheet.AddWizardPage(page);
  if (dump) {
    tomelo::gui::SetDialogDriver([&](HWND shown) {
      // Indexed by step: welcome gets no word, the two plain pages get "apple" and "pear", and
      // completion gets none.
      const char* words[] = {nullptr, "apple", "pear", nullptr};
      for (int step = 0; step < 4; ++step) {
        std::printf("page %d\n", step);
        dumpTree(shown, 0);
        // The word must be in the edit before Next is sent, as the page reads it from there.
        if (words[step]) sheet.GetActivePage()->SetDlgItemText(IDC_GALLERY_WIZARD_EDIT, words[step]);
        ::SendMessage(shown, WM_COMMAND, step < 3 ? ID_WIZNEXT : ID_WIZFINISH, 0);
      }
      // Finish on step 3 leads to the progress page, so this fifth tree is printed outside the
      // loop.
      std::printf("page 4\n");
      dumpTree(shown, 0);
    });
  }
  const INT_PTR answer = sheet.DoModal();
  // The driver refers to locals of this function, so it must not stay set after the return.
  tomelo::gui::SetDialogDriver(nullptr);
  if (dump) {
    for (const std::string& line : progress.log) std::printf("%s\n", line.c_str());
    for (const std::string& line : work.answers) std::printf("%s\n", line.c_str());
    std::printf("answer %d\n", int(answer));
  }
  if (look) gallery::freeLook();
  TLGuiStop();
  // Leaving the sheet in another way than Finish, such as by cancelling, gives 1.
  return answer == ID_WIZFINISH ? 0 : 1;
}
