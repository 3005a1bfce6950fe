// The create work on a real library: folders, files, drops, lists, dragged pages and a surf book's folder put into a
// new book's summary chapter, with the reports of each; a bookmark file read into chapters and pages.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/TCreateWork.h"
#include "Os/Utils/TBrowserPresence.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Wizard/WizardSession.h"

namespace {

// Turns reports into short strings: kind 1 becomes "1 " and its text, other kinds just their
// number, such as "5". Kinds 0 and 9 are dropped, so expected sequences need not list them.
int record(unsigned kind, int a, int, const char* text, const char*, void* user) {
  auto* reports = static_cast<std::vector<std::string>*>(user);
  if (kind == 1) reports->push_back(std::string("1 ") + (text ? text : ""));
  else if (kind != 9 && kind != 0) reports->push_back(std::to_string(kind));
  (void)a;
  return 1;
}

// Loads expected texts from the string table, so the tests follow the resource's wording. The
// characters are copied into the result before the CString goes away.
std::string stringOf(UINT id) {
  CString loaded;
  loaded.LoadString(id);
  return static_cast<LPCSTR>(loaded);
}

// The chapter's entries: a page by its title, a chapter by its title and its entries in braces.
std::string outline(TChapterModel* chapter) {
  std::string out;
  // Pages are counted from 1 up to and including getPageCount().
  for (int i = 1; i <= chapter->getPageCount(); ++i) {
    TModelPtr<TPageModel> entry;
    chapter->getPageAtPtr(i, &entry);
    // Skipped before the separator is added, so a missing entry leaves no double space.
    if (!entry) continue;
    if (!out.empty()) out += " ";
    out += static_cast<LPCSTR>(entry->getTitle());
    // The kind is checked before the downcast, which is only valid for a chapter. A page a beside
    // a chapter sub holding c gives "a sub{c}", and a chapter without entries gives "sub{}".
    if (entry->isKindOf(T_CHAPTER_MODEL_NAME))
      out += "{" + outline(static_cast<TChapterModel*>(static_cast<TPageModel*>(entry))) + "}";
  }
  return out;
}

// Gives each test a small tree of files on disk and makes books in the session's library. Tests
// run a piece of work on a book and then compare its outline with the tree.
class CreateWork : public wizard::test::WizardSession {
 protected:
  CreateWork() {
    std::filesystem::create_directories(root_ / "Site" / "sub" / "deeper");
    for (const char* file : {"Site/a.html", "Site/b.txt", "Site/sub/c.html", "Site/sub/deeper/d.html", "one.html"})
      std::ofstream(root_ / file) << "<P>" << file;
    // This link points back to the folder above it, so a walk that followed it blindly would never
    // end.
    std::filesystem::create_symlink(root_ / "Site", root_ / "Site" / "sub" / "up");
    // The file starts with a UTF-8 byte order mark, so recognising and reading it must both cope
    // with those three bytes. Its outline is "Marks{M}".
    std::ofstream(root_ / "marks.html") << "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                                          "<DT><H3>Marks</H3>\n<DL><p><DT><A HREF=\"http://m.example/\">M</A></DL><p>\n</DL>\n";
  }
  ~CreateWork() override {
    // Books are destroyed in this body, each in its own committed transaction, because the base
    // session is torn down only after it has finished.
    for (auto& book : books_) {
      tldata::UpdateTransaction level;
      book->destroy();
      level.commit();
    }
    std::filesystem::remove_all(root_);
  }
  TBookModel* newBook() {
    tldata::UpdateTransaction level;
    TModelPtr<TBookModel> book;
    TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
    book->setName("New");
    level.commit();
    // The fixture keeps a smart pointer to the book, so the raw pointer returned here outlives the
    // local one and stays usable until the test ends.
    books_.push_back(book);
    return book;
  }
  static std::string contents(TBookModel* book) {
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    return outline(summary);
  }
  std::string at(const char* name) const { return (root_ / name).string(); }

  std::filesystem::path root_ = std::filesystem::temp_directory_path() / ("create-work-" + std::to_string(::getpid()));
  std::vector<TModelPtr<TBookModel>> books_;
};

TEST_F(CreateWork, FoldersFilesDropsAndListsBecomeChaptersAndPagesAtTheEndOfTheSummary) {
  struct Case {
    const char* what;
    // Returning long lets one table hold work that answers true or false, seen as 1 or 0, and work
    // that can also answer -1.
    std::function<long(TProgressOutputCallbackData*, TBookModel*)> work;
    long result;
    std::string contents;
  };
  // The cases capture these strings by reference, so they must be declared before the table and
  // outlive it.
  const std::string site = at("Site"), one = at("one.html"), missing = at("missing");
  // Depth 0 walks the whole tree, while depth 1 stops below the first level and leaves sub as an
  // empty chapter. Page titles lose the file extension: a.html becomes a. The surf book's folder
  // is not walked; it becomes one entry titled with its full path.
  const std::vector<Case> cases = {
      {"a folder, its link to itself walked once", [&](auto* p, auto* b) { return TCreateWork::FromOsFolder(p, b, 0, site.c_str()); },
       1, "Site{a b sub{c deeper{d}}}"},
      {"a folder to one level", [&](auto* p, auto* b) { return TCreateWork::FromOsFolder(p, b, 1, site.c_str()); }, 1,
       "Site{a b sub{}}"},
      {"a file", [&](auto* p, auto* b) { return TCreateWork::FromOsFile(p, b, one.c_str()); }, 1, "one"},
      {"a missing file", [&](auto* p, auto* b) { return TCreateWork::FromOsFile(p, b, missing.c_str()); }, 0, ""},
      {"a drop of a folder and a file",
       [&](auto* p, auto* b) {
         HGLOBAL drop = tomelo::gui::makeDropFiles({site, one}, POINT{0, 0});
         // The result is stored so that the drop's memory can be freed by the caller after the
         // work has read it.
         const bool read = TCreateWork::FromOsDrop(p, b, 0, static_cast<HDROP>(drop));
         GlobalFree(drop);
         return read;
       },
       1, "Site{a b sub{c deeper{d}}} one"},
      {"a bookmark file among the dropped files: its folders and links",
       [&](auto* p, auto* b) {
         HGLOBAL drop = tomelo::gui::makeDropFiles({at("marks.html"), one}, POINT{0, 0});
         const bool read = TCreateWork::FromOsDrop(p, b, 0, static_cast<HDROP>(drop));
         GlobalFree(drop);
         return read;
       },
       1, "Marks{M} one"},
      {"a list whose last path is missing",
       [&](auto* p, auto* b) {
         CStringArray paths;
         // The good path comes first: the result is 0 because of the missing one, yet the page
         // already made stays in the book.
         paths.Add(one.c_str());
         paths.Add(missing.c_str());
         return TCreateWork::FromOsFiles(p, b, 0, &paths);
       },
       0, "one"},
      {"no list", [&](auto* p, auto* b) { return TCreateWork::FromOsFiles(p, b, 0, nullptr); }, -1, ""},
      {"a surf book's folder", [&](auto* p, auto* b) { return TCreateWork::FromSurfbookOsFolder(p, b, site.c_str()); },
       1, site},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> reports;
    TProgressOutputCallbackData progress(&record, &reports);
    // A new book for each case keeps the contents of one from showing up in the next.
    TBookModel* book = newBook();
    EXPECT_EQ(c.work(&progress, book), c.result);
    EXPECT_EQ(contents(book), c.contents);
    // A null list is refused before anything is reported. Other cases, including those that end
    // with 0, still open with kind 5 and string 800 and close with string 801.
    if (c.result == -1) EXPECT_TRUE(reports.empty());
    else {
      // Guards the element access below, which would be undefined on a shorter vector.
      ASSERT_GE(reports.size(), 2u);
      EXPECT_EQ(reports.front(), "5");
      EXPECT_EQ(reports[1], "1 " + stringOf(800));
      EXPECT_EQ(reports.back(), "1 " + stringOf(801));
    }
  }
}

TEST_F(CreateWork, DraggedPagesAreCopiedOrMovedAsTheFlagSays) {
  // The loop runs the copy first and then the move, with a new source and target each time.
  for (const int copy : {1, 0}) {
    SCOPED_TRACE(copy);
    TBookModel* source = newBook();
    CStringArray paths;
    paths.Add(at("one.html").c_str());
    paths.Add(at("Site/a.html").c_str());
    // Fills the source through the work itself; a failure here would make the checks below
    // meaningless, so it ends the test.
    ASSERT_EQ(TCreateWork::FromOsFiles(nullptr, source, 0, &paths), 1);
    TDragAndDropPageData pages;
    TModelPtr<TSummaryModel> summary;
    summary.Attach(source->getSummary());
    // Both pages are gathered before the work starts, since a move takes them out of the summary
    // being indexed.
    for (int i = 1; i <= 2; ++i) {
      TModelPtr<TPageModel> page;
      summary->getPageAtPtr(i, &page);
      pages.addPage(page);
    }
    TBookModel* target = newBook();
    EXPECT_EQ(TCreateWork::FromPageFile(nullptr, target, &pages, copy), 1);
    EXPECT_EQ(contents(target), "one a");
    // The target looks the same either way, so only the source tells the two apart: it keeps "one
    // a" after a copy and is empty after a move.
    EXPECT_EQ(contents(source), copy ? "one a" : "");
  }
  EXPECT_EQ(TCreateWork::FromPageFile(nullptr, newBook(), nullptr, 1), 0);
}

TEST_F(CreateWork, ABookmarkFileBecomesChaptersAndPagesAndAStrayFolderEndKeepsTheSummary) {
  const std::string path = at("bookmarks.html");
  // The file closes a list before opening one. That stray end has no chapter to leave, and what
  // follows must still go into the summary. The script link sits after the nested folder and must
  // vanish without disturbing where Last goes.
  std::ofstream(path) << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n</DL><p>\n<DL><p>\n"
                         "<DT><A HREF=\"http://first.example/\">First</A>\n"
                         "<DT><H3>News</H3>\n<DL><p><DT><A HREF=\"http://n.example/\">N</A>\n"
                         "<DT><H3>Local</H3><DL><p><DT><A HREF=\"http://l.example/\">L</A></DL><p>\n"
                         "<DT><A HREF=\"javascript:void(0)\">Script</A></DL><p>\n"
                         "<DT><A HREF=\"https://last.example/\">Last</A>\n</DL>\n";
  std::vector<std::string> reports;
  TProgressOutputCallbackData progress(&record, &reports);
  TBookModel* book = newBook();
  EXPECT_TRUE(TCreateWork::BrowseBookmark(&progress, book, path.c_str()));
  EXPECT_EQ(contents(book), "First News{N Local{L}} Last");
  // Kinds 3 and 4 frame the folder reports. Going from Local back to News adds no line; only the
  // return to the top level reports the file again.
  EXPECT_EQ(reports, (std::vector<std::string>{"1 Reading the bookmark file...", "3", "1 Reading the folder News...",
                                               "1 Reading the folder Local...", "1 Reading the bookmark file...", "4"}));
}

// A bookmark file is known by the document type at its head, whatever its name; nothing but a plain file is opened.
TEST_F(CreateWork, ABookmarkFileIsKnownByItsDocumentType) {
  const struct {
    const char* name;
    const char* text;  // null: no file of that name
    bool bookmarks;
  } cases[] = {
      {"exported.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL></DL>", true},
      {"blanks-first.htm", "\r\n  \t<!doctype netscape-bookmark-file-1>", true},
      {"with-mark.txt", "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>", true},
      {"page.html", "<!DOCTYPE html><TITLE>A page</TITLE>", false},
      {"cut.html", "<!DOCTYPE NETSCAPE-Bookmark", false},
      {"empty.html", "", false},
      {"missing.html", nullptr, false},
  };
  for (const auto& c : cases) {
    // Tests the pointer and not the text, so only a null entry leaves the file uncreated.
    if (c.text) std::ofstream(root_ / c.name) << c.text;
    EXPECT_EQ(TCreateWork::IsBookmarkFile(at(c.name).c_str()), c.bookmarks) << c.name;
  }
  EXPECT_FALSE(TCreateWork::IsBookmarkFile(at("Site").c_str())) << "a folder";
  // Opening a pipe for reading normally blocks until someone opens it for writing, so a check that
  // opened this one would hang the test.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(TCreateWork::IsBookmarkFile(at("pipe").c_str())) << "a named pipe, never opened";
  EXPECT_FALSE(TCreateWork::IsBookmarkFile(nullptr));
}

// The browser's favourites (the program's folder of Internet shortcuts) and its bookmark file (the one the registry
// names): the favourites' folders become chapters straight under the summary; with neither, nothing is read.
TEST_F(CreateWork, TheBrowsersFavouritesAndBookmarkFileBecomeTheBooksContents) {
  char folder[MAX_PATH] = "";
  // The last argument asks for the path without creating the folder, so the first part of the test
  // does not bring the favourites into being.
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_FAVORITES, FALSE));
  const std::filesystem::path favourites(folder);
  const char kBookmarkList[] = "Software\\Netscape\\Netscape Navigator\\Bookmark List";
  TBrowserPresence::Release();
  // Run before the folder and registry value are set up, to show that both sources answer false
  // when there is nothing to read.
  EXPECT_FALSE(TCreateWork::FromFavourites(nullptr, newBook(), 0));
  EXPECT_FALSE(TCreateWork::FromBookmarkFile(nullptr, newBook()));

  std::filesystem::create_directories(favourites / "News");
  std::ofstream(favourites / "News" / "Paper.url") << "[InternetShortcut]\r\nURL=http://paper.example/\r\n";
  std::ofstream(favourites / "Home.url") << "[InternetShortcut]\r\nURL=https://home.example/\r\n";
  {
    TRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kBookmarkList), ERROR_SUCCESS);
    // The value comes first and its name second, the reverse of the usual registry order.
    ASSERT_EQ(key.SetValue(at("marks.html").c_str(), "File Location"), ERROR_SUCCESS);
  }
  // Called again now that the folder and the registry have changed, before either source is read.
  TBrowserPresence::Release();
  TBookModel* fromFavourites = newBook();
  EXPECT_TRUE(TCreateWork::FromFavourites(nullptr, fromFavourites, 0));
  EXPECT_EQ(contents(fromFavourites), "Home News{Paper}");
  TBookModel* fromBookmarks = newBook();
  EXPECT_TRUE(TCreateWork::FromBookmarkFile(nullptr, fromBookmarks));
  EXPECT_EQ(contents(fromBookmarks), "Marks{M}");

  // The fixture's destructor deletes its books and root_ only, so the favourites folder and the
  // registry key made here are removed by the test.
  std::filesystem::remove_all(favourites);
  RegDeleteKey(HKEY_CURRENT_USER, kBookmarkList);
  TBrowserPresence::Release();
}

}  // namespace

namespace {

// The wizard makes its book itself and returns only a result, so these tests must look for the
// book on the shelves. Such a book is not in books_ either, and the fixture's destructor does not
// destroy it.
class CreateWizard : public CreateWork {
 protected:
  // Returns the first book of that name on the three by five shelves, or null. The smart pointers
  // are gone by then, so the caller relies on the library to keep the book alive.
  TBookModel* madeBook(const char* name) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 5; ++j) {
        TModelPtr<TMediaShelfModel> shelf = shelfAt(i, j);
        // Media are counted from 0, unlike the pages of a chapter.
        for (int k = 0; k < shelf->getMediumCount(); ++k) {
          TModelPtr<TMediumModel> medium;
          medium.Attach(shelf->getMediumAt(k));
          // The cast is unchecked: it holds only while the shelves searched contain nothing but
          // books.
          auto* book = static_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
          if (book->getName() == name) return book;
        }
      }
    return nullptr;
  }
};

TEST_F(CreateWizard, AFolderOfAListAndAFolderOfADropBecomeTheChapterOfTheBookTheWizardMakes) {
  // Presses Finish on the wizard's sheet, so the modal dialog ends without a user. The driver
  // stays in force for later dialogs until it is set to null.
  tomelo::gui::SetDialogDriver([](HWND sheet) { press(sheet, ID_WIZFINISH); });
  CStringArray paths;
  paths.Add(at("Site").c_str());
  EXPECT_EQ(TCreateBookWizard().createBookFromOsFiles(&paths), 1);
  TBookModel* listed = madeBook("Site");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(contents(listed), "Site{a b sub{c deeper{d}}}");
  // The drop below also makes a book named Site. Without this new name, madeBook could find the
  // first book again and the second check would prove nothing.
  listed->setName("Listed");

  std::ofstream(root_ / "book.plx") << "x";
  HGLOBAL drop = tomelo::gui::makeDropFiles({at("Site"), at("book.plx")}, POINT{0, 0});
  EXPECT_TRUE(TCreateBookWizard().createBookFromOsDrop(static_cast<HDROP>(drop)));
  GlobalFree(drop);
  TBookModel* dropped = madeBook("Site");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(contents(dropped), "Site{a b sub{c deeper{d}}}") << "the book file is left out";
  tomelo::gui::SetDialogDriver(nullptr);
}

// The import wizard's work for the two browser sources: the bookmark file the registry names fills the new book.
TEST_F(CreateWizard, TheImportWizardFillsItsBookFromTheBrowsersBookmarkFile) {
  const char kBookmarkList[] = "Software\\Netscape\\Netscape Navigator\\Bookmark List";
  {
    TRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kBookmarkList), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(at("marks.html").c_str(), "File Location"), ERROR_SUCCESS);
  }
  TBrowserPresence::Release();
  tomelo::gui::SetDialogDriver([](HWND hwnd) {
    // The choice the import source page makes.
    auto* sheet = dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(hwnd));
    ASSERT_NE(sheet, nullptr);
    // Mode and name must be set before Finish is pressed, because the wizard goes on to make the
    // book from them.
    sheet->m_nImportMode = CPropSheetTavu::IMPORT_BOOKMARKS;
    sheet->m_strBookName = "Imported";
    press(hwnd, ID_WIZFINISH);
  });
  // No path is passed; the file comes from the registry value set above.
  EXPECT_TRUE(TCreateBookWizard().importBookFromOsFile(nullptr));
  tomelo::gui::SetDialogDriver(nullptr);
  TBookModel* imported = madeBook("Imported");
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(contents(imported), "Marks{M}");
  // Removes the key so that later tests don't find this bookmark file, whose folder is deleted
  // with the fixture.
  RegDeleteKey(HKEY_CURRENT_USER, kBookmarkList);
  TBrowserPresence::Release();
}

}  // namespace
