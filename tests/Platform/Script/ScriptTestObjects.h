// Objects scripts talk to in the tests: a scriptable object and a numbered list on dispatch tables, and a site.
#pragma once

#include <string>
#include <vector>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Script/ScriptSite.h"

TOMELO_INTERFACE_IID(ITestObject, "0E5D7F10-3C2B-4A19-8D6E-5F4A3B2C1D01");
struct ITestObject : IDispatchEx {
  STDMETHOD(get_name)(BSTR* value) PURE;
  STDMETHOD(put_name)(BSTR value) PURE;
  STDMETHOD(get_count)(LONG* value) PURE;
  STDMETHOD(put_count)(LONG value) PURE;
  STDMETHOD(add)(LONG a, LONG b, LONG* sum) PURE;
  STDMETHOD(greet)(BSTR who, BSTR title, BSTR* text) PURE;
  STDMETHOD(fail)(LONG code) PURE;
  STDMETHOD(get_empty)(IDispatch** value) PURE;
  STDMETHOD(get_self)(IDispatch** value) PURE;
  STDMETHOD(get_item)(LONG index, BSTR* value) PURE;
  STDMETHOD(position)(VARIANT item, LONG position, LONG* value) PURE;
  STDMETHOD(kind)(VARIANT* value, LONG* type) PURE;
  STDMETHOD(call)(VARIANT function, VARIANT* result) PURE;
  STDMETHOD(get_flag)(VARIANT_BOOL* value) PURE;
  STDMETHOD(get_big)(LONGLONG* value) PURE;
  STDMETHOD(get_small)(SHORT* value) PURE;
  STDMETHOD(get_real)(FLOAT* value) PURE;
  STDMETHOD(get_nothing)(VARIANT* value) PURE;
  STDMETHOD(get_nul)(VARIANT* value) PURE;
  STDMETHOD(get_stash)(VARIANT* value) PURE;
  STDMETHOD(put_stash)(VARIANT value) PURE;
};

// A list of the texts "a", "b", "c" in the manner of the program's collections: plain IDispatch, "length",
// and elements named by their numbers.
TOMELO_INTERFACE_IID(ITestList, "0E5D7F10-3C2B-4A19-8D6E-5F4A3B2C1D02");
struct ITestList : IDispatch {
  STDMETHOD(get_length)(LONG* value) PURE;
};
namespace scripttest {

const tomelo::com::DispatchTable<ITestObject>& testObjectTable();

// Counts its references so that tests see what the engine holds.
template <class Base>
class Counted : public Base {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || wanted(riid)) {
      *ppv = static_cast<Base*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // test objects live on the test's stack
  ULONG refs = 0;

 protected:
  virtual bool wanted(REFIID) { return false; }
};

class TestObject : public Counted<tomelo::com::DispatchExImpl<TestObject, ITestObject, testObjectTable>> {
 public:
  std::u16string name = u"start";
  LONG count = 0;
  VARIANT stash{};

  TestObject() { VariantInit(&stash); }
  ~TestObject() { VariantClear(&stash); }

  STDMETHODIMP get_name(BSTR* value) override;
  STDMETHODIMP put_name(BSTR value) override;
  STDMETHODIMP get_count(LONG* value) override;
  STDMETHODIMP put_count(LONG value) override;
  STDMETHODIMP add(LONG a, LONG b, LONG* sum) override;
  STDMETHODIMP greet(BSTR who, BSTR title, BSTR* text) override;
  STDMETHODIMP fail(LONG code) override { return code; }
  STDMETHODIMP get_empty(IDispatch** value) override {
    *value = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP get_self(IDispatch** value) override;
  STDMETHODIMP get_item(LONG index, BSTR* value) override;
  STDMETHODIMP position(VARIANT, LONG position, LONG* value) override {
    *value = position;
    return S_OK;
  }
  STDMETHODIMP kind(VARIANT* value, LONG* type) override {
    *type = value->vt == VT_BSTR && !value->bstrVal ? 1000 : value->vt;
    return S_OK;
  }
  STDMETHODIMP call(VARIANT function, VARIANT* result) override;
  STDMETHODIMP get_flag(VARIANT_BOOL* value) override {
    *value = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP get_big(LONGLONG* value) override {
    *value = LONGLONG(1) << 40;
    return S_OK;
  }
  STDMETHODIMP get_small(SHORT* value) override {
    *value = -7;
    return S_OK;
  }
  STDMETHODIMP get_real(FLOAT* value) override {
    *value = 0.5f;
    return S_OK;
  }
  STDMETHODIMP get_nothing(VARIANT* value) override {
    VariantInit(value);
    return S_OK;
  }
  STDMETHODIMP get_nul(VARIANT* value) override {
    value->vt = VT_NULL;
    return S_OK;
  }
  STDMETHODIMP get_stash(VARIANT* value) override { return VariantCopy(value, &stash); }
  STDMETHODIMP put_stash(VARIANT value) override { return VariantCopy(&stash, &value); }

 protected:
  bool wanted(REFIID riid) override { return riid == IID_IDispatchEx || riid == IID_ITestObject; }
};

const tomelo::com::DispatchTable<ITestList>& testListTable();

class TestList : public Counted<tomelo::com::DispatchImpl<TestList, ITestList, testListTable>> {
 public:
  std::vector<std::u16string> items{u"a", u"b", u"c"};
  STDMETHODIMP get_length(LONG* value) override {
    *value = LONG(items.size());
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;
};

// A site that hands out named items and keeps what it is told.
class TestSite : public IActiveScriptSite {
 public:
  struct Error {
    HRESULT scode;
    std::u16string description, source, lineText;
    DWORD cookie;
    ULONG line;
    LONG position;
  };
  std::vector<std::pair<std::u16string, IUnknown*>> items;
  std::vector<Error> errors;
  std::vector<SCRIPTSTATE> states;
  std::vector<std::u16string> asked;
  ULONG refs = 0;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) override;
  STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE state) override {
    states.push_back(state);
    return S_OK;
  }
  STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }
};

// A VARIANT as text for comparisons: "I4:5", "BSTR:abc", "EMPTY", ...
std::string describe(const VARIANT& v);

}  // namespace scripttest
