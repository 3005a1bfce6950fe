// TManager: the manager of one model class, which gives one model per persistent object and counts what is modified.
#pragma once
#include "Platform/Mfc/CString.h"

class TDBManager;
class TDBObject;
class TModelTable;
class TModifiedModelSet;
class TObjectModel;

// Makes a new persistent object of a manager's class in the database of the given manager.
using TDBObjectCreator = TDBObject* (*)(TDBManager* manager);

// Built by the meta manager on the first demand for its model name. Deleting a manager
// leaves the models alive for their holders.
class TManager {
 public:
  explicit TManager(const char* modelName);
  virtual ~TManager();
  TManager(const TManager&) = delete;
  TManager& operator=(const TManager&) = delete;

  // A model with one reference for the caller, null when none can be made.
  virtual TObjectModel* createModel(bool createNew) = 0;
  // The model's own results; -1 for null.
  virtual int addRefModel(TObjectModel* model);
  virtual int releaseModel(TObjectModel* model);
  virtual int destroyModel(TObjectModel* model);
  // The registered model with one more reference, or a new registered one with one.
  virtual TObjectModel* getModel(TDBObject* object) = 0;
  // The modified set's results; 1 for null.
  virtual int setCachedDataModified(TObjectModel* model);
  virtual int flushCachedData(TObjectModel* model);
  virtual int flushAllCachedData();
  virtual int clearCachedDataModified(TObjectModel* model);

  // Compares pointers only: any value, also a freed one, may be asked.
  bool isModelRegistered(const void* pointer);
  void unregisterModel(TDBObject* object);

  const CString& modelName() const { return m_modelName; }

 protected:
  // The registered model of object with one more reference; otherwise, with constructed set,
  // a new model around it, registered with its first reference but not yet initialised.
  // Runs under the meta lock, so that two callers never make two models of one object.
  TObjectModel* findOrRegister(TDBObject* object, bool& constructed);
  // A new model of this manager's class around object, registered (no reference yet).
  TObjectModel* registerNew(TDBObject* object);
  // getModel of the typed and root managers: findOrRegister, then initialize a new one.
  TObjectModel* modelOfObject(TDBObject* object);
  // The model registered for object, without a reference; null when none.
  TObjectModel* registeredModel(TDBObject* object);
  // Whether a model class is registered for this manager's model name.
  bool canConstruct() const;

 private:
  TModelTable* m_models;
  TModifiedModelSet* m_modified;
  CString m_modelName;
};

// The eighteen managers of ordinary persistent classes: every createModel makes a new
// persistent object in the library database.
class TTypedManager : public TManager {
 public:
  TTypedManager(const char* modelName, TDBObjectCreator creator);
  ~TTypedManager() override;

  // The flag is ignored.
  TObjectModel* createModel(bool createNew) override;
  TObjectModel* getModel(TDBObject* object) override;
  TDBObject* createDBObject(TDBManager* manager);

 private:
  TDBObjectCreator m_creator;
};

// The five managers of the objects held by named roots of the library database: the root and
// its object are made by the first createModel(false) and found every time after.
class TRootManager : public TManager {
 public:
  TRootManager(const char* modelName, const char* rootName, TDBObjectCreator creator);
  ~TRootManager() override;

  // createNew false: the root's model (root and object made when missing); true: the model
  // of a new object that no root holds.
  TObjectModel* createModel(bool createNew) override;
  TObjectModel* getModel(TDBObject* object) override;
  TDBObject* createRootObject(TDBManager* manager);

  const CString& rootName() const { return m_rootName; }

 private:
  CString m_rootName;
  TDBObjectCreator m_creator;
};
