// TContentModel and TContentsBagModel: the content graph kept tidy, events passed on to super contents and pages, contents filed by URL.
#include "Data/Models/TContentModel.h"

#include <cstring>
#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Models/RelatedModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TContent.h"
#include "Data/TDBPtrArray.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TDBManager.h"
#include "Data/TPage.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TValueObject.h"

// Maintains a graph in which a content can have several super contents and can even reach itself,
// so the walks carry a path or a visited list to come to an end. Loops run over snapshots of
// models whose references are released afterwards, which lets the persistent lists change
// meanwhile. An event on a content passes to its super contents and pages before its own listeners
// hear it. A content that loses its last page and super content is destroyed, and this spreads
// down to sub contents nobody else uses. The bag files contents by URL and takes part in that
// destruction.
TLDATA_IMPLEMENT_MODEL_CLASS(TContentModel, TDispatchNodeRefModel, T_CONTENT_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TContentModel, TContent, T_CONTENT_MODEL_NAME);
TLDATA_IMPLEMENT_MODEL_CLASS(TContentsBagModel, TObjectModel, T_CONTENTS_BAG_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TContentsBagModel, TContentsBag, T_CONTENTS_BAG_MODEL_NAME);

namespace {

using tldata::releaseAll;
using tldata::snapshotOf;
using tldata::takeModels;

constexpr char kBagRoot[] = "ContentsBag Root";

// With a null out the result is released here, since nobody else would hold its reference. The
// answer is 0 for a result and 1 for none, whether or not out was given.
int toOut(TContentModel* result, TContentModel** out) {
  if (out) *out = result;
  else if (result) result->release();
  return result ? 0 : 1;
}

// The iterator is owned outright and not reference counted, so it is deleted where a content would
// be released.
int toOut(TModelIterator* result, TModelIterator** out) {
  if (out) *out = result;
  else delete result;
  return result ? 0 : 1;
}

bool contains(const std::vector<const void*>& path, const void* model) {
  for (const void* entry : path)
    if (entry == model) return true;
  return false;
}

// Two nulls do not count as equal, so an event without values still gets through. Texts are
// compared by their characters, the pointers of the other overload by address.
bool equalValues(const char* oldText, const char* newText) {
  return oldText && newText && std::strcmp(oldText, newText) == 0;
}
bool equalValues(void* oldValue, void* newValue) { return oldValue && oldValue == newValue; }

// The library's one bag; null without a library.
TContentsBagModel* theBag() {
  // The caller takes over the reference, as destroy does with Attach.
  TContentsBagModel* bag = nullptr;
  TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
  return bag;
}

// The contents that relay an event at this moment on this thread: a cycle of sub contents
// passes each event round it once.
thread_local std::vector<const void*> tRelaying;

}  // namespace

// ---- TContentModel ----

TContentModel::TContentModel(TContent* content) : TDispatchNodeRefModel(content) {}

TContent* TContentModel::getDBContent() { return static_cast<TContent*>(dbObject()); }

CString TContentModel::getUrl() {
  return tldata::readGuarded(CString(), [&] { return getDBContent()->getUrl(); });
}

// Unlike setMime, this announces nothing.
void TContentModel::setUrl(CString url) {
  tldata::updateGuarded([&] { getDBContent()->setUrl(url); });
}

CString TContentModel::getMime() {
  return tldata::readGuarded(CString(), [&] { return getDBContent()->getMime(); });
}

void TContentModel::setMime(CString mime) {
  // Read before the write, because the event needs the old text and relay drops an unforced event
  // whose two texts are equal.
  const CString old = getMime();
  tldata::updateGuarded([&] { getDBContent()->setMime(mime); });
  firePropertyChange(T_SET_MIME_PROPERTY, (LPCSTR)old, (LPCSTR)mime);
}

bool TContentModel::isIndexed() {
  bool indexed = false;
  // Without a default property object the content counts as not indexed.
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(false));
  if (defaults) defaults->getBool(kIndexedField, indexed);
  return indexed;
}

void TContentModel::setIndexed(bool indexed) {
  if (isIndexed() == indexed) return;
  // Stays false when there is no default property object to write to, and then no event follows.
  // The inner block ends the transaction level before listeners are told.
  bool written = false;
  {
    tldata::UpdateTransaction level;
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(getDefaultProperty(true));
    if (defaults) {
      defaults->putBool(kIndexedField, indexed);
      written = true;
    }
  }
  if (!written) return;
  // The early return has shown that the value differs, so the old one is the negation. Both
  // objects live on the stack: a listener must not keep their addresses after the call.
  TBoolean old(!indexed), now(indexed);
  firePropertyChange(T_SET_IS_INDEXED_PROPERTY, static_cast<void*>(&old), static_cast<void*>(&now));
}

// ---- pages ----

void TContentModel::addPage(TPageModel* page) {
  if (!page) return;
  tldata::updateGuarded([&] { getDBContent()->addPage(static_cast<TPage*>(page->dbObject())); });
}

void TContentModel::removePage(TPageModel* page) {
  if (!page) return;
  tldata::updateGuarded([&] { getDBContent()->removePage(static_cast<TPage*>(page->dbObject())); });
  // Being filed in the bag does not count as use, so letting go of the last page can destroy a
  // content the bag still holds. Callers must expect the content to be gone afterwards.
  if (!isUsedOutside(nullptr)) destroy();
}

TModelIterator* TContentModel::getPages() {
  return snapshotOf([&] { return getDBContent()->getPages(); });
}

int TContentModel::getPagesPtr(TModelIterator** out) { return toOut(getPages(), out); }

// Any page counts as use, and so does any super content other than except. With S as the single
// super content and no pages, the answer is false for S and true for null; with a second super
// content T it is true for S as well.
bool TContentModel::isUsedOutside(TContentModel* except) {
  return tldata::readGuarded(false, [&] {
    TContent* content = getDBContent();
    std::unique_ptr<TDBPtrArrayIterator> pages(content->getPages());
    if (pages && pages->hasMoreElements()) return true;
    // The persistent iterator yields persistent objects, so the exception is compared as one of
    // those and not as a model.
    const void* exceptObject = except ? except->dbObject() : nullptr;
    std::unique_ptr<TDBPtrArrayIterator> supers(content->getSuperContents());
    while (supers && supers->hasMoreElements())
      if (supers->nextElement() != exceptObject) return true;
    return false;
  });
}

// ---- sub and super contents ----

int TContentModel::addSubContent(TContentModel* sub) {
  // Returns 1 only when the persistent list took the sub content; null or a refusal gives 0 and no
  // event.
  if (!sub) return 0;
  bool added = false;
  {
    tldata::UpdateTransaction level;
    added = tldata::guarded(false, [&] { return getDBContent()->addSubContent(sub->getDBContent()); });
  }
  if (!added) return 0;
  firePropertyChange(T_ADD_SUB_CONTENT_PROPERTY, static_cast<void*>(nullptr), static_cast<void*>(sub));
  return 1;
}

int TContentModel::removeSubContent(TContentModel* sub) {
  if (!sub) return 0;
  bool removed = false;
  {
    tldata::UpdateTransaction level;
    removed = tldata::guarded(false, [&] { return getDBContent()->removeSubContent(sub->getDBContent()); });
  }
  // Nothing is announced when sub was not removed. Destroying a sub content that has become unused
  // is left to the caller.
  if (!removed) return 0;
  firePropertyChange(T_REMOVE_SUB_CONTENT_PROPERTY, static_cast<void*>(sub), static_cast<void*>(nullptr));
  return 1;
}

TModelIterator* TContentModel::getSubContents() {
  return snapshotOf([&] { return getDBContent()->getSubContents(); });
}

int TContentModel::getSubContentsPtr(TModelIterator** out) { return toOut(getSubContents(), out); }

TModelIterator* TContentModel::getSuperContents() {
  return snapshotOf([&] { return getDBContent()->getSuperContents(); });
}

int TContentModel::getSuperContentsPtr(TModelIterator** out) { return toOut(getSuperContents(), out); }

TContentModel* TContentModel::findContent(CString url) {
  std::vector<const void*> path;
  return findContent(url, path);
}

int TContentModel::findContentPtr(CString url, TContentModel** out) { return toOut(findContent(url), out); }

// Searches depth first, this content included, ignoring case. The path holds just the contents
// between the start and here: with A over B and B over A, the search in B skips A. A content
// shared by two branches may be searched once for each.
TContentModel* TContentModel::findContent(const CString& url, std::vector<const void*>& path) {
  if (contains(path, this)) return nullptr;
  if (getUrl().CompareNoCase(url) == 0) {
    // The caller's own reference, which outlives the release of the snapshot it was found in.
    addRef();
    return this;
  }
  path.push_back(this);
  TContentModel* found = nullptr;
  std::vector<TObjectModel*> subs = takeModels(getSubContents());
  for (TObjectModel* sub : subs) {
    if (contains(path, sub)) continue;
    found = static_cast<TContentModel*>(sub)->findContent(url, path);
    if (found) break;
  }
  releaseAll(subs);
  path.pop_back();
  return found;
}

// The return value only tells whether sub was given: 1 for null, otherwise 0 with the answer in
// found.
int TContentModel::hasSubContent(TContentModel* sub, bool& found) {
  found = false;
  if (!sub) return 1;
  std::vector<const void*> visited;
  found = hasSubContent(sub, visited);
  return 0;
}

// Entries stay in visited, unlike the path in findContent, so a content below two branches is
// expanded once. The match is tested before the visited list, so a content is found below itself
// when a cycle leads back to it.
bool TContentModel::hasSubContent(TContentModel* sub, std::vector<const void*>& visited) {
  visited.push_back(this);
  std::vector<TObjectModel*> subs = takeModels(getSubContents());
  bool found = false;
  for (TObjectModel* each : subs) {
    if (each == sub) found = true;
    else if (!contains(visited, each)) found = static_cast<TContentModel*>(each)->hasSubContent(sub, visited);
    if (found) break;
  }
  releaseAll(subs);
  return found;
}

// ---- events ----

template <class Value>
void TContentModel::relay(const char* name, Value oldValue, Value newValue, CObject* source, bool force) {
  if (!force && equalValues(oldValue, newValue)) return;
  // Set where the event starts and passed on unchanged, so listeners further up still learn which
  // content it came from.
  if (!source) source = this;
  // With A and B each a sub content of the other, an event on B goes to A, which offers it to B
  // again, and that call ends here. A's listeners are then told, and B's when the outer call
  // finishes.
  if (contains(tRelaying, this)) return;
  tRelaying.push_back(this);
  std::vector<TObjectModel*> supers = takeModels(getSuperContents());
  for (TObjectModel* super : supers) super->firePropertyChange(name, oldValue, newValue, source, force);
  releaseAll(supers);
  std::vector<TObjectModel*> pages = takeModels(getPages());
  for (TObjectModel* page : pages) page->firePropertyChange(name, oldValue, newValue, source, force);
  releaseAll(pages);
  // Taken off before the own listeners run, so an event that one of them fires on this content is
  // relayed again.
  tRelaying.pop_back();
  // The qualified call reaches the listeners directly; an unqualified one would come back into
  // relay.
  TObjectModel::firePropertyChange(name, oldValue, newValue, source, force);
}

void TContentModel::firePropertyChange(const char* name, const char* oldText, const char* newText, CObject* source,
                                       bool force) {
  relay(name, oldText, newText, source, force);
}

void TContentModel::firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source,
                                       bool force) {
  relay(name, oldValue, newValue, source, force);
}

// ---- destruction ----

int TContentModel::destroy() {
  // A content that goes leaves no pointer to itself behind: its super contents let it go
  // before the bag is asked (which refuses a content that is still a sub content).
  std::vector<TObjectModel*> supers = takeModels(getSuperContents());
  for (TObjectModel* super : supers) static_cast<TContentModel*>(super)->removeSubContent(this);
  releaseAll(supers);

  TModelPtr<TContentsBagModel> bag;
  bag.Attach(theBag());
  // removeContent refuses a content that pages still show, and takeOut then unfiles it regardless.
  // When it accepts, it calls destroy on this content again, but by then the bag no longer holds
  // it, so the recursion stops at this test.
  if (bag && bag->holds(this) && !bag->removeContent(this)) bag->takeOut(this);

  std::vector<TObjectModel*> subs = takeModels(getSubContents());
  for (TObjectModel* each : subs) {
    auto* sub = static_cast<TContentModel*>(each);
    // Detached first, since otherwise this content would still count as a super content of sub and
    // keep it alive. A sub content with a page or another super content survives.
    removeSubContent(sub);
    if (!sub->isUsedOutside(nullptr)) sub->destroy();
  }
  releaseAll(subs);
  return TDispatchNodeRefModel::destroy();
}

// ---- TContentsBagModel ----

TContentsBagModel::TContentsBagModel(TContentsBag* bag) : TObjectModel(bag) {}

TContentsBag* TContentsBagModel::getDBContentsBag() { return static_cast<TContentsBag*>(dbObject()); }

TModelIterator* TContentsBagModel::getContents() {
  return snapshotOf([&] { return getDBContentsBag()->getContents(); });
}

TContentModel* TContentsBagModel::findContent(CString key) {
  return tldata::readModel<TContentModel>(T_CONTENT_MODEL_NAME, [&] { return getDBContentsBag()->findContent(key); });
}

TContentModel* TContentsBagModel::getContentForUrl(CString url) {
  // Lookup and storage use the same normalised text, so different spellings that normalise alike
  // lead to one content.
  const CString key = TPelinorUrl(url, 0).extendedUrlString(true);
  if (TContentModel* found = findContent(key)) return found;
  // Creating the content, giving it its URL and filing it happen within one level.
  tldata::UpdateTransaction level;
  TContentModel* content = nullptr;
  if (!TMetaManager::createModelInstance(T_CONTENT_MODEL_NAME, &content, false)) return nullptr;
  content->setUrl(key);
  addContent(content);
  return content;
}

int TContentsBagModel::findEquivalentContents(CString url, TPtrArray* set) {
  const TUrl sought(url);
  std::vector<TObjectModel*> contents = takeModels(getContents());
  for (TObjectModel* each : contents) {
    // A match keeps its snapshot reference, which passes to the owner of the array; the others are
    // released here. With a null set, nothing is collected and all are released.
    if (set && sought.equals((LPCSTR) static_cast<TContentModel*>(each)->getUrl())) set->add(each);
    else each->release();
  }
  return 0;
}

bool TContentsBagModel::holds(TContentModel* content) {
  return tldata::readGuarded(false, [&] { return getDBContentsBag()->containsContent(content->getDBContent()); });
}

// Only unfiles and announces: it neither asks whether the content is in use nor touches its sub
// contents. removeContent does both.
bool TContentsBagModel::takeOut(TContentModel* content) {
  bool removed = false;
  {
    tldata::UpdateTransaction level;
    removed = tldata::guarded(false, [&] { return getDBContentsBag()->removeContent(content->getDBContent()); });
  }
  if (removed) firePropertyChange(T_REMOVE_CONTENT_PROPERTY, static_cast<void*>(content), static_cast<void*>(nullptr));
  return removed;
}

bool TContentsBagModel::addContent(TContentModel* content) {
  std::vector<const void*> walked;
  return addContent(content, walked);
}

bool TContentsBagModel::addContent(TContentModel* content, std::vector<const void*>& walked) {
  if (!content) return false;
  // Recorded before the sub contents are visited, so a cycle leading back here does not file this
  // content again.
  walked.push_back(content);
  bool added = false;
  {
    tldata::UpdateTransaction level;
    added = tldata::guarded(false, [&] { return getDBContentsBag()->addContent(content->getDBContent()); });
    // Sub contents are walked even when the bag did not add the content itself. Their events fire
    // inside this level, before the content's own, which waits until the level has ended.
    std::vector<TObjectModel*> subs = takeModels(content->getSubContents());
    for (TObjectModel* each : subs) {
      auto* sub = static_cast<TContentModel*>(each);
      TModelPtr<TContentModel> first;
      // Looks for the first content with this URL, starting at content itself. If X and Y below it
      // have the same URL and X comes first, X finds itself and is filed, while Y finds X and is
      // destroyed as a duplicate.
      first.Attach(content->findContent(sub->getUrl()));
      if (first && first != sub) sub->destroy();
      else if (!contains(walked, sub)) addContent(sub, walked);
    }
    releaseAll(subs);
  }
  if (added) firePropertyChange(T_ADD_CONTENT_PROPERTY, static_cast<void*>(nullptr), static_cast<void*>(content));
  return added;
}

bool TContentsBagModel::removeContent(TContentModel* content) {
  if (!content || !holds(content)) return false;
  // A content shown on a page or held by a super content stays filed, and its sub contents stay
  // attached.
  if (content->isUsedOutside(nullptr)) return false;
  tldata::UpdateTransaction level;
  // Has to come before destroy, which would otherwise find the content still in the bag and call
  // back into this method.
  const bool removed = takeOut(content);
  std::vector<TObjectModel*> subs = takeModels(content->getSubContents());
  for (TObjectModel* each : subs) {
    auto* sub = static_cast<TContentModel*>(each);
    // Detached before the recursive call, which would otherwise refuse sub because content still
    // holds it. If a page or another super content uses sub, it stays in the bag and merely loses
    // this link.
    content->removeSubContent(sub);
    removeContent(sub);
  }
  releaseAll(subs);
  content->destroy();
  return removed;
}

int TContentsBagModel::destroy() {
  // The contents go while the bag still exists, because destroying a content looks for it in the
  // bag and unfiles it there.
  tldata::destroyAll(getContents());
  tldata::destroyRootHolding(kBagRoot, getDBObject());
  return TObjectModel::destroy();
}
