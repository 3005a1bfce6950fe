// TBookUtils: book and page operations shared by the windows (protection, trash, chapters, aliases, inserting addresses and files).
#pragma once
#include <functional>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

class TBookAliasModel;
class TBookModel;
class TChapterModel;
class TObjectModel;
class TPageModel;
struct IBookControler;

// Models given back carry one reference for the caller; a missing one is null.
class TLGUI_API TBookUtils {
 public:
  TBookUtils() = delete;

  // The read-password check: true when the book is not read-protected or the user typed its
  // password; false on Cancel.
  static bool checkSecurity(TBookModel* book);
  // The same for a book put in the trash, with its own protection and book style.
  static bool checkSecurityFromTrash(TChapterModel* chapter);

  static void getLastPageBeforeIndex(TBookModel* book, TPageModel** page);
  // The n-th (from 0) chapter of the summary's entries whose model is a plain chapter.
  static void getChapter(TBookModel* book, int n, TChapterModel** chapter);
  static bool isBookCurrent(TBookModel* book);
  static bool isPageProperty(TPageModel* page);
  static bool isPageInTrash(TPageModel* page);
  static bool isChapterTrash(TChapterModel* chapter);
  static void moveToTrash(TPageModel* page);
  // The last alias of the book on the library's recent-books shelf.
  static void findAlias(TBookModel* book, TBookAliasModel** alias);
  // A page of the URL made the first of the chapter, straight through the models.
  static void insertURL(TChapterModel* chapter, const char* url);
  // Every dropped path imported in one update transaction of the library.
  static void insertOSFile(TChapterModel* chapter, HDROP drop);
  // The paths of a drop in order, each read whole whatever its length.
  static std::vector<CString> droppedPaths(HDROP drop);
  // The dropped paths imported one after the other under a progress pane over the main window ("Adding files",
  // the step and whether a file or a folder is being added), the main window disabled meanwhile, all in one update
  // transaction; a cancel stops before the next path. `import` imports one path. False when cancelled.
  static bool importUnderProgress(const std::vector<CString>& paths, const std::function<void(const CString&)>& import);
  static bool isFirstLevelChapter(TPageModel* page);
  static void getTrash(TChapterModel** trash);
  // An address added through a new book controller after the current book's selection, else at its
  // end; sound 121 when neither place takes it. The new page (one reference) and the controller, which
  // is null when none could be made.
  static void addUrlPage(const CString& url, IBookControler** controler, TPageModel** page);
  // Kinds: 0 preferences, 1 catalog, 2 surf, 3 help.
  static void getSystemBook(long kind, TBookModel** book);

 private:
  static bool askPassword(WORD bookStyle, const CString& password);
};

TLGUI_API bool canRemoveBook(TBookModel* book);
TLGUI_API bool canRemoveOnlyPage(TPageModel* page);
