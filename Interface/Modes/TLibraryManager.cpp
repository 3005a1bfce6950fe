// The library's selection of book windows, the rubber rectangles of a drag, and the places books are given on shelves.
#include "Interface/Modes/TLibraryManager.h"

#include <optional>

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/Utils/TBookStyles.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

class TViewModeListener : public TPropertyChangeListener {
 public:
  // What a change of view mode does to the selection is left open: nothing.
  void propertyChange(TPropertyChangeEvent* event) override {
    if (strcmp(event->getPropertyName(), TContextModel::T_CHANGE_VIEW_MODE) != 0) return;
  }
};

// Null stands for "nothing selected". The array is made by the first addBookInSelection() and
// deleted when the last window leaves, so whoever takes it from getSelection() must expect null.
TPtrArray* gSelection = nullptr;
TPtrArray gStored;   // TBookModel*, one reference each
// These pointers are only compared with a window's book and never followed, which is why no
// reference is needed.
TPtrArray gDropped;  // TBookModel*, no reference
std::vector<std::optional<CRect>> gDragRects;
// No point before the first drag, so that a first point (0, 0) counts as a change.
std::optional<CPoint> gDragPoint;
// Borrowed from the drag's data block and never deleted here; exit() merely forgets it.
TBookSelection* gDragSelection = nullptr;
// Non-null only between a change of the drag point and the next drawing of the rectangles, so it
// doubles as the "redraw needed" flag.
TPtrArray* gPendingIcons = nullptr;
TViewModeListener* gViewModeListener = nullptr;

// Frame and panel may both be missing, in which case the count goes nowhere.
void reportCount(int count) {
  TTavuFrame* frame = GetTavuFrame();
  if (CPanelFrame* panel = frame ? frame->GetPanelFrame() : nullptr) panel->ChangeBookSelection(count);
}

// Needs a live gSelection and an index below its size; callers test both first.
TBookIcon* selectedAt(int index) { return static_cast<TBookIcon*>(gSelection->getAt(index)); }
bool exists(TBookIcon* window) { return window && ::IsWindow(window->GetSafeHwnd()); }

// The rectangle inverted by a focus rectangle on the display, so that drawing it again removes it.
void invert(const CRect& rect) {
  // A device context of the whole display takes screen coordinates and is not confined to one
  // window, so a rectangle can follow the drag across windows.
  HDC display = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return;
  ::DrawFocusRect(display, &rect);
  ::DeleteDC(display);
}

// The result may be empty, so each caller tests it before use.
TModelPtr<TMediaLibraryModel> mediaLibrary() {
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  return library;
}

// The cast is unchecked: M must be the type that this level holds, cases under the library and
// shelves under a case. Attach takes over the reference that getContainerAt() returns, so none is
// added here.
template <class M>
TModelPtr<M> containerAt(TGenericContainerModel* parent, int index) {
  TModelPtr<M> child;
  if (parent) child.Attach(static_cast<M*>(parent->getContainerAt(index)));
  return child;
}

// Each container of the model's children in order, until visit answers true.
template <class M, class Visit>
bool anyContainer(TGenericContainerModel* parent, Visit visit) {
  std::unique_ptr<TModelIterator> children(parent ? parent->getContainers() : nullptr);
  while (children && children->hasMoreElements()) {
    TModelPtr<M> child;
    child.Attach(static_cast<M*>(children->nextElement()));
    if (child && visit(static_cast<M*>(child))) return true;
  }
  return false;
}

// Compares model pointers, so another model with equal contents does not count as the same book.
bool holds(TMediaContainerModel* shelf, TMediumModel* book) {
  std::unique_ptr<TModelIterator> media(shelf->getMediums());
  while (media && media->hasMoreElements()) {
    TModelPtr<TMediumModel> medium;
    medium.Attach(static_cast<TMediumModel*>(media->nextElement()));
    if (medium == book) return true;
  }
  return false;
}

// The current case first, then the others in the order (c + i) mod count.
template <class Try>
int fromCurrentCase(TContextModel* context, Try attempt) {
  TModelPtr<TMediaLibraryModel> library = mediaLibrary();
  if (!library) return -1;
  const int count = library->getContainerCount();
  const int current = context ? context->getBookCase() : 0;
  // With 4 cases and case 2 current, the order is 2, 3, 0, 1. An empty library never enters the
  // loop, so the remainder is never taken by zero.
  for (int i = 0; i < count; ++i) {
    const int index = (current + i) % count;
    // The case handed over may be empty; the callers' lambdas test it before trying it.
    if (attempt(containerAt<TMediaCaseModel>(library, index), index)) return index;
  }
  return -1;
}

}  // namespace

// ---- life ----

void TLibraryManager::init() {
  // Does nothing while there is no context, so a later call can still register the listener; once
  // registered, further calls are ignored.
  if (gViewModeListener || !TContextModel::gContext) return;
  gViewModeListener = new TViewModeListener;
  TContextModel::gContext->addPropertyChangeListener(gViewModeListener, TContextModel::T_CHANGE_VIEW_MODE);
}

void TLibraryManager::exit() {
  gDragRects.clear();
  gDragPoint.reset();
  gDragSelection = nullptr;
  gPendingIcons = nullptr;
  if (gViewModeListener) {
    if (TContextModel::gContext)
      TContextModel::gContext->removePropertyChangeListener(gViewModeListener, TContextModel::T_CHANGE_VIEW_MODE);
    // The listener is first taken off the context, then invalidated and forgotten; it is not
    // deleted here.
    gViewModeListener->invalidate();
    gViewModeListener = nullptr;
  }
  delete gSelection;
  gSelection = nullptr;
  gDropped.removeAll();
  // The stored books hold a reference each, so this list must be released and not just emptied
  // like gDropped.
  clearStoredSelection();
}

// ---- the selection ----

TPtrArray* TLibraryManager::getSelection() { return gSelection; }

void TLibraryManager::addBookInSelection(TBookIcon* window) {
  if (!window) return;
  if (!gSelection) gSelection = new TPtrArray;
  // A window stands in the list at most once, which keeps the reported count right.
  if (gSelection->contains(window)) return;
  gSelection->add(window);
  window->getFrame().setState(1, true);
  reportCount(gSelection->getSize());
}

void TLibraryManager::removeBookFromSelection(TBookIcon* window) {
  if (!gSelection) return;
  gSelection->remove(window);
  if (window) window->getFrame().setState(0, true);
  const int count = gSelection->getSize();
  // The count is reported before the array goes, so the panel also hears of the drop to 0.
  reportCount(count);
  if (count) return;
  delete gSelection;
  gSelection = nullptr;
}

void TLibraryManager::emptyBookSelection() {
  // With nothing selected it returns at once, leaving the stored and the dropped books as they
  // are.
  if (!gSelection) return;
  for (int i = 0; i < gSelection->getSize(); ++i)
    if (TBookIcon* window = selectedAt(i); exists(window)) window->getFrame().setState(0, true);
  delete gSelection;
  gSelection = nullptr;
  clearStoredSelection();
  reportCount(0);
  gDropped.removeAll();
}

TBookIcon* TLibraryManager::getSelectedBookIcon(TBookModel* book) {
  if (!gSelection || !book) return nullptr;
  for (int i = 0; i < gSelection->getSize(); ++i)
    if (TBookIcon* window = selectedAt(i); exists(window) && window->getModel() == book) return window;
  return nullptr;
}

// True for a book selected through a living window, or for one kept by storeSelection() whose
// window may be gone.
bool TLibraryManager::isBookModelStoredForSelection(TBookModel* book) {
  return getSelectedBookIcon(book) || (book && gStored.contains(book));
}

// Keeps the selected books themselves, not their windows, so the selection can be recognised after
// the windows are destroyed. Each call replaces what was stored before.
void TLibraryManager::storeSelection() {
  clearStoredSelection();
  if (!gSelection) return;
  for (int i = 0; i < gSelection->getSize(); ++i) {
    TBookIcon* window = selectedAt(i);
    TBookModel* book = exists(window) ? window->getModel() : nullptr;
    if (!book) continue;
    // Balanced by the release in clearStoredSelection().
    book->addRef();
    gStored.add(book);
  }
}

void TLibraryManager::clearStoredSelection() {
  for (int i = 0; i < gStored.getSize(); ++i) static_cast<TBookModel*>(gStored.getAt(i))->release();
  gStored.removeAll();
}

void TLibraryManager::rememberDroppedBook(TBookModel* book) {
  if (book) gDropped.add(book);
}

// Second half of rememberDroppedBook(): when a window for a dropped book turns up, it joins the
// selection and the note is used up.
void TLibraryManager::selectIfDropped(TBookIcon* window) {
  if (!window || !window->getModel() || !gDropped.contains(window->getModel())) return;
  addBookInSelection(window);
  gDropped.remove(window->getModel());
}

// ---- drag feedback ----

void TLibraryManager::setDragSelection(COleDataObject* data, int x, int y) {
  // A repeated point is ignored, so the pending list is not set again and the rectangles are not
  // redrawn in place.
  if (!data || gDragPoint == CPoint(x, y)) return;
  gDragPoint = CPoint(x, y);
  // The block returned here belongs to this function, which frees it after reading.
  HGLOBAL block = data->GetGlobalData(TBookSelection::gFormat);
  if (!block) return;
  if (const auto* held = static_cast<TBookSelection* const*>(::GlobalLock(block))) {
    // The block holds just a pointer, meaningful only inside this process. The size is checked
    // before reading it; a block too short leaves the previous selection in place.
    if (::GlobalSize(block) >= sizeof(TBookSelection*)) gDragSelection = *held;
    ::GlobalUnlock(block);
  }
  ::GlobalFree(block);
  gPendingIcons = gDragSelection ? gDragSelection->getDDIconList() : nullptr;
}

TBookSelection* TLibraryManager::getDragSelection() { return gDragSelection; }

// Does two things: shows or hides the selected windows, then moves the rubber rectangles if
// setDragSelection() has left a list pending.
void TLibraryManager::showBookSelection(int showCommand) {
  if (gSelection && gSelection->getSize()) {
    TBookIcon* first = selectedAt(0);
    if (!exists(first)) return;
    const bool visible = first->IsWindowVisible() != FALSE;
    // The first window speaks for all of them. Feedback arrives repeatedly during a drag, and this
    // test stops the windows from being shown or hidden anew each time.
    if (visible != (showCommand != SW_HIDE)) {
      for (int i = 0; i < gSelection->getSize(); ++i) {
        TBookIcon* window = selectedAt(i);
        if (!exists(window)) continue;
        window->ShowWindow(showCommand);
        // Only hiding uncovers something, so only then is the parent asked to repaint the area the
        // window covered.
        CWnd* shelf = showCommand == SW_HIDE ? window->GetParent() : nullptr;
        if (!shelf) continue;
        CRect covered;
        window->GetWindowRect(&covered);
        shelf->ScreenToClient(&covered);
        shelf->InvalidateRect(&covered);
      }
    }
  }
  if (!gPendingIcons || !gDragPoint) return;
  for (int i = 0; i < gPendingIcons->getSize(); ++i) {
    const auto* icon = static_cast<TDDIcon*>(gPendingIcons->getAt(i));
    if (!icon) continue;
    // Drawing inverts, so the old rectangle must be drawn once more at its old place before the
    // new one is drawn.
    if (i < int(gDragRects.size()) && gDragRects[i]) invert(*gDragRects[i]);
    CRect moved = icon->getRect();
    // Moves the rectangle without resizing it. With the point at (300, 200), offsets (-10, -20)
    // and a rectangle starting at (50, 60), it shifts by (240, 120) and starts at (290, 180).
    moved.OffsetRect(gDragPoint->x + icon->getXOffset() - moved.left, gDragPoint->y + icon->getYOffset() - moved.top);
    invert(moved);
    // Slots skipped because their icon was null stay without a value, so nothing is erased for
    // them later.
    if (i >= int(gDragRects.size())) gDragRects.resize(i + 1);
    gDragRects[i] = moved;
  }
  // Without this, the next feedback at the same point would draw the rectangles again.
  gPendingIcons = nullptr;
}

void TLibraryManager::eraseDragRects() {
  for (auto& rect : gDragRects) {
    if (rect && !rect->IsRectEmpty()) invert(*rect);
    // Emptied rather than removed: a second call then finds nothing to invert, and
    // getDragRectCount() stays the same.
    rect = CRect(0, 0, 0, 0);
  }
}

int TLibraryManager::getDragRectCount() { return int(gDragRects.size()); }

CRect TLibraryManager::getDragRect(int index) {
  return index >= 0 && index < int(gDragRects.size()) && gDragRects[index] ? *gDragRects[index] : CRect();
}

SCODE TBookDropSource::GiveFeedback(DROPEFFECT effect) {
  // The effect is tested as a bit because it can be combined with the scroll flag.
  TLibraryManager::showBookSelection(effect & DROPEFFECT_MOVE ? SW_HIDE : SW_SHOW);
  return DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---- placing books ----

float TLibraryManager::relativeWidth(TMediumModel* medium) {
  // Widths are fractions of the usable shelf: a half width of 40 on 800 gives 0.05. The 2.0 for a
  // shelf without width exceeds the whole range 0 to 1, so findRoomOnShelf() must fail.
  const int usable = TShelfView::getBooksArea().Width();
  auto* book = dynamic_cast<TBookModel*>(medium);
  const TBookStyle* style = book ? TBookStyles::getBookStyle(book->getBookStyle()) : nullptr;
  if (usable <= 0) return 2.0f;  // no shelf has room
  return style ? float(style->getHalfWidth()) / float(usable) : 0.0f;
}

// Answers 1 or -1, not an index, and looks only at the book's parent; findBookCase() searches the
// library for the case.
int TLibraryManager::isBookOnShelf(TMediumModel* book) {
  if (!book) return -1;
  TModelPtr<TMediaContainerModel> shelf;
  shelf.Attach(book->getParent());
  return shelf ? 1 : -1;
}

int TLibraryManager::findBookCase(TMediumModel* book) {
  TModelPtr<TMediaLibraryModel> library = mediaLibrary();
  if (!library || !book) return -1;
  const int count = library->getContainerCount();
  for (int i = 0; i < count; ++i) {
    TModelPtr<TMediaCaseModel> bookCase = containerAt<TMediaCaseModel>(library, i);
    if (anyContainer<TMediaContainerModel>(bookCase, [&](TMediaContainerModel* shelf) { return holds(shelf, book); }))
      return i;
  }
  return -1;
}

// Finds the medium with the lowest location in [x, 1), whatever order the shelf lists them in.
// With media at 0.6, 0.1 and 0.4 and x = 0.2, it gives the one at 0.4.
bool TLibraryManager::findNextMedium(TMediaContainerModel* shelf, float x, TPtrArray* exclusions,
                                     TMediumModel** medium) {
  if (medium) *medium = nullptr;
  if (!shelf || !medium) return false;
  float best = 1.0f;
  TModelPtr<TMediumModel> found;
  std::unique_ptr<TModelIterator> media(shelf->getMediums());
  while (media && media->hasMoreElements()) {
    TModelPtr<TMediumModel> candidate;
    candidate.Attach(static_cast<TMediumModel*>(media->nextElement()));
    if (!candidate || (exclusions && exclusions->contains(static_cast<TMediumModel*>(candidate)))) continue;
    const float location = candidate->getLocation();
    if (location >= x && location < best) {
      best = location;
      found = candidate;
    }
  }
  if (!found) return false;
  // The caller receives a reference of its own and has to release it.
  found->addRef();
  *medium = found;
  return true;
}

// Walks the gaps from left to right and takes the first wide enough. With books at 0.0 (width 0.3)
// and 0.5 (width 0.2), a need of 0.15 fits at 0.3; a need of 0.25 fails there and goes to 0.7, the
// room after the last book.
bool TLibraryManager::findRoomOnShelf(TMediaContainerModel* shelf, TMediumModel* book, float* location) {
  if (!shelf || !book || !location) return false;
  const float need = relativeWidth(book);
  float end = 0.0f;
  TModelPtr<TMediumModel> next;
  findNextMedium(shelf, 0.0f, nullptr, &next);
  while (next) {
    if (next->getLocation() - end >= need) {
      *location = end;
      return true;
    }
    end = next->getLocation() + relativeWidth(next);
    TModelPtr<TMediumModel> following;
    findNextMedium(shelf, end, nullptr, &following);
    next = following;
  }
  if (1.0f - end < need) return false;
  *location = end;
  return true;
}

bool TLibraryManager::placeBookOnShelf(TMediaContainerModel* shelf, TMediumModel* book) {
  // A book already standing in some case counts as placed, and is not moved to this shelf.
  if (findBookCase(book) != -1) return true;
  float location = 0;
  if (!findRoomOnShelf(shelf, book, &location)) return false;
  // The location is set first, so the book has its place when the shelf receives it.
  book->setLocation(location);
  shelf->addMedium(book);
  return true;
}

bool TLibraryManager::hasRoomOnShelf(TMediaContainerModel* shelf, TMediumModel* book) {
  if (isBookOnShelf(book) != -1) return true;
  float location = 0;
  return findRoomOnShelf(shelf, book, &location);
}

// The first shelf with room takes the book, and the search stops there.
bool TLibraryManager::placeBookInCase(TMediaCaseModel* bookCase, TMediumModel* book) {
  return anyContainer<TMediaContainerModel>(bookCase,
                                            [&](TMediaContainerModel* shelf) { return placeBookOnShelf(shelf, book); });
}

bool TLibraryManager::hasRoomInCase(TMediaCaseModel* bookCase, TMediumModel* book) {
  return anyContainer<TMediaContainerModel>(bookCase,
                                            [&](TMediaContainerModel* shelf) { return hasRoomOnShelf(shelf, book); });
}

int TLibraryManager::placeBook(TContextModel* context, TMediumModel* book, bool selectCase) {
  if (const int holder = findBookCase(book); holder != -1) return holder;
  const int current = context ? context->getBookCase() : 0;
  const int found = fromCurrentCase(context, [&](TMediaCaseModel* bookCase, int) {
    return bookCase && placeBookInCase(bookCase, book);
  });
  // A case other than the current one is opened only on request: with case 2 current and room
  // found in case 3, selectCase false returns 3 and leaves the context on 2.
  if (found != -1 && context && (found == current || selectCase)) context->setBookCase(found, false);
  return found;
}

HRESULT TLibraryManager::canPlaceBook(TContextModel* context, TMediumModel* book) {
  if (isBookOnShelf(book) != -1) return E_INVALIDARG;
  const int found = fromCurrentCase(context, [&](TMediaCaseModel* bookCase, int) {
    return bookCase && hasRoomInCase(bookCase, book);
  });
  // Both 1 and 0 are success codes to SUCCEEDED(), so callers must compare with 0 to learn whether
  // there is room.
  return found == -1 ? 1 : 0;
}

// ---- the context listener holder ----

void TContextListenerHolder::listen(TPropertyChangeListener* listener, const char* name) {
  // One listener at a time: the previous one is withdrawn first. Passing null therefore just stops
  // listening.
  unlisten();
  m_pListener = listener;
  m_name = name;
  if (listener && TContextModel::gContext) TContextModel::gContext->addPropertyChangeListener(listener, name);
}

void TContextListenerHolder::unlisten() {
  if (!m_pListener) return;
  // Removal needs the same name as the registration, so m_name is cleared only afterwards.
  if (TContextModel::gContext) TContextModel::gContext->removePropertyChangeListener(m_pListener, m_name);
  m_pListener->invalidate();
  m_pListener = nullptr;
  m_name = nullptr;
}
