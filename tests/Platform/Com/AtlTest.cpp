// The ATL-like layer in process: object lifetimes and module locks, interface maps, aggregation forms,
// class factories of an object map, and the smart types.
#include <gtest/gtest.h>

#include "Platform/Com/AtlCom.h"

// Exercises the ATL layer without registry or server module, on small classes defined here.
// CDerived covers interface maps, lifetime and the object map, CPoly the poly aggregation form,
// and Outer plays the controlling object. Objects lock this global module while they live, so its
// lock count, together with gLive and the reference counts, shows whether creation and release
// balance. Each test has to leave gLive at 0 and gConstructResult at S_OK for the next one.
CComModule _Module;

namespace {

TOMELO_INTERFACE_IID(IAlpha, "1D1B0D5A-0000-4000-8000-00000000A001");
struct IAlpha : IUnknown {
  STDMETHOD_(int, Alpha)() PURE;
};
TOMELO_INTERFACE_IID(IBeta, "1D1B0D5A-0000-4000-8000-00000000A002");
struct IBeta : IAlpha {
  STDMETHOD_(int, Beta)() PURE;
};
TOMELO_INTERFACE_IID(IGamma, "1D1B0D5A-0000-4000-8000-00000000A003");
struct IGamma : IUnknown {
  STDMETHOD_(int, Gamma)() PURE;
};
// An IID without a type of its own: CDerived answers it with its IBeta pointer, which can be used
// as IAlpha because IBeta derives from it.
TOMELO_GUID(IID_IAlphaAlias, "1D1B0D5A-0000-4000-8000-00000000A0FF");
TOMELO_GUID(CLSID_Derived, "1D1B0D5A-0000-4000-8000-00000000C001");

// CDerived objects between FinalConstruct and FinalRelease.
int gLive = 0;
// What FinalConstruct returns; a test sets a failure here to make creation fail.
HRESULT gConstructResult = S_OK;

class CBase : public CComObjectRoot, public IGamma {
 public:
  BEGIN_COM_MAP(CBase)
    COM_INTERFACE_ENTRY(IGamma)
  END_COM_MAP()
  STDMETHODIMP_(int) Gamma() override { return 3; }
};

// IUnknown is inherited twice, through IBeta and through CBase's IGamma. The map has to pick one
// of them as the identity, and the chain entry has to adjust the pointer to the CBase part.
class CDerived : public CBase, public CComCoClass<CDerived, &CLSID_Derived>, public IBeta {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CDerived)
    COM_INTERFACE_ENTRY(IBeta)
    COM_INTERFACE_ENTRY2(IAlpha, IBeta)
    COM_INTERFACE_ENTRY_IID(IID_IAlphaAlias, IBeta)
    COM_INTERFACE_ENTRY_CHAIN(CBase)
  END_COM_MAP()

  HRESULT FinalConstruct() {
    // Counted before the result is known, because FinalRelease follows even when construction
    // fails.
    ++gLive;
    return gConstructResult;
  }
  void FinalRelease() { --gLive; }
  STDMETHODIMP_(int) Alpha() override { return 1; }
  STDMETHODIMP_(int) Beta() override { return 2; }
};

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_Derived, CDerived)
END_OBJECT_MAP()

class CPoly : public CComObjectRoot, public CComCoClass<CPoly>, public IAlpha {
 public:
  DECLARE_POLY_AGGREGATABLE(CPoly)
  BEGIN_COM_MAP(CPoly)
    COM_INTERFACE_ENTRY(IAlpha)
  END_COM_MAP()
  STDMETHODIMP_(int) Alpha() override { return 7; }
};

struct Outer : IUnknown {
  ULONG refs = 1;
  IUnknown* inner = nullptr;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // Until the creation call has filled inner, there is nobody to pass the question to.
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

// The pointer comes with a reference the caller must release; it is null if the interface is
// refused.
template <class Q>
Q* query(IUnknown* p) {
  Q* q = nullptr;
  p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(&q));
  return q;
}

}  // namespace

TEST(AtlObjects, LifetimeFollowsReferencesAndLocksTheModule) {
  CComObject<CDerived>* obj = nullptr;
  ASSERT_EQ(CComObject<CDerived>::CreateInstance(&obj), S_OK);
  EXPECT_EQ(gLive, 1);
  EXPECT_EQ(_Module.GetLockCount(), 1);
  // CreateInstance on CComObject returns the object with a count of 0. This makes it 1, beta and
  // gamma bring it to 3, and the end of the block takes it back to 1, so the Release below
  // destroys the object.
  obj->AddRef();
  {
    CComPtr<IBeta> beta(obj);
    CComQIPtr<IGamma> gamma(beta);
    ASSERT_TRUE(gamma);
    EXPECT_EQ(gamma->Gamma(), 3);
    EXPECT_EQ(obj->m_dwRef, 3);
  }
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(gLive, 0);
  EXPECT_EQ(_Module.GetLockCount(), 0);

  gConstructResult = E_OUTOFMEMORY;
  // Any non-null address will do: it shows that the failed creation overwrites the pointer with
  // null.
  obj = reinterpret_cast<CComObject<CDerived>*>(&gLive);
  EXPECT_EQ(CComObject<CDerived>::CreateInstance(&obj), E_OUTOFMEMORY);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(gLive, 0);  // a failed FinalConstruct still gets its FinalRelease
  EXPECT_EQ(_Module.GetLockCount(), 0);
  // Later tests create CDerived objects too and would fail without this.
  gConstructResult = S_OK;
}

TEST(AtlObjects, InterfaceMapAnswersEveryEntryWithOneIdentity) {
  CComPtr<IBeta> beta;
  ASSERT_EQ(CDerived::CreateInstance(&beta), S_OK);
  // Its reference is kept to the end, so the address compared in the loop stays that of a live
  // object.
  IUnknown* identity = query<IUnknown>(beta);
  struct Entry {
    // Each call casts back to the type its IID stands for; the value returned tells whether the
    // map gave the right part of the object, since a wrong offset would reach another method.
    const IID& iid;
    int (*call)(IUnknown*);
  } entries[] = {
      {IID_IBeta, [](IUnknown* p) { return static_cast<IBeta*>(p)->Beta(); }},
      {IID_IAlpha, [](IUnknown* p) { return static_cast<IAlpha*>(p)->Alpha(); }},
      {IID_IAlphaAlias, [](IUnknown* p) { return static_cast<IAlpha*>(p)->Alpha(); }},
      {IID_IGamma, [](IUnknown* p) { return static_cast<IGamma*>(p)->Gamma(); }},
  };
  int expected[] = {2, 1, 1, 3};
  for (size_t i = 0; i < std::size(entries); ++i) {
    IUnknown* p = nullptr;
    ASSERT_EQ(beta->QueryInterface(entries[i].iid, reinterpret_cast<void**>(&p)), S_OK) << i;
    EXPECT_EQ(entries[i].call(p), expected[i]) << i;
    IUnknown* again = query<IUnknown>(p);
    EXPECT_EQ(again, identity) << i;
    again->Release();
    p->Release();
  }
  // Points at itself merely to start non-null.
  void* none = &none;
  EXPECT_EQ(beta->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(beta->QueryInterface(IID_IBeta, nullptr), E_POINTER);
  identity->Release();
}

TEST(AtlObjects, AggregationForms) {
  Outer outer;
  // Aggregatable by default: with an outer unknown the object answers through it.
  ASSERT_EQ(CDerived::CreateInstance(&outer, &outer.inner), S_OK);
  IAlpha* alpha = query<IAlpha>(&outer);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(outer.refs, 2u);
  // This query adds a reference to outer that nothing holds by name; the outer.Release() below
  // gives it back. The count runs 1, 2, 3, 2 and, after alpha, 1.
  EXPECT_EQ(query<IUnknown>(alpha), &outer);
  outer.Release();
  alpha->Release();
  // The inner object's own count ends here, and gLive confirms that it was destroyed.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(gLive, 0);

  // A poly object stands alone without an outer unknown, and aggregates with one.
  CComPtr<IAlpha> alone;
  ASSERT_EQ(CPoly::CreateInstance(&alone), S_OK);
  EXPECT_EQ(alone->Alpha(), 7);
  // Without an outer unknown the object is its own identity.
  IUnknown* self = query<IUnknown>(alone);
  EXPECT_NE(self, static_cast<IUnknown*>(&outer));
  self->Release();
  Outer second;
  ASSERT_EQ(CPoly::CreateInstance(&second, &second.inner), S_OK);
  IAlpha* inner = query<IAlpha>(&second);
  EXPECT_EQ(second.refs, 2u);
  inner->Release();
  EXPECT_EQ(second.inner->Release(), 0u);
}

TEST(AtlModule, ClassFactoriesOfTheObjectMap) {
  // This local module serves the object map and keeps the factories, while locks are counted in
  // the global _Module, as the LockServer checks show.
  CComModule module;
  module.Init(ObjectMap, nullptr);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(module.GetClassObject(CLSID_Derived, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IClassFactory> again;
  module.GetClassObject(CLSID_Derived, IID_IClassFactory, reinterpret_cast<void**>(&again));
  EXPECT_EQ(factory, again.p);  // one factory per class, kept by the module
  CComPtr<IAlpha> alpha;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAlpha, reinterpret_cast<void**>(&alpha)), S_OK);
  EXPECT_EQ(alpha->Alpha(), 1);
  Outer outer;
  void* p = &p;
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IAlpha, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  LONG before = _Module.GetLockCount();
  factory->LockServer(TRUE);
  EXPECT_EQ(_Module.GetLockCount(), before + 1);
  factory->LockServer(FALSE);
  EXPECT_EQ(_Module.GetLockCount(), before);
  // An interface id passed as a class id, which the object map does not list.
  EXPECT_EQ(module.GetClassObject(IID_IAlpha, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(module.RegisterServer(), S_OK);  // the class declares no registry
  module.Term();
}

TEST(AtlTypes, CComBstrConvertsAppendsAndCompares) {
  CComBSTR text("d\xc3\xa9j\xc3\xa0 \xf0\x9f\x98\x80");  // "déjà 😀" in UTF-8
  // Five units for the letters and the space, plus two for the emoji.
  EXPECT_EQ(text.Length(), 7u);  // the emoji takes two UTF-16 units
  EXPECT_EQ(text, u"d\u00e9j\u00e0 \U0001F600");
  EXPECT_EQ(text.ToUtf8(), "d\xc3\xa9j\xc3\xa0 \xf0\x9f\x98\x80");
  text.Append(u"!");
  text.Append(" ok");
  text += CComBSTR(u"?");
  EXPECT_EQ(text, u"d\u00e9j\u00e0 \U0001F600! ok?");

  // A null string and an empty one differ for operator! but are equal when compared.
  CComBSTR none, empty(u"");
  EXPECT_TRUE(!none);
  EXPECT_FALSE(!empty);
  EXPECT_TRUE(none == empty);  // compared by content
  EXPECT_EQ(none.Length(), 0u);
  none.Append(u"", 0);
  EXPECT_FALSE(!none);  // appending to null makes an empty string

  // Copy allocates a second string and Detach hands over the first one, leaving text null; the
  // test therefore frees both.
  BSTR copy = text.Copy();
  EXPECT_NE(copy, text.m_str);
  EXPECT_EQ(SysStringLen(copy), text.Length());
  BSTR taken = text.Detach();
  EXPECT_TRUE(!text);
  EXPECT_EQ(std::u16string(taken), std::u16string(copy));
  SysFreeString(copy);
  SysFreeString(taken);

  CComBSTR a(u"abc"), b(u"abd");
  EXPECT_TRUE(a < b);
  a = b;
  EXPECT_TRUE(a == b);
  // Assignment has to copy: with a shared buffer, both destructors would free it.
  EXPECT_NE(a.m_str, b.m_str);
  EXPECT_EQ(CComBSTR(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
}

TEST(AtlTypes, CComVariantHoldsEachTypeAndConverts) {
  struct Case {
    CComVariant v;
    VARTYPE vt;
  } cases[] = {
      {CComVariant(true), VT_BOOL},  {CComVariant(7), VT_I4},       {CComVariant(7LL), VT_I8},
      {CComVariant(7L), VT_I8},      {CComVariant(7u), VT_UI4},     {CComVariant(BYTE(7)), VT_UI1},
      {CComVariant(short(7)), VT_I2}, {CComVariant(1.5), VT_R8},    {CComVariant(1.5f), VT_R4},
      {CComVariant("seven"), VT_BSTR}, {CComVariant(u"seven"), VT_BSTR}, {CComVariant(45000.0, VT_DATE), VT_DATE},
  };
  // 7L gives VT_I8 because long has 64 bits here, while a plain 7 gives VT_I4.
  for (auto& c : cases) EXPECT_EQ(c.v.vt, c.vt);
  // VARIANT_TRUE is -1, so a bool stored as 1 would fail.
  EXPECT_EQ(cases[0].v.boolVal, VARIANT_TRUE);

  CComVariant n("42");
  ASSERT_EQ(n.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(n, CComVariant(42));
  CComVariant s(u"x"), t("x");
  EXPECT_TRUE(s == t);
  EXPECT_TRUE(s != CComVariant(u"y"));
  CComVariant copy = s;
  // Each variant clears its own string, so a copy needs a separate one.
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  VARIANT out;
  // Detach needs a valid variant to write to, not uninitialized memory. Afterwards out owns the
  // string, and VariantClear frees it.
  VariantInit(&out);
  ASSERT_EQ(copy.Detach(&out), S_OK);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(out.vt, VT_BSTR);
  VariantClear(&out);

  CComPtr<IBeta> beta;
  ASSERT_EQ(CDerived::CreateInstance(&beta), S_OK);
  {
    CComVariant holder(static_cast<IUnknown*>(beta));
    EXPECT_EQ(holder.vt, VT_UNKNOWN);
  }
  // beta holds 1, so AddRef returns 2; a reference kept by the variant would make it 3. The
  // Release after it undoes this probe and leaves beta its own reference.
  EXPECT_EQ(beta.p->AddRef(), 2u);  // the variant gave its reference back
  beta.p->Release();
}
