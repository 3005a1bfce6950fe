// TInterfaceUtils: helpers of the main window's library shared by its windows.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Com/DataObject.h"

class TPageModel;

class TLGUI_API TInterfaceUtils {
 public:
  // The shell's URL format ("UniformResourceLocator") and a browser's bookmark drag ("Netscape Bookmark"),
  // registered when TLGui starts.
  static CLIPFORMAT gURLFormat;
  static CLIPFORMAT gNBookmarkFormat;

  // The page is not null, not in the trash, and stands in a book.
  static bool canRemovePage(TPageModel* page);
  // The delete command: the current book, its selected page or the library's selection into the
  // trash, as the remove dialog chose, in one update transaction.
  static void deleteToTrash();
};
