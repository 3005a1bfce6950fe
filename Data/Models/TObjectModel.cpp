// TObjectModel: reference counting, deferred destruction, property objects, the transient table and events.
#include "Data/Models/TObjectModel.h"

#include <memory>
#include <vector>

#include "Collections/TLockedMap.h"
#include "Data/DBCreate.h"
#include "Data/FaultScope.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TDBNameIterator.h"
#include "Data/Models/TManager.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TDBObject.h"
#include "Data/TPropertyObject.h"
#include "Data/TTransientPropertyObject.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPropertyChangeSupport.h"

using tldata::guarded;

namespace {

// Gives a persistent object its live counterpart: callers reach it through modelOf, share it by
// counted references and change its named properties through it, with events to the listeners.
// Release and destroy meet in tearDown, which writes cached data, unregisters the model and
// deletes it; the persistent object follows when destroy has asked for it. Both take the meta lock
// before the model's own lock, and that order must be kept.
void* asValue(CObject* object) { return static_cast<void*>(object); }
// Correct for pointers that were stored as CObject*, which asValue ensures; a void* made from
// another type could miss the base class adjustment.
CObject* asObject(void* value) { return static_cast<CObject*>(value); }

}  // namespace

TObjectModel::TObjectModel(TDBObject* object) : m_dbObject(object) {}

TObjectModel::~TObjectModel() {
  delete m_changeSupport;
  if (!m_transientTable) return;
  // Objects still in the transient table are deleted with the model, so an object that is to
  // outlive it must be taken out with removeTransientProperty first.
  std::unique_ptr<TPtrIterator> values(m_transientTable->createValueIterator());
  while (values->hasMoreElements()) delete asObject(values->nextElement());
  delete m_transientTable;
}

int TObjectModel::initialize() { return 0; }

// ---- model name and kind ----

CString TObjectModel::getModelName() { return CString(T_OBJECT_MODEL_NAME); }

bool TObjectModel::isKindOf(CString modelName) { return modelName == T_OBJECT_MODEL_NAME; }

// ---- reference counting and destruction ----

int TObjectModel::addRef() {
  TLockerGuard hold(&m_lock);
  return static_cast<int>(++m_refCount);
}

// With more than one reference the model's lock is enough. At one reference nothing is counted
// down until both locks are held, and the count is then read again: if a lookup raised it from 1
// to 2 meanwhile, it drops to 1 here and the model lives on.
int TObjectModel::release() {
  {
    TLockerGuard hold(&m_lock);
    if (m_refCount > 1) return static_cast<int>(--m_refCount);
    if (m_refCount == 0) return 0;
  }
  // The last reference may go: the meta lock comes before the model's, as on the way in
  // (a manager's lookup holds the meta lock and then adds a reference).
  TLockerGuard meta(TMetaManager::getLock());
  TLockerGuard hold(&m_lock);
  if (m_refCount == 0) return 0;
  if (--m_refCount != 0) return static_cast<int>(m_refCount);
  // Copied out because tearDown deletes this model, and no member may be read after it.
  const bool wanted = m_wantDestroyed;
  TDBObject* object = m_dbObject;
  tearDown(hold);
  // The meta lock is let go before the library transaction that deletes the persistent object.
  meta.release();
  if (!wanted) return 0;
  deletePersistentObject(object);
  return -2;
}

int TObjectModel::destroy() {
  // The reference from getProperty keeps each property model alive across removeProperty, so the
  // release after it is the one that can delete it.
  for (const CString& name : tldata::takeNames(getPropertyNames())) {
    TPropertyObjectModel* property = getProperty(name);
    removeProperty(name);
    if (property) property->release();
  }

  TLockerGuard meta(TMetaManager::getLock());
  TLockerGuard hold(&m_lock);
  const uint32_t count = m_refCount;
  // Held for the event, so that listeners letting their references go cannot delete the
  // model under this call.
  ++m_refCount;
  firePropertyChange(T_WANT_TO_BE_DESTROYED, static_cast<void*>(this), static_cast<void*>(nullptr), nullptr, false);
  --m_refCount;
  m_wantDestroyed = true;
  // With 2 holders the result is 2 and the last release finishes the work. With 1 holder that lets
  // go during the event, the count runs 1, 2, 1, 0 and the model is torn down here. If it started
  // at 0 and a listener took a reference, the new count is returned.
  if (m_refCount != 0) return static_cast<int>(count != 0 ? count : m_refCount);
  TDBObject* object = m_dbObject;
  tearDown(hold);
  meta.release();
  deletePersistentObject(object);
  return -2;
}

// Must run before the destructor: flushCachedData and getModelName are virtual, and from the base
// destructor they would no longer reach the subclass.
int TObjectModel::tearDown(TLockerGuard& modelLock) {
  try {
    TMetaManager::flushCachedData(this);
  } catch (TException* e) {
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Cached data of a model could not be written: %s",
             (LPCSTR)e->getText());
    // The exception ends here, so a failed write does not stop the model from being unregistered
    // and deleted.
    delete e;
  }
  // Done under the meta lock, so that a manager's lookup cannot hand out a model that is about to
  // be deleted.
  if (TManager* manager = TMetaManager::getMgrFromModelName(getModelName())) manager->unregisterModel(m_dbObject);
  // The lock is a member of this model; a guard still holding it after the delete would unlock
  // freed memory.
  modelLock.release();
  delete this;
  return 0;
}

void TObjectModel::deletePersistentObject(TDBObject* object) {
  if (!object) return;
  tldata::UpdateTransaction level;
  vl_vlt::_VKR_fault_handler scope;
  DB_DESTROY_OBJECT(object);
}

// The base has no cached fields to write and just leaves the modified set; without a manager for
// the model name it does nothing.
int TObjectModel::flushCachedData() {
  if (TManager* manager = TMetaManager::getMgrFromModelName(getModelName())) manager->clearCachedDataModified(this);
  return 0;
}

// ---- copies ----

int TObjectModel::clone(TObjectModel** copy) {
  if (!copy) return 1;
  *copy = nullptr;
  tldata::UpdateTransaction level;
  // The reference that comes with the new model is the one passed on to the caller through copy.
  TObjectModel* made = TMetaManager::createModelInstance(getModelName(), true);
  if (!made) return 1;
  if (copyInto(made) != 0) {
    // A half copy would stay in the library with nobody to reach it.
    made->destroy();
    made->release();
    return 1;
  }
  *copy = made;
  return 0;
}

// Property objects are cloned, not shared. On failure the target keeps what was copied so far, and
// clone then destroys it.
int TObjectModel::copyInto(TObjectModel* target) {
  if (!target) return 0;
  for (const CString& name : tldata::takeNames(getPropertyNames())) {
    TPropertyObjectModel* property = getProperty(name);
    if (!property) continue;
    TObjectModel* copy = nullptr;
    const int result = property->clone(&copy);
    property->release();
    if (result != 0) return result;
    target->putProperty(name, static_cast<TPropertyObjectModel*>(copy));
    // putProperty has stored the persistent object, so the reference from clone is given up.
    copy->release();
  }
  return 0;
}

// ---- the persistent object ----

TDBObject* TObjectModel::dbObject() {
  guarded([&] { tldata::touchInLibrary(m_dbObject); });
  return m_dbObject;
}

TDBObject* TObjectModel::getDBObject() {
  tldata::ReadTransaction level;
  return dbObject();
}

TObjectModel* TObjectModel::modelOf(TDBObject* object) {
  if (!object) return nullptr;
  try {
    return guarded<TObjectModel*>(nullptr, [&]() -> TObjectModel* {
      // The object is touched before it is asked whether it is live and which class it has, since
      // both questions read it.
      tldata::touchInLibrary(object);
      if (!isLiveDBObject(object)) return nullptr;
      TManager* manager = TMetaManager::getMgrFromDbName(object->getClassName());
      return manager ? manager->getModel(object) : nullptr;
    });
  } catch (TException* e) {
    // An object the library cannot even touch has no model.
    delete e;
    return nullptr;
  }
}

long TObjectModel::modelOfPtr(TDBObject* object, TObjectModel** out) {
  TObjectModel* model = modelOf(object);
  if (out) *out = model;
  else if (model) model->release();
  return model ? S_OK : E_FAIL;
}

// ---- property objects ----

TStringIterator* TObjectModel::getPropertyNames() {
  tldata::ReadTransaction level;
  TStringIterator* names = guarded<TStringIterator*>(nullptr, [&] { return dbObject()->getPropertyNames(); });
  return new TDBNameIterator(names);
}

TPropertyObjectModel* TObjectModel::getProperty(CString name) {
  tldata::ReadTransaction level;
  TPropertyObject* stored = guarded<TPropertyObject*>(nullptr, [&] { return dbObject()->getProperty(name); });
  TObjectModel* model = modelOf(stored);
  // Null passes through here too; a model of another kind is released below, since the caller gets
  // null and could not do it.
  if (!model || model->isKindOf(T_PROPERTY_OBJECT_MODEL_NAME)) return static_cast<TPropertyObjectModel*>(model);
  model->release();
  return nullptr;
}

TPropertyObjectModel* TObjectModel::getDefaultProperty(bool create) {
  if (TPropertyObjectModel* found = getProperty(TDBObject::kDefaultProperty)) return found;
  if (!create) return nullptr;
  tldata::UpdateTransaction level;
  TPropertyObjectModel* made = nullptr;
  if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &made, true)) return nullptr;
  // putProperty leaves the reference from createModelInstance alone, so made still carries one for
  // the caller.
  putProperty(TDBObject::kDefaultProperty, made);
  return made;
}

int TObjectModel::getDefaultPropertyPtr(bool create, TPropertyObjectModel** out) {
  TPropertyObjectModel* model = getDefaultProperty(create);
  if (out) *out = model;
  else if (model) model->release();
  return model ? 0 : 1;
}

int TObjectModel::getPropertyPtr(CString name, TPropertyObjectModel** out) {
  TPropertyObjectModel* model = getProperty(name);
  if (out) *out = model;
  else if (model) model->release();
  return model ? 0 : 1;
}

void TObjectModel::putProperty(CString name, TPropertyObjectModel* value) {
  if (!value) return;
  {
    // The object already stored under the name stays: removing it first would destroy the
    // very object about to be stored.
    TPropertyObjectModel* current = getProperty(name);
    // Compared before the release, and before removeProperty, which destroys what is stored under
    // the name.
    const bool same = current == value;
    if (current) current->release();
    if (same) return;
  }
  removeProperty(name);
  {
    tldata::UpdateTransaction level;
    TPropertyObject* stored = value->getDBPropertyObject();
    guarded([&] { dbObject()->putProperty(name, stored); });
  }
  // Only an empty object name is filled in; a value that already has one keeps it, even when
  // stored under a different name.
  if (value->getObjectName().IsEmpty()) value->setObjectName(name);
  firePropertyChange(T_SET_PROPERTY, static_cast<void*>(nullptr), static_cast<void*>(value));
}

void TObjectModel::removeProperty(CString name) {
  TPropertyObjectModel* property = getProperty(name);
  if (!property) return;
  // Listeners are told while the property is still stored and its model is alive.
  firePropertyChange(T_REMOVE_PROPERTY, static_cast<void*>(nullptr), static_cast<void*>(property));
  {
    tldata::UpdateTransaction level;
    guarded([&] { dbObject()->removeProperty(name); });
  }
  // The entry is gone from the owner before its object is destroyed. As this method holds a
  // reference, destroy only marks the property, and the release deletes it unless others hold it.
  property->destroy();
  property->release();
}

// ---- transient properties ----

TStringIterator* TObjectModel::getTransientPropertyNames() {
  return m_transientTable ? m_transientTable->createKeyIterator() : nullptr;
}

TTransientPropertyObject* TObjectModel::getDefaultTransientProperty() {
  if (!m_transientTable) m_transientTable = new TStringToPtrHashTable;
  void* found = nullptr;
  // An entry of another type under the default name gives null and is not replaced.
  if (m_transientTable->lookup(TDBObject::kDefaultProperty, found))
    return dynamic_cast<TTransientPropertyObject*>(asObject(found));
  auto* made = new TTransientPropertyObject;
  m_transientTable->setAt(TDBObject::kDefaultProperty, asValue(made), nullptr);
  return made;
}

CObject* TObjectModel::getTransientProperty(CString name) {
  if (!m_transientTable) return nullptr;
  return asObject(m_transientTable->get(name));
}

void TObjectModel::putTransientProperty(CString name, CObject* value) {
  if (!m_transientTable) m_transientTable = new TStringToPtrHashTable;
  // A replaced object is not deleted, so whoever put it there has to keep track of it.
  m_transientTable->setAt(name, asValue(value), nullptr);
}

CObject* TObjectModel::removeTransientProperty(CString name) {
  if (!m_transientTable) return nullptr;
  return asObject(m_transientTable->remove(name));
}

// ---- listeners and events ----

void TObjectModel::addPropertyChangeListener(TPropertyChangeListener* listener, const char* name) {
  {
    TLockerGuard hold(&m_lock);
    if (!m_changeSupport) {
      m_changeSupport = new TPropertyChangeSupport;
      m_changeSupport->setSource(this);
    }
  }
  // The reference is taken only for a registration that succeeded, to match the one that removal
  // gives back.
  if (m_changeSupport->addPropertyChangeListener(listener, name) == S_OK) addRef();
}

bool TObjectModel::removePropertyChangeListener(TPropertyChangeListener* listener, const char* name) {
  if (!m_changeSupport || m_changeSupport->removePropertyChangeListener(listener, name) != S_OK) return false;
  // This may delete the model, so no member is used after it.
  release();
  return true;
}

void TObjectModel::firePropertyChange(const char* name, const char* oldText, const char* newText, CObject* source,
                                      bool force) {
  TPropertyChangeSupport* support = m_changeSupport;
  // Without listeners the event ends here.
  if (!support || support->listenerCount() == 0) return;
  support->firePropertyChange(name, oldText, newText, source ? source : this, force);
}

void TObjectModel::firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source, bool force) {
  TPropertyChangeSupport* support = m_changeSupport;
  if (!support || support->listenerCount() == 0) return;
  support->firePropertyChange(name, oldValue, newValue, source ? source : this, force);
}
