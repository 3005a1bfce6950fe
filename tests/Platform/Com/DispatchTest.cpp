// Table-driven IDispatch: names to DISPIDs, invoke kinds, argument counts, conversions and defaults.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Com/AtlCom.h"
#include "Platform/Com/AtlDispatch.h"

using tomelo::com::DispatchArgs;
using tomelo::com::optionalParam;

namespace {

// Runs a small COM object through its dispatch map and then checks the error information of a
// thread. Names are looked up in the map without regard to case; Invoke picks the entry by id and
// kind, converts the arguments to the declared types, and calls a handler that writes into the
// result variant. The invoke cases share one object and run in order, so a put changes what later
// gets return.
class CCounter : public CComObjectRoot,
                 public CComCoClass<CCounter>,
                 public IDispatchImpl<CCounter, IDispatch>,
                 public ISupportErrorInfoImpl<&IID_IDispatch> {
 public:
  BEGIN_COM_MAP(CCounter)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCounter)
    DISPATCH_ENTRY("Add", 1, DISPATCH_METHOD, &CCounter::add, {VT_I4}, optionalParam(VT_I4, "1"))
    DISPATCH_ENTRY("Name", 2, DISPATCH_PROPERTYGET, &CCounter::getName)
    DISPATCH_ENTRY("Name", 2, DISPATCH_PROPERTYPUT, &CCounter::putName, {VT_BSTR})
    DISPATCH_ENTRY("Echo", 3, DISPATCH_METHOD, &CCounter::echo, optionalParam(VT_VARIANT))
  END_DISPATCH_MAP()

  HRESULT add(DispatchArgs& a, VARIANT* result) {
    result->vt = VT_I4;
    // Both arguments are VT_I4 by now, and a second one left out has been filled from its default
    // "1", so a[1] is there even for a call with one argument.
    result->lVal = a[0].lVal + a[1].lVal;
    return S_OK;
  }
  HRESULT getName(DispatchArgs&, VARIANT* result) {
    result->vt = VT_BSTR;
    // The result gets its own copy, so clearing it leaves name_ intact.
    return name_.CopyTo(&result->bstrVal);
  }
  HRESULT putName(DispatchArgs& a, VARIANT*) {
    name_ = a[0].bstrVal;
    return S_OK;
  }
  // Without an argument, a[0] holds the missing marker and is copied back as it is, which the case
  // for id 3 expects.
  HRESULT echo(DispatchArgs& a, VARIANT* result) { return VariantCopy(result, &a[0]); }

 private:
  CComBSTR name_{u"counter"};
};

// Calls a member with its arguments in call order; the table of cases reads like the calls.
struct Call {
  DISPID id;
  WORD kind;
  std::vector<CComVariant> args;
  // Sends DISPID_PROPERTYPUT as the only named argument, as a put requires; set on a method call
  // it must give DISP_E_NONAMEDARGS.
  bool namedPut;
  HRESULT hr;
  CComVariant result;
  // Index into the reversed rgvarg, not into args. The default ~0u means that Invoke must leave
  // the caller's value alone.
  UINT argErr = ~0u;
};

// Automation marks an argument left out by the caller with this pair of type and code.
CComVariant missing() {
  CComVariant v;
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

}  // namespace

TEST(Dispatch, NamesGiveTheirIds) {
  CComPtr<IDispatch> disp;
  ASSERT_EQ(CCounter::CreateInstance(&disp), S_OK);
  struct Case {
    std::vector<const char16_t*> names;
    HRESULT hr;
    DISPID first;
  } cases[] = {
      {{u"Add"}, S_OK, 1},
      {{u"nAME"}, S_OK, 2},
      {{u"Nothing"}, DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {{u"Add", u"left"}, DISP_E_UNKNOWNNAME, 1},
  };
  for (auto& c : cases) {
    std::vector<LPOLESTR> names;
    for (auto* n : c.names) names.push_back(const_cast<LPOLESTR>(n));
    // Filled with 99 so that an id the call did not write shows up.
    std::vector<DISPID> ids(names.size(), 99);
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names.data(), UINT(names.size()), 0, ids.data()), c.hr);
    EXPECT_EQ(ids[0], c.first);
    // The map declares no parameter names, so "left" stays unknown although "Add" before it still
    // gets its id.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], DISPID_UNKNOWN);
  }
  UINT count = 9;
  EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
  // The object offers no type information.
  EXPECT_EQ(count, 0u);
}

TEST(Dispatch, InvokeTable) {
  CComPtr<IDispatch> disp;
  ASSERT_EQ(CCounter::CreateInstance(&disp), S_OK);
  const WORD get = DISPATCH_PROPERTYGET, put = DISPATCH_PROPERTYPUT, method = DISPATCH_METHOD;
  // Text and fractions are converted before adding: "40" becomes 40 and 2.4 becomes 2, giving 42.
  // Error positions count from the end of the call, so in {"x", 1} the bad first argument has
  // index 1 and in {1, "x"} the bad second one has index 0.
  Call calls[] = {
      {1, method, {2, 3}, false, S_OK, 5},
      {1, method, {"40", 2.4}, false, S_OK, 42},
      {1, method, {2}, false, S_OK, 3},                // the default of the second parameter
      {1, method, {2, missing()}, false, S_OK, 3},     // left out in the middle of a call
      {1, method, {}, false, DISP_E_BADPARAMCOUNT, {}},
      {1, method, {1, 2, 3}, false, DISP_E_BADPARAMCOUNT, {}},
      {1, method, {"x", 1}, false, DISP_E_TYPEMISMATCH, {}, 1},
      {1, method, {1, "x"}, false, DISP_E_TYPEMISMATCH, {}, 0},
      {1, method, {missing(), 1}, false, DISP_E_PARAMNOTOPTIONAL, {}, 1},
      {1, method, {1e12, 1}, false, DISP_E_OVERFLOW, {}, 1},
      {1, method, {2, 3}, true, DISP_E_NONAMEDARGS, {}},
      {1, get, {2, 3}, false, DISP_E_MEMBERNOTFOUND, {}},
      {2, get, {}, false, S_OK, u"counter"},
      {2, method | get, {}, false, S_OK, u"counter"},  // script engines ask with both kinds
      {2, put, {u"renamed"}, true, S_OK, {}},
      {2, get, {}, false, S_OK, u"renamed"},
      {2, put, {7}, true, S_OK, {}},                   // converted to the parameter's text type
      {2, get, {}, false, S_OK, u"7"},
      {2, method, {}, false, DISP_E_MEMBERNOTFOUND, {}},
      {3, method, {}, false, S_OK, missing()},         // an optional VARIANT without default
      {3, method, {true}, false, S_OK, true},
      {77, method, {}, false, DISP_E_MEMBERNOTFOUND, {}},
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    Call& c = calls[i];
    // The plain VARIANTs have no destructor, so c.args remains the owner of the strings and must
    // outlive the call.
    std::vector<VARIANT> rg(c.args.rbegin(), c.args.rend());  // shallow copies, last argument first
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{rg.data(), c.namedPut ? &named : nullptr, UINT(rg.size()), c.namedPut ? 1u : 0u};
    CComVariant result;
    UINT argErr = ~0u;
    EXPECT_EQ(disp->Invoke(c.id, IID_NULL, 0, c.kind, &dp, &result, nullptr, &argErr), c.hr) << "call " << i;
    EXPECT_EQ(argErr, c.argErr) << "call " << i;
    // A failed call is judged by its code and argErr alone.
    if (SUCCEEDED(c.hr)) {
      EXPECT_TRUE(result == c.result) << "call " << i;
    }
  }
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Only IID_NULL is accepted for the reserved interface argument.
  EXPECT_EQ(disp->Invoke(2, IID_IUnknown, 0, get, &none, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(disp->Invoke(2, IID_NULL, 0, get, &none, nullptr, nullptr, nullptr), S_OK);  // result not wanted
}

TEST(ErrorInfo, BelongsToTheThreadAndIsHandedOverOnce) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"disk full"));
  create->SetSource(const_cast<LPOLESTR>(u"Publisher"));
  CComQIPtr<IErrorInfo> info(create);
  ASSERT_TRUE(info);
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);

  // Starts as a valid pointer, so null afterwards proves that the other thread's GetErrorInfo
  // wrote it.
  IErrorInfo* elsewhere = info;
  std::thread([&] { GetErrorInfo(0, &elsewhere); }).join();
  EXPECT_EQ(elsewhere, nullptr);

  CComPtr<IErrorInfo> got;
  // Reading also empties the thread's slot, so the second read below finds nothing.
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  CComBSTR text;
  got->GetDescription(&text);
  EXPECT_EQ(text, u"disk full");
  CComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again, nullptr);

  SetErrorInfo(0, info);
  // Setting null discards the information stored just before.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);

  CComPtr<IDispatch> disp;
  ASSERT_EQ(CCounter::CreateInstance(&disp), S_OK);
  CComQIPtr<ISupportErrorInfo> support(disp);
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  // The class names IID_IDispatch alone as a source of error information.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
}
