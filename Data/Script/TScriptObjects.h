// Making the script object of a model: the rows of the model names the scripts know.
#pragma once

#include "Platform/Com/Dispatch.h"

class TObjectModel;

// The script object of the model (its IDispatch, holding the model); E_FAIL and null for a model of a name
// without a script object, S_FALSE when the pointer is no live model.
HRESULT WrapModel(TObjectModel* model, IDispatch** result);
// A model of that name made as the meta manager makes it, wrapped; with createdModel the new model (one
// reference) on success, and the new model destroyed on failure.
HRESULT CreateAndWrapModel(BSTR modelName, IDispatch** result, TObjectModel** createdModel);
