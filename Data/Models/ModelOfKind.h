// The model of a persistent object when it is of an expected model class.
#pragma once
#include "Data/Models/TObjectModel.h"

namespace tldata {

// One reference for the caller; null for null, for an object without a model and for a model
// of another kind (whose reference is given back). Model must be complete where this is used.
template <class Model>
Model* modelOfKind(TDBObject* object, const char* modelName) {
  TObjectModel* model = TObjectModel::modelOf(object);
  if (!model || model->isKindOf(modelName)) return static_cast<Model*>(model);
  model->release();
  return nullptr;
}

}  // namespace tldata
