// TLibraryManager: what every window showing books in the library shares: the selected book windows and the stored selection.
#pragma once
#include "Interface/Main/TLGui.h"

class COleDataObject;
class TBookIcon;
class TBookModel;
class TBookSelection;
class TPtrArray;

// Static members only. Here it keeps the selection and the stored selection that the main
// window's commands read; the shelves that fill them are not part of this library yet.
class TLGUI_API TLibraryManager {
 public:
  TLibraryManager() = delete;

  static void init();
  static void exit();

  // The selected book windows in selection order; null while nothing is selected.
  static TPtrArray* getSelection();
  static void addBookInSelection(TBookIcon* window);
  static void removeBookFromSelection(TBookIcon* window);
  static void emptyBookSelection();
  // The first selected window showing the book, or null.
  static TBookIcon* getSelectedBookIcon(TBookModel* book);
  static bool isBookModelStoredForSelection(TBookModel* book);
  // The models of the selected windows, one reference each, for the next views.
  static void storeSelection();
  static void clearStoredSelection();
  // The books dragged at (x, y) on the screen: the selection the data object carries in the
  // TBookSelection format; nothing for a null object or the point already given.
  static void setDragSelection(COleDataObject* data, int x, int y);
  // The last selection given that way (owned by its drag source), or null.
  static TBookSelection* getDragSelection();
};
