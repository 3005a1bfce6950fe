// The test objects' dispatch tables and members, and the test site.
#include "ScriptTestObjects.h"

#include <cstdio>

#include "Platform/Com/ComText.h"

namespace scripttest {

using namespace tomelo::com;

const DispatchTable<ITestObject>& testObjectTable() {
  static const DispatchTable<ITestObject> table{
      property(u"name", 1, &ITestObject::get_name, &ITestObject::put_name),
      property(u"count", 2, &ITestObject::get_count, &ITestObject::put_count),
      method(u"add", 3, &ITestObject::add),
      method(u"greet", 4, &ITestObject::greet, required(u"who"), optional(u"title")),
      method(u"fail", 5, &ITestObject::fail),
      getter(u"empty", 6, &ITestObject::get_empty),
      getter(u"self", 7, &ITestObject::get_self),
      getter(u"item", 8, &ITestObject::get_item),
      method(u"position", 9, &ITestObject::position, required(u"item"), optional(u"position", -2)),
      method(u"kind", 10, &ITestObject::kind, optional(u"value", nullptr)),
      method(u"call", 11, &ITestObject::call),
      getter(u"flag", 12, &ITestObject::get_flag).resultAs(VT_BOOL),
      getter(u"big", 13, &ITestObject::get_big),
      getter(u"small", 14, &ITestObject::get_small),
      getter(u"real", 15, &ITestObject::get_real),
      getter(u"nothing", 16, &ITestObject::get_nothing),
      getter(u"nul", 17, &ITestObject::get_nul),
      property(u"stash", 18, &ITestObject::get_stash, &ITestObject::put_stash),
  };
  return table;
}

STDMETHODIMP TestObject::get_name(BSTR* value) {
  *value = SysAllocStringLen(name.data(), UINT(name.size()));
  return S_OK;
}

STDMETHODIMP TestObject::put_name(BSTR value) {
  name.assign(value ? value : u"", SysStringLen(value));
  return S_OK;
}

STDMETHODIMP TestObject::get_count(LONG* value) {
  *value = count;
  return S_OK;
}

STDMETHODIMP TestObject::put_count(LONG value) {
  count = value;
  return S_OK;
}

STDMETHODIMP TestObject::add(LONG a, LONG b, LONG* sum) {
  *sum = a + b;
  return S_OK;
}

STDMETHODIMP TestObject::greet(BSTR who, BSTR title, BSTR* text) {
  std::u16string t(who, SysStringLen(who));
  t += u"/";
  t += title ? std::u16string(title, SysStringLen(title)) : u"(null)";
  *text = SysAllocStringLen(t.data(), UINT(t.size()));
  return S_OK;
}

STDMETHODIMP TestObject::get_self(IDispatch** value) {
  AddRef();
  *value = static_cast<ITestObject*>(this);
  return S_OK;
}

STDMETHODIMP TestObject::get_item(LONG index, BSTR* value) {
  std::u16string t = u"item" + tomelo::com::toUtf16(std::to_string(index));
  *value = SysAllocStringLen(t.data(), UINT(t.size()));
  return S_OK;
}

STDMETHODIMP TestObject::call(VARIANT function, VARIANT* result) {
  if (function.vt != VT_DISPATCH || !function.pdispVal) return E_INVALIDARG;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 21;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  return function.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

const DispatchTable<ITestList>& testListTable() {
  static const DispatchTable<ITestList> table{getter(u"length", 10000, &ITestList::get_length)};
  return table;
}

STDMETHODIMP TestList::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  HRESULT hr = DispatchImpl::GetIDsOfNames(riid, names, count, lcid, ids);
  if (SUCCEEDED(hr) || count != 1 || !names[0][0]) return hr;
  long n = 0;
  for (const OLECHAR* p = names[0]; *p; ++p) {
    if (*p < u'0' || *p > u'9') return hr;
    n = n * 10 + (*p - u'0');
  }
  ids[0] = DISPID(10001 + n);
  return S_OK;
}

STDMETHODIMP TestList::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) {
  if (id <= 10000) return DispatchImpl::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  size_t index = size_t(id - 10001);
  if (!(flags & DISPATCH_PROPERTYGET) || index >= items.size()) return DISP_E_MEMBERNOTFOUND;
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocString(items[index].c_str());
  return S_OK;
}

STDMETHODIMP TestSite::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IActiveScriptSite) {
    *ppv = static_cast<IActiveScriptSite*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP TestSite::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) {
  asked.emplace_back(name);
  if (mask & SCRIPTINFO_ITYPEINFO) {
    if (typeInfo) *typeInfo = nullptr;
    return E_NOTIMPL;
  }
  if (!item) return E_INVALIDARG;
  *item = nullptr;
  for (auto& [n, object] : items) {
    if (n != name) continue;
    object->AddRef();
    *item = object;
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP TestSite::OnScriptError(IActiveScriptError* error) {
  EXCEPINFO info{};
  error->GetExceptionInfo(&info);
  Error e{};
  e.scode = info.scode;
  if (info.bstrDescription) e.description = info.bstrDescription;
  if (info.bstrSource) e.source = info.bstrSource;
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  BSTR line = nullptr;
  if (SUCCEEDED(error->GetSourceLineText(&line)) && line) e.lineText = line;
  SysFreeString(line);
  error->GetSourcePosition(&e.cookie, &e.line, &e.position);
  errors.push_back(e);
  return S_OK;
}

std::string describe(const VARIANT& v) {
  char buf[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I4: snprintf(buf, sizeof buf, "I4:%d", int(v.lVal)); return buf;
    case VT_R8: snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal); return buf;
    case VT_BOOL: return v.boolVal ? "BOOL:true" : "BOOL:false";
    case VT_BSTR: return "BSTR:" + (v.bstrVal ? toUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))) : std::string("(null)"));
    case VT_DISPATCH: return "DISPATCH";
    default: snprintf(buf, sizeof buf, "VT:%d", int(v.vt)); return buf;
  }
}

}  // namespace scripttest
