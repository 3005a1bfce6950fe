// Scripting objects as items: a plain dispatch object, and a script page that hands out its page model.
#pragma once
#include "Data/Models/TObjectModel.h"
#include "Data/Script/IScriptModelAccess.h"
#include "Platform/Com/Dispatch.h"

namespace tlcontrol::test {

// Answers IDispatch and, when it stands for a script page, the page interface and the model
// access; the model is handed out with a reference, as the scripting objects do.
class ScriptObject : public IDispatch, public IScriptModelAccess {
 public:
  ScriptObject(TObjectModel* model, bool scriptPage) : m_model(model), m_scriptPage(scriptPage) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch)
      *ppv = static_cast<IDispatch*>(this);
    else if (m_scriptPage && riid == IID_IScriptPage)
      *ppv = static_cast<IDispatch*>(this);
    else if (m_scriptPage && riid == __uuidof(IScriptModelAccess))
      *ppv = static_cast<IScriptModelAccess*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_count; }
  STDMETHODIMP_(ULONG) Release() override { return --m_count; }  // lives on the test's stack

  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP GetModelName(BSTR* name) override {
    *name = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetModel(LONG_PTR* model) override {
    if (!m_model) return 1;
    m_model->addRef();
    *model = reinterpret_cast<LONG_PTR>(m_model);
    return S_OK;
  }
  STDMETHODIMP SetModel(LONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP AttachModel(TObjectModel*) override { return E_NOTIMPL; }

  VARIANT item() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = static_cast<IDispatch*>(this);
    return v;
  }

 private:
  TObjectModel* m_model;
  bool m_scriptPage;
  ULONG m_count = 1;
};

}  // namespace tlcontrol::test
