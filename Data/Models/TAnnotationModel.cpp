// The annotation models: page, colour, text and content URL of every mark, and the fields of each kind.
#include "Data/Models/TAnnotationModel.h"

#include <memory>

#include "Data/FaultScope.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TAnnotationsBagModel.h"
#include "Data/Models/TKeywordModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TAnnotation.h"
#include "Data/TDBPtrArray.h"
#include "Data/TPage.h"

// Gives the user interface counted models over the stored marks: bookmarks, highlighters, stickers
// and keyword stickers. Getters read the stored object inside a read level; the setters of stored
// fields write inside an update level, close it, and then fire a property change with the old and
// new value. The content URL is the exception, as it lives in the annotation's default property
// object. Copying runs down the class chain, each class calling its base first and then adding its
// own fields through the target's setters, so a copy fires events as well.
TLDATA_IMPLEMENT_MODEL_CLASS(TAnnotationModel, TObjectModel, T_ANNOTATION_MODEL_NAME)
TLDATA_IMPLEMENT_MODEL_CLASS(TBookmarkModel, TAnnotationModel, T_BOOKMARK_MODEL_NAME)
TLDATA_IMPLEMENT_MODEL_CLASS(THighlighterModel, TAnnotationModel, T_HIGHLIGHTER_MODEL_NAME)
TLDATA_IMPLEMENT_MODEL_CLASS(TStickerModel, TAnnotationModel, T_STICKER_MODEL_NAME)
TLDATA_IMPLEMENT_MODEL_CLASS(TKeywordsStickerModel, TStickerModel, T_KEYWORDS_STICKER_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TAnnotationModel, TAnnotation, T_ANNOTATION_MODEL_NAME);
TLDATA_REGISTER_MODEL_CLASS(TBookmarkModel, TBookmark, T_BOOKMARK_MODEL_NAME);
TLDATA_REGISTER_MODEL_CLASS(THighlighterModel, THighlighter, T_HIGHLIGHTER_MODEL_NAME);
TLDATA_REGISTER_MODEL_CLASS(TStickerModel, TSticker, T_STICKER_MODEL_NAME);
TLDATA_REGISTER_MODEL_CLASS(TKeywordsStickerModel, TKeywordsSticker, T_KEYWORDS_STICKER_MODEL_NAME);

namespace {

// Going through CObject* fixes which address listeners receive: they must cast the void pointer
// back to CObject* before going to a derived class. Null stays null.
void* asValue(CObject* object) { return static_cast<void*>(object); }

// Writes an integer field of the persistent object that object() gives, when it differs, and
// then fires event with the old and new value; an equal value changes and fires nothing.
template <class DB, class Object>
void setIntegerField(TObjectModel* model, Object object, int (DB::*get)(), void (DB::*set)(int), int value,
                     const char* event) {
  // Kept outside the block because the event needs it after the update level has closed.
  int old = 0;
  {
    tldata::UpdateTransaction level;
    // The object is fetched through the callable here, so that the access to it falls inside the
    // level.
    DB* stored = object();
    old = (stored->*get)();
    // Writing 5 over 5 leaves here: the level closes, nothing is written and no event is fired.
    if (old == value) return;
    (stored->*set)(value);
  }
  // These values live on the stack, so a listener may use the pointers only during the call and
  // must copy what it wants to keep.
  TInteger oldValue(old), newValue(value);
  model->firePropertyChange(event, asValue(&oldValue), asValue(&newValue));
}

// Writes a pair of fields and fires event with the point before and the point read back, also
// when nothing changed.
template <class Object>
void setPointField(TObjectModel* model, Object object, TPoint (TSticker::*get)(), void (TSticker::*set)(int, int), int x,
                   int y, const char* event) {
  TPoint old, now;
  {
    tldata::UpdateTransaction level;
    TSticker* stored = object();
    old = (stored->*get)();
    (stored->*set)(x, y);
    // Read back instead of built from x and y, so the event carries what the object really holds
    // after the write.
    now = (stored->*get)();
  }
  model->firePropertyChange(event, asValue(&old), asValue(&now));
}

}  // namespace

// ---- TAnnotationModel ----

TAnnotationModel::TAnnotationModel(TAnnotation* object) : TObjectModel(object) {}

// The cast is unchecked and relies on the constructor, which accepts only a TAnnotation. The
// getters of the derived classes rest on the same rule.
TAnnotation* TAnnotationModel::getDBAnnotation() { return static_cast<TAnnotation*>(dbObject()); }

// The caller receives a reference to release, or null when the annotation has no page.
TPageModel* TAnnotationModel::getPage() {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TPageModel>(getDBAnnotation()->getPage(), T_PAGE_MODEL_NAME);
}

void TAnnotationModel::setPage(TPageModel* page) {
  // Holds the reference to the former page until the event has been fired, so the pointer given to
  // listeners stays valid.
  TModelPtr<TPageModel> old;
  {
    tldata::UpdateTransaction level;
    // Must come before the stored page is replaced, or the event would report the new page as the
    // old one.
    old.Attach(getPage());
    // A null page is allowed and takes the annotation off its page; copyInto uses this.
    TPage* stored = page ? static_cast<TPage*>(page->getDBObject()) : nullptr;
    getDBAnnotation()->setPage(stored);
  }
  firePropertyChange(T_SET_PAGE_PROPERTY, asValue(old), asValue(page));
}

// The URL is a string of the default property object, not a field of the annotation. Without such
// an object the result is empty.
CString TAnnotationModel::getContentUrl() {
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(true));
  CString url;
  if (defaults) defaults->getString(kContentUrlField, url);
  return url;
}

void TAnnotationModel::setContentUrl(CString url) {
  // An empty URL is ignored, so this method cannot clear one that is set.
  if (url.IsEmpty()) return;
  // Read before putString overwrites it, since the event needs the former URL.
  const CString old = getContentUrl();
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(true));
  if (!defaults) return;
  defaults->putString(kContentUrlField, url);
  firePropertyChange(T_SET_CONTENT_PROPERTY, (LPCSTR)old, (LPCSTR)url);
}

DWORD TAnnotationModel::getColor() {
  tldata::ReadTransaction level;
  return getDBAnnotation()->getColor();
}

// Unlike the integer fields, the colour is written and the event fired even when the value is the
// same.
void TAnnotationModel::setColor(DWORD color) {
  DWORD old = 0;
  {
    tldata::UpdateTransaction level;
    TAnnotation* annotation = getDBAnnotation();
    old = annotation->getColor();
    annotation->setColor(color);
  }
  TDoubleWord oldValue(old), newValue(color);
  firePropertyChange(T_SET_COLOR_PROPERTY, asValue(&oldValue), asValue(&newValue));
}

CString TAnnotationModel::getTextContent() {
  tldata::ReadTransaction level;
  return getDBAnnotation()->getTextContent();
}

// Old and new text go to listeners as character pointers into local strings, valid only during the
// call. An equal text fires too.
void TAnnotationModel::setTextContent(CString text) {
  CString old;
  {
    tldata::UpdateTransaction level;
    TAnnotation* annotation = getDBAnnotation();
    old = annotation->getTextContent();
    annotation->setTextContent(text);
  }
  firePropertyChange(T_SET_TEXT_CONTENT_PROPERTY, (LPCSTR)old, (LPCSTR)text);
}

bool TAnnotationModel::containsText(CString text, bool caseSensitive) {
  // An empty search text matches every annotation, even one without text.
  if (text.IsEmpty()) return true;
  CString content = getTextContent();
  // Both sides are lowered: "note" is found in "Red Note" at index 4, while a case-sensitive
  // search gives -1 and false. text is a by-value copy, so the caller's string does not change.
  if (!caseSensitive) {
    content.MakeLower();
    text.MakeLower();
  }
  return content.Find(text) >= 0;
}

// A non-zero result of the base class ends the copy and is passed on unchanged; the derived
// classes follow the same rule.
int TAnnotationModel::copyInto(TObjectModel* target) {
  const int inherited = TObjectModel::copyInto(target);
  if (inherited != 0) return inherited;
  auto* copy = dynamic_cast<TAnnotationModel*>(target);
  // A target of another kind is no error: it has received the inherited part and the result is 0.
  if (!copy) return 0;
  // The copy starts without a page, so it does not point to the page of the original; whoever made
  // it has to place it.
  copy->setPage(nullptr);
  copy->setColor(getColor());
  copy->setTextContent(getTextContent());
  return 0;
}

int TAnnotationModel::destroy() {
  {
    // The annotation leaves the bag while its stored object still exists, and this level closes
    // before the base class destroys that object. The bag pointer is declared after the level, so
    // it is released first.
    tldata::UpdateTransaction level;
    TModelPtr<TAnnotationsBagModel> bag;
    // When no bag model can be had, the removal is skipped and the destruction goes on.
    if (TMetaManager::createModelInstance(T_ANNOTATIONS_BAG_MODEL_NAME, &bag, false)) bag->removeAnnotation(this);
  }
  return TObjectModel::destroy();
}

// ---- TBookmarkModel ----

TBookmarkModel::TBookmarkModel(TBookmark* object) : TAnnotationModel(object) {}

TBookmark* TBookmarkModel::getDBBookmark() { return static_cast<TBookmark*>(dbObject()); }

int TBookmarkModel::getHorizontalPos() {
  tldata::ReadTransaction level;
  return getDBBookmark()->getHorizontalPos();
}

void TBookmarkModel::setHorizontalPos(int position) {
  // The lambda defers fetching the bookmark until setIntegerField has opened its level. An equal
  // position fires nothing.
  setIntegerField(this, [this] { return getDBBookmark(); }, &TBookmark::getHorizontalPos, &TBookmark::setHorizontalPos,
                  position, T_SET_HORIZONTAL_POS_PROPERTY);
}

int TBookmarkModel::copyInto(TObjectModel* target) {
  const int inherited = TAnnotationModel::copyInto(target);
  if (inherited != 0) return inherited;
  if (auto* copy = dynamic_cast<TBookmarkModel*>(target)) copy->setHorizontalPos(getHorizontalPos());
  return 0;
}

// ---- THighlighterModel ----

THighlighterModel::THighlighterModel(THighlighter* object) : TAnnotationModel(object) {}

THighlighter* THighlighterModel::getDBHighlighter() { return static_cast<THighlighter*>(dbObject()); }

int THighlighterModel::getIndexBegin() {
  tldata::ReadTransaction level;
  return getDBHighlighter()->getIndexBegin();
}

int THighlighterModel::getIndexEnd() {
  tldata::ReadTransaction level;
  return getDBHighlighter()->getIndexEnd();
}

// The two ends are written by separate calls, each with its own level and event. Moving 2 to 5
// onto 8 to 10 by setting the begin first shows listeners 8 to 5 for a moment, so they must not
// count on order between the two events.
void THighlighterModel::setIndexBegin(int index) {
  setIntegerField(this, [this] { return getDBHighlighter(); }, &THighlighter::getIndexBegin, &THighlighter::setIndexBegin,
                  index, T_SET_INDEX_BEGIN_PROPERTY);
}

void THighlighterModel::setIndexEnd(int index) {
  setIntegerField(this, [this] { return getDBHighlighter(); }, &THighlighter::getIndexEnd, &THighlighter::setIndexEnd,
                  index, T_SET_INDEX_END_PROPERTY);
}

int THighlighterModel::copyInto(TObjectModel* target) {
  const int inherited = TAnnotationModel::copyInto(target);
  if (inherited != 0) return inherited;
  auto* copy = dynamic_cast<THighlighterModel*>(target);
  if (!copy) return 0;
  // Goes through the setters, so an index that already equals the target's fires no event.
  copy->setIndexBegin(getIndexBegin());
  copy->setIndexEnd(getIndexEnd());
  return 0;
}

// ---- TStickerModel ----

TStickerModel::TStickerModel(TSticker* object) : TAnnotationModel(object) {}

TSticker* TStickerModel::getDBSticker() { return static_cast<TSticker*>(dbObject()); }

TPoint TStickerModel::getPosition() {
  tldata::ReadTransaction level;
  return getDBSticker()->getPosition();
}

TPoint TStickerModel::getSize() {
  tldata::ReadTransaction level;
  return getDBSticker()->getSize();
}

// Both coordinates are written in one level and reported by one event: a move from (10, 20) to
// (30, 20) carries the two whole points. The event is fired even when the position stays the same.
void TStickerModel::setPosition(int x, int y) {
  setPointField(this, [this] { return getDBSticker(); }, &TSticker::getPosition, &TSticker::setPosition, x, y,
                T_SET_POSITION_PROPERTY);
}

void TStickerModel::setSize(int width, int height) {
  setPointField(this, [this] { return getDBSticker(); }, &TSticker::getSize, &TSticker::setSize, width, height,
                T_SET_SIZE_PROPERTY);
}

int TStickerModel::copyInto(TObjectModel* target) {
  const int inherited = TAnnotationModel::copyInto(target);
  if (inherited != 0) return inherited;
  auto* copy = dynamic_cast<TStickerModel*>(target);
  if (!copy) return 0;
  // Both points are read from the source before the target is written, so sticker copying takes
  // two reads and two writes, each in its own level.
  const TPoint position = getPosition();
  const TPoint size = getSize();
  copy->setPosition(position.x, position.y);
  copy->setSize(size.x, size.y);
  return 0;
}

// ---- TKeywordsStickerModel ----

TKeywordsStickerModel::TKeywordsStickerModel(TKeywordsSticker* object) : TStickerModel(object) {}

TKeywordsSticker* TKeywordsStickerModel::getDBKeywordsSticker() {
  return static_cast<TKeywordsSticker*>(dbObject());
}

// The snapshot is made while the read level is open and takes over the raw iterator. The caller
// deletes the result, which is null when the sticker has no keyword list.
TModelIterator* TKeywordsStickerModel::getKeywords() {
  tldata::ReadTransaction level;
  TDBPtrArrayIterator* keywords = getDBKeywordsSticker()->getKeywords();
  return keywords ? new TModelIterator(keywords, true) : nullptr;
}

void TKeywordsStickerModel::addKeyword(TKeywordModel* keyword) {
  if (!keyword) return;
  {
    tldata::UpdateTransaction level;
    getDBKeywordsSticker()->addKeyword(keyword->getDBKeyword());
  }
  // A null old value marks an addition; removeKeyword fires with the keyword as old value and null
  // as new. The event is fired whatever the stored sticker did with the call.
  firePropertyChange(T_ADD_KEYWORD_PROPERTY, static_cast<void*>(nullptr), asValue(keyword));
}

void TKeywordsStickerModel::removeKeyword(TKeywordModel* keyword) {
  if (!keyword) return;
  {
    tldata::UpdateTransaction level;
    getDBKeywordsSticker()->removeKeyword(keyword->getDBKeyword());
  }
  firePropertyChange(T_REMOVE_KEYWORD_PROPERTY, asValue(keyword), static_cast<void*>(nullptr));
}

int TKeywordsStickerModel::copyInto(TObjectModel* target) {
  const int inherited = TStickerModel::copyInto(target);
  if (inherited != 0) return inherited;
  auto* copy = dynamic_cast<TKeywordsStickerModel*>(target);
  if (!copy) return 0;
  // The smart pointer deletes the snapshot on every way out, including the early return below. It
  // is null for a sticker without a list, which the loop condition checks.
  std::unique_ptr<TModelIterator> keywords(getKeywords());
  while (keywords && keywords->hasMoreElements()) {
    TModelPtr<TObjectModel> keyword;
    // Attach takes over the reference that nextElement gives, so each keyword is released at the
    // end of its turn.
    keyword.Attach(keywords->nextElement());
    if (!keyword) continue;
    TModelPtr<TObjectModel> clone;
    // Keywords are cloned rather than shared, so the copy refers to keyword objects of its own.
    const int result = keyword->clone(&clone);
    // Stops at the first failure without undoing anything: if the second of three clones fails,
    // the copy keeps the first keyword and the caller gets the error code.
    if (result != 0) return result;
    // The cast is unchecked and holds only as long as the list contains nothing but keywords and a
    // clone is of its original's kind.
    copy->addKeyword(static_cast<TKeywordModel*>(static_cast<TObjectModel*>(clone)));
  }
  return 0;
}
