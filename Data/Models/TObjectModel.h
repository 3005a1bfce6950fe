// TObjectModel: the base of the transient models that stand for one persistent object each, with reference counting and events.
#pragma once
#include <cstdint>

#include "Data/DBAllocation.h"
#include "Data/Models/TModelNames.h"
#include "Os/Utils/TLocker.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

class TDBObject;
class TPropertyChangeListener;
class TPropertyChangeSupport;
class TPropertyObjectModel;
class TStringIterator;
class TStringToPtrHashTable;
class TTransientPropertyObject;

using TModelLock = TLocker;

// Every model class names itself with these: its private model-name text, the model name and
// the kind test that walks up to its base.
#define TLDATA_DECLARE_MODEL_CLASS(class_name) \
 public:                                       \
  CString getModelName() override;             \
  bool isKindOf(CString modelName) override;   \
                                               \
 private:                                      \
  static const char* const s_modelName;

#define TLDATA_IMPLEMENT_MODEL_CLASS(class_name, base_name, model_name)                                      \
  const char* const class_name::s_modelName = model_name;                                                      \
  CString class_name::getModelName() { return CString(s_modelName); }                                        \
  bool class_name::isKindOf(CString modelName) { return modelName == s_modelName || base_name::isKindOf(modelName); }

// A model lives from its creation by its manager (which registers it and takes the first
// reference) until its last release. Holders own one reference each, and so does every
// listener registration: the listener must remove itself to let the model go. Models are
// made with the data library's allocator (the engine's transient heap) and freed with its
// free. Each operation that reads or changes the library opens its own nesting level on the
// library database's manager; a caller may group several calls in an outer level.
class TObjectModel : public CObject {
 public:
  TLDATA_ENGINE_HEAP_OPERATORS

  static constexpr char T_SET_PROPERTY[] = "Set Property";
  static constexpr char T_REMOVE_PROPERTY[] = "Remove Property";
  static constexpr char T_WANT_TO_BE_DESTROYED[] = "Want To Be Destroyed";

  // The persistent object is not owned; it stays what the model stands for.
  explicit TObjectModel(TDBObject* object);
  ~TObjectModel() override;
  TObjectModel(const TObjectModel&) = delete;
  TObjectModel& operator=(const TObjectModel&) = delete;

  // Called once by the manager right after creation; 0.
  virtual int initialize();
  // A new model of the same model name with a copy of everything this one carries: 0 and the
  // copy (one reference for the caller), 1 and null on failure.
  virtual int clone(TObjectModel** copy);
  // Copies every named property object into target; the first failing clone's code, 0
  // otherwise (also for a null target).
  virtual int copyInto(TObjectModel* target);
  // Writes cached fields (subclasses that keep some) and leaves the manager's modified set; 0.
  virtual int flushCachedData();
  virtual int addRef();
  // The new count; 0 when the model was deleted, -2 when its persistent object went too.
  virtual int release();
  // Removes the property objects, then tells the holders ("Want To Be Destroyed"). The
  // persistent object goes with the model at its last release: the count read before the
  // event when others still hold the model, -2 when it went at once.
  virtual int destroy();
  virtual CString getModelName();
  // Exact (case-sensitive) comparison with the model name of this class or one above it.
  virtual bool isKindOf(CString modelName);
  virtual TDBObject* getDBObject();

  // Named property objects of the persistent object; the iterator is the caller's.
  virtual TStringIterator* getPropertyNames();
  // The property object under "DEFAULT_PROPERTY"; made and stored when missing and create.
  virtual TPropertyObjectModel* getDefaultProperty(bool create);
  virtual TPropertyObjectModel* getProperty(CString name);
  // A null value changes nothing; an object already under name is removed and destroyed first.
  virtual void putProperty(CString name, TPropertyObjectModel* value);
  virtual void removeProperty(CString name);

  // The transient table: never stored, owned by the model with the objects it holds at the
  // model's end. Null iterator while there is no table.
  virtual TStringIterator* getTransientPropertyNames();
  virtual TTransientPropertyObject* getDefaultTransientProperty();
  virtual CObject* getTransientProperty(CString name);
  // An object already under name is replaced and goes back to whoever still holds it.
  virtual void putTransientProperty(CString name, CObject* value);
  // The entry's object is not deleted; it is handed back.
  virtual CObject* removeTransientProperty(CString name);

  // A null name registers for every event.
  virtual void addPropertyChangeListener(TPropertyChangeListener* listener, const char* name = nullptr);
  // False for a listener or name that was not registered (the count is then unchanged).
  virtual bool removePropertyChangeListener(TPropertyChangeListener* listener, const char* name = nullptr);
  // Equal values are dropped unless force; a null source stands for this model.
  virtual void firePropertyChange(const char* name, const char* oldText, const char* newText, CObject* source = nullptr,
                                  bool force = false);
  virtual void firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source = nullptr,
                                  bool force = false);

  // The out-parameter forms: 0 with a model, 1 with null.
  int getDefaultPropertyPtr(bool create, TPropertyObjectModel** out);
  int getPropertyPtr(CString name, TPropertyObjectModel** out);

  // The persistent object after the library manager's touch for the current transaction.
  TDBObject* dbObject();
  TDBObject* touchDBObject() { return dbObject(); }

  // The model of a persistent object: the registered one with one more reference, or a new
  // one made by the manager of its class. Null for null, for an object that is not live, and
  // for a class without a manager.
  static TObjectModel* modelOf(TDBObject* object);
  // The same into out: S_OK with a model, E_FAIL without.
  static long modelOfPtr(TDBObject* object, TObjectModel** out);

 protected:
  // Deletes the persistent object in an update transaction of its own (TException
  // (2000, 2000) when the engine fails).
  static void deletePersistentObject(TDBObject* object);

 private:
  // With the meta lock and the model lock held: flushes, unregisters, deletes this model and
  // then, when asked, the persistent object.
  int tearDown(TLockerGuard& modelLock);

  TModelLock m_lock;
  TDBObject* const m_dbObject;
  TPropertyChangeSupport* m_changeSupport = nullptr;
  TStringToPtrHashTable* m_transientTable = nullptr;
  // 32 bits, so that a widely shared model never wraps to zero under its holders.
  uint32_t m_refCount = 0;
  bool m_wantDestroyed = false;
};
