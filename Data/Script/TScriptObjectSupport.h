// What the scripting objects share: texts between BSTRs and model texts, handing out a new object (bound to a model
// or not), the model behind a script object, and the debug-only trace.
#pragma once

#include <new>

#include "Data/Models/TModelPtr.h"
#include "Data/Models/TObjectModel.h"
#include "Data/Script/IScriptModelAccess.h"
#include "Os/Utils/TException.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/Dispatch.h"
#include "Platform/Win32/Kernel.h"

namespace tlscript {

CString textOf(BSTR text);
// Debug output only: neither shown nor logged.
void debugTrace(LPCSTR format, LPCSTR text = "");
// A new BSTR of the model text; E_OUTOFMEMORY when none can be made.
HRESULT giveText(const CString& text, BSTR* out);
// A text getter of a model: the model layer's exception gives S_FALSE with null, traced for debugging only.
template <class Read>
HRESULT readText(BSTR* out, Read read) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  try {
    return giveText(read(), out);
  } catch (const TException& e) {
    debugTrace("TException : %s\n", e.getText());
    return S_FALSE;
  }
}

// A new object of class T bound to the model, as IDispatch with one reference; S_FALSE and null without a model.
template <class T>
HRESULT giveObject(TObjectModel* model, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!model) return S_FALSE;
  CComObject<T>* made = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AttachModel(model);
  made->AddRef();
  *out = made->dispatch();
  return S_OK;
}
// The same for a model getter's result, whose reference is let go once the object holds its own.
template <class T, class M>
HRESULT giveNewObject(M* model, IDispatch** out) {
  TModelPtr<TObjectModel> held;
  held.Attach(model);
  return giveObject<T>(held, out);
}

// A new object of class T with no model, as its interface Itf with one reference; S_FALSE and null when none
// can be made.
template <class T, class Itf>
HRESULT giveNewScriptObject(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<T>* made = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&made)) || !made) return S_FALSE;
  made->AddRef();
  *out = static_cast<Itf*>(made);
  return S_OK;
}

// The model of a script object (one reference for the caller), or null when it is none or holds none.
TObjectModel* modelOfObject(IUnknown* object);
// The model behind a script object as a live model of class M, held.
template <class M>
M* heldModelOf(IUnknown* object, TModelPtr<TObjectModel>& held) {
  held.Attach(modelOfObject(object));
  return held ? dynamic_cast<M*>(static_cast<TObjectModel*>(held)) : nullptr;
}

}  // namespace tlscript
