// TMetaManager: the managers by model name, built on first demand, and the services over all of them.
#include "Data/Models/TMetaManager.h"

#include <vector>

#include "Data/Models/DBObjectCreator.h"
#include "Data/Models/TManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TObjectModel.h"
#include "Data/TAnnotation.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TContent.h"
#include "Data/TContextObject.h"
#include "Data/TDispatchNode.h"
#include "Data/TGenericContainer.h"
#include "Data/TMediaLibrary.h"
#include "Data/TMediumShellLink.h"
#include "Data/TPage.h"
#include "Data/TPropertyObject.h"
#include "Data/TSubscription.h"
#include "Os/Utils/TLocker.h"
#include "Platform/Mfc/Collections.h"

namespace {

// Kept to the end of the process: models released late still find their lock.
TLocker& metaLock() {
  static TLocker* lock = new TLocker;
  return *lock;
}

// Use it only under the meta lock. The map is never deleted, so it outlasts static destruction; 10
// is its allocation block size and no limit on the number of managers.
CMapStringToPtr& table() {
  static CMapStringToPtr* managers = new CMapStringToPtr(10);
  return *managers;
}

// The manager a model name stands for, in the order the names are compared.
struct ManagerKind {
  const char* modelName;
  // Decides the class in initTableEntry: a name here makes a TRootManager, null a TTypedManager.
  const char* rootName;  // null for a typed manager
  TDBObjectCreator creator;
};

const ManagerKind kManagers[] = {
    {T_MEDIA_CASE_MODEL_NAME, nullptr, &tldata::createDBObject<TMediaCase>},
    {T_MEDIA_LIBRARY_MODEL_NAME, "MediaLibrary Root", &tldata::createDBObject<TMediaLibrary>},
    {T_MEDIA_SHELF_MODEL_NAME, nullptr, &tldata::createDBObject<TMediaShelf>},
    {T_BOOK_MODEL_NAME, nullptr, &tldata::createDBObject<TBook>},
    {T_BOOK_ALIAS_MODEL_NAME, nullptr, &tldata::createDBObject<TBookAlias>},
    {T_CHAPTER_MODEL_NAME, nullptr, &tldata::createDBObject<TChapter>},
    {T_DIVIDER_MODEL_NAME, nullptr, &tldata::createDBObject<TDivider>},
    {T_INDEX_MODEL_NAME, nullptr, &tldata::createDBObject<TIndex>},
    {T_PAGE_MODEL_NAME, nullptr, &tldata::createDBObject<TPage>},
    {T_SUBSCRIPTION_MODEL_NAME, nullptr, &tldata::createDBObject<TSubscription>},
    {T_SUMMARY_MODEL_NAME, nullptr, &tldata::createDBObject<TSummary>},
    {T_BOOKMARK_MODEL_NAME, nullptr, &tldata::createDBObject<TBookmark>},
    {T_KEYWORD_MODEL_NAME, nullptr, &tldata::createDBObject<TKeyword>},
    {T_KEYWORDS_STICKER_MODEL_NAME, nullptr, &tldata::createDBObject<TKeywordsSticker>},
    {T_HIGHLIGHTER_MODEL_NAME, nullptr, &tldata::createDBObject<THighlighter>},
    {T_STICKER_MODEL_NAME, nullptr, &tldata::createDBObject<TSticker>},
    {T_ANNOTATIONS_BAG_MODEL_NAME, "AnnotationsBag Root", &tldata::createDBObject<TAnnotationsBag>},
    {T_CONTENT_MODEL_NAME, nullptr, &tldata::createDBObject<TContent>},
    {T_CONTENTS_BAG_MODEL_NAME, "ContentsBag Root", &tldata::createDBObject<TContentsBag>},
    {T_PROPERTY_OBJECT_MODEL_NAME, nullptr, &tldata::createDBObject<TPropertyObject>},
    {T_CONTEXT_MODEL_NAME, "Context Object", &tldata::createDBObject<TContextObject>},
    {T_MEDIUM_SHELL_LINKS_STORE_MODEL_NAME, "MediumShellLinksStore Root", &tldata::createDBObject<TMediumShellLinksStore>},
    {T_MEDIUM_SHELL_LINK_MODEL_NAME, nullptr, &tldata::createDBObject<TMediumShellLink>},
    // Without a manager of their own, the nodes that contents, media and containers refer to
    // would have no model: they could be neither read, copied nor destroyed through one.
    {T_DISPATCH_NODE_MODEL_NAME, nullptr, &tldata::createDBObject<TDispatchNode>},
};

// Persistent class name and model name.
struct NamePair {
  const char* className;
  const char* modelName;
};

// Independent of kManagers: a class may have a name pair and still no manager. "TMedium"
// translates to T_MEDIUM_MODEL_NAME, for which kManagers has no row, so getMgrFromDbName gives
// null for it.
const NamePair kNames[] = {
    {"TGenericContainer", T_GENERIC_CONTAINER_MODEL_NAME},
    {"TMediaCase", T_MEDIA_CASE_MODEL_NAME},
    {"TMediaContainer", T_MEDIA_CONTAINER_MODEL_NAME},
    {"TMediaLibrary", T_MEDIA_LIBRARY_MODEL_NAME},
    {"TMediaShelf", T_MEDIA_SHELF_MODEL_NAME},
    {"TMedium", T_MEDIUM_MODEL_NAME},
    {"TBook", T_BOOK_MODEL_NAME},
    {"TBookAlias", T_BOOK_ALIAS_MODEL_NAME},
    {"TChapter", T_CHAPTER_MODEL_NAME},
    {"TDivider", T_DIVIDER_MODEL_NAME},
    {"TIndex", T_INDEX_MODEL_NAME},
    {"TPage", T_PAGE_MODEL_NAME},
    {"TSubscription", T_SUBSCRIPTION_MODEL_NAME},
    {"TSummary", T_SUMMARY_MODEL_NAME},
    {"TAnnotation", T_ANNOTATION_MODEL_NAME},
    {"TBookmark", T_BOOKMARK_MODEL_NAME},
    {"TKeyword", T_KEYWORD_MODEL_NAME},
    {"TKeywordsSticker", T_KEYWORDS_STICKER_MODEL_NAME},
    {"THighlighter", T_HIGHLIGHTER_MODEL_NAME},
    {"TSticker", T_STICKER_MODEL_NAME},
    {"TContent", T_CONTENT_MODEL_NAME},
    {"TContentsBag", T_CONTENTS_BAG_MODEL_NAME},
    {"TPropertyObject", T_PROPERTY_OBJECT_MODEL_NAME},
    {"TDispatchNode", T_DISPATCH_NODE_MODEL_NAME},
    {"TContextObject", T_CONTEXT_MODEL_NAME},
    {"TMediumShellLink", T_MEDIUM_SHELL_LINK_MODEL_NAME},
};

// Must never become a model name: getMgrFromDbName passes it on unchecked and relies on the lookup
// to fail.
constexpr char kNoName[] = "error";

// A full flush running on this thread: a model's write that begins a new engine transaction
// asks for one again through the library's transaction listener.
thread_local bool tFlushing = false;

// Every manager of the table, in the table's order.
std::vector<TManager*> managers() {
  // The pointers are copied so that a manager built while a caller loops cannot disturb the walk;
  // it is simply not part of that round. The caller must hold the meta lock for as long as it uses
  // them, since cleanAll deletes the managers.
  std::vector<TManager*> all;
  CMapStringToPtr& map = table();
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString name;
    void* manager = nullptr;
    map.GetNextAssoc(pos, name, manager);
    all.push_back(static_cast<TManager*>(manager));
  }
  return all;
}

}  // namespace

TLocker* TMetaManager::getLock() { return &metaLock(); }

// Expects the meta lock held and the name absent from the table: SetAt would replace an existing
// entry, and models registered with the old manager would no longer be found through it.
TManager* TMetaManager::initTableEntry(const CString& modelName) {
  for (const ManagerKind& kind : kManagers) {
    if (modelName != kind.modelName) continue;
    // The cast gives both branches one type; the two manager classes have no common pointer type
    // without it.
    TManager* manager = kind.rootName ? static_cast<TManager*>(new TRootManager(kind.modelName, kind.rootName, kind.creator))
                                      : new TTypedManager(kind.modelName, kind.creator);
    table().SetAt(modelName, manager);
    return manager;
  }
  return nullptr;
}

TManager* TMetaManager::getMgrFromModelName(CString modelName) {
  // Lookup and creation share one hold of the lock, so two threads asking for the same name cannot
  // build two managers.
  TLockerGuard hold(&metaLock());
  void* found = nullptr;
  if (table().Lookup(modelName, found)) return static_cast<TManager*>(found);
  return initTableEntry(modelName);
}

TManager* TMetaManager::getMgrFromDbName(CString className) {
  TLockerGuard hold(&metaLock());
  // The called method takes the lock again, which works because it is recursive.
  return getMgrFromModelName(getModelNameFromDbName(className));
}

TObjectModel* TMetaManager::createModelInstance(CString modelName, bool createNew) {
  TLockerGuard hold(&metaLock());
  TManager* manager = getMgrFromModelName(modelName);
  return manager ? manager->createModel(createNew) : nullptr;
}

bool TMetaManager::createModelInstance(CString modelName, TObjectModel** out, bool createNew) {
  TObjectModel* model = createModelInstance(modelName, createNew);
  // Without an out parameter nobody would own the new reference, so it is released at once and the
  // result only tells whether a model could be had.
  if (out) *out = model;
  else if (model) model->release();
  return model != nullptr;
}

// Serves the template in the header, where TObjectModel is only declared and its release cannot be
// called.
void TMetaManager::releaseModel(TObjectModel* model) { model->release(); }

int TMetaManager::setModelCachedDataModified(TObjectModel* model) {
  if (!model) return 1;
  TLockerGuard hold(&metaLock());
  TManager* manager = getMgrFromModelName(model->getModelName());
  return manager ? manager->setCachedDataModified(model) : 1;
}

int TMetaManager::flushCachedData() {
  TLockerGuard hold(&metaLock());
  // The recursive lock lets the same thread in again, so it cannot stop a nested flush; this flag
  // does. Another thread waits at the lock, then finds its own flag false and runs a full flush.
  if (tFlushing) return 0;
  tFlushing = true;
  int result = 0;
  try {
    for (TManager* manager : managers()) {
      const int flushed = manager->flushAllCachedData();
      // A failure does not stop the round, so the remaining managers still write their models.
      // Results 0, 3, 0, 5 give 5, and 3, 0 give 3.
      if (flushed != 0) result = flushed;
    }
  } catch (...) {
    // Left set, the flag would make every later full flush on this thread answer 0 without writing
    // anything.
    tFlushing = false;
    throw;
  }
  tFlushing = false;
  return result;
}

int TMetaManager::flushCachedData(TObjectModel* model) {
  if (!model) return 1;
  TLockerGuard hold(&metaLock());
  TManager* manager = getMgrFromModelName(model->getModelName());
  return manager ? manager->flushCachedData(model) : 1;
}

bool TMetaManager::checkModelPointerValidity(const void* pointer) {
  if (!pointer) return false;
  TLockerGuard hold(&metaLock());
  // Only compares against what the managers have registered. The answer describes the moment of
  // the lock: a caller that goes on to use the model should hold getLock() around both the test
  // and the use.
  for (TManager* manager : managers())
    if (manager->isModelRegistered(pointer)) return true;
  return false;
}

void TMetaManager::cleanAll() {
  TLockerGuard hold(&metaLock());
  CMapStringToPtr& map = table();
  // Names already dealt with. If a destructor causes a manager to be built again under its own
  // name, deleting that one too could repeat without end. With A and B, where deleting A brings A
  // back, the walk restarts, passes over A, deletes B, restarts, passes over A again and ends.
  std::vector<CString> handled;
  auto wasHandled = [&](const CString& name) {
    for (const CString& done : handled)
      if (done == name) return true;
    return false;
  };
  // A manager's destructor may touch the table: start again from its beginning after each.
  POSITION pos = map.GetStartPosition();
  while (pos) {
    CString name;
    void* manager = nullptr;
    map.GetNextAssoc(pos, name, manager);
    // GetNextAssoc has already moved pos on, so this goes to the next entry, or ends the loop
    // after the last.
    if (wasHandled(name)) continue;
    handled.push_back(name);
    // Removed before the delete, so a lookup made from the destructor cannot find the manager that
    // is being destroyed. The name is a local copy and outlives its entry.
    map.RemoveKey(name);
    delete static_cast<TManager*>(manager);
    // The old position cannot be trusted after the removal and whatever the destructor did to the
    // map.
    pos = map.GetStartPosition();
  }
  map.RemoveAll();
}

CString TMetaManager::getModelNameFromDbName(CString className) {
  for (const NamePair& pair : kNames)
    if (className == pair.className) return CString(pair.modelName);
  return CString(kNoName);
}

CString TMetaManager::getDbNameFromModelName(CString modelName) {
  for (const NamePair& pair : kNames)
    if (modelName == pair.modelName) return CString(pair.className);
  return CString(kNoName);
}
