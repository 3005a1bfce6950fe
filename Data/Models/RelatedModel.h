// The model of a persistent object that another model refers to (its node, parent, child, medium ...), checked for its kind.
#pragma once
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TObjectModel.h"

namespace tldata {

// The model of object with a reference for the caller when it is of kind modelName; null for
// null, for an object without a model and for one of another kind.
template <class Model>
Model* modelOfKind(TDBObject* object, const char* modelName) {
  TObjectModel* model = TObjectModel::modelOf(object);
  if (!model || model->isKindOf(modelName)) return static_cast<Model*>(model);
  model->release();
  return nullptr;
}

// The same for the object that read gives, read in a read level of its own.
template <class Model, class F>
Model* readModel(const char* modelName, F&& read) {
  ReadTransaction level;
  TDBObject* object = guarded<TDBObject*>(nullptr, [&]() -> TDBObject* { return read(); });
  return modelOfKind<Model>(object, modelName);
}

}  // namespace tldata
