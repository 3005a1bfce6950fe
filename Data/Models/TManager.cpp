// TManager and the typed and root managers: models made, found and registered one per persistent object.
#include "Data/Models/TManager.h"

#include <memory>

#include "Collections/TIterator.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelTable.h"
#include "Data/Models/TModifiedModelSet.h"
#include "Data/Models/TObjectModel.h"
#include "Data/TDBManager.h"
#include "Os/Utils/TLocker.h"

// ---- TManager ----

TManager::TManager(const char* modelName)
    : m_models(new TModelTable), m_modified(new TModifiedModelSet), m_modelName(modelName) {}

// No flush is called here, so cached changes that must be written need flushAllCachedData
// beforehand.
TManager::~TManager() {
  delete m_models;
  m_modified->clear();
  delete m_modified;
}

int TManager::addRefModel(TObjectModel* model) { return model ? model->addRef() : -1; }
int TManager::releaseModel(TObjectModel* model) { return model ? model->release() : -1; }
int TManager::destroyModel(TObjectModel* model) { return model ? model->destroy() : -1; }

int TManager::setCachedDataModified(TObjectModel* model) { return m_modified->add(model); }

// Writing calls out into the models, which reach their managers through the meta manager:
// its lock comes first, as on every path that holds both.
int TManager::flushCachedData(TObjectModel* model) {
  TLockerGuard meta(TMetaManager::getLock());
  return m_modified->flush(model);
}

int TManager::flushAllCachedData() {
  TLockerGuard meta(TMetaManager::getLock());
  return m_modified->flushAll();
}

int TManager::clearCachedDataModified(TObjectModel* model) { return m_modified->remove(model); }

// Walks the whole table, so the cost grows with the number of registered models. It looks for a
// model's address, whereas registeredModel looks up by persistent object.
bool TManager::isModelRegistered(const void* pointer) {
  std::unique_ptr<TPtrIterator> models(m_models->iterator());
  while (models->hasMoreElements())
    if (models->nextElement() == pointer) return true;
  return false;
}

// The table is keyed by the persistent object. Once its entry is gone, the next getModel for that
// object builds a new model.
void TManager::unregisterModel(TDBObject* object) { m_models->remove(object); }

TObjectModel* TManager::registeredModel(TDBObject* object) { return m_models->lookup(object); }

bool TManager::canConstruct() const { return tldata::modelConstructorOf(m_modelName) != nullptr; }

// Returns null and registers nothing when the object is null or the model class is unknown.
// Callers hold the meta lock, and they must still add the first reference and call initialize.
TObjectModel* TManager::registerNew(TDBObject* object) {
  tldata::ModelConstructor construct = tldata::modelConstructorOf(m_modelName);
  if (!object || !construct) return nullptr;
  TObjectModel* model = construct(object);
  m_models->insert(object, model);
  return model;
}

TObjectModel* TManager::findOrRegister(TDBObject* object, bool& constructed) {
  // Cleared first, so that each early return reports that nothing was made and the caller does not
  // initialise a model twice.
  constructed = false;
  if (!object) return nullptr;
  TLockerGuard meta(TMetaManager::getLock());
  if (TObjectModel* found = m_models->lookup(object)) {
    found->addRef();
    return found;
  }
  TObjectModel* made = registerNew(object);
  if (!made) return nullptr;
  made->addRef();
  constructed = true;
  return made;
}

TObjectModel* TManager::modelOfObject(TDBObject* object) {
  // Held until initialize has finished, so no other caller under this lock gets a half-prepared
  // model. findOrRegister takes the same lock again, so it has to allow re-entry by its owner.
  TLockerGuard meta(TMetaManager::getLock());
  bool constructed = false;
  TObjectModel* model = findOrRegister(object, constructed);
  // The flag is set only when a model was made, so the pointer is not null here. The model is
  // already registered, so a request for the same object during initialize finds it.
  if (constructed) model->initialize();
  return model;
}

// ---- typed managers ----

TTypedManager::TTypedManager(const char* modelName, TDBObjectCreator creator)
    : TManager(modelName), m_creator(creator) {}

TTypedManager::~TTypedManager() = default;

TDBObject* TTypedManager::createDBObject(TDBManager* manager) {
  return manager && m_creator ? m_creator(manager) : nullptr;
}

TObjectModel* TTypedManager::createModel(bool) {
  TLockerGuard meta(TMetaManager::getLock());
  // Without a model class nothing is made, so no object is left without a model.
  if (!canConstruct()) return nullptr;
  TDBManager* library = TGlobalsDB::getLibraryDBManager();
  if (!library) return nullptr;
  TDBTransaction level(library, TDBManager::UPDATE_MODE);
  TDBObject* object = createDBObject(library);
  if (!object) return nullptr;
  // Cannot be null: the object was checked just above and the constructor by canConstruct, under
  // the same lock.
  TObjectModel* model = registerNew(object);
  model->addRef();
  // Runs while the update transaction is still open, so what it writes to the library belongs to
  // the same transaction as the new object.
  model->initialize();
  level.commit();
  return model;
}

TObjectModel* TTypedManager::getModel(TDBObject* object) { return modelOfObject(object); }

// ---- root managers ----

TRootManager::TRootManager(const char* modelName, const char* rootName, TDBObjectCreator creator)
    : TManager(modelName), m_rootName(rootName), m_creator(creator) {}

TRootManager::~TRootManager() = default;

TDBObject* TRootManager::createRootObject(TDBManager* manager) {
  return manager && m_creator ? m_creator(manager) : nullptr;
}

// Picks the object in one of three ways: a new one outside any root, the one the root already
// holds, or a new one stored under the missing root. The paths meet at the end, where the caller's
// reference is added.
TObjectModel* TRootManager::createModel(bool createNew) {
  TLockerGuard meta(TMetaManager::getLock());
  if (!canConstruct()) return nullptr;
  TDBManager* library = TGlobalsDB::getLibraryDBManager();
  if (!library) return nullptr;

  TObjectModel* model = nullptr;
  bool constructed = false;
  if (createNew) {
    TDBTransaction level(library, TDBManager::UPDATE_MODE);
    model = registerNew(createRootObject(library));
    constructed = model != nullptr;
    level.commit();
  } else {
    TDBObject* object = nullptr;
    {
      // The root is looked up in a read transaction of its own, so an update transaction is opened
      // only when the root has to be made.
      TDBTransaction level(library, TDBManager::READ_MODE);
      object = static_cast<TDBObject*>(library->findRoot(m_rootName));
      level.commit();
    }
    if (object) {
      TDBTransaction level(library, TDBManager::READ_MODE);
      // Gives no reference, and neither does registerNew, so the single addRef at the end suits
      // both. A second createModel(false) returns the same model with one more reference and no
      // second initialize.
      model = registeredModel(object);
      if (!model) {
        model = registerNew(object);
        constructed = model != nullptr;
      }
      level.commit();
    } else {
      TDBTransaction level(library, TDBManager::UPDATE_MODE);
      if (TDBObject* made = createRootObject(library)) {
        // Puts the object under its name, so the next createModel(false) finds it and does not
        // make another.
        library->createRoot(m_rootName, made);
        model = registerNew(made);
        constructed = model != nullptr;
      }
      level.commit();
    }
  }
  if (!model) return nullptr;
  model->addRef();
  // Runs after the transactions above have been committed, unlike in the typed manager, so
  // initialize must open its own for what it reads or writes.
  if (constructed) model->initialize();
  return model;
}

TObjectModel* TRootManager::getModel(TDBObject* object) { return modelOfObject(object); }
