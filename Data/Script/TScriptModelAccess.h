// The IScriptModelAccess part of a scriptable object over a model: the model it holds, one reference.
#pragma once

#include "Data/Models/TModelPtr.h"
#include "Data/Models/TObjectModel.h"
#include "Data/Script/IScriptModelAccess.h"

class TScriptModelAccess : public IScriptModelAccess {
 public:
  STDMETHODIMP GetModelName(BSTR* name) override;
  STDMETHODIMP GetModel(LONG_PTR* model) override;
  STDMETHODIMP SetModel(LONG_PTR model) override;
  STDMETHODIMP AttachModel(TObjectModel* model) override;

  TObjectModel* model() const { return m_model; }

 protected:
  TModelPtr<TObjectModel> m_model;
};
