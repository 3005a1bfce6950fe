// TCreateWork: what the create wizards' work puts into a new book: folders, files, drops, dragged pages, a surf
// book's folder and a browser's bookmark file, all appended to the book's summary chapter.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Gui/WinUser.h"

class CStringArray;
class TBookModel;
class TContextModel;
class TDragAndDropPageData;
class TProgressOutputCallbackData;
class TPtrArray;

// Every operation takes the wizard's progress record (null: nothing reported) and the new book; the ones that
// change the library run in one update transaction of the library database. Those that import from the file
// system report kind 5, then status 800, and status 801 at their end.
class TLGUI_API TCreateWork {
 public:
  // The folder (a chapter of its name holding its files as pages and its sub-folders as chapters, to depth
  // levels, 0: no limit) or the file (one page); true when it was read.
  static bool FromOsFolder(TProgressOutputCallbackData* progress, TBookModel* book, int depth, const char* path);
  static bool FromOsFile(TProgressOutputCallbackData* progress, TBookModel* book, const char* path);
  // Each file or folder of the (expanded) drop block, in order; the result of the last one.
  static bool FromOsDrop(TProgressOutputCallbackData* progress, TBookModel* book, int depth, HDROP drop);
  // Each path of the list, in order; -1 with no report for a missing list, else 1 when the last was read.
  static int FromOsFiles(TProgressOutputCallbackData* progress, TBookModel* book, int depth, CStringArray* paths);
  // One page of the folder's file: address, titled with its path; true when it was added.
  static bool FromSurfbookOsFolder(TProgressOutputCallbackData* progress, TBookModel* book, const char* folder);
  // The dragged pages copied (copy set) or moved into the book; 0 with no report without pages.
  static int FromPageFile(TProgressOutputCallbackData* progress, TBookModel* book, TDragAndDropPageData* pages,
                          int copy);
  // The bookmark file's folders as chapters and its links as pages; true once read (whatever it held).
  static bool BrowseBookmark(TProgressOutputCallbackData* progress, TBookModel* book, const char* path);
  // The browser's favourites (a folder of Internet shortcuts): its folders become chapters straight under the
  // summary, its shortcuts pages of their addresses, to depth levels (0: no limit); false without favourites.
  static bool FromFavourites(TProgressOutputCallbackData* progress, TBookModel* book, int depth);
  // The browser's bookmark file read as BrowseBookmark does; false when no bookmark file is known.
  static bool FromBookmarkFile(TProgressOutputCallbackData* progress, TBookModel* book);
  // Whether the file at path is a browser's bookmark file (its document type says so).
  static bool IsBookmarkFile(const char* path);
  // The chosen records of the archive imported, each into its provisional book (made, marked "InWizard" and put on
  // a shelf of the context's bookcase when the record has none). The import's reports go to the progress record
  // through the bridge, with driver beside it. When the import fails, the provisional books of the chosen records
  // are destroyed and their records let go of them, so the library is as it was; false then.
  static bool FromArchive(TProgressOutputCallbackData* progress, void* driver, const char* path, TPtrArray* records,
                          TContextModel* context);
};
