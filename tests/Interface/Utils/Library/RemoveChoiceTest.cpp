// The delete command and its remove dialog as a table: what the dialog offers, what the choice sends to the trash, the sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/TTrash.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/Utils/TRemoveChoiceDlg.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"

namespace {

using tlgui::test::UtilsSession;

class RemoveChoice : public UtilsSession {
 protected:
  // The dialog's item choice, its text, the page choice, its text and OK, then the button pressed.
  std::vector<std::string> run(int press, int choose = 0) {
    std::vector<std::string> shown;
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      for (int id : std::initializer_list<int>{TRemoveChoiceDlg::IDC_ITEM, TRemoveChoiceDlg::IDC_ITEM_TEXT, TRemoveChoiceDlg::IDC_PAGE,
                     TRemoveChoiceDlg::IDC_PAGE_TEXT, IDOK})
        shown.push_back(control(dialog, id));
      if (choose) {
        for (int id : {int(TRemoveChoiceDlg::IDC_ITEM), int(TRemoveChoiceDlg::IDC_PAGE)})
          ::CheckDlgButton(dialog, id, id == choose ? BST_CHECKED : BST_UNCHECKED);
      }
      ::SendMessage(dialog, WM_COMMAND, press, 0);
    });
    TInterfaceUtils::deleteToTrash();
    return shown;
  }
};

TEST_F(RemoveChoice, ThePageOrTheBookGoesToTheTrashAsChosenInOneStep) {
  struct Case {
    const char* what;
    int press, choose;
    std::vector<std::string> shown;
    std::vector<std::string> trash;
    std::vector<int> sounds;
    bool stillCurrent;
  } cases[] = {
      {"the page offered and kept", IDOK, 0,
       {"The whole book", "Two chapters", "Only the page [checked]", "p1", "OK"}, {"p1"}, {102}, true},
      {"the book chosen instead", IDOK, TRemoveChoiceDlg::IDC_ITEM,
       {"The whole book", "Two chapters", "Only the page [checked]", "p2", "OK"}, {"p1", "Two chapters"}, {105},
       false},
  };
  TPageModel* selected[] = {p1_, p2_};
  int i = 0;
  for (const Case& c : cases) {
    makeCurrent(book_, selected[i++]);
    soundsAsked();
    EXPECT_EQ(run(c.press, c.choose), c.shown) << c.what;
    EXPECT_EQ(titles(trash_), c.trash) << c.what;
    EXPECT_EQ(soundsAsked(), c.sounds) << c.what;
    TModelPtr<TBookModel> current;
    TContextModel::gContext->getBook(&current);
    EXPECT_EQ(current != nullptr, c.stillCurrent) << c.what;
  }
}

// A page already in the trash: nothing asked, nothing done. A protected book offers neither choice
// (OK disabled); a system book only its page; a page not removable alone only the book.
TEST_F(RemoveChoice, ProtectionDecidesWhatTheDialogOffers) {
  TModelPtr<TPageModel> thrown = newPage("thrown");
  c2_->addPage(thrown, true);
  TTrash().putInTrash(thrown);
  makeCurrent(book_, thrown);
  EXPECT_EQ(run(IDOK), std::vector<std::string>{});
  EXPECT_EQ(titles(trash_), std::vector<std::string>{"thrown"});

  setBehaviour(p2_, PAGE_NOT_REMOVABLE);
  makeCurrent(book_, p2_);
  EXPECT_EQ(run(IDCANCEL), (std::vector<std::string>{"The whole book [checked]", "Two chapters",
                                                      "Only the page [disabled]", "p2 [disabled]", "OK"}));

  markSystemBook(book_);
  makeCurrent(book_, p1_);
  EXPECT_EQ(run(IDCANCEL), (std::vector<std::string>{"The whole book [disabled]", "Two chapters [disabled]",
                                                      "Only the page [checked]", "p1", "OK"}));

  protect(book_);
  EXPECT_EQ(run(IDCANCEL),
            (std::vector<std::string>{"The whole book [checked] [disabled]", "Two chapters [disabled]",
                                      "Only the page [disabled]", "p1 [disabled]", "OK [disabled]"}));
  EXPECT_EQ(titles(trash_), std::vector<std::string>{"thrown"});
}

// In the library mode the books of the selection go, never a page; without a selection nothing can.
TEST_F(RemoveChoice, InTheLibraryTheSelectionsBooksGoAndNeverAPage) {
  makeCurrent(nullptr, nullptr, 1);
  EXPECT_EQ(run(IDCANCEL), (std::vector<std::string>{"The selected books [checked] [disabled]", " [disabled]",
                                                      "Only the page [disabled]", " [disabled]", "OK [disabled]"}));
  TModelPtr<TBookModel> second = newBook("Second");
  putOnShelf(second);
  auto* one = new TBookIcon(book_);
  auto* two = new TBookIcon(second);
  TLibraryManager::addBookInSelection(one);
  TLibraryManager::addBookInSelection(two);
  soundsAsked();
  EXPECT_EQ(run(IDOK), (std::vector<std::string>{"The selected books [checked]", "", "Only the page [disabled]",
                                                  " [disabled]", "OK"}));
  EXPECT_EQ(titles(trash_), (std::vector<std::string>{"Two chapters", "Second"}));
  EXPECT_EQ(soundsAsked(), (std::vector<int>{105, 105}));  // the trash's, one a book
  TLibraryManager::emptyBookSelection();
  delete one;
  delete two;
}

}  // namespace
