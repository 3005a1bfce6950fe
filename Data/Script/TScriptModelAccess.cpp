// The model part of scriptable objects.
#include "Data/Script/TScriptModelAccess.h"

#include "Data/Models/TMetaManager.h"
#include "Platform/Com/Bstr.h"

// Hands out, replaces and names the model held by a script object; SetModel passes a pointer on to
// AttachModel after TMetaManager accepts it, while AttachModel itself stores whatever it is given.
STDMETHODIMP TScriptModelAccess::GetModelName(BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  if (!m_model) return S_FALSE;
  CString text = m_model->getModelName();
  // The bytes as they are: callers read the BSTR as an 8-bit text.
  *name = SysAllocStringByteLen(static_cast<LPCSTR>(text), UINT(text.GetLength()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TScriptModelAccess::GetModel(LONG_PTR* model) {
  if (!model) return E_INVALIDARG;
  if (!m_model) return S_FALSE;
  // The caller gets a reference of its own and must release it.
  m_model->addRef();
  *model = reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(m_model));
  return S_OK;
}

STDMETHODIMP TScriptModelAccess::SetModel(LONG_PTR model) {
  auto* pointer = reinterpret_cast<TObjectModel*>(model);
  // A refused pointer leaves the old model in place, and S_FALSE still passes SUCCEEDED.
  if (!TMetaManager::checkModelPointerValidity(pointer)) return S_FALSE;
  return AttachModel(pointer);
}

STDMETHODIMP TScriptModelAccess::AttachModel(TObjectModel* model) {
  m_model = model;
  return S_OK;
}
