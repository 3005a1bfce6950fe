// What a shelf takes from a drag: books moved to the drop point with room made beside it, files and book archives,
// addresses and pages that become books, and the trashed book that comes back.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TDBNameIterator.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TTrash.h"
#include "Data/TDBObject.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/System/Panel/CFilePanelView.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TSound.h"
#include "Platform/Mfc/Collections.h"

namespace {

// Turns drags and placement clicks into model changes. OnDragEnter decides whether books fit and
// keeps the answer in the view's flags, which OnDragOver and OnDrop read. For dragged books OnDrop
// goes through dropSelectionAt: find the neighbours, let makeRoom push them apart if the gap is
// short, then let placeSelection set locations and add the media, whose events create the windows.
// Files are sorted into two lists and posted to the window, while addresses and pages go to the
// wizard directly. Positions are compared in pixels but stored as fractions of the books area.
constexpr float kFirstPlace = 0.00001f;
constexpr float kLastPlace = 0.99999f;

// A format number of 0 counts as not offered, without asking the data object.
bool offered(COleDataObject* data, CLIPFORMAT format) { return format && data->IsDataAvailable(format); }

bool offersFilesOrAddress(COleDataObject* data) {
  return offered(data, CF_HDROP) || offered(data, TInterfaceUtils::gURLFormat) ||
         offered(data, TInterfaceUtils::gNBookmarkFormat);
}

// Addresses that would run a script or start mail are no book's source, whatever their case.
bool refusedText(TOleDataObject* data) {
  const char* text = data->GetUrlData();
  // Data without an address is not refused, so a plain file drop passes this test.
  if (!text) return false;
  CString lower(text);
  lower.MakeLower();
  // The words are looked for anywhere in the text, so script: also matches inside javascript: and
  // vbscript:.
  return lower.Find("script:") != -1 || lower.Find("mailto:") != -1;
}

// The extension is compared with its dot and without regard to case.
bool hasExtension(const CString& path, const char* extension) {
  CString found;
  CString copy(path);
  TPath::FindExtension(copy, found);
  return found.CompareNoCase(extension) == 0;
}

bool isShortcut(const CString& path) {
  // The error argument keeps is_symlink from throwing; a path that cannot be examined counts as no
  // link.
  std::error_code error;
  return hasExtension(path, ".lnk") || hasExtension(path, ".desktop") ||
         std::filesystem::is_symlink(static_cast<LPCSTR>(path), error);
}

float locationOf(TBookIcon* icon) { return icon->getModel()->getLocation(); }

// Of the shelf's windows outside the exclusions whose location `takes` accepts, the leftmost or the rightmost.
template <class Takes>
TBookIcon* pickBook(TShelfView* shelf, TPtrArray* excluded, Takes takes, bool leftmost) {
  // Walks all windows instead of relying on the list's order, because makeRoom asks again while it
  // is changing locations. Between equal locations the first one in the list wins.
  TBookIcon* found = nullptr;
  for (int i = 0; i < shelf->getBookIconCount(); ++i) {
    TBookIcon* icon = shelf->getBookIconAt(i);
    const float at = locationOf(icon);
    if ((excluded && excluded->contains(icon)) || !takes(at)) continue;
    if (!found || (leftmost ? at < locationOf(found) : at > locationOf(found))) found = icon;
  }
  return found;
}

void playMade() {
  TSoundManager::PlayFromResource(TShelfView::kMadeSound);
  TSoundManager::PlayFromResource(TShelfView::kPlacedSound);
}

// The book style a trashed book's chapter keeps under its mark.
int trashedStyle(TChapterModel* chapter) {
  TModelPtr<TPropertyObjectModel> mark;
  mark.Attach(chapter->getProperty(TTrash::kBookMarkProperty));
  // Style 0 is the answer without a mark or without the field. The short is tried only when the
  // field cannot be read as an int.
  int style = 0;
  short small = 0;
  if (mark && !mark->getInt(TTrash::kBookStyleField, style) && mark->getShort(TTrash::kBookStyleField, small))
    style = small;
  return style;
}

std::vector<TModelPtr<TPageModel>> pagesOf(TChapterModel* chapter) {
  // A separate list, since restoreTrashedBook removes the pages from the chapter while going
  // through them. Each entry holds its own reference, so a page survives between leaving the
  // chapter and joining the summary.
  std::vector<TModelPtr<TPageModel>> pages;
  std::unique_ptr<TModelIterator> all(chapter->getPages());
  while (all && all->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(all->nextElement());
    if (entry && entry->isKindOf(T_PAGE_MODEL_NAME))
      pages.emplace_back(static_cast<TPageModel*>(static_cast<TObjectModel*>(entry)));
  }
  return pages;
}

}  // namespace

// ---- places ----

float TShelfView::toLocation(int pixels) const {
  // With an area starting at 20 and 600 wide, pixel 320 gives 0.5. The area must have been read by
  // initResources, as its width is the divisor.
  return static_cast<float>(pixels - gBooksArea.left) / static_cast<float>(gBooksArea.Width());
}

int TShelfView::toPixels(float location) const {
  // The fraction is cut, not rounded, so a pixel sent through toLocation and back can come out one
  // lower.
  return gBooksArea.left + static_cast<int>(static_cast<float>(gBooksArea.Width()) * location);
}

// A book standing exactly at l is found here and by bookAtOrRight as well. freeSpaceBetween then
// gets the same book twice and answers 0, so the drop has to make room.
TBookIcon* TShelfView::bookAtOrLeft(float l) {
  return pickBook(this, nullptr, [l](float at) { return at >= kFirstPlace && at <= l; }, false);
}

TBookIcon* TShelfView::bookAtOrRight(float l) {
  return pickBook(this, nullptr, [l](float at) { return at >= l && at <= kLastPlace; }, true);
}

// The comparison is strict, so passing a book's own location finds the one after it, never the
// book itself.
TBookIcon* TShelfView::nextBookRight(float x, TPtrArray* excluded) {
  return pickBook(this, excluded, [x](float at) { return at > x && at < 1.0f; }, true);
}

TBookIcon* TShelfView::nextBookLeft(float x, TPtrArray* excluded) {
  return pickBook(this, excluded, [x](float at) { return at > 0.0f && at < x; }, false);
}

int TShelfView::freeSpaceBetween(TBookIcon* p, TBookIcon* q) {
  if (p && p == q) return 0;
  // In an area from 20 to 620, a book at 120 that is 40 wide ends at 160. With the next at 300 the
  // gap is 140, and a 30 wide book in between leaves 110.
  const int a = p ? toPixels(locationOf(p)) + getBookWidth(p->getModel()) : gBooksArea.left;
  const int c = q ? toPixels(locationOf(q)) : gBooksArea.right;
  const float b = toLocation(a), d = toLocation(c);
  int free = c - a;
  for (int i = 0; i < getBookIconCount(); ++i) {
    TBookIcon* icon = getBookIconAt(i);
    const float at = locationOf(icon);
    // Books count by where they start, from the end of p up to but not including the start of q.
    // When p overlaps q that range is empty and the result is simply negative, which makeRoom uses
    // to detect an overlap.
    if (icon != p && icon != q && at >= b && at < d) free -= getBookWidth(icon->getModel());
  }
  return free;
}

void TShelfView::moveBook(TBookIcon* icon, float location) {
  // The rule is lifted for this one change only, because makeRoom moves books through positions
  // where they briefly overlap. It must be on again before anything else moves the book.
  icon->setKeepClear(false);
  icon->getModel()->setLocation(location);
  icon->setKeepClear(true);
}

void TShelfView::makeRoom(int amount, TBookIcon* left, TBookIcon* right) {
  const float width = static_cast<float>(gBooksArea.Width());
  // From here the amount is a fraction of the area: 60 pixels of 600 are 0.1.
  float need = static_cast<float>(amount) / width;
  TPtrArray moved;
  // Counts all space beyond the book, less the books standing there, so it tells how far the whole
  // row can be pushed together.
  const int rightFree = freeSpaceBetween(right, nullptr);
  if (rightFree > 0 && right) {
    // Never more than the right side can give. When 60 are needed and 40 are free there, the right
    // book moves 40 and the left side is asked for the other 20.
    const float shift = std::min(static_cast<float>(rightFree) / width, need);
    // Looked up before the move: afterwards the book may already have passed its neighbour, and
    // the search would skip it.
    TBookIcon* next = nextBookRight(locationOf(right));
    moveBook(right, locationOf(right) + shift);
    moved.add(right);
    // The push travels on only while books overlap. If one now ends at 200 and the next starts at
    // 180, the next moves to 200; the first gap wide enough ends the chain.
    for (TBookIcon* prev = right; next && freeSpaceBetween(prev, next) < 0;) {
      const float before = locationOf(next);
      moveBook(next, locationOf(prev) + static_cast<float>(getBookWidth(prev->getModel())) / width);
      moved.add(next);
      prev = next;
      // Continues from the old location of the book just moved. That book now lies to the right of
      // it and would be found again without the exclusion list.
      next = nextBookRight(before, &moved);
    }
    need -= shift;
    moved.removeAll();
  }
  if (need <= 0) return;
  const int leftFree = freeSpaceBetween(nullptr, left);
  if (leftFree <= 0 || !left) return;
  // The same in mirror image for what the right side could not give.
  const float shift = std::min(static_cast<float>(leftFree) / width, need);
  TBookIcon* previous = nextBookLeft(locationOf(left));
  moveBook(left, locationOf(left) - shift);
  moved.add(left);
  for (TBookIcon* cur = left; previous && freeSpaceBetween(previous, cur) < 0;) {
    const float before = locationOf(previous);
    // A location is a left edge, so the book pushed left moves back by its own width, whereas the
    // right pass adds the width of the book before it.
    moveBook(previous, locationOf(cur) - static_cast<float>(getBookWidth(previous->getModel())) / width);
    moved.add(previous);
    cur = previous;
    previous = nextBookLeft(before, &moved);
  }
  moved.removeAll();
}

void TShelfView::placeSelection(TBookSelection* selection, int x, int size, TBookIcon* left, TBookIcon* right) {
  // The neighbours' locations are read afresh here, because makeRoom may have moved them since the
  // drop point was worked out.
  int start = std::max(x, left ? toPixels(locationOf(left)) + getBookWidth(left->getModel()) : int(gBooksArea.left));
  const int end = right ? toPixels(locationOf(right)) : gBooksArea.right;
  // Backs off from the right neighbour: a start of 500 with size 90 and an end of 570 becomes 480.
  if (start + size > end) start = end - size;
  float f = toLocation(start);
  TPtrArray* icons = selection->getDDIconList();
  for (int i = 0; icons && i < icons->getSize(); ++i) {
    TBookModel* book = static_cast<TDDIcon*>(icons->getAt(i))->getModel();
    if (!book) continue;
    // The location has to be set before addMedium, since the new window takes its place from the
    // model. A start pushed below the area's left edge becomes 0.
    book->setLocation(f < 0 ? 0.0f : f);
    TLibraryManager::rememberDroppedBook(book);
    if (m_shelf) m_shelf->addMedium(book);
    // The next book starts where this one ends, so the selection stands side by side in its list
    // order.
    f += static_cast<float>(getBookWidth(book)) / static_cast<float>(gBooksArea.Width());
  }
}

BOOL TShelfView::dropSelectionAt(TBookSelection* selection, int x) {
  const int size = selection->getSelectionSize();
  const float l = toLocation(x);
  TBookIcon* left = bookAtOrLeft(l);
  TBookIcon* right = bookAtOrRight(l);
  // Only the missing part is asked for: 80 pixels of books in a gap of 50 push the neighbours by
  // 30.
  if (const int free = freeSpaceBetween(left, right); free < size) makeRoom(size - free, left, right);
  placeSelection(selection, x, size, left, right);
  return TRUE;
}

// The book to place leaves its container and stands where the click was when the gap there takes it.
void TShelfView::placementClick(CPoint point) {
  const int x = clampToArea(toLogicalX(point));
  CWnd* caseView = GetParent();
  // The book to place belongs to the selector two levels up; in any other window tree the click
  // does nothing.
  auto* selector = caseView ? dynamic_cast<TCaseSelectorView*>(caseView->GetParent()) : nullptr;
  TBookModel* book = selector ? selector->getBook() : nullptr;
  if (!book) return;
  // A selection of one book, built by hand so that a click can share dropSelectionAt with a real
  // drop.
  TBookSelection selection;
  auto* icons = new TPtrArray;
  icons->add(new TDDIcon(book));
  selection.setDDIconList(icons);
  selection.setSelectionSize(getBookWidth(book));
  const float l = toLocation(x);
  // Tested before the book leaves its container, so a click into too narrow a gap changes nothing.
  if (freeSpaceBetween(nextBookLeft(l), nextBookRight(l)) < selection.getSelectionSize()) return;
  TModelPtr<TMediaContainerModel> home;
  home.Attach(book->getParent());
  if (home) home->removeMedium(book, true);
  dropSelectionAt(&selection, x);
  selector->markBook(true);
}

// ---- the drag ----

void TShelfView::setFits(bool fits) { m_flags = (m_flags & ~kFitsBits) | (fits ? 0x10 : 0); }

TChapterModel* TShelfView::trashedBook(TOleDataObject* data) {
  TDragAndDropPageData* pages = offered(data, TOleDataObject::CF_TOMELO_PAGE) ? data->GetPageData() : nullptr;
  // Only a single page qualifies; a drag of several is treated as ordinary pages even if a trashed
  // book is among them.
  if (!pages || pages->getPageCount() != 1) return nullptr;
  TModelPtr<TPageModel> page;
  pages->getPageAt(0, &page);
  if (!page || !page->isKindOf(T_CHAPTER_MODEL_NAME)) return nullptr;
  TModelPtr<TPropertyObjectModel> mark;
  mark.Attach(page->getProperty(TTrash::kBookMarkProperty));
  if (!mark) return nullptr;
  auto* chapter = static_cast<TChapterModel*>(static_cast<TPageModel*>(page));
  // The local holder lets go of its reference on return, so the caller gets one of its own and has
  // to attach it.
  chapter->addRef();
  return chapter;
}

DROPEFFECT TShelfView::pagesEffect(TOleDataObject* data, DWORD keyState) {
  TDragAndDropPageData* pages = offered(data, TOleDataObject::CF_TOMELO_PAGE) ? data->GetPageData() : nullptr;
  if (!pages) return DROPEFFECT_NONE;
  // Ctrl asks for a copy and its absence for a move. If the pages do not allow the one asked for,
  // the other is not offered instead.
  if (keyState & MK_CONTROL) return pages->isCopiable() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return pages->isMovable() ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

DROPEFFECT TShelfView::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  if (!data) return DROPEFFECT_NONE;
  TOleDataObject wrapped;
  // The first TRUE adds a reference and the second has the wrapper release it, so the caller's
  // data object stays as it was.
  wrapped.Attach(data->GetIDataObject(TRUE), TRUE);
  if (TBookSelection* books = DraggedBooks(data)) {
    // Compares with the whole free width and not the gap under the pointer, because the drop
    // pushes books together: two gaps of 30 can take a book of 50. The answer stays in the flags
    // for the rest of the drag.
    setFits(m_freeWidth >= books->getSelectionSize());
    if (doesDragFit()) {
      ClientToScreen(&point);
      TLibraryManager::setDragSelection(data, point.x, point.y);
      if (!getPlacementMode()) setDropHighlight(true);
      return DROPEFFECT_MOVE;
    }
  }
  if (offersFilesOrAddress(data)) return refusedText(&wrapped) ? DROPEFFECT_NONE : DROPEFFECT_COPY;
  TModelPtr<TChapterModel> trashed;
  trashed.Attach(trashedBook(&wrapped));
  if (trashed) {
    setFits(m_freeWidth >= getStyleWidth(trashedStyle(trashed)));
    return doesDragFit() ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  }
  return pagesEffect(&wrapped, keyState);
}

DROPEFFECT TShelfView::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  // Kept in the shelf's client coordinates, before the point is converted to screen coordinates
  // below.
  m_lastDragPoint = point;
  if (!data) return DROPEFFECT_NONE;
  TOleDataObject wrapped;
  wrapped.Attach(data->GetIDataObject(TRUE), TRUE);
  if (offered(data, TBookSelection::gFormat)) {
    ClientToScreen(&point);
    TLibraryManager::setDragSelection(data, point.x, point.y);
    return doesDragFit() && !getPlacementMode() ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  }
  if (offersFilesOrAddress(data)) return refusedText(&wrapped) ? DROPEFFECT_NONE : DROPEFFECT_COPY;
  TModelPtr<TChapterModel> trashed;
  trashed.Attach(trashedBook(&wrapped));
  if (trashed) return doesDragFit() ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  return pagesEffect(&wrapped, keyState);
}

void TShelfView::OnDragLeave() {
  // The drag outlines go even in placement mode; only the highlight and the last point are left
  // alone there.
  TLibraryManager::eraseDragRects();
  if (getPlacementMode()) return;
  setDropHighlight(false);
  m_lastDragPoint = CPoint(-1, -1);
}

BOOL TShelfView::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  if (!data || getPlacementMode()) return FALSE;
  TOleDataObject wrapped;
  wrapped.Attach(data->GetIDataObject(TRUE), TRUE);
  // A drag may offer several formats at once, so the order decides: books first, then files,
  // addresses and pages.
  if (offered(data, TBookSelection::gFormat)) return dropBookSelection(data, point);
  if (offered(data, CF_HDROP)) return dropFiles(&wrapped);
  if (offered(data, TInterfaceUtils::gURLFormat) || offered(data, TInterfaceUtils::gNBookmarkFormat))
    return dropUrl(&wrapped);
  if (offered(data, TOleDataObject::CF_TOMELO_PAGE)) return dropPages(&wrapped, effect, point);
  return FALSE;
}

BOOL TShelfView::dropBookSelection(COleDataObject* data, CPoint point) {
  TBookSelection* selection = DraggedBooks(data);
  m_lastDragPoint = CPoint(-1, -1);
  TLibraryManager::eraseDragRects();
  setDropHighlight(false);
  if (!selection) return FALSE;
  // The selection's offset is added before clamping, so a result beyond the area is pulled back to
  // its edge.
  const int x = clampToArea(toLogicalX(CPoint(point.x + selection->getXOffset(), point.y)));
  // Stands after the cleanup, so a refused drop also loses its outlines and highlight.
  if (!doesDragFit()) return FALSE;
  dropSelectionAt(selection, x);
  TLibraryManager::showBookSelection(SW_SHOW);
  TSoundManager::PlayFromResource(kPlacedSound);
  return TRUE;
}

// The wizards run once the drag loop is over: they pump messages while they work.
BOOL TShelfView::dropFiles(TOleDataObject* data) {
  if (refusedText(data)) return FALSE;
  HDROP drop = data->GetFileData();
  if (!drop) return FALSE;
  auto made = std::make_unique<CStringArray>(), imported = std::make_unique<CStringArray>();
  const UINT count = ::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = ::DragQueryFile(drop, i, nullptr, 0);
    // The reported length leaves out the terminating zero, hence one character more.
    std::vector<char> buffer(length + 1);
    ::DragQueryFile(drop, i, buffer.data(), length + 1);
    CString path(buffer.data());
    if (isShortcut(path)) {
      std::error_code error;
      // A link that cannot be resolved or leads to a folder is skipped, whereas a folder dropped
      // directly goes on to the list.
      if (!TCreateBookWizard::ResolveLNK(path) || std::filesystem::is_directory(static_cast<LPCSTR>(path), error))
        continue;
    }
    (hasExtension(path, ".plX") ? imported : made)->Add(path);
  }
  // The list now belongs to the message, and OnCreateBookFromFiles takes it over. An empty list is
  // not posted and is freed here.
  if (made->GetSize() > 0) PostMessage(WM_CREATE_BOOK_FROM_FILES, reinterpret_cast<WPARAM>(made.release()));
  if (imported->GetSize() > 0) PostMessage(WM_IMPORT_BOOK_FILES, reinterpret_cast<WPARAM>(imported.release()));
  return TRUE;
}

LRESULT TShelfView::OnCreateBookFromFiles(WPARAM paths, LPARAM) {
  std::unique_ptr<CStringArray> files(reinterpret_cast<CStringArray*>(paths));
  tldata::UpdateTransaction level;
  const bool made = TCreateBookWizard().createBookFromOsFiles(files.get()) != 0;
  // Committed whether or not a book was made; only the sound depends on the result.
  level.commit();
  if (made) playMade();
  return 0;
}

LRESULT TShelfView::OnImportBookFiles(WPARAM paths, LPARAM) {
  std::unique_ptr<CStringArray> archives(reinterpret_cast<CStringArray*>(paths));
  if (!archives) return 0;
  TCreateBookWizard wizard;
  // The result is not looked at, so the loop goes on to the next archive whatever this one
  // returned.
  for (INT_PTR i = 0; i < archives->GetSize(); ++i) wizard.importBookFromOsFile(archives->GetAt(i));
  return 0;
}

BOOL TShelfView::dropUrl(TOleDataObject* data) {
  const char* text = data->GetUrlData();
  if (!text || refusedText(data)) return FALSE;
  tldata::UpdateTransaction level;
  const bool made = TCreateBookWizard().createBookFromSurfbookOsFolder(text);
  level.commit();
  if (made) playMade();
  // Answers TRUE for an accepted address even when the wizard made no book from it.
  return TRUE;
}

// A trashed book answers FALSE even when it came back, so that its drag source does nothing more.
BOOL TShelfView::dropPages(TOleDataObject* data, DROPEFFECT effect, CPoint point) {
  TModelPtr<TChapterModel> trashed;
  trashed.Attach(trashedBook(data));
  if (trashed) {
    if (doesDragFit() && restoreTrashedBook(trashed, clampToArea(toLogicalX(point))))
      TSoundManager::PlayFromResource(kMadeSound);
    return FALSE;
  }
  TDragAndDropPageData* pages = data->GetPageData();
  if (!pages) return FALSE;
  // The effect settled at the drop decides between copy and move, and the pages must allow it.
  const bool copy = (effect & DROPEFFECT_COPY) != 0;
  if (!(copy ? pages->isCopiable() : pages->isMovable())) return FALSE;
  if (TCreateBookWizard().createBookFromPageFile(pages, copy ? 1 : 0)) playMade();
  return TRUE;
}

// One transaction from the room made to the chapter leaving the trash. The trash's mark stays with the chapter: the
// book that comes back is no trashed book.
bool TShelfView::restoreTrashedBook(TChapterModel* chapter, int x) {
  if (!chapter || !m_shelf) return false;
  tldata::UpdateTransaction level;
  const int style = trashedStyle(chapter);
  const int width = getStyleWidth(style);
  const float l = toLocation(x);
  TBookIcon* left = bookAtOrLeft(l);
  TBookIcon* right = bookAtOrRight(l);
  // The neighbours are shifted inside the transaction opened above, together with the changes that
  // follow.
  if (const int free = freeSpaceBetween(left, right); free < width) makeRoom(width - free, left, right);
  TModelPtr<TBookModel> book;
  if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true) || !book) return false;
  book->setBookStyle(style, false);
  book->setName(chapter->getTitle());
  // Set before addMedium, as in placeSelection, because the window is positioned from the model.
  book->setLocation(l);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  if (summary) {
    for (TModelPtr<TPageModel>& page : pagesOf(chapter)) {
      // Each page leaves the chapter before it joins the new book's summary, and the list from
      // pagesOf holds it in between.
      chapter->removePage(page);
      summary->addPage(page, true);
    }
  }
  // The names are taken as a list first, since the loop removes properties from the chapter it
  // reads.
  for (const CString& name : tldata::takeNames(chapter->getPropertyNames())) {
    if (name == TTrash::kBookMarkProperty) continue;
    TModelPtr<TPropertyObjectModel> property;
    property.Attach(chapter->getProperty(name));
    if (!property) continue;
    // Handed to the book before it is removed from the chapter, with the local pointer holding it
    // in between.
    book->putProperty(name, property);
    chapter->dbObject()->removeProperty(name);
  }
  // Comes after style, name, location and pages, so the listener makes the window for a finished
  // book.
  m_shelf->addMedium(book);
  TModelPtr<TChapterModel> parent;
  parent.Attach(chapter->getParent());
  if (parent) parent->removePage(chapter);
  // The returns before this point leave the transaction uncommitted.
  level.commit();
  return true;
}
