// The property-object wrapper and the property hook.
#include "Data/Script/TScriptPropertyObject.h"

#include "Collections/TIterator.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Script/TScriptObjectSupport.h"
#include "Platform/Com/ComText.h"

using namespace tlscript;

// Gives scripts typed access to the fields of a property object, and lets another object show
// those fields as its own members. The wrapper picks the getter by the field's type and the setter
// by the variant's type. The hook functions sit on top of it: fieldNames registers the field names
// as dynamic members at the first lookup, fieldInvoke turns an id back into a name and reads or
// writes through the wrapper, and the two delete functions remove the field. A hook returns 0 when
// it has dealt with the call and 1 to let the default run. A wrapper has to be attached first.
const tomelo::com::DispatchTable<IScriptPropertyObject>& scriptPropertyObjectTable() {
  // Not in the type library: scripts find no names here.
  static const tomelo::com::DispatchTable<IScriptPropertyObject> table{};
  return table;
}

TPropertyObjectModel* TScriptPropertyObject::bag() const {
  // Null both without a model and for a model of another kind, so callers check this one result
  // before use.
  return m_model ? dynamic_cast<TPropertyObjectModel*>(model()) : nullptr;
}

STDMETHODIMP TScriptPropertyObject::get_Name(BSTR* out) {
  // Checked before readText because the lambda calls through bag() without a check of its own.
  if (out && !bag()) return *out = nullptr, E_FAIL;
  return readText(out, [&] { return bag()->getObjectName(); });
}

STDMETHODIMP TScriptPropertyObject::put_Name(BSTR name) {
  if (!bag()) return E_FAIL;
  bag()->setObjectName(textOf(name));
  return S_OK;
}

STDMETHODIMP TScriptPropertyObject::get_Reserved(LONG* value) {
  if (!value) return E_INVALIDARG;
  *value = 0;
  return S_OK;
}

STDMETHODIMP TScriptPropertyObject::GetTypedProperty(BSTR name, VARIANT* value) {
  // The value is overwritten with VariantInit, which frees nothing, so the caller must pass a
  // variant that owns no string or object.
  if (!value) return E_INVALIDARG;
  TPropertyObjectModel* b = bag();
  if (!b) return S_FALSE;
  const CString field = textOf(name);
  const CString type = b->getFieldType(field);
  if (type == "SHORT") {
    // The locals start at zero or false because the getter's outcome is not looked at; a getter
    // that writes nothing yields that default.
    short v = 0;
    b->getShort(field, v);
    VariantInit(value);
    value->vt = VT_I2;
    value->iVal = v;
  } else if (type == "LONG") {
    LONG v = 0;
    b->getLong(field, v);
    VariantInit(value);
    value->vt = VT_I4;
    value->lVal = v;
  } else if (type == "FLOAT") {
    float v = 0;
    b->getFloat(field, v);
    VariantInit(value);
    value->vt = VT_R4;
    value->fltVal = v;
  } else if (type == "DOUBLE") {
    double v = 0;
    b->getDouble(field, v);
    VariantInit(value);
    value->vt = VT_R8;
    value->dblVal = v;
  } else if (type == "BOOL") {
    bool v = false;
    b->getBool(field, v);
    VariantInit(value);
    value->vt = VT_BOOL;
    value->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (type == "STRING") {
    CString v;
    b->getString(field, v);
    BSTR text = nullptr;
    // The text is made before the value is touched, so a failure leaves the caller's variant as it
    // was.
    HRESULT hr = giveText(v, &text);
    if (FAILED(hr)) return hr;
    VariantInit(value);
    value->vt = VT_BSTR;
    value->bstrVal = text;
  } else if (type == "PROPERTY_OBJECT") {
    IDispatch* nested = nullptr;
    // Every read makes a new wrapper, so two reads of the same field give different script
    // objects.
    HRESULT hr = giveNewObject<TScriptPropertyObject>(b->getPropertyObject(field), &nested);
    if (FAILED(hr)) return hr;
    VariantInit(value);
    value->vt = VT_DISPATCH;
    value->pdispVal = nested;
  } else {
    return S_FALSE;
  }
  return S_OK;
}

STDMETHODIMP TScriptPropertyObject::PutTypedProperty(BSTR name, VARIANT value) {
  TPropertyObjectModel* b = bag();
  if (!b) return S_FALSE;
  const CString field = textOf(name);
  // The variant alone decides: a VT_I4 goes to putLong even if the field was a SHORT before.
  // Variants passed by reference have VT_BYREF set, match no case and end in S_FALSE.
  switch (value.vt) {
    case VT_I2: b->putShort(field, value.iVal); return S_OK;
    case VT_I4: b->putLong(field, value.lVal); return S_OK;
    case VT_R4: b->putFloat(field, value.fltVal); return S_OK;
    case VT_R8: b->putDouble(field, value.dblVal); return S_OK;
    // Only the low byte counts: VARIANT_TRUE (0xFFFF) and 1 are true, 0x0100 is false.
    case VT_BOOL: b->putBool(field, (value.boolVal & 0xFF) != 0); return S_OK;
    case VT_BSTR: b->putString(field, textOf(value.bstrVal)); return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      TModelPtr<TObjectModel> held;
      // punkVal serves both cases, since IDispatch derives from IUnknown and shares the union's
      // storage. The pointer returned is a plain one, so held has to stay in scope until the put
      // is done.
      auto* nested = heldModelOf<TPropertyObjectModel>(value.punkVal, held);
      if (!nested || !TMetaManager::checkModelPointerValidity(nested)) return S_FALSE;
      b->putPropertyObject(field, nested);
      return S_OK;
    }
    default: return S_FALSE;
  }
}

STDMETHODIMP TScriptPropertyObject::RemoveProperty(BSTR name) {
  // Without a property object there is nothing to remove, and the answer is still S_OK.
  if (TPropertyObjectModel* b = bag()) b->removeField(textOf(name));
  return S_OK;
}

namespace {

TScriptPropertyHook& hookOf(const TScriptDispatchHooks& table) {
  // The table is the hook's first member.
  return *reinterpret_cast<TScriptPropertyHook*>(const_cast<TScriptDispatchHooks*>(&table));
}

// The dynamic name of an id, from the last entry to the first.
const TScriptMember* dynamicMember(const TScriptTypeInfoHolder::Members& members, DISPID id) {
  // Type library members are skipped, so a fixed member with the same id is not taken for a field.
  // If an id occurs twice, the later entry wins.
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (!it->fromTypeInfo && it->id == id) return &*it;
  return nullptr;
}

// The caller frees the string.
BSTR nameOf(const TScriptMember& m) { return SysAllocStringLen(m.name.data(), UINT(m.name.size())); }

int fieldNames(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, BSTR, DWORD, DISPID*) {
  TScriptPropertyHook& hook = hookOf(self);
  if (hook.wrapper && hook.firstUse) {
    LONG_PTR raw = 0;
    if (hook.wrapper->GetModel(&raw) == S_OK) {
      TModelPtr<TObjectModel> held;
      // Attach takes over the reference GetModel gave; taking another would leak the model.
      held.Attach(reinterpret_cast<TObjectModel*>(raw));
      auto* bag = dynamic_cast<TPropertyObjectModel*>(static_cast<TObjectModel*>(held));
      TStringIterator* names = bag ? bag->getFieldNames() : nullptr;
      while (names && names->hasMoreElements()) {
        const std::u16string name = tomelo::com::toUtf16(static_cast<LPCSTR>(names->nextElement()));
        LPOLESTR list[1] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name.c_str()))};
        DISPID id = DISPID_UNKNOWN;
        // Names already known keep their ids; only new ones are added.
        if (FAILED(holder.getIDsOfNames(list, 1, &id))) holder.addDynamicName(list[0], &id);
      }
      delete names;
    }
  }
  // Cleared even when no wrapper is attached, which loses nothing because attach sets it again.
  // Fields added to the model later are not registered here.
  hook.firstUse = 0;
  return 1;
}

int fieldInvoke(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, IDispatchEx*, DISPID id, LCID,
                WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, IServiceProvider*) {
  TScriptPropertyHook& hook = hookOf(self);
  if (!hook.wrapper) return 1;
  // The member found points into this list, so the list is kept in a local until the name has been
  // copied.
  auto members = holder.members();
  const TScriptMember* m = dynamicMember(*members, id);
  if (!m) return 1;
  // 1 is a method call, 2 a property read and 3 both, which some script engines send for either.
  // All three read the field, and arguments are ignored.
  if (flags >= 1 && flags <= 3) {
    BSTR name = nameOf(*m);
    if (result) hook.wrapper->GetTypedProperty(name, result);
    SysFreeString(name);
    return 0;
  }
  if ((flags == DISPATCH_PROPERTYPUT || flags == (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params &&
      params->cArgs) {
    BSTR name = nameOf(*m);
    hook.wrapper->PutTypedProperty(name, params->rgvarg[0]);
    SysFreeString(name);
    return 0;
  }
  return 1;  // a put by reference or a construction: no such member
}

int fieldDeleteById(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, DISPID id) {
  TScriptPropertyHook& hook = hookOf(self);
  if (!hook.wrapper) return 1;
  auto members = holder.members();
  for (const TScriptMember& m : *members) {
    if (m.id != id) continue;
    BSTR name = nameOf(m);
    hook.wrapper->RemoveProperty(name);
    SysFreeString(name);
    break;
  }
  // The field is gone from the property object, but the default still has to deal with the
  // holder's own entry.
  return 1;
}

int fieldDeleteByName(const TScriptDispatchHooks& self, TScriptTypeInfoHolder& holder, BSTR name, DWORD flags) {
  TScriptPropertyHook& hook = hookOf(self);
  if (!hook.wrapper || !name) return 1;
  const size_t length = tomelo::com::olestrLen(name);
  for (const TScriptMember& m : *holder.members()) {
    // Each flag allows its own kind of comparison. With neither set nothing matches and the
    // default runs.
    const bool match = ((flags & fdexNameCaseSensitive) && scriptMemberMatches(m, name, length, true)) ||
                       ((flags & fdexNameCaseInsensitive) && scriptMemberMatches(m, name, length, false));
    if (!match || m.fromTypeInfo) continue;
    hook.wrapper->RemoveProperty(name);
    return 0;
  }
  return 1;
}

}  // namespace

// The order must follow the members of TScriptDispatchHooks.
TScriptPropertyHook::TScriptPropertyHook() : table{&fieldNames, &fieldInvoke, &fieldDeleteById, &fieldDeleteByName} {}

TScriptPropertyHook::~TScriptPropertyHook() { attach(nullptr); }

void TScriptPropertyHook::attach(TScriptPropertyObject* object) {
  // The new reference is taken before the old one is released, so attaching the same object again
  // cannot destroy it.
  if (object) object->AddRef();
  TScriptPropertyObject* old = wrapper;
  wrapper = object;
  // Makes the next name lookup register the fields of the new object.
  firstUse = 1;
  if (old) old->Release();
}
