// The model of a persistent object that another model refers to (its node, parent, child, medium ...), read in a level of its own.
#pragma once
#include <vector>

#include "Collections/TIterator.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TModelIterator.h"

namespace tldata {

// The model of the object that read gives, when it is of kind modelName (modelOfKind), with a
// reference for the caller; read runs in a read level and a fault-handler scope.
template <class Model, class F>
Model* readModel(const char* modelName, F&& read) {
  ReadTransaction level;
  TDBObject* object = guarded<TDBObject*>(nullptr, [&]() -> TDBObject* { return read(); });
  return modelOfKind<Model>(object, modelName);
}

// A snapshot of the models of the persistent list that read gives (a raw iterator that the
// snapshot takes over), read in a read level; null when there is no list.
template <class F>
TModelIterator* snapshotOf(F&& read) {
  ReadTransaction level;
  TPtrIterator* source = guarded<TPtrIterator*>(nullptr, [&]() -> TPtrIterator* { return read(); });
  return source ? new TModelIterator(source, true) : nullptr;
}

// Every model of an iterator, each with its reference, taken before anything changes under
// it; deletes the iterator (null gives none).
inline std::vector<TObjectModel*> takeModels(TModelIterator* models) {
  std::vector<TObjectModel*> all;
  if (!models) return all;
  while (models->hasMoreElements())
    if (TObjectModel* model = models->nextElement()) all.push_back(model);
  delete models;
  return all;
}

inline void releaseAll(std::vector<TObjectModel*>& models) {
  for (TObjectModel* model : models) model->release();
  models.clear();
}

// Destroys and releases every model of an iterator (the children of a model that goes).
inline void destroyAll(TModelIterator* models) {
  std::vector<TObjectModel*> all = takeModels(models);
  for (TObjectModel* model : all) model->destroy();
  releaseAll(all);
}

}  // namespace tldata
