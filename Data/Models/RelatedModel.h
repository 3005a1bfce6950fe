// The model of a persistent object that another model refers to (its node, parent, child, medium ...), read in a level of its own.
#pragma once
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"

namespace tldata {

// The model of the object that read gives, when it is of kind modelName (modelOfKind), with a
// reference for the caller; read runs in a read level and a fault-handler scope.
template <class Model, class F>
Model* readModel(const char* modelName, F&& read) {
  ReadTransaction level;
  TDBObject* object = guarded<TDBObject*>(nullptr, [&]() -> TDBObject* { return read(); });
  return modelOfKind<Model>(object, modelName);
}

}  // namespace tldata
