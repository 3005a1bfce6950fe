// TChapter's numbering of its entries as they are added, inserted and removed; the index and the summary.
#include "Data/TChapter.h"

#include "Data/TBook.h"

#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"
#include "Data/TPropertyObject.h"

using tldata::guarded;

namespace {

// Keeps a chapter's entries in one ordered list and numbers them separately for each type, so the
// entries of one type count 1, 2, 3 whatever stands between them. Adding takes the next number of
// the page's type, inserting shifts the later ones up, and removing shifts them down. Each such
// edit is reported to TBook, whose check of its flat page list looks at the reported chapters.
// TIndex reuses the list for pages that belong elsewhere and leaves their numbers and chapters
// alone; TSummary has a fixed number.
TPage* entryAt(TDBPtrArray* list, int index) { return static_cast<TPage*>(list->getAt(index)); }

// Reads the entry itself, so list entries are tested with isLiveDBObject before they get here.
int typeOf(TPage* entry) { return entry->getNumber().getType(); }

// Adds delta to the number of every live entry of type from index on.
void renumberFrom(TDBPtrArray* list, int index, int type, int delta) {
  const int size = list->getSize();
  for (int i = index; i < size; ++i) {
    TPage* entry = entryAt(list, i);
    if (isLiveDBObject(entry) && typeOf(entry) == type) entry->setNumber(entry->getNumber().getNumber() + delta);
  }
}

// The index of the first live entry carrying place, -1 when none does.
int indexOfNumber(TDBPtrArray* list, const TPageNumbering& place) {
  // The result is a list index, not a number: with A1, B1, A2 of types A and B, the place A2 gives
  // index 2.
  const int size = list->getSize();
  for (int i = 0; i < size; ++i) {
    TPage* entry = entryAt(list, i);
    if (isLiveDBObject(entry) && entry->getNumber() == place) return i;
  }
  return -1;
}

void writeSpecialDefaults(TDBObject* chapter, const char* identifier) {
  // Without a default property object nothing is written.
  if (TPropertyObject* defaults = chapter->createDefaultProperty()) {
    defaults->putLong("Behaviour", tldata::kSpecialPageBehaviour);
    defaults->putString("Identifier", identifier);
  }
}

}  // namespace

TLDATA_IMPLEMENT_DBCLASS(TChapter, TDivider)

TChapter::TChapter() { m_pages = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBPtrArray); }

TChapter::~TChapter() noexcept(false) {
  guarded([&] { tldata::destroyOwned(m_pages); });
}

int TChapter::reservedQuery(CString) { return 0; }

TDBPtrArray* TChapter::list() {
  // Null means no list or a failed read, which is why callers test the result before using it.
  return guarded<TDBPtrArray*>(nullptr, [&] { return m_pages; });
}

TDBPtrArrayIterator* TChapter::getPages() { return tldata::iterate(list()); }

// Only the number is stored; the type is fixed, so a chapter inside another chapter counts among
// its roman entries.
TPageNumbering TChapter::getNumber() { return TPageNumbering(storedNumber(), TPageNumbering::ROMAN); }

bool TChapter::addPage(TPage* page) {
  return guarded(false, [&] {
    TDBPtrArray* entries = list();
    if (!page || !entries) return false;
    const int type = typeOf(page);
    int count = 0;
    const int size = entries->getSize();
    for (int i = 0; i < size; ++i) {
      TPage* entry = entryAt(entries, i);
      if (isLiveDBObject(entry) && typeOf(entry) == type) ++count;
    }
    // The page is not in the list yet, so it is not counted itself: two live entries of its type
    // give it number 3.
    page->setNumber(count + 1);
    entries->add(page);
    page->setChapter(this);
    // After its first full comparison TBook rechecks only reported chapters, so an edit left
    // unreported here could leave the flat list stale unnoticed.
    TBook::noteEntriesChanged(this);
    return true;
  });
}

// The page's own entry is taken out, found by identity rather than by its number: a page
// whose number is stale (it left another chapter) never takes out a different entry.
bool TChapter::removePage(TPage* page) {
  return guarded(false, [&] {
    TDBPtrArray* entries = list();
    if (!page || !entries) return false;
    const int index = entries->find(page, 0);
    return index != -1 && removeEntryAt(index, typeOf(page));
  });
}

bool TChapter::insertPageAt(TPage* page, TPageNumbering place) {
  return guarded(false, [&] {
    TDBPtrArray* entries = list();
    if (!page || !entries) return false;
    const int type = typeOf(page);
    // The page may differ in type from the entry at place. With A1, B1, A2 and a B page inserted
    // at A2, before is 1 and match is 2: the page becomes B2 at index 2 and A2 keeps its number.
    int before = 0, match = -1;
    const int size = entries->getSize();
    for (int i = 0; i < size && match == -1; ++i) {
      TPage* entry = entryAt(entries, i);
      if (!isLiveDBObject(entry)) continue;
      if (entry->getNumber() == place)
        match = i;
      else if (typeOf(entry) == type)
        ++before;
    }
    // Nothing has been changed up to here. A place just past the last entry matches nothing
    // either; appending is addPage's work.
    if (match == -1) return false;
    page->setNumber(before + 1);
    entries->insertAt(page, match);
    // Starts behind the new page, which already has its number.
    renumberFrom(entries, match + 1, type, +1);
    page->setChapter(this);
    TBook::noteEntriesChanged(this);
    return true;
  });
}

bool TChapter::insertPage(TPage* page, int position) {
  return guarded(false, [&] {
    // The position counts entries of every type from 1. Without a list the count is -1, so this
    // test fails before list() is used.
    if (position < 1 || position > getPageCount()) return false;
    TPage* entry = entryAt(list(), position - 1);
    return isLiveDBObject(entry) && insertPageAt(page, entry->getNumber());
  });
}

bool TChapter::removePageAt(TPageNumbering place) {
  return guarded(false, [&] {
    TDBPtrArray* entries = list();
    if (!entries) return false;
    const int index = indexOfNumber(entries, place);
    return index != -1 && removeEntryAt(index, place.getType());
  });
}

// The removed entry keeps its number and its chapter reference.
bool TChapter::removeEntryAt(int index, int type) {
  TDBPtrArray* entries = list();
  if (!entries->removeAt(index)) return false;
  // The entry that followed now sits at index, so renumbering starts there. Removing index 1 from
  // A1, A2, B1, A3 leaves A1, B1, A2.
  renumberFrom(entries, index, type, -1);
  TBook::noteEntriesChanged(this);
  return true;
}

TPage* TChapter::getPageAt(TPageNumbering place) {
  return guarded<TPage*>(nullptr, [&]() -> TPage* {
    TDBPtrArray* entries = list();
    if (!entries) return nullptr;
    const int index = indexOfNumber(entries, place);
    return index == -1 ? nullptr : entryAt(entries, index);
  });
}

// Goes by list position across all types, where getPageAt goes by number. The slot is returned
// untested, so it may be null.
TPage* TChapter::getPageAtIndex(int index) {
  return guarded<TPage*>(nullptr, [&]() -> TPage* {
    if (index < 1 || index > getPageCount()) return nullptr;
    return entryAt(list(), index - 1);
  });
}

int TChapter::getPagePosition(TPage* page) {
  return guarded(0, [&] {
    TDBPtrArray* entries = list();
    if (!entries || !isLiveDBObject(page)) return 0;
    // A page not found gives -1 + 1, so 0 means not listed.
    return entries->find(page, 0) + 1;
  });
}

int TChapter::getPageCount() {
  return guarded(-1, [&] {
    TDBPtrArray* entries = list();
    return entries ? entries->getSize() : -1;
  });
}

TLDATA_IMPLEMENT_DBCLASS(TIndex, TChapter)

TIndex::TIndex() { writeSpecialDefaults(this, "index"); }
TIndex::~TIndex() noexcept(false) {}

// The page keeps the number and chapter it has in its real place. TBook is not told, since the
// index is outside the flat list.
bool TIndex::addPage(TPage* page) {
  return guarded(false, [&] {
    TDBPtrArray* entries = list();
    if (!page || !entries) return false;
    entries->add(page);
    return true;
  });
}

bool TIndex::removePage(TPage* page) {
  return guarded(false, [&] {
    TDBPtrArray* entries = list();
    // Taking a page out here must not renumber the rest, whose numbers belong to their own
    // chapters.
    return page && entries && entries->remove(page);
  });
}

TIndex::TPageSet TIndex::entrySet() {
  TPageSet entries;
  guarded([&] {
    TDBPtrArray* list = this->list();
    const int size = list ? list->GetSize() : 0;
    // Copies addresses without reading the entries; a page listed twice appears once in the set.
    for (int i = 0; i < size; ++i) entries.insert(static_cast<const TPage*>(list->GetAt(i)));
  });
  return entries;
}

// The entries before the first that goes are not written, and the list is sized once.
void TIndex::dropEntries(const TPageSet& pages) {
  guarded([&] {
    TDBPtrArray* entries = list();
    if (!entries || pages.empty()) return;
    const int size = entries->GetSize();
    int kept = 0;
    for (int i = 0; i < size; ++i) {
      void* entry = entries->GetAt(i);
      if (pages.count(static_cast<const TPage*>(entry))) continue;
      // Closes the gaps in place: dropping b from a, b, c, d moves c to slot 1 and d to slot 2,
      // then the size becomes 3. kept never passes i, so no unread slot is overwritten.
      if (kept != i) entries->SetAt(kept, entry);
      ++kept;
    }
    if (kept != size) entries->SetSize(kept);
  });
}

TLDATA_IMPLEMENT_DBCLASS(TSummary, TChapter)

TSummary::TSummary() {
  setNumber(1);
  writeSpecialDefaults(this, "summary");
}

TSummary::~TSummary() noexcept(false) {}

// Ignores the stored number, so a later setNumber does not show here.
TPageNumbering TSummary::getNumber() { return TPageNumbering(1, TPageNumbering::ROMAN); }
