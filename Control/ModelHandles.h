// Model pointers that arrive as numbers, checked before use, and the out forms that hand models back.
#pragma once
#include "Control/TLControl.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TObjectModel.h"

namespace tlcontrol {

// The model a number stands for when it is a live registered model of that kind; null
// otherwise (also for 0). Nothing is read through the number before the registry knows it.
template <class Model>
Model* checkedModel(LONG_PTR handle, const char* kind) {
  if (!handle || !TMetaManager::checkModelPointerValidity(reinterpret_cast<const void*>(handle))) return nullptr;
  auto* model = reinterpret_cast<TObjectModel*>(handle);
  return model->isKindOf(kind) ? static_cast<Model*>(model) : nullptr;
}

// Hands a model to an out number with one reference for the receiver.
inline void giveModel(TObjectModel* model, LONG_PTR* out) {
  if (model) model->addRef();
  *out = modelHandle(model);
}

}  // namespace tlcontrol
