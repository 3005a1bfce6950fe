// The table of model classes by model name, through which the managers construct models around persistent objects.
#pragma once
#include "Platform/Mfc/CString.h"

class TDBObject;
class TObjectModel;

namespace tldata {

// Constructs a model of one class around a persistent object of the matching class.
using ModelConstructor = TObjectModel* (*)(TDBObject* object);

// Registers constructor for modelName and gives the one it replaces (null when none); a null
// constructor removes the entry. Filled by static registrations of the model classes.
ModelConstructor registerModelClass(const char* modelName, ModelConstructor constructor);
ModelConstructor modelConstructorOf(const CString& modelName);

struct ModelClassRegistration {
  ModelClassRegistration(const char* modelName, ModelConstructor constructor) {
    registerModelClass(modelName, constructor);
  }
};

}  // namespace tldata

// In the model class's source file: the class is made for model_name around a DBClass object.
#define TLDATA_REGISTER_MODEL_CLASS(ModelClass, DBClass, model_name)                           \
  static const tldata::ModelClassRegistration s_register##ModelClass(                          \
      model_name, [](TDBObject* object) -> TObjectModel* {                                     \
        return new ModelClass(static_cast<DBClass*>(object));                                  \
      })
