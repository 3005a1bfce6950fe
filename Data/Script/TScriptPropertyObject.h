// Property objects field by field with automation values, and the dispatch hook that shows one property object's
// fields as dynamic members of the object carrying it.
#pragma once

#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Script/ScriptObjectsLib.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"

const tomelo::com::DispatchTable<IScriptPropertyObject>& scriptPropertyObjectTable();

class TScriptPropertyObject : public CComObjectRoot,
                              public tomelo::com::DispatchImpl<TScriptPropertyObject, IScriptPropertyObject,
                                                               scriptPropertyObjectTable>,
                              public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptPropertyObject)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptPropertyObject)
    COM_INTERFACE_ENTRY(IScriptPropertyObject)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IScriptPropertyObject*>(this); }

  STDMETHODIMP get_Name(BSTR* out) override;
  STDMETHODIMP put_Name(BSTR name) override;
  STDMETHODIMP get_Reserved(LONG* value) override;
  // Fields of type SHORT, LONG, FLOAT, DOUBLE, BOOL, STRING and PROPERTY_OBJECT (a new wrapper); S_FALSE and
  // the value untouched for any other type, a missing field among them.
  STDMETHODIMP GetTypedProperty(BSTR name, VARIANT* value) override;
  // By the value's type; S_FALSE and nothing written for a type without a field type (or an object over no
  // live property object).
  STDMETHODIMP PutTypedProperty(BSTR name, VARIANT value) override;
  STDMETHODIMP RemoveProperty(BSTR name) override;

 private:
  TPropertyObjectModel* bag() const;
};

// Its table starts the record, so that the hooks reach the wrapper and the first-use flag. Without a wrapper
// every hook lets the default run.
struct TScriptPropertyHook {
  TScriptDispatchHooks table;
  TScriptPropertyObject* wrapper = nullptr;
  int firstUse = 1;

  TScriptPropertyHook();
  ~TScriptPropertyHook();
  TScriptPropertyHook(const TScriptPropertyHook&) = delete;
  TScriptPropertyHook& operator=(const TScriptPropertyHook&) = delete;

  // Holds the wrapper (one reference; null: none) and starts over with the first use.
  void attach(TScriptPropertyObject* object);
};
