// TMetaManager: the program-wide table from model names to their managers, creation of models by name and the services over all managers.
#pragma once
#include "Platform/Mfc/CString.h"

class TLocker;
class TManager;
class TObjectModel;

// Statics only. Each operation holds the meta lock (recursive) for its whole run, also the
// creation of models and their lookup by persistent object, beneath which the managers'
// own locks are taken.
class TMetaManager {
 public:
  // The manager of a model name, built on first demand; null for a name without one.
  static TManager* getMgrFromModelName(CString modelName);
  // By persistent class name, through getModelNameFromDbName.
  static TManager* getMgrFromDbName(CString className);

  // createNew false asks a root manager for its root's model; typed managers ignore the
  // flag. One reference for the caller; null for a name without a manager.
  static TObjectModel* createModelInstance(CString modelName, bool createNew);
  static bool createModelInstance(CString modelName, TObjectModel** out, bool createNew);
  // The same for an out parameter of a class below TObjectModel (a TModelPtr's operator&):
  // false and null when the new model is not of that class.
  template <class Model>
  static bool createModelInstance(CString modelName, Model** out, bool createNew) {
    TObjectModel* model = createModelInstance(modelName, createNew);
    *out = dynamic_cast<Model*>(model);
    if (model && !*out) releaseModel(model);
    return *out != nullptr;
  }

  // 1 when the model's name has no manager.
  static int setModelCachedDataModified(TObjectModel* model);
  // Every manager flushes all its modified models: the last non-zero result, else 0. A flush
  // asked again while one runs on the same thread (a model's write begins a new engine
  // transaction) finds it running and answers 0.
  static int flushCachedData();
  static int flushCachedData(TObjectModel* model);
  // True while the pointer is one of the registered models of some manager; never
  // dereferenced, so any value may be tested.
  static bool checkModelPointerValidity(const void* pointer);
  // Deletes every manager (their models stay alive for their holders).
  static void cleanAll();

  // Persistent class name to model name and back; "error" for any other text.
  static CString getModelNameFromDbName(CString className);
  static CString getDbNameFromModelName(CString modelName);

  // The meta lock: models take it before their own lock when they may leave their manager.
  static TLocker* getLock();

 private:
  static TManager* initTableEntry(const CString& modelName);
  static void releaseModel(TObjectModel* model);
};
