// The book models: the flat page list kept from the summary, protection, remembered pages, identity, copies and aliases.
#include "Data/Models/TBookModel.h"

#include <memory>
#include <set>
#include <vector>

#include "Data/FaultScope.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/PageTree.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TDBPtrArray.h"
#include "Data/TPage.h"
#include "Collections/TLockedArray.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"

// Presents a stored book as a model whose flat page list follows the tree of its summary. A
// listener on the summary turns chapter events into insertions and removals in that list, and
// initialization first repairs what changed while nobody listened. Single pages entering or
// leaving the list are written in an update transaction and announced after its scope closes. The
// primary, secondary and selected pages are kept in memory and reach the stored book on a flush.
// Copying replaces the target's own summary, index and front pages with clones, and an alias model
// merely points to another stored book.
TLDATA_IMPLEMENT_MODEL_CLASS(TBookModel, TMediumModel, T_BOOK_MODEL_NAME)
TLDATA_IMPLEMENT_MODEL_CLASS(TBookAliasModel, TMediumModel, T_BOOK_ALIAS_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TBookModel, TBook, T_BOOK_MODEL_NAME);
TLDATA_REGISTER_MODEL_CLASS(TBookAliasModel, TBookAlias, T_BOOK_ALIAS_MODEL_NAME);

namespace {

// Event values travel as untyped pointers. Going through CObject* fixes which base address they
// carry, whatever the class of the model or value object.
void* asValue(CObject* object) { return static_cast<void*>(object); }
void* const kNone = nullptr;

// The flat-list entries of chapter's subtree that come before entry, depth first.
int entriesBefore(TPage* chapter, TPage* entry) {
  // Each sibling ahead of entry counts with its whole subtree: after a chapter holding two pages
  // and then a single page, the result is 3 + 1 = 4. When entry is not among the chapter's direct
  // entries the loop runs out, and the total covers all of them.
  int count = 0;
  std::unique_ptr<TDBPtrArrayIterator> entries(chapter->getPages());
  while (entries && entries->hasMoreElements()) {
    auto* other = static_cast<TPage*>(entries->nextElement());
    if (other == entry) break;
    count += tldata::pageTreeSize(other);
  }
  return count;
}

}  // namespace

// ---- the summary listener ----

void TBookSummaryListener::propertyChange(TPropertyChangeEvent* event) {
  // stopListening() invalidates the listener, so an event that still reaches it afterwards does
  // nothing.
  if (isValid() && m_book) m_book->keepFlatList(event);
}

// Translates a chapter's change into the flat list. An added entry goes right behind its chapter
// and whatever precedes it there: with the chapter at position 4 and three list entries before the
// new one, it lands at 4 + 1 + 3 = 8. An entry without a chapter goes to position 1. A removed
// entry is handed to removePage(), which also takes out what is nested below it.
void TBookModel::keepFlatList(TPropertyChangeEvent* event) {
  const CString name = event->getPropertyName();
  if (name == TChapterModel::T_ADD_PAGE_PROPERTY || name == TChapterModel::T_INSERT_PAGE_PROPERTY) {
    auto* entry = static_cast<TPageModel*>(event->getNewValue());
    if (!entry) return;
    TModelPtr<TChapterModel> chapter;
    chapter.Attach(entry->getChapter());
    int position = 1;
    if (chapter) {
      tldata::ReadTransaction level;
      TPage* stored = entry->getDBPage();
      const int before = tldata::guarded(0, [&] { return entriesBefore(chapter->getDBPage(), stored); });
      position = getPagePosition(chapter) + 1 + before;
    }
    // A model of the book made during the chapter operation found the entry in the tree already.
    if (!listsAt(entry, position)) insertPage(entry, position);
    if (chapter) TBook::noteEntriesHeard(chapter->getDBPage());
    return;
  }
  if (name == TChapterModel::T_REMOVE_PAGE_PROPERTY || name == TChapterModel::T_REMOVE_PAGE_AT_PROPERTY) {
    if (auto* entry = static_cast<TPageModel*>(event->getOldValue())) removePage(entry);
  }
}

// Compares the stored pages and not their models, so the test needs no model for whatever stands
// at the position.
bool TBookModel::listsAt(TPageModel* entry, int position) {
  tldata::ReadTransaction level;
  return getDBBook()->getPageAt(position) == entry->getDBPage();
}

// Chapters edited while no model of the book lived told nobody, so the list may have missed
// their changes. It is made the summary's tree again without events: nobody heard the changes
// it missed either.
void TBookModel::catchUpWithSummary() {
  {
    // The comparison has a read level of its own that ends before the update level starts; a book
    // already in step with its summary opens no update transaction.
    tldata::ReadTransaction level;
    if (getDBBook()->pagesFollowSummaryWhereChanged()) return;
  }
  tldata::UpdateTransaction level;
  getDBBook()->refillPagesFromSummary();
}

void TBookModel::listenTo(TSummaryModel* summary) {
  // Returning early for the summary already heard keeps the listener from being registered on it
  // twice, which would bring each chapter event here twice. On a switch the one listener leaves
  // the old summary first, so edits to a tree the book no longer shows cannot reach the flat list.
  if (!summary || summary == m_listenedSummary) return;
  if (!m_summaryListener) m_summaryListener = new TBookSummaryListener(this);
  if (m_listenedSummary) m_listenedSummary->removePropertyChangeListener(m_summaryListener);
  m_listenedSummary = summary;
  summary->addPropertyChangeListener(m_summaryListener);
}

void TBookModel::stopListening() {
  if (!m_summaryListener) return;
  // Without the library's manager the summary cannot be let go cleanly; its model stays.
  if (m_listenedSummary && TGlobalsDB::getLibraryDBManager())
    m_listenedSummary->removePropertyChangeListener(m_summaryListener);
  m_listenedSummary = nullptr;
  // Invalidation has to come before the pointer is dropped: a summary that could not be
  // unsubscribed may still hold the listener, which must not call into a book model that is going
  // away. A second call of this method finds no listener and returns at once.
  m_summaryListener->invalidate();
  m_summaryListener = nullptr;
}

// ---- construction, initialisation, identity ----

TBookModel::TBookModel(TBook* book) : TMediumModel(book) {}

TBookModel::~TBookModel() { stopListening(); }

TBook* TBookModel::getDBBook() { return static_cast<TBook*>(dbObject()); }

// The order matters. The list is brought in step before the listener starts, because
// keepFlatList() computes positions from the list as it stands. A listener that an earlier
// setSummary() made is kept. The remembered pages are then read directly into the members, without
// events and without marking them as modified.
int TBookModel::initialize() {
  const int inherited = TMediumModel::initialize();
  catchUpWithSummary();
  {
    TModelPtr<TSummaryModel> summary;
    summary.Attach(getSummary());
    if (!m_summaryListener) listenTo(summary);
  }
  {
    tldata::ReadTransaction level;
    TBook* book = getDBBook();
    m_primaryPage.Attach(tldata::modelOfKind<TPageModel>(book->getPrimaryPage(), T_PAGE_MODEL_NAME));
    m_secondaryPage.Attach(tldata::modelOfKind<TPageModel>(book->getSecondaryPage(), T_PAGE_MODEL_NAME));
    m_selectedPage.Attach(tldata::modelOfKind<TPageModel>(book->getSelectedPage(), T_PAGE_MODEL_NAME));
  }
  giveIdentity();
  return inherited;
}

// Gives the book an identifier once: a non-empty one already stored is kept, so later
// initializations do not change it. The text is the braced form of a GUID, 38 characters long. If
// it cannot be formatted nothing is stored, and the next initialization tries again.
void TBookModel::giveIdentity() {
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(true));
  if (!defaults) return;
  CString id;
  if (defaults->getString(kBookIdField, id) && !id.IsEmpty()) return;
  GUID guid{};
  CoCreateGuid(&guid);
  LPOLESTR text = nullptr;
  if (FAILED(StringFromCLSID(guid, &text)) || !text) return;
  id = CString(text);
  // StringFromCLSID allocates the text with the COM task allocator, so it is freed here, after the
  // CString has taken its copy.
  CoTaskMemFree(text);
  defaults->putString(kBookIdField, id);
}

// ---- summary, index, flat list ----

TSummaryModel* TBookModel::getSummary() {
  // The level lives until the return expression is done, so the stored object is turned into a
  // model while the read is still open. The caller receives a reference to release; the other
  // getters that go through modelOfKind work the same way.
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TSummaryModel>(getDBBook()->getSummary(), T_SUMMARY_MODEL_NAME);
}

TIndexModel* TBookModel::getIndex() {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TIndexModel>(getDBBook()->getIndex(), T_INDEX_MODEL_NAME);
}

TPageModel* TBookModel::getPageAt(int position) {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TPageModel>(getDBBook()->getPageAt(position), T_PAGE_MODEL_NAME);
}

int TBookModel::getPageCount() {
  tldata::ReadTransaction level;
  return getDBBook()->getPageCount();
}

int TBookModel::getPagePosition(TPageModel* page) {
  // Null answers 0, which lies below the first position, 1.
  if (!page) return 0;
  tldata::ReadTransaction level;
  return getDBBook()->getPagePosition(page->getDBPage());
}

TPageModel* TBookModel::findPageByIdentifier(CString identifier) {
  // Upper and lower case count as equal. The pages before the summary are searched first, so one
  // of them wins over a page of the flat list with the same identifier. The reference of the match
  // passes to the caller, while those of the pages passed over are released on the way.
  auto matches = [&](TPageModel* page) { return page && page->getIdentifier().CompareNoCase(identifier) == 0; };
  const int before = getPagesBeforeSummaryCount();
  for (int position = 1; position <= before; ++position) {
    TPageModel* page = getPageBeforeSummaryAt(position);
    if (matches(page)) return page;
    if (page) page->release();
  }
  const int count = getPageCount();
  for (int position = 1; position <= count; ++position) {
    TPageModel* page = getPageAt(position);
    if (matches(page)) return page;
    if (page) page->release();
  }
  return nullptr;
}

void TBookModel::setSummary(TSummaryModel* summary) {
  if (!summary) return;
  TModelPtr<TSummaryModel> old;
  old.Attach(getSummary());
  const bool replaced = old && old != summary;
  if (replaced) {
    // The list is emptied while the old summary is still the book's, and each removal fires its
    // event. Removing a chapter takes its nested entries along, so fewer rounds than count may do:
    // if the first of six entries is a chapter holding the other five, the first round clears the
    // list and the second finds no page and breaks.
    for (int count = getPageCount(); count > 0; --count) {
      TModelPtr<TPageModel> first;
      first.Attach(getPageAt(1));
      if (!first || !removePage(first)) break;
    }
  }
  {
    tldata::UpdateTransaction level;
    getDBBook()->setSummary(summary->getDBSummary());
  }
  summary->setBook(this, true);
  // A first summary also gets the listener, but only a replacement goes on to rebuild the list
  // below.
  if (!m_summaryListener || replaced) listenTo(summary);
  if (!replaced) return;
  // The new tree enters the list as an entry added outside any chapter would.
  TPropertyChangeEvent added(nullptr, TChapterModel::T_ADD_PAGE_PROPERTY, asValue(summary), kNone, nullptr, nullptr);
  // The event goes straight to keepFlatList() and not to the book's listeners. They hear the
  // insertion that follows from it, at position 1, since the entry has no chapter.
  keepFlatList(&added);
}

void TBookModel::setIndex(TIndexModel* index) {
  if (!index) return;
  {
    tldata::UpdateTransaction level;
    getDBBook()->setIndex(index->getDBIndex());
  }
  index->setBook(this, true);
}

// Common path of addPage() and insertPage(); position 0 means append. The page learns its book
// inside the same transaction that lists it, so by the time listeners hear the event both sides
// agree.
void TBookModel::enterPage(TPageModel* page, int position, const char* event) {
  if (!page) return;
  {
    tldata::UpdateTransaction level;
    TBook* book = getDBBook();
    if (position == 0) book->addPage(page->getDBPage());
    else book->insertPage(page->getDBPage(), position);
    page->setBook(this, true);
  }
  firePropertyChange(event, kNone, asValue(page));
}

void TBookModel::addPage(TPageModel* page) { enterPage(page, 0, T_ADD_PAGE_PROPERTY); }

void TBookModel::insertPage(TPageModel* page, int position) {
  // 0 would stand for an append in enterPage; the persistent list refuses it all the same.
  if (position < 1) return;
  enterPage(page, position, T_INSERT_PAGE_PROPERTY);
}

// A page that was not listed fires nothing and its entries are not visited. For a chapter the
// entries follow by recursion, last to first: a chapter with pages A and B gives the events
// chapter, B, A. Counting down keeps the remaining indexes valid even if a listener takes the
// current entry out of the chapter.
bool TBookModel::removePage(TPageModel* page) {
  if (!page) return false;
  bool removed = false;
  {
    tldata::UpdateTransaction level;
    removed = getDBBook()->removePage(page->getDBPage());
  }
  if (!removed) return false;
  firePropertyChange(T_REMOVE_PAGE_PROPERTY, asValue(page), kNone);
  if (!page->isKindOf(T_CHAPTER_MODEL_NAME)) return true;
  auto* chapter = static_cast<TChapterModel*>(page);
  for (int index = chapter->getPageCount(); index >= 1; --index) {
    TModelPtr<TPageModel> entry;
    if (chapter->getPageAtPtr(index, &entry) == 0 && entry) removePage(entry);
  }
  return true;
}

// ---- pages before the summary ----

TPageModel* TBookModel::getPageBeforeSummaryAt(int position) {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TPageModel>(getDBBook()->getPageBeforeSummaryAt(position), T_PAGE_MODEL_NAME);
}

int TBookModel::getPagesBeforeSummaryCount() {
  tldata::ReadTransaction level;
  return getDBBook()->getPagesBeforeSummaryCount();
}

bool TBookModel::isPageBeforeSummary(TPageModel* page) {
  if (!page) return false;
  tldata::ReadTransaction level;
  return getDBBook()->isPageBeforeSummary(page->getDBPage());
}

void TBookModel::addPageBeforeSummary(TPageModel* page) {
  if (!page) return;
  {
    tldata::UpdateTransaction level;
    getDBBook()->addPageBeforeSummary(page->getDBPage());
  }
  page->setBook(this, true);
  firePropertyChange(T_ADD_PAGE_BEFORE_SUMMARY_PROPERTY, kNone, asValue(page));
}

void TBookModel::removePageBeforeSummary(TPageModel* page) {
  if (!page) return;
  // Here the event goes out before the removal, so listeners still find the page in the list,
  // unlike in removePage(). It is also fired for a page that is not listed.
  firePropertyChange(T_REMOVE_PAGE_BEFORE_SUMMARY_PROPERTY, asValue(page), kNone);
  tldata::UpdateTransaction level;
  getDBBook()->removePageBeforeSummary(page->getDBPage());
}

// ---- protection and style ----

TPropertyObjectModel* TBookModel::securityProperties() {
  // Finds the protection properties or makes and attaches them, so even a mere question such as
  // isWritable() can write to the book. The caller owns the reference returned; null means that
  // none could be made.
  if (TPropertyObjectModel* found = getProperty(TMedium::kSecurityProperties)) return found;
  TPropertyObjectModel* made = nullptr;
  if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &made, false)) return nullptr;
  made->setObjectName(TMedium::kSecurityProperties);
  putProperty(TMedium::kSecurityProperties, made);
  return made;
}

bool TBookModel::isWritable() {
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(securityProperties());
  if (!security) return true;
  bool protectedFlag = false;
  // A missing flag is recorded as unprotected on the first question, so later calls find it
  // stored.
  if (!security->getBool(TMedium::kModifyProtected, protectedFlag)) {
    protectedFlag = false;
    security->putBool(TMedium::kModifyProtected, false);
  }
  return !protectedFlag;
}

void TBookModel::setWritable(bool writable) {
  if (isWritable() == writable) return;
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(securityProperties());
  if (!security) return;
  // The stored flag is the opposite of writable. For a book without the flag, setWritable(false)
  // first has isWritable() record false and answer true, then stores true and fires with true as
  // old and false as new value.
  security->putBool(TMedium::kModifyProtected, !writable);
  TBoolean oldValue(!writable), newValue(writable);
  firePropertyChange(T_SET_WRITABLE_PROPERTY, asValue(&oldValue), asValue(&newValue));
}

int TBookModel::getBookStyle() {
  tldata::ReadTransaction level;
  return getDBBook()->getBookStyle();
}

// With force an unchanged style still fires, with equal old and new values, but is not written
// again: setting 2 over 2 gives one event from 2 to 2 and leaves the stored book alone.
void TBookModel::setBookStyle(int style, bool force) {
  int old = 0;
  {
    tldata::UpdateTransaction level;
    TBook* book = getDBBook();
    old = book->getBookStyle();
    if (old != style) book->setBookStyle(style);
  }
  if (old == style && !force) return;
  TInteger oldValue(old), newValue(style);
  firePropertyChange(T_SET_BOOK_STYLE_PROPERTY, asValue(&oldValue), asValue(&newValue), nullptr, force);
}

// ---- remembered pages ----

void TBookModel::rememberPage(TModelPtr<TPageModel>& cached, TPageModel* page, bool force, const char* event) {
  const bool changed = page != cached;
  if (!changed && !force) return;
  // Takes a reference to the former page before cached is overwritten, so its model is still alive
  // when the event names it as the old value.
  TModelPtr<TPageModel> old;
  if (changed) {
    old = cached;
    cached = page;
    m_pagesModified = true;
    TMetaManager::setModelCachedDataModified(this);
  }
  firePropertyChange(event, asValue(old), asValue(page), nullptr, force);
}

// The caller gets a reference of its own. No remembered page is not an error: the answer is S_OK
// with a null pointer.
long TBookModel::cachedPage(TModelPtr<TPageModel>& cached, TPageModel** out) {
  if (!out) return E_INVALIDARG;
  *out = cached;
  if (*out) (*out)->addRef();
  return S_OK;
}

long TBookModel::getPrimaryPage(TPageModel** out) { return cachedPage(m_primaryPage, out); }
long TBookModel::getSecondaryPage(TPageModel** out) { return cachedPage(m_secondaryPage, out); }
long TBookModel::getSelectedPage(TPageModel** out) { return cachedPage(m_selectedPage, out); }

void TBookModel::setPrimaryPage(TPageModel* page, bool force) {
  rememberPage(m_primaryPage, page, force, T_CHANGE_PRIMARY_PAGE);
}
void TBookModel::setSecondaryPage(TPageModel* page, bool force) {
  rememberPage(m_secondaryPage, page, force, T_CHANGE_SECONDARY_PAGE);
}
void TBookModel::setSelectedPage(TPageModel* page, bool force) {
  rememberPage(m_selectedPage, page, force, T_CHANGE_SELECTED_PAGE);
}

int TBookModel::flushCachedData() {
  // Releases ask for a flush too: only a change is written.
  if (!m_pagesModified) return TMediumModel::flushCachedData();
  tldata::UpdateTransaction level;
  const int result = TMediumModel::flushCachedData();
  TBook* book = getDBBook();
  if (m_primaryPage) book->setPrimaryPage(m_primaryPage->getDBPage());
  if (m_secondaryPage) book->setSecondaryPage(m_secondaryPage->getDBPage());
  if (m_selectedPage) book->setSelectedPage(m_selectedPage->getDBPage());
  // Cleared last: if one of the writes above throws, the change still counts as pending and the
  // next flush tries again.
  m_pagesModified = false;
  return result;
}

// ---- the book views' page-present flags ----

bool TBookModel::isPagePresent(int direction) {
  if (direction == PREV_PAGE) return m_previousPagePresent;
  if (direction == NEXT_PAGE) return m_nextPagePresent;
  return true;
}

void TBookModel::setPagePresent(int direction, bool present) {
  // These flags are held in the model only and are not written to the stored book. A direction
  // other than the two is ignored here, and isPagePresent() answers true for it. Past the equality
  // test the old value must be the opposite of the new one, which is why the event can use
  // !present.
  bool* flag = direction == PREV_PAGE ? &m_previousPagePresent : direction == NEXT_PAGE ? &m_nextPagePresent : nullptr;
  if (!flag || *flag == present) return;
  *flag = present;
  TBoolean oldValue(!present), newValue(present);
  firePropertyChange(direction == PREV_PAGE ? T_SWITCH_PREV_PAGE_PRESENT : T_SWITCH_NEXT_PAGE_PRESENT,
                     asValue(&oldValue), asValue(&newValue));
}

// ---- pages of a content ----

namespace {

// Calls visit with each model of an iterator that the caller hands over; stops when visit
// answers true, and answers that.
template <class Visit>
bool eachModel(TModelIterator* models, Visit visit) {
  // Takes ownership of the iterator and accepts null. Each model's reference is dropped at the end
  // of its round, so a visitor must add one to whatever it keeps.
  std::unique_ptr<TModelIterator> owned(models);
  while (owned && owned->hasMoreElements()) {
    TModelPtr<TObjectModel> model;
    model.Attach(owned->nextElement());
    if (model && visit(static_cast<TObjectModel*>(model))) return true;
  }
  return false;
}

// Every content is walked once: a loop among super contents would otherwise never end.
TPageModel* pageInBook(TBookModel* book, TContentModel* content, std::set<TContentModel*>& seen) {
  if (!content || !seen.insert(content).second) return nullptr;
  TPageModel* found = nullptr;
  auto take = [&](TObjectModel* model) {
    auto* page = static_cast<TPageModel*>(model);
    TModelPtr<TBookModel> owner;
    owner.Attach(page->getBook());
    // The books are compared by model pointer, so this relies on getBook() handing out the same
    // model that the search was started with.
    if (owner != book) return false;
    found = page;
    found->addRef();
    return true;
  };
  // The content's own pages come before those of its super contents, which are searched depth
  // first. If a content stands on no page of this book but its super content does, the super
  // content's page is the answer.
  if (eachModel(content->getPages(), take)) return found;
  eachModel(content->getSuperContents(), [&](TObjectModel* super) {
    found = pageInBook(book, static_cast<TContentModel*>(super), seen);
    return found != nullptr;
  });
  return found;
}

void collectInBook(TBookModel* book, TContentModel* content, TPtrArray* pages, std::set<TContentModel*>& seen) {
  if (!content || !seen.insert(content).second) return;
  // Both visitors answer false so that the walk runs to its end instead of stopping at the first
  // hit as in pageInBook(). A page reached through several contents is added once, and the array
  // holds one reference for each page added, for the caller to release.
  eachModel(content->getPages(), [&](TObjectModel* model) {
    auto* page = static_cast<TPageModel*>(model);
    TModelPtr<TBookModel> owner;
    owner.Attach(page->getBook());
    if (owner == book && !pages->contains(page)) {
      page->addRef();
      pages->add(page);
    }
    return false;
  });
  eachModel(content->getSuperContents(), [&](TObjectModel* super) {
    collectInBook(book, static_cast<TContentModel*>(super), pages, seen);
    return false;
  });
}

}  // namespace

TPageModel* TBookModel::getPageForContent(TContentModel* content) {
  std::set<TContentModel*> seen;
  return pageInBook(this, content, seen);
}

long TBookModel::collectPagesForContent(TContentModel* content, TPtrArray* pages) {
  if (!content || !pages) return E_INVALIDARG;
  std::set<TContentModel*> seen;
  collectInBook(this, content, pages, seen);
  return S_OK;
}

// ---- copies and destruction ----

int TBookModel::copyInto(TObjectModel* target) {
  auto* copy = dynamic_cast<TBookModel*>(target);
  if (!target) return 0;
  const int inherited = TMediumModel::copyInto(target);
  // A target that is not a book gets the inherited part only. Further down, a failing clone ends
  // the copy with its result, and what was already copied stays in the target.
  if (inherited != 0 || !copy) return inherited;

  // What the copy's own construction made gives way to the clones.
  TModelPtr<TSummaryModel> ownSummary;
  // The copy's own parts are noted before anything is replaced, because afterwards its getters
  // would answer the clones.
  ownSummary.Attach(copy->getSummary());
  TModelPtr<TIndexModel> ownIndex;
  ownIndex.Attach(copy->getIndex());
  std::vector<TModelPtr<TPageModel>> ownBefore;
  for (int position = copy->getPagesBeforeSummaryCount(); position >= 1; --position) {
    TModelPtr<TPageModel> page;
    page.Attach(copy->getPageBeforeSummaryAt(position));
    if (page) ownBefore.push_back(page);
  }

  {
    TModelPtr<TSummaryModel> summary;
    summary.Attach(getSummary());
    if (summary) {
      TModelPtr<TObjectModel> clone;
      if (const int result = summary->clone(&clone); result != 0) return result;
      // setSummary() comes before the old summary is destroyed: it empties the copy's list of the
      // old tree and moves the listener over. A source without a summary leaves the copy its own.
      copy->setSummary(static_cast<TSummaryModel*>(static_cast<TObjectModel*>(clone)));
      if (ownSummary && ownSummary != clone) ownSummary->destroy();
    }
  }
  {
    TModelPtr<TIndexModel> index;
    index.Attach(getIndex());
    if (index) {
      TModelPtr<TObjectModel> clone;
      if (const int result = index->clone(&clone); result != 0) return result;
      copy->setIndex(static_cast<TIndexModel*>(static_cast<TObjectModel*>(clone)));
      if (ownIndex && ownIndex != clone) ownIndex->destroy();
    }
  }
  copy->setWritable(isWritable());
  copy->setBookStyle(getBookStyle(), false);
  for (TModelPtr<TPageModel>& page : ownBefore) {
    // Each page leaves the copy's list before it is destroyed, so the list does not keep an entry
    // for a page that is gone; ownBefore holds the model alive through both steps.
    copy->removePageBeforeSummary(page);
    page->destroy();
  }
  const int before = getPagesBeforeSummaryCount();
  for (int position = 1; position <= before; ++position) {
    TModelPtr<TPageModel> page;
    page.Attach(getPageBeforeSummaryAt(position));
    if (!page) continue;
    TModelPtr<TObjectModel> clone;
    if (const int result = page->clone(&clone); result != 0) return result;
    copy->addPageBeforeSummary(static_cast<TPageModel*>(static_cast<TObjectModel*>(clone)));
  }
  return 0;
}

int TBookModel::destroy() {
  {
    TModelPtr<TSummaryModel> summary;
    summary.Attach(getSummary());
    // The listener is still in place during this call, so removals the summary announces while it
    // goes still reach the flat list.
    if (summary) summary->destroy();
    // The summary goes as soon as nothing holds it: the listener lets it go now.
    stopListening();
  }
  {
    TModelPtr<TIndexModel> index;
    index.Attach(getIndex());
    if (index) index->destroy();
  }
  return TMediumModel::destroy();
}

// ---- TBookAliasModel ----

TBookAliasModel::TBookAliasModel(TBookAlias* alias) : TMediumModel(alias) {}

TBookAlias* TBookAliasModel::getDBBookAlias() { return static_cast<TBookAlias*>(dbObject()); }

void TBookAliasModel::setAliasedBook(TBookModel* book) {
  // Null is ignored, so an alias cannot be cleared this way. What is stored is the link to the
  // book itself and not to its model; getAliasedBook() obtains the model anew for each call.
  if (!book) return;
  tldata::UpdateTransaction level;
  getDBBookAlias()->setAliasedBook(book->getDBBook());
}

TBookModel* TBookAliasModel::getAliasedBook() {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TBookModel>(getDBBookAlias()->getAliasedBook(), T_BOOK_MODEL_NAME);
}
