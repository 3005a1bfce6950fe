// The typed-address dialog with a recording book controller: where the address goes, the places tried, the title and the page shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Control/TLControl.h"
#include "Data/Models/TContentModel.h"
#include "Interface/Utils/TPageUrlDlg.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "tests/Interface/Utils/Library/RecordingControler.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"

namespace {

using namespace tlgui::test;

// The application's active view, which hears the command that opens the surf book.
class RecordingView : public CView {
  DECLARE_MESSAGE_MAP()
 public:
  void OnDraw(CDC*) override {}
  void onOpenSurfBook() { gRecording->calls.push_back("open surf book"); }
};
BEGIN_MESSAGE_MAP(RecordingView, CView)
  ON_COMMAND(TPageUrlDlg::ID_OPEN_SURF_BOOK, onOpenSurfBook)
END_MESSAGE_MAP()

class PageUrlDlg : public UtilsSession {
 protected:
  // The recorder is registered before any dialog exists, so the controller a dialog asks for is
  // the recording one. The frame becomes the main window with the recording view active because
  // MFC routes a frame's commands through its active view first; without that view "open surf
  // book" would go unheard.
  PageUrlDlg() {
    cookie_ = registerRecordingControler(&recording_);
    frame_ = new CFrameWnd;
    EXPECT_TRUE(frame_->Create(nullptr, "Frame"));
    view_ = new RecordingView;
    EXPECT_TRUE(view_->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), frame_, AFX_IDW_PANE_FIRST));
    frame_->SetActiveView(view_);
    app_->m_pMainWnd = frame_;
  }
  // The main window pointer is cleared first, so the application does not keep pointing at a
  // destroyed window. Nothing is deleted here because MFC frames and views delete themselves once
  // their windows are gone.
  ~PageUrlDlg() override {
    app_->m_pMainWnd = nullptr;
    frame_->DestroyWindow();
    revokeRecordingControler(cookie_);
  }

  // The dialog's two choices and the address shown, then what it asked, typing `typed` and OK.
  std::vector<std::string> run(TPageModel* page, const char* typed) {
    // The driver reads the three controls before it types, so the first three entries show how the
    // dialog started and the controller's calls follow from the fourth on.
    std::vector<std::string> shown;
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      for (int id : {int(TPageUrlDlg::IDC_CURRENT_BOOK), int(TPageUrlDlg::IDC_SURF_BOOK), int(TPageUrlDlg::IDC_URL)})
        shown.push_back(control(dialog, id));
      ::SetDlgItemText(dialog, TPageUrlDlg::IDC_URL, typed);
      ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    TPageUrlDlg dialog(page);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    for (const std::string& call : recording_.calls) shown.push_back(call);
    recording_.calls.clear();
    return shown;
  }

  void giveContent(TPageModel* page, const char* url) {
    TModelPtr<TContentsBagModel> bag;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(url));
    page->setContent(content, false);
  }

  Recording recording_;
  DWORD cookie_ = 0;
  CFrameWnd* frame_ = nullptr;
  RecordingView* view_ = nullptr;
};

// OK without an address keeps the dialog: no page is added for nothing.
TEST_F(PageUrlDlg, AnEmptyAddressAddsNothingAndKeepsTheDialog) {
  makeCurrent(book_, p1_);
  bool kept = false;
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    ::SetDlgItemText(dialog, TPageUrlDlg::IDC_URL, "   ");
    ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
    // Read after OK has been handled: the dialog must still be visible with the focus in the
    // address field. The cancel that follows is what lets DoModal return.
    kept = ::IsWindowVisible(dialog) && ::GetDlgCtrlID(::GetFocus()) == TPageUrlDlg::IDC_URL;
    ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  TPageUrlDlg dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(recording_.calls.empty());
}

TEST_F(PageUrlDlg, TheAddressGoesAfterTheSelectionIsTitledByItselfAndShown) {
  makeCurrent(book_, p1_);
  giveContent(p1_, "http://example.com/shown/");
  recording_.chapter = c1_;
  // With `results` empty the first Add succeeds, so only position -1, after the selection, is
  // tried. Execute then carries the handle that Add gave back, which the recorder marks as
  // "added".
  EXPECT_EQ(run(nullptr, "http://example.com/new"),
            (std::vector<std::string>{"Add it to the current book [checked]", "Add it to the surf book",
                                      "http://example.com/shown/", "add http://example.com/new -1",
                                      "execute 15 1 added"}));
  // The recorder's Add sets no title, so the address found here was put on the page by Add's
  // caller.
  EXPECT_EQ(std::string(recording_.added->getTitle()), "http://example.com/new");
}

TEST_F(PageUrlDlg, ASystemBooksAddressGoesToTheSurfBookAtTheEndWhenAfterTheSelectionFails) {
  markSystemBook(book_);
  giveContent(p2_, "internal:preferences");
  makeCurrent(book_, p2_);
  // The Add at -1 takes E_FAIL and the one at -2, the end of the book, takes S_OK. The page's
  // internal address is not offered either: the address field starts empty.
  recording_.results = {E_FAIL, S_OK};
  EXPECT_EQ(run(nullptr, "http://example.com/surf"),
            (std::vector<std::string>{"Add it to the current book [disabled]", "Add it to the surf book [checked]", "",
                                      "open surf book", "add http://example.com/surf -1",
                                      "add http://example.com/surf -2", "execute 15 1 added"}));
}

TEST_F(PageUrlDlg, NoPlaceAcceptingTheAddressSoundsAndASelectedSummaryIsNotLeft) {
  makeCurrent(book_, p1_);
  // Both positions fail, so no Execute is recorded and the sound is the only answer the user gets.
  recording_.results = {E_FAIL, E_FAIL};
  soundsAsked();
  EXPECT_EQ(run(nullptr, "http://example.com/refused"),
            (std::vector<std::string>{"Add it to the current book [checked]", "Add it to the surf book", "",
                                      "add http://example.com/refused -1", "add http://example.com/refused -2"}));
  EXPECT_EQ(soundsAsked(), std::vector<int>{121});

  // The two failures above used up `results`, so this Add succeeds at -1. The list still ends
  // without an Execute: with the summary selected, the new page is added but not shown.
  book_->setSelectedPage(summary_, true);
  recording_.chapter = c2_;
  EXPECT_EQ(run(c1_, "http://example.com/kept"),
            (std::vector<std::string>{"Add it to the current book [checked]", "Add it to the surf book", "",
                                      "add http://example.com/kept -1"}));
}

}  // namespace
