// TChapterModel: adding, inserting and removing entries with their chapter events, copies of the subtree and its destruction.
#include "Data/Models/TChapterModel.h"

#include <memory>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TChapter.h"
#include "Data/TDBPtrArray.h"
#include "Platform/Win32/WinTypes.h"

// Runs changes to a chapter's list in a fixed order: open a transaction level, fetch the book's
// model, change the persistent chapter, set the entry's book or chapter, fire the event and then
// commit. A list operation that returns false fires nothing. The two insertions share insertEntry
// and hand appends to addPage. Copying and destruction work through entriesOf, whose references
// keep the entries alive whatever happens to the list.
TLDATA_IMPLEMENT_MODEL_CLASS(TChapterModel, TDividerModel, T_CHAPTER_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TChapterModel, TChapter, T_CHAPTER_MODEL_NAME);

namespace {

// Event values travel as void*. The model goes through CObject* first, so a receiver must cast
// back to CObject* before it goes on to the model's own type.
void* asValue(CObject* object) { return static_cast<void*>(object); }

// Dereferences page, so callers rule out null first.
TPage* persistentPage(TPageModel* page) { return static_cast<TPage*>(page->getDBObject()); }

// The entries of a chapter, each with its reference, taken before a walk that changes the list.
std::vector<TModelPtr<TPageModel>> entriesOf(TPageModel* chapter) {
  std::vector<TModelPtr<TPageModel>> entries;
  std::unique_ptr<TModelIterator> walk(chapter->getPages());
  while (walk && walk->hasMoreElements()) {
    TModelPtr<TObjectModel> model;
    // Attach takes over the reference that came with the element, and model gives it back at the
    // end of the pass.
    model.Attach(walk->nextElement());
    if (auto* page = dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(model))) entries.emplace_back(page);
  }
  return entries;
}

// The entry gets the chapter's book also when the list refused it.
template <class Insert>
bool insertEntry(TChapterModel* chapter, TPageModel* page, Insert insert) {
  tldata::UpdateTransaction level;
  // The book's model is made before the change, so that it hears it and keeps its list.
  TModelPtr<TBookModel> book;
  book.Attach(chapter->getBook());
  const bool inserted = insert(chapter->getDBChapter(), persistentPage(page));
  page->setBook(book, true);
  if (inserted) chapter->firePropertyChange(TChapterModel::T_INSERT_PAGE_PROPERTY, nullptr, asValue(page));
  level.commit();
  return inserted;
}

}  // namespace

TChapterModel::TChapterModel(TChapter* chapter) : TDividerModel(chapter) {}

TChapter* TChapterModel::getDBChapter() { return static_cast<TChapter*>(getDBPage()); }

// The search runs downwards from page: with A holding B and B holding C, adding A to C is refused
// because A contains C.
bool TChapterModel::wouldHoldItself(TPageModel* page) { return page == this || page->containsPage(this); }

TModelIterator* TChapterModel::getPages() {
  tldata::ReadTransaction level;
  TDBPtrArrayIterator* entries = getDBChapter()->getPages();
  // The caller deletes the iterator, as entriesOf does through its unique_ptr, and must expect
  // null.
  return entries ? new TModelIterator(entries, true) : nullptr;
}

// ---- entries in and out ----

bool TChapterModel::addPage(TPageModel* page, bool setBook) {
  // Refused before the level opens, so nothing is written or announced. A loop would keep the
  // recursive destruction from ending.
  if (!page || wouldHoldItself(page)) return false;
  tldata::UpdateTransaction level;
  // The book's model is made before the change, so that it hears it and keeps its list.
  TModelPtr<TBookModel> book;
  book.Attach(getBook());
  const bool added = getDBChapter()->addPage(persistentPage(page));
  if (setBook) page->setBook(book, true);
  if (added) firePropertyChange(T_ADD_PAGE_PROPERTY, nullptr, asValue(page));
  level.commit();
  return added;
}

bool TChapterModel::insertPage(TPageModel* page, int position) {
  if (!page || wouldHoldItself(page)) return false;
  // With three entries, position 4 becomes an append, while 2 goes to the persistent list, which
  // decides whether to accept it.
  if (position == getPageCount() + 1) return addPage(page, true);
  return insertEntry(this, page, [&](TChapter* chapter, TPage* entry) { return chapter->insertPage(entry, position); });
}

bool TChapterModel::insertPageAt(TPageModel* page, TPageNumbering place) {
  if (!page || wouldHoldItself(page)) return false;
  // An empty chapter has no entry to insert before. Only the number is compared here, so the
  // numbering type of place has no influence.
  if (getPageCount() == 0) return place.getNumber() == 1 && addPage(page, true);
  return insertEntry(this, page, [&](TChapter* chapter, TPage* entry) { return chapter->insertPageAt(entry, place); });
}

bool TChapterModel::removePage(TPageModel* page) {
  if (!page) return false;
  tldata::UpdateTransaction level;
  TModelPtr<TBookModel> book;
  // Held but not otherwise used: the book's model has to exist when the event fires, so that its
  // summary listener can drop the entry from the flat list.
  book.Attach(getBook());
  const bool removed = getDBChapter()->removePage(persistentPage(page));
  if (removed) {
    // Cleared before the event, so listeners already find the entry without a chapter.
    page->setChapter(nullptr);
    firePropertyChange(T_REMOVE_PAGE_PROPERTY, asValue(page), nullptr);
  }
  level.commit();
  return removed;
}

bool TChapterModel::removePageAt(TPageNumbering place) {
  TModelPtr<TPageModel> entry;
  // Fetched before the removal, because afterwards the place no longer leads to this entry.
  entry.Attach(getPageAt(place));
  tldata::UpdateTransaction level;
  TModelPtr<TBookModel> book;
  book.Attach(getBook());
  const bool removed = getDBChapter()->removePageAt(place);
  if (removed) {
    if (entry) entry->setChapter(nullptr);
    firePropertyChange(T_REMOVE_PAGE_AT_PROPERTY, asValue(entry), nullptr);
  }
  level.commit();
  return removed;
}

// ---- reading ----

int TChapterModel::getPageCount() {
  tldata::ReadTransaction level;
  return getDBChapter()->getPageCount();
}

TPageModel* TChapterModel::getPageAt(TPageNumbering place) {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TPageModel>(getDBChapter()->getPageAt(place), T_PAGE_MODEL_NAME);
}

long TChapterModel::getPageAtPtr(int index, TPageModel** out) {
  if (!out) return E_INVALIDARG;
  tldata::ReadTransaction level;
  *out = tldata::modelOfKind<TPageModel>(getDBChapter()->getPageAtIndex(index), T_PAGE_MODEL_NAME);
  return *out ? 0 : 1;
}

long TChapterModel::getPagePositionPtr(TPageModel* page, int* position) {
  if (!page || !position) return E_INVALIDARG;
  tldata::ReadTransaction level;
  *position = getDBChapter()->getPagePosition(persistentPage(page));
  return 0;
}

// ---- copies and destruction ----

int TChapterModel::copyInto(TObjectModel* target) {
  if (const int failed = TDividerModel::copyInto(target)) return failed;
  auto* chapter = dynamic_cast<TChapterModel*>(target);
  if (!chapter) return 0;
  int result = 0;
  for (TModelPtr<TPageModel>& entry : entriesOf(this)) {
    TObjectModel* copy = nullptr;
    result = entry->clone(&copy);
    if (result != 0) continue;
    // The clone gets the book of the target chapter, not that of the source.
    chapter->addPage(static_cast<TPageModel*>(copy), true);
    copy->release();
  }
  return result;
}

int TChapterModel::destroy() {
  // Each entry leaves the list, and is announced, while its data still exists. A sub-chapter
  // repeats this for its own entries, so the deepest go first. The reference in the vector keeps
  // the entry valid between the two calls.
  for (TModelPtr<TPageModel>& entry : entriesOf(this)) {
    removePage(entry);
    entry->destroy();
  }
  return TDividerModel::destroy();
}
