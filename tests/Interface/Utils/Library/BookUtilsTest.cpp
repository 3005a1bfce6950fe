// Book utilities against a real library: chapters, trash, aliases, insertions, the protection tests and the read-password check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fstream>

#include "Data/Models/TContentModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TTrash.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TPasswordDlg.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Win32/Module.h"
#include "Platform/Gui/Controls.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"
#include "tests/support/TestHome.h"

namespace {

using tlgui::test::UtilsSession;

// Each test changes the session's ready-made library in place (book_, its summary_ with chapters
// c1_ and c2_, pages p1_ and p2_, and trash_), calls one of the book utilities and compares the
// resulting models or titles. Results mostly come back through TModelPtr out-parameters, so a null
// pointer stands for "not found". The password test also installs a dialog driver, a callback that
// answers the modal dialog; it shares its answers and counters with the test by reference. That
// test loads the look first and must undo this in reverse order.
class BookUtils : public UtilsSession {};

TEST_F(BookUtils, ChaptersAreCountedAmongTheSummarysPlainChaptersOnly) {
  // The divider and the loose page both go in at position 1, ahead of c1. Index 0 must still give
  // "c1", so the index counts chapters and not places in the summary.
  TModelPtr<TDividerModel> divider;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_DIVIDER_MODEL_NAME, &divider, true));
  summary_->insertPage(divider, 1);
  summary_->insertPage(newPage("loose"), 1);
  // The null entry stands for an index past the last chapter: n = 2 must leave the pointer null.
  // The loop skips the title check there, since there is no chapter to ask.
  const char* expected[] = {"c1", "c2", nullptr};
  for (int n = 0; n < 3; ++n) {
    TModelPtr<TChapterModel> chapter;
    TBookUtils::getChapter(book_, n, &chapter);
    if (!expected[n]) {
      EXPECT_EQ(static_cast<TChapterModel*>(chapter), nullptr) << n;
      continue;
    }
    ASSERT_NE(static_cast<TChapterModel*>(chapter), nullptr) << n;
    EXPECT_EQ(std::string(chapter->getTitle()), expected[n]);
  }
  TModelPtr<TChapterModel> none;
  // A null book is allowed and yields no chapter.
  TBookUtils::getChapter(nullptr, 0, &none);
  EXPECT_EQ(static_cast<TChapterModel*>(none), nullptr);
}

TEST_F(BookUtils, TheTrashIsTheMarkedChapterElseTheCatalogsSecondPageWhichIsThenMarked) {
  TModelPtr<TChapterModel> found;
  TBookUtils::getTrash(&found);
  EXPECT_EQ(static_cast<TChapterModel*>(found), static_cast<TChapterModel*>(trash_));

  // Without its identifier the chapter is no longer recognised as the trash, which forces the
  // fallback to the catalog's second page.
  trash_->setIdentifier("");
  TModelPtr<TPageModel> second;
  second.Attach(catalog_->getPageAt(2));
  TBookUtils::getTrash(&found);
  ASSERT_NE(static_cast<TChapterModel*>(found), nullptr);
  // Both sides are cast to TPageModel so that the comparison is of object identity, not of equal
  // titles.
  EXPECT_EQ(static_cast<TPageModel*>(static_cast<TChapterModel*>(found)), static_cast<TPageModel*>(second));
  // The lookup also writes: the page it fell back to now carries the trash identifier, so a later
  // lookup finds it by its mark.
  EXPECT_EQ(std::string(found->getIdentifier()), TTrash::kTrashIdentifier);
}

TEST_F(BookUtils, TheAliasFoundIsTheLastOfTheBookOnTheRecentShelf) {
  TModelPtr<TMediaLibraryModel> library;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
  TModelPtr<TMediaShelfModel> recent;
  recent.Attach(library->getUserShelf());
  ASSERT_NE(static_cast<TMediaShelfModel*>(recent), nullptr);
  TModelPtr<TBookModel> other = newBook("Other");
  std::vector<TModelPtr<TBookAliasModel>> aliases;
  // The shelf gets two aliases of book_ and then one of another book, at indexes 0, 1 and 2.
  // Expecting aliases[1] rules out both the book's first alias and the shelf's last one.
  for (TBookModel* aliased : {static_cast<TBookModel*>(book_), static_cast<TBookModel*>(book_),
                              static_cast<TBookModel*>(other)}) {
    TModelPtr<TBookAliasModel> alias;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_BOOK_ALIAS_MODEL_NAME, &alias, true));
    alias->setAliasedBook(aliased);
    recent->addMedium(alias);
    // The vector keeps a reference to each alias, so the pointers compared below stay valid
    // whatever the shelf does.
    aliases.push_back(alias);
  }
  TModelPtr<TBookAliasModel> found;
  TBookUtils::findAlias(book_, &found);
  EXPECT_EQ(static_cast<TBookAliasModel*>(found), static_cast<TBookAliasModel*>(aliases[1]));
  TModelPtr<TBookModel> alone = newBook("Alone");
  // The pointer goes in still holding the alias found before; a search without a match must reset
  // it to null rather than leave the old result.
  TBookUtils::findAlias(alone, &found);
  EXPECT_EQ(static_cast<TBookAliasModel*>(found), nullptr);
}

TEST_F(BookUtils, AnAddressBecomesTheChaptersFirstPageOrItsOnlyOne) {
  TBookUtils::insertURL(c1_, "http://example.com/first");
  // The chapter began with p1 and p2, so one inserted page makes three. Positions count from 1:
  // the new page is at 1 and p1 has moved to 2.
  EXPECT_EQ(titles(c1_).size(), 3u);
  TModelPtr<TPageModel> first;
  c1_->getPageAtPtr(1, &first);
  TModelPtr<TContentModel> content;
  content.Attach(first->getContent());
  ASSERT_NE(static_cast<TContentModel*>(content), nullptr);
  EXPECT_EQ(std::string(TUrl(content->getUrl()).simpleUrlString()), "http://example.com/first");
  TModelPtr<TPageModel> second;
  c1_->getPageAtPtr(2, &second);
  EXPECT_EQ(static_cast<TPageModel*>(second), static_cast<TPageModel*>(p1_));

  // An empty chapter has no first page to insert before, so the address has to be added as its
  // only page.
  TModelPtr<TChapterModel> empty = newChapter("empty");
  summary_->addPage(empty, true);
  TBookUtils::insertURL(empty, "http://example.com/only");
  EXPECT_EQ(empty->getPageCount(), 1);
}

TEST_F(BookUtils, DroppedPathsAreAllImportedBeforeTheChaptersFirstPage) {
  const std::string folder = tomelo::test::makeTempDir("drop");
  // The files have no title element, so their pages are named after the files without the
  // extension.
  for (const char* name : {"one.htm", "two.htm"}) std::ofstream(folder + "/" + name) << "x";
  HGLOBAL drop = tomelo::gui::makeDropFiles({folder + "/one.htm", folder + "/two.htm"}, POINT{0, 0});
  TBookUtils::insertOSFile(c1_, static_cast<HDROP>(drop));
  // The drop block still belongs to the caller after the import. If insertOSFile freed it, this
  // would be a second free.
  GlobalFree(drop);
  // The dropped order is kept. Putting each file in front of the chapter in turn would give "two",
  // "one" instead.
  EXPECT_EQ(titles(c1_), (std::vector<std::string>{"one", "two", "p1", "p2"}));
}

TEST_F(BookUtils, ProtectionTestsAsATable) {
  TModelPtr<TBookModel> locked = newBook("Locked"), system = newBook("System");
  protect(locked);
  markSystemBook(system);
  TModelPtr<TChapterModel> lockedChapter = newChapter("lc");
  TModelPtr<TSummaryModel> lockedSummary;
  lockedSummary.Attach(locked->getSummary());
  lockedSummary->addPage(lockedChapter, true);
  TModelPtr<TPageModel> lockedPage = newPage("lp");
  lockedChapter->addPage(lockedPage, true);
  setBehaviour(p2_, PAGE_NOT_REMOVABLE);
  TModelPtr<TPageModel> loose = newPage("loose");
  TModelPtr<TPageModel> thrown = newPage("thrown");
  c2_->addPage(thrown, true);
  TTrash().putInTrash(thrown);
  // Without this check the "page in the trash" row could silently be testing an ordinary page.
  ASSERT_TRUE(TBookUtils::isPageInTrash(thrown));

  struct BookCase {
    const char* what;
    TBookModel* book;
    bool removable;
  } books[] = {{"plain", book_, true}, {"modify-protected", locked, false}, {"system", system, false}};
  for (const BookCase& c : books) EXPECT_EQ(canRemoveBook(c.book), c.removable) << c.what;

  // The two questions cover different grounds. canRemoveOnlyPage is refused by the page's own flag
  // or its book's protection; canRemovePage is refused by the page's place, in the trash or in no
  // book. Only the plain page passes both, so one answer cannot stand in for the other.
  struct PageCase {
    const char* what;
    TPageModel* page;
    bool onlyPage, removePage;
  } pages[] = {
      {"plain page", p1_, true, true},
      {"page not removable alone", p2_, false, true},
      {"page of a protected book", lockedPage, false, true},
      {"page in the trash", thrown, true, false},
      {"page of no book", loose, true, false},
      {"no page", nullptr, false, false},
  };
  for (const PageCase& c : pages) {
    EXPECT_EQ(canRemoveOnlyPage(c.page), c.onlyPage) << c.what;
    EXPECT_EQ(TInterfaceUtils::canRemovePage(c.page), c.removePage) << c.what;
  }
}

// The read check: the dialog asks until the typed text is the password; Cancel gives up; from the
// trash it shows the style the book had.
TEST_F(BookUtils, AReadProtectedBookOpensOnlyWithItsPasswordEvenAnEmptyOne) {
  // The look's styles, for the icon the dialog shows.
  HINSTANCE look = LoadLibraryEx((tomelo::test::binDir() + "/Skins/HiTech.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(look, nullptr);
  // The count before adding is the index the new library gets; RemoveLibrary needs it at the end.
  const long lookIndex = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(look);
  ASSERT_TRUE(TBookStyles::init(look));
  std::vector<int> styles;
  // Each call hangs a fresh property model under the same name, so a later call on the same book
  // replaces the earlier password. The fields are filled after attaching, which relies on the
  // model keeping this very object.
  auto readProtect = [this](TObjectModel* model, const char* password) {
    TModelPtr<TPropertyObjectModel> security;
    security.Attach(newPropertyModel());
    model->putProperty("Security Properties", security);
    security->putBool("ReadProtected", true);
    security->putString("ReadPassword", password);
  };
  std::vector<std::string> answers;
  size_t asked = 0;
  auto shownStyle = [&styles](HWND dialog) {
    // FromHandlePermanent finds only windows that already have a lasting CWnd object. If the
    // icon's host or its view is missing, -1 is recorded, which matches no expected style.
    auto* host = dynamic_cast<TBookIconHost*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog, TPasswordDlg::IDC_BOOK_ICON)));
    styles.push_back(host && host->getIconView() ? host->getIconView()->GetBookStyle() : -1);
  };
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    shownStyle(dialog);
    // Once the answers run out the last one is repeated, while asked keeps counting. The list must
    // therefore not be empty and must end with the right password or "<cancel>", or the dialog
    // would be asked for ever.
    const std::string answer = answers[std::min(asked++, answers.size() - 1)];
    if (answer == "<cancel>") {
      ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    ::SetDlgItemText(dialog, TPasswordDlg::IDC_PASSWORD, answer.c_str());
    ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });

  answers = {"anything"};
  EXPECT_TRUE(TBookUtils::checkSecurity(book_));
  EXPECT_EQ(asked, 0u);  // not protected: nothing asked

  // This is the first book whose check shows a dialog, so its style 2 becomes styles.front(),
  // checked at the end.
  book_->setBookStyle(2, true);
  readProtect(book_, "");
  answers = {""};
  asked = 0;
  // An empty password is still a password: the dialog must appear once and accept empty text.
  EXPECT_TRUE(TBookUtils::checkSecurity(book_));
  EXPECT_EQ(asked, 1u);

  // The two escaped bytes are one accented letter in UTF-8, so the text must survive the trip
  // through the dialog's edit field unchanged. The near miss below lacks only the last letter,
  // which shows that a matching beginning is not enough.
  readProtect(book_, "s\xC3\xA9same");
  struct Case {
    std::vector<std::string> answers;
    bool opened;
    size_t asked;
  } cases[] = {
      {{"s\xC3\xA9same"}, true, 1},
      {{"wrong", "s\xC3\xA9sam", "s\xC3\xA9same"}, true, 3},
      {{"wrong", "<cancel>"}, false, 2},
  };
  for (const Case& c : cases) {
    answers = c.answers;
    asked = 0;
    EXPECT_EQ(TBookUtils::checkSecurity(book_), c.opened) << c.answers.back();
    EXPECT_EQ(asked, c.asked) << c.answers.back();
  }

  // Nobody to answer: the dialog's default is Cancel, and the check gives up at once.
  tomelo::gui::SetDialogDriver(nullptr);
  EXPECT_FALSE(TBookUtils::checkSecurity(book_));

  // A plain chapter plays the thrown-away book. It has no book style of its own, so the dialog
  // must take style 1 from the mark property.
  TModelPtr<TChapterModel> thrown = newChapter("thrown book");
  readProtect(thrown, "old");
  TModelPtr<TPropertyObjectModel> mark;
  mark.Attach(newPropertyModel());
  thrown->putProperty(TTrash::kBookMarkProperty, mark);
  mark->putShort(TTrash::kBookStyleField, 1);
  answers = {"old"};
  asked = 0;
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    shownStyle(dialog);
    ::SetDlgItemText(dialog, TPasswordDlg::IDC_PASSWORD, answers[asked++].c_str());
    ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_TRUE(TBookUtils::checkSecurityFromTrash(thrown));
  EXPECT_EQ(styles.back(), 1);
  EXPECT_EQ(styles.front(), 2);
  // The styles are let go before the library they were read from is removed and freed.
  TBookStyles::exit();
  TGlobalResource().RemoveLibrary(lookIndex);
  FreeLibrary(look);
}

}  // namespace
