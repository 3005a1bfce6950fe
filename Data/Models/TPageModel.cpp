// TPageModel and TDividerModel: the page's fields, its content and annotations, the climbing events with the annotation counts, and the chapters around a page.
#include "Data/Models/TPageModel.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TAnnotationsBagModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TAnnotation.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TContent.h"
#include "Data/TDBPtrArray.h"
#include "Os/Utils/TValueObject.h"

// Models a page of a book, with its title, book and chapter links, content, annotations and stored
// annotation total, and a divider that adds a colour. Changes are written in an update transaction
// first and announced afterwards; an event goes to the page's chapter before the page's own
// listeners, and object events adjust the annotation total on the way. A listener on the content,
// registered in initialize and moved by setContent, keeps the page's indexed flag in step. Models
// returned by the getters carry a reference for the caller, which the code here takes over with
// Attach.
TLDATA_IMPLEMENT_MODEL_CLASS(TPageModel, TObjectModel, T_PAGE_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TPageModel, TPage, T_PAGE_MODEL_NAME);
// The kind test tries the divider's name, then the page's, then TObjectModel's, so a divider
// passes wherever a page is asked for.
TLDATA_IMPLEMENT_MODEL_CLASS(TDividerModel, TPageModel, T_DIVIDER_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TDividerModel, TDivider, T_DIVIDER_MODEL_NAME);

namespace {

const char* const kNoText = nullptr;

// Goes through CObject* because valueAs casts back to exactly that type before it looks for the
// real class.
void* asValue(CObject* object) { return static_cast<void*>(object); }

// Event values are models and value objects, all CObjects.
template <class T>
T* valueAs(void* value) {
  return value ? dynamic_cast<T*>(static_cast<CObject*>(value)) : nullptr;
}

// The object as a model of that kind; null for anything else.
template <class Model>
Model* ofKind(CObject* object, const char* modelName) {
  // The static cast relies on the name: a class may answer to modelName only if it derives from
  // Model.
  auto* model = dynamic_cast<TObjectModel*>(object);
  return model && model->isKindOf(modelName) ? static_cast<Model*>(model) : nullptr;
}

bool named(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

// The next entry of a walk as a page model, with its reference; null when the walk is over.
TPageModel* nextPage(TModelIterator* entries) {
  // A null iterator counts as an empty walk, which lets callers pass on the null that getPages may
  // return. Entries that are not pages are released and skipped.
  while (entries && entries->hasMoreElements()) {
    TObjectModel* model = entries->nextElement();
    if (auto* page = dynamic_cast<TPageModel*>(model)) return page;
    if (model) model->release();
  }
  return nullptr;
}

bool isChapter(TPageModel* page) { return page && page->isKindOf(T_CHAPTER_MODEL_NAME); }

// The reference a holder keeps goes to the caller as well.
TChapterModel* handOut(TPageModel* page) {
  if (!page) return nullptr;
  // Callers hold the page in a local smart pointer that drops its reference on return; this extra
  // one is what the caller receives.
  page->addRef();
  return static_cast<TChapterModel*>(page);
}

// A null model gives a null object, which is how setBook, setChapter and setContent clear a link.
TDBObject* persistentOf(TObjectModel* model) { return model ? model->getDBObject() : nullptr; }

}  // namespace

// ---- the content listener ----

void TPageContentListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid() || !m_page || !named(event->getPropertyName(), TContentModel::T_SET_IS_INDEXED_PROPERTY)) return;
  auto* flag = valueAs<TBoolean>(event->getNewValue());
  auto* source = ofKind<TContentModel>(event->getSource(), T_CONTENT_MODEL_NAME);
  if (!flag || !source) return;
  // The two directions differ. The page becomes indexed only when its own content does, but loses
  // the flag as soon as its content or a content inside it does: with content A holding B, an
  // event from B can clear the flag and never sets it.
  if (static_cast<int>(*flag)) {
    TModelPtr<TContentModel> own;
    own.Attach(m_page->getContent());
    if (own == source) m_page->setConsideredAsIndexed(true);
    return;
  }
  bool uses = false;
  if (m_page->usesContent(source, uses) == 0 && uses) m_page->setConsideredAsIndexed(false);
}

// ---- life ----

TPageModel::TPageModel(TPage* page) : TObjectModel(page) {}

TPageModel::~TPageModel() {
  if (!m_contentListener) return;
  // Finding the content reads the library, so this is done only while there is a database manager.
  // Removal also gives back the reference that the registration holds on the content.
  if (TGlobalsDB::getLibraryDBManager()) {
    TModelPtr<TContentModel> content;
    content.Attach(getContent());
    if (content) content->removePropertyChangeListener(m_contentListener);
  }
  // From here on propertyChange returns at its isValid test and no longer uses the page pointer.
  m_contentListener->invalidate();
}

TPage* TPageModel::getDBPage() { return static_cast<TPage*>(dbObject()); }

int TPageModel::initialize() {
  TObjectModel::initialize();
  tldata::ReadTransaction level;
  // A second call must not register again, as each registration holds a reference on the content.
  if (m_contentListener) return 0;
  m_contentListener = new TPageContentListener(this);
  TModelPtr<TContentModel> content;
  content.Attach(getContent());
  if (content) content->addPropertyChangeListener(m_contentListener);
  return 0;
}

// ---- events ----

void TPageModel::firePropertyChange(const char* name, const char* oldText, const char* newText, CObject* source,
                                    bool force) {
  // Fixed before the event climbs; otherwise the chapter would put itself in as the source instead
  // of the page where the change happened.
  if (!source) source = this;
  TModelPtr<TChapterModel> chapter;
  chapter.Attach(getChapter());
  if (chapter) chapter->firePropertyChange(name, oldText, newText, source, force);
  TObjectModel::firePropertyChange(name, oldText, newText, source, force);
}

void TPageModel::firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source, bool force) {
  if (!source) source = this;
  // Runs before the event goes on, so listeners that ask for the total find it already adjusted.
  // The text form above has no such step, because the counted events carry objects.
  keepAnnotationCount(name, oldValue, newValue, source);
  TModelPtr<TChapterModel> chapter;
  chapter.Attach(getChapter());
  if (chapter) chapter->firePropertyChange(name, oldValue, newValue, source, force);
  TObjectModel::firePropertyChange(name, oldValue, newValue, source, force);
}

// Keeps the stored total of annotations on this page and below it. When a page with total 2 in a
// chapter with total 5 gains an annotation, the page sees itself as the annotation's page and goes
// to 3; a chapter running this same step finds the page through containsPage and goes to 6.
void TPageModel::keepAnnotationCount(const char* name, void* oldValue, void* newValue, CObject* source) {
  const bool added = named(name, T_ADD_ANNOTATION_PROPERTY);
  if (added || named(name, T_REMOVE_ANNOTATION_PROPERTY)) {
    auto* annotation = valueAs<TAnnotationModel>(added ? newValue : oldValue);
    if (!annotation) return;
    // A removed annotation has already left its page: the page that told of it is the
    // event's source.
    TModelPtr<TPageModel> page;
    page.Attach(annotation->getPage());
    if (!page) page = dynamic_cast<TPageModel*>(source);
    if (!page || (page != this && !containsPage(page))) return;
    addToAnnotationCount(added ? 1 : -1);
    return;
  }
  if (named(name, TChapterModel::T_ADD_PAGE_PROPERTY) || named(name, TChapterModel::T_INSERT_PAGE_PROPERTY)) {
    auto* entry = valueAs<TPageModel>(newValue);
    // The entry must already be linked to its chapter when the event is fired, since containsPage
    // climbs those links.
    if (!entry || !containsPage(entry)) return;
    LONG below = 0;
    // An entry without a stored total is counted now. Its total covers everything below it, so
    // adding a chapter that holds 7 annotations adds 7.
    if (entry->getSubAnnotationsCount(below, false) != 0) entry->getSubAnnotationsCount(below, true);
    addToAnnotationCount(below);
    return;
  }
  if ((named(name, TChapterModel::T_REMOVE_PAGE_PROPERTY) || named(name, TChapterModel::T_REMOVE_PAGE_AT_PROPERTY)) &&
      valueAs<TPageModel>(oldValue)) {
    LONG recomputed = 0;
    // Summed afresh from the entries that remain, so the removed one has to be out of getPages by
    // the time of the event.
    getSubAnnotationsCount(recomputed, true);
  }
}

void TPageModel::addToAnnotationCount(LONG delta) {
  LONG count = 0;
  if (getSubAnnotationsCount(count, false) != 0) {
    // The fresh sum already includes the change, because events follow the write; applying delta
    // as well would count it twice.
    getSubAnnotationsCount(count, true);
    return;
  }
  // Never below zero: 4 with -1 gives 3, and 0 with -1 stays 0.
  storeAnnotationCount(std::max<LONG>(0, count + delta));
}

void TPageModel::storeAnnotationCount(LONG count) {
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(false));
  // Storing does not create the default property object; without one, the total is summed again
  // when next needed.
  if (defaults) defaults->putLong(kSubAnnotationsCountField, count);
}

// Without recompute it returns the stored total, or 1 with count 0 when none is stored. With
// recompute it goes down through all entries, renewing their stored totals too: entries with 2 and
// 3 and one annotation of its own give 6.
int TPageModel::getSubAnnotationsCount(LONG& count, bool recompute) {
  count = 0;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(false));
  if (!recompute) {
    LONG stored = 0;
    if (!defaults || !defaults->getLong(kSubAnnotationsCountField, stored)) return 1;
    count = stored;
    return 0;
  }
  LONG sum = 0;
  std::unique_ptr<TModelIterator> entries(getPages());
  while (TPageModel* entry = nextPage(entries.get())) {
    LONG below = 0;
    if (entry->getSubAnnotationsCount(below, true) == 0) sum += below;
    entry->release();
  }
  sum += getAnnotationCount();
  if (defaults) defaults->putLong(kSubAnnotationsCountField, sum);
  count = sum;
  return 0;
}

// ---- book, chapter and place ----

TBookModel* TPageModel::getBook() {
  {
    tldata::ReadTransaction level;
    // The stored link answers first. The read level is closed again before the update level below
    // is opened.
    if (TBookModel* stored = tldata::modelOfKind<TBookModel>(getDBPage()->getBook(), T_BOOK_MODEL_NAME)) return stored;
  }
  TModelPtr<TChapterModel> chapter;
  chapter.Attach(getChapter());
  TBookModel* book = chapter ? chapter->getBook() : nullptr;
  if (!book) return nullptr;
  // Found through the chapters: kept, so that the next call finds it directly.
  tldata::UpdateTransaction level;
  getDBPage()->setBook(static_cast<TBook*>(persistentOf(book)));
  // The reference that came from the chapter's getBook goes on to the caller.
  return book;
}

void TPageModel::setBook(TBookModel* book, bool recursive) {
  TModelPtr<TBookModel> old;
  {
    tldata::ReadTransaction level;
    // The old book is read before the link is overwritten and held to the end, because the event
    // carries it.
    old.Attach(tldata::modelOfKind<TBookModel>(getDBPage()->getBook(), T_BOOK_MODEL_NAME));
  }
  {
    tldata::UpdateTransaction level;
    getDBPage()->setBook(static_cast<TBook*>(persistentOf(book)));
  }
  if (recursive) {
    std::unique_ptr<TModelIterator> entries(getPages());
    while (TPageModel* entry = nextPage(entries.get())) {
      // Each entry fires its own event, and all of them come before the one for this page.
      entry->setBook(book, true);
      entry->release();
    }
  }
  firePropertyChange(T_SET_BOOK_PROPERTY, asValue(old), asValue(book));
}

TChapterModel* TPageModel::getChapter() {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TChapterModel>(getDBPage()->getChapter(), T_CHAPTER_MODEL_NAME);
}

TChapterModel* TPageModel::getParent() { return getChapter(); }

// Changes the page's own link and not the chapter's list of entries. The event is fired after the
// change, so it climbs through the new chapter; the former one appears only as the old value.
void TPageModel::setChapter(TChapterModel* chapter) {
  TModelPtr<TChapterModel> old;
  {
    tldata::UpdateTransaction level;
    old.Attach(getChapter());
    getDBPage()->setChapter(static_cast<TChapter*>(persistentOf(chapter)));
  }
  firePropertyChange(T_SET_CHAPTER_PROPERTY, asValue(old), asValue(chapter));
}

TPageNumbering TPageModel::getNumber() {
  tldata::ReadTransaction level;
  return getDBPage()->getNumber();
}

int TPageModel::getPosition() {
  tldata::ReadTransaction level;
  return getDBPage()->getPosition();
}

// Climbs from the page through its chapters until it meets this one, so any depth counts; a page
// does not contain itself.
bool TPageModel::containsPage(TPageModel* page) {
  if (!page || page == this) return false;
  TModelPtr<TChapterModel> chapter;
  chapter.Attach(page->getChapter());
  while (chapter) {
    if (chapter == this) return true;
    // The next chapter is fetched before Attach releases the current one.
    chapter.Attach(chapter->getChapter());
  }
  return false;
}

TModelIterator* TPageModel::getPages() {
  tldata::ReadTransaction level;
  TDBPtrArrayIterator* entries = getDBPage()->getPages();
  // A snapshot, so entries may be added or removed during the walk; the caller deletes the
  // iterator.
  return entries ? new TModelIterator(entries, true) : nullptr;
}

// ---- title, identifier, indexed flag ----

CString TPageModel::getTitle() {
  tldata::ReadTransaction level;
  return getDBPage()->getTitle();
}

void TPageModel::setTitle(CString title) {
  const CString old = getTitle();
  // An unchanged title causes neither a write nor an event.
  if (old == title) return;
  {
    tldata::UpdateTransaction level;
    getDBPage()->setTitle(title);
  }
  firePropertyChange(T_SET_TITLE_PROPERTY, (LPCSTR)old, (LPCSTR)title);
}

CString TPageModel::getIdentifier() {
  CString identifier;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(false));
  if (defaults) defaults->getString(kIdentifierField, identifier);
  return identifier;
}

void TPageModel::setIdentifier(CString identifier) {
  const CString old = getIdentifier();
  TModelPtr<TPropertyObjectModel> defaults;
  // Made when missing, unlike in getIdentifier, which answers with an empty text then.
  defaults.Attach(getDefaultProperty(true));
  if (defaults) defaults->putString(kIdentifierField, identifier);
  firePropertyChange(T_SET_IDENTIFIER_PROPERTY, (LPCSTR)old, (LPCSTR)identifier);
}

bool TPageModel::isConsideredAsIndexed() {
  bool indexed = false;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(false));
  return defaults && defaults->getBool(kIndexedField, indexed) && indexed;
}

void TPageModel::setConsideredAsIndexed(bool indexed) {
  // Also spares a page that was never indexed from getting a default property object just to store
  // false.
  if (isConsideredAsIndexed() == indexed) return;
  tldata::UpdateTransaction level;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(true));
  if (defaults) defaults->putBool(kIndexedField, indexed);
}

// ---- content ----

TContentModel* TPageModel::getContent() {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TContentModel>(getDBPage()->getContent(), T_CONTENT_MODEL_NAME);
}

int TPageModel::findContentPtr(CString url, TContentModel** out) {
  TModelPtr<TContentModel> content;
  content.Attach(getContent());
  if (!content) {
    if (out) *out = nullptr;
    return 1;
  }
  return content->findContentPtr(url, out);
}

void TPageModel::setContent(TContentModel* content, bool force) {
  // Held to the end: a content let go here may be destroyed, and its persistent object must
  // outlive the page's last link to it.
  TModelPtr<TContentModel> old;
  old.Attach(getContent());
  // Comparing pointers is enough, since a persistent object has one registered model.
  const bool changed = old != content;
  if (changed) {
    // The content's page list, the contents bag and the page's own link change together in this
    // one level.
    tldata::UpdateTransaction level;
    TModelPtr<TObjectModel> found;
    found.Attach(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, false));
    auto* bag = ofKind<TContentsBagModel>(found, T_CONTENTS_BAG_MODEL_NAME);
    if (old) {
      old->removePage(this);
      if (bag) bag->removeContent(old);
    }
    if (content) {
      content->addPage(this);
      if (bag) bag->addContent(content);
    }
    getDBPage()->setContent(static_cast<TContent*>(persistentOf(content)));
    // Committed before listeners are moved and the event is fired, so that they meet the finished
    // change.
    level.commit();
    if (m_contentListener) {
      if (old) old->removePropertyChangeListener(m_contentListener);
      if (content) content->addPropertyChangeListener(m_contentListener);
    }
  }
  // With force the event goes out even for the same content; the flag is passed on because equal
  // values would otherwise be dropped.
  if (changed || force) firePropertyChange(T_SET_CONTENT_PROPERTY, asValue(old), asValue(content), nullptr, force);
}

// Returns 1 for a null content or a page without one, and uses is then false; the content's own
// answer decides about nested contents.
int TPageModel::usesContent(TContentModel* content, bool& uses) {
  uses = false;
  if (!content) return 1;
  TModelPtr<TContentModel> own;
  own.Attach(getContent());
  if (!own) return 1;
  if (own == content) {
    uses = true;
    return 0;
  }
  return own->hasSubContent(content, uses);
}

// ---- annotations ----

bool TPageModel::containsAnnotation(TAnnotationModel* annotation) {
  if (!annotation) return false;
  tldata::ReadTransaction level;
  return getDBPage()->containsAnnotation(static_cast<TAnnotation*>(persistentOf(annotation)));
}

TModelIterator* TPageModel::getAnnotations() {
  tldata::ReadTransaction level;
  TDBPtrArrayIterator* annotations = getDBPage()->getAnnotations();
  return annotations ? new TModelIterator(annotations, true) : nullptr;
}

int TPageModel::getAnnotationCount() {
  tldata::ReadTransaction level;
  return getDBPage()->getAnnotationCount();
}

void TPageModel::addAnnotation(TAnnotationModel* annotation) {
  if (!annotation) return;
  {
    tldata::UpdateTransaction level;
    TModelPtr<TPageModel> previous;
    previous.Attach(annotation->getPage());
    // Must come before the bag and page are filled: removeAnnotation also takes the annotation out
    // of the bag and clears its page. It fires its own event, so the former page's total goes down
    // before this one's goes up.
    if (previous) previous->removeAnnotation(annotation);
    TModelPtr<TAnnotationsBagModel> bag;
    if (TMetaManager::createModelInstance(T_ANNOTATIONS_BAG_MODEL_NAME, &bag, false)) bag->addAnnotation(annotation);
    getDBPage()->addAnnotation(static_cast<TAnnotation*>(persistentOf(annotation)));
    // Set before the event, because keepAnnotationCount asks the annotation for its page.
    annotation->setPage(this);
  }
  firePropertyChange(T_ADD_ANNOTATION_PROPERTY, nullptr, asValue(annotation));
}

void TPageModel::removeAnnotation(TAnnotationModel* annotation) {
  if (!annotation) return;
  {
    tldata::UpdateTransaction level;
    TModelPtr<TAnnotationsBagModel> bag;
    if (TMetaManager::createModelInstance(T_ANNOTATIONS_BAG_MODEL_NAME, &bag, false)) bag->removeAnnotation(annotation);
    getDBPage()->removeAnnotation(static_cast<TAnnotation*>(persistentOf(annotation)));
    // The annotation no longer knows its page when the event is fired, which is why counting falls
    // back on the event's source.
    annotation->setPage(nullptr);
  }
  firePropertyChange(T_REMOVE_ANNOTATION_PROPERTY, asValue(annotation), nullptr);
}

// ---- chapters around the page ----

TChapterModel* TPageModel::getNextChapter() {
  TModelPtr<TChapterModel> parent;
  parent.Attach(getChapter());
  if (!parent) return nullptr;
  std::unique_ptr<TModelIterator> entries(parent->getPages());
  bool passed = false;
  while (TPageModel* entry = nextPage(entries.get())) {
    TModelPtr<TPageModel> held;
    held.Attach(entry);
    // Tested before passed is set, so a chapter does not find itself.
    if (passed && isChapter(entry)) return handOut(entry);
    if (entry == this) passed = true;
  }
  return nullptr;
}

TChapterModel* TPageModel::getPreviousChapter() {
  TModelPtr<TChapterModel> parent;
  parent.Attach(getChapter());
  if (!parent) return nullptr;
  std::unique_ptr<TModelIterator> entries(parent->getPages());
  TModelPtr<TPageModel> last;
  while (TPageModel* entry = nextPage(entries.get())) {
    TModelPtr<TPageModel> held;
    held.Attach(entry);
    if (entry == this) return handOut(last);
    // Takes a reference of its own, as held gives up the entry's at the end of the round.
    if (isChapter(entry)) last = entry;
  }
  return nullptr;
}

TChapterModel* TPageModel::getFirstChapter() {
  std::unique_ptr<TModelIterator> entries(getPages());
  while (TPageModel* entry = nextPage(entries.get())) {
    TModelPtr<TPageModel> held;
    held.Attach(entry);
    if (isChapter(entry)) return handOut(entry);
  }
  return nullptr;
}

// Positions count from 1 to the page count inclusive. From position 4 of 10 it tries 5 to 10 and
// then falls back on the index; asked of the index itself, it returns the index again.
TChapterModel* TPageModel::getNextChapterInBook() {
  TModelPtr<TBookModel> book;
  book.Attach(getBook());
  if (!book) return nullptr;
  TModelPtr<TIndexModel> index;
  index.Attach(book->getIndex());
  if (index != this) {
    const int count = book->getPageCount();
    for (int position = book->getPagePosition(this) + 1; position <= count; ++position) {
      TModelPtr<TPageModel> entry;
      entry.Attach(book->getPageAt(position));
      if (isChapter(entry)) return handOut(entry);
    }
  }
  return handOut(index);
}

TChapterModel* TPageModel::getPreviousChapterInBook() {
  TModelPtr<TBookModel> book;
  book.Attach(getBook());
  if (!book) return nullptr;
  TModelPtr<TIndexModel> index;
  index.Attach(book->getIndex());
  // The index comes after the last page, so from there the search starts at the page count. A page
  // at position 1 starts at 0, skips the loop and gets the summary.
  const int start = index == this ? book->getPageCount() : book->getPagePosition(this) - 1;
  for (int position = start; position >= 1; --position) {
    TModelPtr<TPageModel> entry;
    entry.Attach(book->getPageAt(position));
    if (isChapter(entry)) return handOut(entry);
  }
  return book->getSummary();
}

// ---- copies and destruction ----

int TPageModel::copyInto(TObjectModel* target) {
  if (!target) return 0;
  if (const int failed = TObjectModel::copyInto(target)) return failed;
  auto* page = dynamic_cast<TPageModel*>(target);
  if (!page) return 0;
  // The copied count is the source's: the target counts what it holds itself, and the
  // annotations and entries added below keep it from there.
  LONG recomputed = 0;
  // For a source with 3 annotations the copied total of 3 drops to 0 on an empty target, and the
  // three addAnnotation calls below bring it back to 3.
  page->getSubAnnotationsCount(recomputed, true);
  page->setBook(nullptr, true);
  page->setTitle(getTitle());
  // Without book and chapter the copy stands alone, and the events of the steps that follow do not
  // climb into the source's chapter.
  page->setChapter(nullptr);
  std::unique_ptr<TModelIterator> annotations(getAnnotations());
  while (annotations && annotations->hasMoreElements()) {
    TModelPtr<TObjectModel> annotation;
    annotation.Attach(annotations->nextElement());
    if (!annotation) continue;
    TObjectModel* copy = nullptr;
    // Annotations are cloned, while the content further down is shared between both pages.
    if (const int failed = annotation->clone(&copy)) return failed;
    page->addAnnotation(static_cast<TAnnotationModel*>(copy));
    copy->release();
  }
  TModelPtr<TContentModel> content;
  content.Attach(getContent());
  if (content) page->setContent(content, false);
  return 0;
}

int TPageModel::destroy() {
  std::unique_ptr<TModelIterator> annotations(getAnnotations());
  // The snapshot allows removal during the walk. Annotations go first, while the default property
  // object that stores the total still exists.
  while (annotations && annotations->hasMoreElements()) {
    TModelPtr<TObjectModel> held;
    held.Attach(annotations->nextElement());
    auto* annotation = dynamic_cast<TAnnotationModel*>(static_cast<TObjectModel*>(held));
    if (!annotation) continue;
    removeAnnotation(annotation);
    // held keeps the annotation alive through removal and destruction.
    annotation->destroy();
  }
  // Drops the snapshot's references, so that destroyed annotations nobody else holds go now,
  // before the page does.
  annotations.reset();
  // Unlinks the page from its content and takes the listener off it.
  setContent(nullptr, false);
  return TObjectModel::destroy();
}

// ---- TDividerModel ----

TDividerModel::TDividerModel(TDivider* divider) : TPageModel(divider) {}

TDivider* TDividerModel::getDBDivider() { return static_cast<TDivider*>(getDBPage()); }

DWORD TDividerModel::getColor() {
  tldata::ReadTransaction level;
  return getDBDivider()->getColor();
}

void TDividerModel::setColor(DWORD color) {
  // Both values live on the stack, so listeners may use them only during the event.
  TDoubleWord old(getColor());
  {
    tldata::UpdateTransaction level;
    getDBDivider()->setColor(color);
  }
  TDoubleWord now(color);
  firePropertyChange(T_SET_COLOR_PROPERTY, asValue(&old), asValue(&now));
}

int TDividerModel::copyInto(TObjectModel* target) {
  if (const int failed = TPageModel::copyInto(target)) return failed;
  // A target that is no divider gets the page's part and no colour; a null target is left alone as
  // well.
  if (auto* divider = dynamic_cast<TDividerModel*>(target)) divider->setColor(getColor());
  return 0;
}
