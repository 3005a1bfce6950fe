// The import wizard against a real library, on archives the program's own exchange writer made: the open page's
// checks, the list of the archive's books and its check boxes, the loop over the chosen books both ways, and the
// import that Finish runs or Cancel leaves undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Data/Exchange/TExportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/PropertyDlg/CPropPageImportList.h"
#include "Interface/Wizard/PropertyDlg/CPropPageImportLoop.h"
#include "Interface/Wizard/PropertyDlg/CPropPageImportOpen.h"
#include "Interface/Wizard/PropertyDlg/TBookIconWnd.h"
#include "Os/Utils/TBrowserPresence.h"
#include "tests/Interface/Wizard/WizardSession.h"
#include "tests/support/TestHome.h"

namespace {

using wizard::test::WizardSession;

class Import : public WizardSession {
 protected:
  // An archive of books of these names (the program's exchange writer), each with its author, a style and `pages`
  // titled pages; the books themselves are gone from the library afterwards.
  static std::string archive(const char* file, const std::vector<std::string>& names, int pages = 2) {
    TPtrArray models;
    std::vector<TBookModel*> books;
    tldata::UpdateTransaction transaction;
    for (size_t i = 0; i < names.size(); ++i) {
      TBookModel* book = nullptr;
      TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
      book->setName(names[i].c_str());
      book->setBookStyle(int(i % 2), false);
      TPropertyObjectModel* author = nullptr;
      TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true);
      author->putString("Name", ("Author of " + names[i]).c_str());
      book->putProperty("Author Properties", author);
      author->release();
      TModelPtr<TSummaryModel> summary;
      summary.Attach(book->getSummary());
      for (int p = 0; p < pages; ++p) {
        TPageModel* page = nullptr;
        TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true);
        page->setTitle((names[i] + " page " + std::to_string(p + 1)).c_str());
        summary->addPage(page, true);
        page->release();
      }
      models.add(book);
      books.push_back(book);
    }
    TExportData request;
    request.models = &models;
    request.exportType = 1;
    request.outputFormat = 3;
    const std::string path = tomelo::test::makeTempDir("plx") + "/" + file;
    std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
    EXPECT_TRUE(exporter && exporter->exportBooks(&request, path.c_str())) << path;
    for (TBookModel* book : books) {
      book->destroy();
      book->release();
    }
    transaction.commit();
    return path;
  }

  static std::vector<std::string> names(const std::vector<TModelPtr<TBookModel>>& books) {
    std::vector<std::string> out;
    for (TBookModel* book : books) out.push_back(static_cast<LPCSTR>(book->getName()));
    return out;
  }
  static CPropSheetTavu* sheetOf(HWND dialog) { return dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(dialog)); }
  // Whether the box of that message (its description, the text after its title) was shown since the records were
  // last cleared.
  static bool boxShown(int box) {
    CString title;
    title.LoadString(UINT(box + 1));
    if (title.IsEmpty()) return false;
    for (const auto& record : tomelo::headless::Recorded())
      if ((record.caption + "\n" + record.text).find(static_cast<LPCSTR>(title)) != std::string::npos) return true;
    return false;
  }
  static std::vector<int> checks(HWND list) {
    std::vector<int> out;
    for (int i = 0; i < int(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); ++i) out.push_back(ListView_GetCheckState(list, i));
    return out;
  }
  // Runs the import wizard on path (null: File, Import a book) with the driver, which sees the sheet live.
  static bool runImport(const char* path, const std::function<void(HWND, CPropSheetTavu&)>& drive) {
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      if (CPropSheetTavu* sheet = sheetOf(dialog)) drive(dialog, *sheet);
    });
    const bool imported = TCreateBookWizard().importBookFromOsFile(path);
    tomelo::gui::SetDialogDriver(nullptr);
    return imported;
  }
  static void typePath(HWND sheet, const std::string& path) {
    ::SetDlgItemText(activePage(sheet), CPropPageImportOpen::IDC_PATH, path.c_str());
  }
};

TEST_F(Import, TheOpenPageTakesABookArchiveAndRefusesAnythingElseWithItsBox) {
  const std::string good = archive("Two.plx", {"Alpha", "Beta"});
  const std::string folder = tomelo::test::makeTempDir("folder");
  const std::string foreign = folder + "/notes.plx";
  std::ofstream(foreign) << "only some notes";
  struct Case {
    std::string path;
    int box;  // 0: accepted
  } cases[] = {
      {"", CPropPageImportOpen::IDM_NO_PATH},
      {folder + "/missing.plx", CPropPageImportOpen::IDM_NO_FILE},
      {folder, CPropPageImportOpen::IDM_FOLDER},
      {foreign, CPropPageImportOpen::IDM_BAD_ARCHIVE},
      {good, 0},
  };
  const size_t before = booksOnShelves().size();
  runImport(nullptr, [&](HWND dialog, CPropSheetTavu& sheet) {
    EXPECT_EQ(buttons(dialog), "bNf") << "Finish waits for a source";
    // No archive yet: the open page's step comes first, the list has none, the loop's says it is done for each book.
    const std::string steps = text(activePage(dialog), 1105);
    EXPECT_EQ(steps.rfind("1. Choose what to import.", 0), 0u) << steps;
    EXPECT_NE(steps.find("2. Check each book of the archive. This is done for each book of the archive."), std::string::npos)
        << steps;
    press(dialog, ID_WIZNEXT);
    ASSERT_EQ(activeId(sheet), 136u);
    EXPECT_EQ(buttons(dialog), "BNF");
    HWND page = activePage(dialog);
    EXPECT_EQ(::IsDlgButtonChecked(page, CPropPageImportOpen::IDC_ARCHIVE), UINT(BST_CHECKED));
    EXPECT_EQ(bool(::IsWindowEnabled(::GetDlgItem(page, CPropPageImportOpen::IDC_FAVORITES))),
              TBrowserPresence::IsPresent(TBrowserPresence::kInternetExplorer));
    EXPECT_EQ(bool(::IsWindowEnabled(::GetDlgItem(page, CPropPageImportOpen::IDC_BOOKMARKS))),
              TBrowserPresence::IsPresent(TBrowserPresence::kNetscapeNavigator));
    // The path and its browse button go with the archive's radio button.
    for (const int radio : {CPropPageImportOpen::IDC_BOOKMARKS, CPropPageImportOpen::IDC_ARCHIVE}) {
      for (const int other : {CPropPageImportOpen::IDC_ARCHIVE, CPropPageImportOpen::IDC_FAVORITES, CPropPageImportOpen::IDC_BOOKMARKS})
        ::CheckDlgButton(page, other, other == radio ? BST_CHECKED : BST_UNCHECKED);
      ::SendMessage(page, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page, radio)));
      const bool on = radio == CPropPageImportOpen::IDC_ARCHIVE;
      EXPECT_EQ(bool(::IsWindowEnabled(::GetDlgItem(page, CPropPageImportOpen::IDC_PATH))), on) << radio;
      EXPECT_EQ(bool(::IsWindowEnabled(::GetDlgItem(page, CPropPageImportOpen::IDC_BROWSE))), on) << radio;
    }
    for (const Case& c : cases) {
      tomelo::headless::ClearRecorded();
      typePath(dialog, c.path);
      press(dialog, ID_WIZNEXT);
      pump();
      EXPECT_EQ(activeId(sheet), c.box ? 136u : UINT(CPropPageImportList::IDD)) << c.path;
      for (const int box : {CPropPageImportOpen::IDM_NO_PATH, CPropPageImportOpen::IDM_NO_FILE,
                            CPropPageImportOpen::IDM_FOLDER, CPropPageImportOpen::IDM_BAD_ARCHIVE})
        EXPECT_EQ(boxShown(box), box == c.box) << c.path << " box " << box;
      if (c.box) {
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, CPropPageImportOpen::IDC_PATH)) << c.path;
      }
    }
    EXPECT_EQ(sheet.m_pImportBooks->getSize(), 2);
    press(dialog, IDCANCEL);
  });
  EXPECT_EQ(booksOnShelves().size(), before);
}

// The list shows the archive's books, all checked; it is filled again only for another archive, and its checks
// choose the books the loop then walks from the last chosen to the first, both ways.
TEST_F(Import, TheListKeepsItsChecksForTheSameArchiveAndTheLoopWalksTheChosenBooksBothWays) {
  const std::string three = archive("Three.plx", {"Alpha", "Beta", "Gamma"});
  const std::string other = archive("Other.plx", {"Delta", "Epsilon"});
  const size_t outside = booksOnShelves().size();
  runImport(nullptr, [&](HWND dialog, CPropSheetTavu& sheet) {
    const size_t before = booksOnShelves().size();  // with the sheet's own provisional book
    press(dialog, ID_WIZNEXT);
    typePath(dialog, three);
    press(dialog, ID_WIZNEXT);
    ASSERT_EQ(activeId(sheet), UINT(CPropPageImportList::IDD));
    HWND list = ::GetDlgItem(activePage(dialog), CPropPageImportList::IDC_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(::GetWindowLong(list, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_EQ(checks(list), (std::vector<int>{1, 1, 1}));
    auto widest = [&](std::vector<const char*> texts) {
      int w = 0;
      for (const char* t : texts) w = std::max(w, int(::SendMessage(list, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(t))));
      return w;
    };
    const std::vector<int> widths{32, widest({"Alpha", "Beta", "Gamma"}) + 32,
                                  widest({"Author of Alpha", "Author of Beta", "Author of Gamma"}) + 32, widest({"2"}) + 64};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(::SendMessage(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0), widths[size_t(c)]) << c;
    ListView_SetCheckState(list, 1, FALSE);

    struct Step {
      int button;
      UINT page;
      const char* title;   // the loop page's title, on the loop page
      size_t provisional;  // books of the archive standing on shelves
      std::vector<int> listChecks;  // on the list page
    } steps[] = {
        {ID_WIZNEXT, CPropPageImportLoop::IDD, "Gamma", 0, {}},
        {ID_WIZNEXT, 140, nullptr, 1, {}},
        {ID_WIZNEXT, CPropPageImportLoop::IDD, "Alpha", 1, {}},
        {ID_WIZNEXT, 140, nullptr, 2, {}},
        {ID_WIZNEXT, 146, nullptr, 2, {}},
        {ID_WIZBACK, 140, nullptr, 2, {}},                          // Alpha's storage again
        {ID_WIZBACK, CPropPageImportLoop::IDD, "Alpha", 1, {}},     // Alpha's book is gone
        {ID_WIZBACK, 140, nullptr, 1, {}},                          // Gamma's storage
        {ID_WIZBACK, CPropPageImportLoop::IDD, "Gamma", 0, {}},
        {ID_WIZBACK, CPropPageImportList::IDD, nullptr, 0, {1, 0, 1}},  // off the loop; the checks stay
        {ID_WIZBACK, CPropPageImportOpen::IDD, nullptr, 0, {}},
        {ID_WIZNEXT, CPropPageImportList::IDD, nullptr, 0, {1, 0, 1}},  // the same archive: no refill
    };
    for (const Step& step : steps) {
      press(dialog, step.button);
      pump();
      const UINT at = activeId(sheet);
      EXPECT_EQ(at, step.page) << "after " << (step.button == ID_WIZNEXT ? "Next" : "Back") << " to " << step.page;
      if (step.title) {
        EXPECT_EQ(text(activePage(dialog), CPropPageImportLoop::IDC_TITLE), step.title);
      }
      EXPECT_EQ(booksOnShelves().size(), before + step.provisional) << step.page;
      if (!step.listChecks.empty()) {
        EXPECT_EQ(checks(::GetDlgItem(activePage(dialog), CPropPageImportList::IDC_LIST)), step.listChecks);
      }
    }
    EXPECT_EQ(sheet.m_nImportCount, 2);
    // Another archive fills the list again, every book checked.
    press(dialog, ID_WIZBACK);
    typePath(dialog, other);
    press(dialog, ID_WIZNEXT);
    EXPECT_EQ(checks(::GetDlgItem(activePage(dialog), CPropPageImportList::IDC_LIST)), (std::vector<int>{1, 1}));
    // Nothing checked: the list's box, and the page stays.
    for (int i = 0; i < 2; ++i) ListView_SetCheckState(::GetDlgItem(activePage(dialog), CPropPageImportList::IDC_LIST), i, FALSE);
    tomelo::headless::ClearRecorded();
    press(dialog, ID_WIZNEXT);
    EXPECT_EQ(activeId(sheet), UINT(CPropPageImportList::IDD));
    EXPECT_TRUE(boxShown(CPropPageImportList::IDM_NOTHING_CHOSEN));
    press(dialog, IDCANCEL);
  });
  EXPECT_EQ(booksOnShelves().size(), outside);
}

// Finish imports the chosen books into their provisional books with their pages and authors, and leaves no empty
// book; Cancel in the loop leaves nothing; an archive that turns out unreadable at the end leaves nothing either.
TEST_F(Import, FinishImportsTheChosenBooksAndCancelOrARefusedArchiveLeavesTheLibraryAsItWas) {
  const std::string three = archive("Three.plx", {"Alpha", "Beta", "Gamma"}, 3);
  const std::string single = archive("One.plx", {"Solo"});
  std::vector<std::string> before = names(booksOnShelves());
  struct Case {
    std::string path;
    bool uncheckSecond;
    int loops;  // loop and storage pages walked
    bool finish;
    bool removeArchive;  // gone before Finish
    std::vector<UINT> pages;
    std::vector<std::string> added;
  } cases[] = {
      {three, true, 2, true, false, {148, 149, 140, 149, 140}, {"Alpha", "Gamma"}},
      {three, false, 2, false, false, {148, 149, 140, 149, 140}, {}},
      {single, false, 1, true, false, {149, 140}, {"Solo"}},  // no list for a single book
      {archive("Gone.plx", {"Lost"}), false, 1, true, true, {149, 140}, {}},
  };
  for (const Case& c : cases) {
    std::vector<UINT> pages;
    tomelo::headless::ClearRecorded();
    const bool imported = runImport(c.path.c_str(), [&](HWND dialog, CPropSheetTavu& sheet) {
      press(dialog, ID_WIZNEXT);
      pages.push_back(activeId(sheet));
      if (activeId(sheet) == UINT(CPropPageImportList::IDD)) {
        if (c.uncheckSecond) ListView_SetCheckState(::GetDlgItem(activePage(dialog), CPropPageImportList::IDC_LIST), 1, FALSE);
        press(dialog, ID_WIZNEXT);
        pages.push_back(activeId(sheet));
      }
      for (int i = 0; i < 2 * c.loops - 1; ++i) {
        press(dialog, ID_WIZNEXT);
        pages.push_back(activeId(sheet));
      }
      if (c.removeArchive) std::filesystem::remove(c.path);
      press(dialog, c.finish ? ID_WIZFINISH : IDCANCEL);
    });
    EXPECT_EQ(imported, c.finish) << c.path;
    EXPECT_EQ(pages, c.pages) << c.path;
    std::vector<std::string> added;
    std::vector<std::string> now = names(booksOnShelves());
    for (const std::string& name : now)
      if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, c.added) << c.path;
    EXPECT_EQ(boxShown(1087), c.removeArchive) << c.path;
    for (TBookModel* book : booksOnShelves()) {
      if (std::find(c.added.begin(), c.added.end(), std::string(book->getName())) == c.added.end()) continue;
      TModelPtr<TSummaryModel> summary;
      summary.Attach(book->getSummary());
      EXPECT_EQ(summary ? summary->getPageCount() : -1, c.path == three ? 3 : 2) << book->getName();
      TModelPtr<TPropertyObjectModel> defaults;
      defaults.Attach(book->getDefaultProperty(false));
      bool inWizard = false;
      EXPECT_FALSE(defaults && defaults->getBool("InWizard", inWizard)) << book->getName();
      TModelPtr<TPropertyObjectModel> author;
      author.Attach(book->getProperty("Author Properties"));
      CString name;
      if (author) author->getString("Name", name);
      EXPECT_EQ(std::string(name), "Author of " + std::string(book->getName()));
    }
    // The finished imports stay for the next case: the list of names before grows by them.
    before.insert(before.end(), added.begin(), added.end());
  }
}

TEST_F(Import, ADamagedArchiveOpenedFromTheShellGivesItsBoxAndNoWizard) {
  const std::string good = archive("Good.plx", {"Alpha"});
  const std::string damaged = tomelo::test::makeTempDir("damaged") + "/Damaged.plx";
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const size_t before = booksOnShelves().size();
  bool opened = false;
  tomelo::headless::ClearRecorded();
  EXPECT_FALSE(runImport(damaged.c_str(), [&](HWND, CPropSheetTavu&) { opened = true; }));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(boxShown(CPropPageImportOpen::IDM_BAD_ARCHIVE));
  EXPECT_EQ(booksOnShelves().size(), before);
}

TEST(BookIconWnd, ThePictureIsAsLargeAsFitsAndCentred) {
  struct Case {
    int w, h, sw, sh;
    CRect place;
  } cases[] = {
      {100, 100, 50, 100, CRect(25, 0, 75, 100)},
      {100, 50, 40, 10, CRect(0, 13, 100, 37)},
      {80, 80, 80, 80, CRect(0, 0, 80, 80)},
      {0, 50, 40, 10, CRect(0, 0, 0, 0)},
      {50, 50, 0, 10, CRect(0, 0, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(TBookIconWnd::FitPicture(c.w, c.h, c.sw, c.sh) == c.place) << c.w << "x" << c.h;
}

}  // namespace
