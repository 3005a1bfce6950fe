// TLibraryManager: what every window showing books in the library shares (the selection, the stored selection, the
// drag rectangles and the placing of books), with the drop source of dragged books and the context listener holder.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/MfcWin/AfxOle.h"

class COleDataObject;
class TBookIcon;
class TBookModel;
class TBookSelection;
class TContextModel;
class TMediaCaseModel;
class TMediaContainerModel;
class TMediumModel;
class TPtrArray;

// Static members only. Book windows are not owned: a selected window may be destroyed while it is
// listed, so every walk asks IsWindow first.
class TLGUI_API TLibraryManager {
 public:
  TLibraryManager() = delete;

  static void init();
  static void exit();

  // The selected book windows in selection order; null while nothing is selected.
  static TPtrArray* getSelection();
  // Each change reports the new count to the tool panel.
  static void addBookInSelection(TBookIcon* window);
  static void removeBookFromSelection(TBookIcon* window);
  // Also forgets the stored selection and the dropped books.
  static void emptyBookSelection();
  // The first selected window that still exists and shows the book, or null.
  static TBookIcon* getSelectedBookIcon(TBookModel* book);
  static bool isBookModelStoredForSelection(TBookModel* book);
  // The models of the selected windows, one reference each, for the views built next.
  static void storeSelection();
  static void clearStoredSelection();
  // A book just dropped on a shelf, selected as soon as its window exists.
  static void rememberDroppedBook(TBookModel* book);
  static void selectIfDropped(TBookIcon* window);

  // The books dragged at (x, y) on the screen: the selection the data object carries in the
  // TBookSelection format; nothing for a null object or the point already given.
  static void setDragSelection(COleDataObject* data, int x, int y);
  // The last selection given that way (owned by its drag source), or null.
  static TBookSelection* getDragSelection();
  // SW_SHOW or SW_HIDE on the selected windows, then the rubber rectangles of a new drag point.
  static void showBookSelection(int showCommand);
  // Inverts every rubber rectangle away and forgets it.
  static void eraseDragRects();
  // The rectangles drawn now (screen coordinates); empty ones were erased.
  static int getDragRectCount();
  static CRect getDragRect(int index);

  // 1 when the book stands on a shelf, else -1.
  static int isBookOnShelf(TMediumModel* book);
  // The index of the case whose shelves hold the book, or -1.
  static int findBookCase(TMediumModel* book);
  // Of the shelf's media outside the exclusions, the one with the smallest location in [x, 1.0); one
  // reference for the caller.
  static bool findNextMedium(TMediaContainerModel* shelf, float x, TPtrArray* exclusions, TMediumModel** medium);
  // The leftmost gap that takes the book's width; false when none does.
  static bool findRoomOnShelf(TMediaContainerModel* shelf, TMediumModel* book, float* location);
  static bool placeBookOnShelf(TMediaContainerModel* shelf, TMediumModel* book);
  static bool hasRoomOnShelf(TMediaContainerModel* shelf, TMediumModel* book);
  static bool placeBookInCase(TMediaCaseModel* bookCase, TMediumModel* book);
  static bool hasRoomInCase(TMediaCaseModel* bookCase, TMediumModel* book);
  // The case that holds or now takes the book, the current case first; -1 when no case has room.
  static int placeBook(TContextModel* context, TMediumModel* book, bool selectCase);
  // E_INVALIDARG for a book on a shelf; 0 when a case has room, 1 when none has.
  static HRESULT canPlaceBook(TContextModel* context, TMediumModel* book);

  // The width that counts for placing: the books area of a shelf, and a book's half width.
  static float relativeWidth(TMediumModel* book);
};

// The drop source of a drag of book windows: during a move the selected windows disappear from their
// shelves and the rubber rectangles follow the cursor; elsewhere the windows show again.
class TLGUI_API TBookDropSource : public COleDropSource {
 public:
  SCODE GiveFeedback(DROPEFFECT effect) override;
};

// Unregisters a model's listener and gives up the owner's reference.
template <class Model>
void dropListener(Model* model, TPropertyChangeListener*& listener) {
  if (!listener) return;
  if (model) model->removePropertyChangeListener(listener);
  listener->invalidate();
  listener = nullptr;
}

// Keeps one listener registered on the global context.
class TLGUI_API TContextListenerHolder {
 public:
  TContextListenerHolder() = default;
  ~TContextListenerHolder() { unlisten(); }
  TContextListenerHolder(const TContextListenerHolder&) = delete;
  TContextListenerHolder& operator=(const TContextListenerHolder&) = delete;

  // Takes the caller's reference; without a name the listener hears every event.
  void listen(TPropertyChangeListener* listener, const char* name = nullptr);
  void unlisten();
  TPropertyChangeListener* getListener() const { return m_pListener; }

 private:
  TPropertyChangeListener* m_pListener = nullptr;
  const char* m_name = nullptr;
};
