// The shared dispatch part and the collection part, through real script text and by direct calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "Data/Script/TScriptArray.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ComText.h"
#include "Platform/Script/ScriptEngine.h"
#include "tests/Data/Script/ScriptSession.h"

TOMELO_INTERFACE_IID(ITestThing, "6B1C0F7E-5A43-4E0B-9D1E-2C7A3F5B9D01");
// Each method returns an HRESULT and passes its value through a last pointer, which is the shape
// the dispatch table turns into script properties and calls.
struct ITestThing : IDispatchEx {
  STDMETHOD(get_Value)(LONG* value) PURE;
  STDMETHOD(put_Value)(LONG value) PURE;
  STDMETHOD(Twice)(LONG value, LONG* result) PURE;
  STDMETHOD(get_title)(BSTR* value) PURE;
};

TOMELO_INTERFACE_IID(ITestItems, "6B1C0F7E-5A43-4E0B-9D1E-2C7A3F5B9D02");
struct ITestItems : IDispatch {
  STDMETHOD(exists)(LONG index, LONG* result) PURE;
};

namespace tlscript::test {
namespace {

// Built once, on the first call, and shared by all objects of the class. The property makes two
// entries, a get and a put with the same id, so the table has four members. The title's id 0x10
// comes after 0x20, and the enumeration test depends on that order.
const tomelo::com::DispatchTable<ITestThing>& thingTable() {
  using namespace tomelo::com;
  static const DispatchTable<ITestThing> table{
      property(u"Value", 1, &ITestThing::get_Value, &ITestThing::put_Value),
      method(u"Twice", 0x20, &ITestThing::Twice),
      getter(u"title", 0x10, &ITestThing::get_title),
  };
  return table;
}

// Just the interface's own methods are written here; names, ids and calls are handled by the base,
// which reads the table named in its template arguments.
class TestThing : public CComObjectRoot, public TScriptDispatchEx<TestThing, ITestThing, thingTable> {
 public:
  BEGIN_COM_MAP(TestThing)
    COM_INTERFACE_ENTRY2(IDispatch, ITestThing)
    COM_INTERFACE_ENTRY2(IDispatchEx, ITestThing)
    COM_INTERFACE_ENTRY(ITestThing)
  END_COM_MAP()
  STDMETHODIMP get_Value(LONG* v) override { return *v = value, S_OK; }
  // The assignment binds tighter than the comma, so the value is stored first and S_OK is what
  // gets returned. The other one-line methods work the same way.
  STDMETHODIMP put_Value(LONG v) override { return value = v, S_OK; }
  STDMETHODIMP Twice(LONG v, LONG* r) override { return *r = 2 * v, S_OK; }
  STDMETHODIMP get_title(BSTR* v) override { return *v = SysAllocString(u"thing"), S_OK; }
  LONG value = 0;
};

const tomelo::com::DispatchTable<ITestItems>& itemsTable() {
  using namespace tomelo::com;
  static const DispatchTable<ITestItems> table{method(u"exists", 0x30, &ITestItems::exists)};
  return table;
}

// Five numbered texts "e0" .. "e4"; writes and length changes are recorded.
class TestItems : public CComObjectRoot, public TScriptArray<TestItems, ITestItems, itemsTable> {
 public:
  BEGIN_COM_MAP(TestItems)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ITestItems)
  END_COM_MAP()
  HRESULT ArrayPut(int index, VARIANT value) override {
    // The value is turned into text before it is logged, so the log reads the same for a string
    // and a number. The copy is separate and is cleared here; the caller's value is left
    // untouched.
    VARIANT text;
    VariantInit(&text);
    VariantChangeType(&text, &value, 0, VT_BSTR);
    log += "put " + std::to_string(index) + "=" + tomelo::com::toUtf8(text.bstrVal) + ";";
    VariantClear(&text);
    return S_OK;
  }
  HRESULT ArrayGet(int index, VARIANT* result) override {
    // Outside 0 to length - 1 the result is left as it was and S_FALSE is returned, which a script
    // sees as undefined: with five elements, c[7] ends here.
    if (index < 0 || index >= length) return S_FALSE;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(tomelo::com::toUtf16("e" + std::to_string(index)).c_str());
    return S_OK;
  }
  HRESULT get_length(long* n) override { return *n = length, S_OK; }
  HRESULT put_length(long n) override {
    // The request is recorded but the length itself stays at 5, so later reads do not depend on
    // what a test wrote.
    log += "length " + std::to_string(n) + ";";
    return S_OK;
  }
  STDMETHODIMP exists(LONG index, LONG* result) override { return *result = index < length, S_OK; }
  long length = 5;
  std::string log;
};

// Returns the object with one reference that the test owns and must release, since CreateInstance
// itself starts the count at zero.
template <class T>
CComObject<T>* make() {
  CComObject<T>* made = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&made), S_OK);
  made->AddRef();
  return made;
}

// An engine whose visible items are the given objects; what scripts hand to out() is kept.
class Host : public IActiveScriptSite {
 public:
  // The engine gets its site before the script is initialised and the items are named, because it
  // comes back to the site for the objects. The map holds bare pointers, so the objects must
  // outlive the host; tests put the host in an inner block and release the objects after it.
  explicit Host(std::map<std::u16string, IDispatch*> items) : items_(std::move(items)) {
    tomelo::script::createScriptEngine(CLSID_JScript, IID_IActiveScript, reinterpret_cast<void**>(&engine_));
    engine_->SetScriptSite(this);
    engine_->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&parse_));
    parse_->InitNew();
    // Only the names are given here. The engine fetches the object behind a name through
    // GetItemInfo.
    for (auto& [name, object] : items_) engine_->AddNamedItem(name.c_str(), SCRIPTITEM_ISVISIBLE);
    engine_->SetScriptState(SCRIPTSTATE_CONNECTED);
  }
  ~Host() {
    parse_->Release();
    // Close makes the engine drop the site and the named items, which has to happen before this
    // host, living on the stack, is gone.
    engine_->Close();
    engine_->Release();
  }
  // The text's expression value as a string, or "error <description>".
  std::string eval(const std::string& text) {
    VARIANT result;
    VariantInit(&result);
    // OnScriptError fills this while the text runs, so it is emptied first to keep the message of
    // an earlier text out of the result.
    errors_.clear();
    std::u16string code = tomelo::com::toUtf16(text);
    HRESULT hr = parse_->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION,
                                         &result, nullptr);
    if (FAILED(hr)) return "error " + errors_;
    VARIANT text16;
    VariantInit(&text16);
    // The empty value is tested before the conversion, as it would otherwise turn into an empty
    // string and look like a script's "". A value that cannot become text is shown as "?".
    std::string out = result.vt == VT_EMPTY ? "undefined"
                      : SUCCEEDED(VariantChangeType(&text16, &result, 0, VT_BSTR))
                          ? tomelo::com::toUtf8(text16.bstrVal ? text16.bstrVal : u"")
                          : "?";
    VariantClear(&text16);
    VariantClear(&result);
    return out;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IActiveScriptSite) ? static_cast<IActiveScriptSite*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The host's life is that of its scope, so the counts are fixed numbers and the query above adds
  // no reference.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD, IUnknown** item, ITypeInfo**) override {
    auto it = items_.find(name);
    if (it == items_.end()) return TYPE_E_ELEMENTNOTFOUND;
    // The engine releases the item when it is done, so the reference is added on its behalf.
    it->second->AddRef();
    *item = it->second;
    return S_OK;
  }
  STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
  STDMETHODIMP OnScriptError(IActiveScriptError* error) override {
    EXCEPINFO info{};
    error->GetExceptionInfo(&info);
    errors_ = info.bstrDescription ? tomelo::com::toUtf8(info.bstrDescription) : "";
    // The strings in the exception record belong to whoever asked for it, so all three are freed
    // here; freeing a null one does nothing.
    SysFreeString(info.bstrSource), SysFreeString(info.bstrDescription), SysFreeString(info.bstrHelpFile);
    return S_OK;
  }
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }

 private:
  std::map<std::u16string, IDispatch*> items_;
  IActiveScript* engine_ = nullptr;
  IActiveScriptParse* parse_ = nullptr;
  std::string errors_;
};

class DispatchTest : public ScriptSession {};

TEST_F(DispatchTest, ScriptsSeeTheTableMembersTheirCaseAndNamesTheyAdd) {
  CComObject<TestThing>* a = make<TestThing>();
  CComObject<TestThing>* b = make<TestThing>();
  // The ids are kept for the class and not for one object, so other tests may already have added
  // names. The checks below count from this number instead of expecting a fixed one.
  const DISPID before = TestThing::holder().maxId();
  {
    Host host({{u"a", static_cast<ITestThing*>(a)}, {u"b", static_cast<ITestThing*>(b)}});
    struct Case {
      const char* text;
      const char* value;
    };
    // The rows share one engine and one pair of objects: the 21 written in the first row is what
    // the second reads back.
    const Case cases[] = {
        {"a.Value = 21; a.Twice(a.Value)", "42"},
        {"a.value", "21"},             // another case resolves through the table
        {"a.TWICE(2)", "4"},
        {"a.title + b.title", "thingthing"},
        {"typeof a.missing", "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(host.eval(c.text), c.value) << c.text;
    // Writing an unknown name gives it an id for the whole interface, and the write itself fails.
    EXPECT_EQ(host.eval("a.extra = 1").substr(0, 5), "error");
    EXPECT_EQ(TestThing::holder().maxId(), before + 1);
    LPOLESTR extra[1] = {const_cast<LPOLESTR>(u"extra")};
    DISPID id = 0;
    // The name was written on a but is asked for on b, which shows that both objects share one set
    // of added names.
    EXPECT_EQ(b->GetIDsOfNames(IID_NULL, extra, 1, 0, &id), S_OK);
    EXPECT_EQ(id, before + 1);
  }
  a->Release();
  b->Release();
}

TEST_F(DispatchTest, DeletingPropertiesAndEnumeratingFollowTheTable) {
  CComObject<TestThing>* t = make<TestThing>();
  CComBSTR dynamic(u"dynamicName");
  DISPID added = 0;
  // The ensure flag adds the name when it is not there yet; the same question without it then
  // finds the entry.
  ASSERT_EQ(t->GetDispID(dynamic, fdexNameEnsure, &added), S_OK);
  EXPECT_EQ(t->GetDispID(dynamic, 0, &added), S_OK) << "found again, not added twice";

  struct Delete {
    const char16_t* name;
    DWORD flags;
    HRESULT result;
  };
  // S_FALSE stands for a table member, which exists but cannot be deleted, and S_OK for an added
  // name. The last row gives neither case flag, and then even the exact name "Value" is not found.
  const Delete deletes[] = {
      {u"Value", fdexNameCaseSensitive, S_FALSE},      {u"value", fdexNameCaseSensitive, DISP_E_MEMBERNOTFOUND},
      {u"value", fdexNameCaseInsensitive, S_FALSE},    {u"dynamicName", fdexNameCaseSensitive, S_OK},
      {u"DYNAMICNAME", fdexNameCaseInsensitive, S_OK}, {u"none", fdexNameCaseInsensitive, DISP_E_MEMBERNOTFOUND},
      {u"Value", 0, DISP_E_MEMBERNOTFOUND},
  };
  for (const Delete& d : deletes) {
    CComBSTR name(d.name);
    EXPECT_EQ(t->DeleteMemberByName(name, d.flags), d.result) << tomelo::com::toUtf8(d.name) << " " << d.flags;
  }
  EXPECT_EQ(t->DeleteMemberByDispID(0x20), S_FALSE);
  EXPECT_EQ(t->DeleteMemberByDispID(added), S_OK);
  EXPECT_EQ(t->DeleteMemberByDispID(12345), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t->GetDispID(dynamic, 0, &added), S_OK) << "nothing was removed";

  struct Properties {
    DISPID id;
    DWORD fetch;
    HRESULT result;
    DWORD properties;
  };
  // The bits come in can/cannot pairs. 0x2A29 says readable and not writable, 0x2A25 readable and
  // writable, 0x292A callable and neither readable nor writable. Value counts as read-only because
  // its first entry, the get, decides. The fourth row asks for a single bit and gets back just
  // that one.
  const Properties properties[] = {
      {1, grfdexPropAll, S_OK, 0x2A29},       // the get comes first in the table
      {0x20, grfdexPropAll, S_OK, 0x292A},    // a method
      {added, grfdexPropAll, S_OK, 0x2A25},   // a dynamic name reads and writes
      {added, fdexPropCanPut, S_OK, fdexPropCanPut},
      {999, grfdexPropAll, DISP_E_MEMBERNOTFOUND, 0},
  };
  for (const Properties& p : properties) {
    // Preset to 77 so that the unknown id in the last row proves the result is set to 0 on
    // failure.
    DWORD got = 77;
    EXPECT_EQ(t->GetMemberProperties(p.id, p.fetch, &got), p.result) << p.id;
    EXPECT_EQ(got, p.properties) << p.id;
  }

  std::vector<DISPID> order;
  // Each answer is fed back in as the starting point of the next step. The limit of ten ids ends
  // the loop even if the enumeration should never finish.
  DISPID id = DISPID_STARTENUM;
  while (t->GetNextDispID(fdexEnumAll, id, &id) == S_OK && order.size() < 10) order.push_back(id);
  // Table order: the title's id (0x10) is below the method's (0x20) before it and is passed over.
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ((std::vector<DISPID>(order.begin(), order.begin() + 2)), (std::vector<DISPID>{1, 0x20}));
  EXPECT_EQ(std::count(order.begin(), order.end(), 0x10), 0);
  EXPECT_EQ(std::count(order.begin(), order.end(), added), 1);
  CComBSTR name;
  // Being passed over by the enumeration does not hide the title: its name can still be asked for
  // by id.
  EXPECT_EQ(t->GetMemberName(0x10, &name), S_OK);
  EXPECT_EQ(tomelo::com::toUtf8(name.m_str), "title");
  t->Release();
}

// An object whose hooks serve one name and one id before the table is asked.
class HookedThing : public TestThing {
 public:
  // The base looks at this pointer, so setting it is all it takes to put the hooks in front of the
  // table for this class.
  HookedThing() { m_hooks = &kHooks; }
  // Returning 0 means the hook has answered, and 1 passes the question on to the table. Both hooks
  // are static because they are stored as plain function pointers.
  static int getDispID(const TScriptDispatchHooks&, TScriptTypeInfoHolder&, BSTR name, DWORD, DISPID* id) {
    if (std::u16string_view(name) != u"magic") return 1;
    *id = 0x4242;
    return 0;
  }
  // Recognises the id that getDispID gave out, so the two must use the same number, and one that
  // no table member has.
  static int invokeEx(const TScriptDispatchHooks&, TScriptTypeInfoHolder&, IDispatchEx*, DISPID id, LCID, WORD, DISPPARAMS*, VARIANT* result,
                      EXCEPINFO*, IServiceProvider*) {
    if (id != 0x4242) return 1;
    result->vt = VT_I4;
    result->lVal = 7;
    return 0;
  }
  static const TScriptDispatchHooks kHooks;
};
// The two null places are hooks this class does not supply.
const TScriptDispatchHooks HookedThing::kHooks{&HookedThing::getDispID, &HookedThing::invokeEx, nullptr, nullptr};

TEST_F(DispatchTest, HooksAreAskedBeforeTheTable) {
  CComObject<HookedThing>* t = make<HookedThing>();
  {
    Host host({{u"h", static_cast<ITestThing*>(t)}});
    // The name goes to getDispID, which gives 0x4242, and the read of that id goes to invokeEx,
    // which puts 7 in the result.
    EXPECT_EQ(host.eval("h.magic"), "7");
    EXPECT_EQ(host.eval("h.Value = 3; h.Value"), "3") << "other names go on to the table";
  }
  t->Release();
}

TEST(ScriptTypeInfoHolder, KeepsASnapshotReadableAndRefusesNamesPastItsCeiling) {
  static const tomelo::com::DispatchTable<ITestThing>& table = thingTable();
  // The second argument is the highest id the holder may give out. The table already uses 0x20, so
  // "one" gets 0x21 and "two", which would need 0x22, is refused with the id set to unknown.
  TScriptTypeInfoHolder holder(table, 0x21);
  // The member list is shared and not copied. Adding a name leaves this list at four entries and
  // makes a new one of five, so a reader that still holds the old one is not disturbed.
  auto snapshot = holder.members();
  DISPID id = 0;
  EXPECT_EQ(holder.addDynamicName(u"one", &id), S_OK);
  EXPECT_EQ(id, 0x21);
  EXPECT_EQ(snapshot->size(), 4u) << "the table read before stays as it was";
  EXPECT_EQ(holder.members()->size(), 5u);
  EXPECT_EQ(holder.addDynamicName(u"two", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(DispatchTest, CollectionsHaveALengthAndNumberedElements) {
  CComObject<TestItems>* items = make<TestItems>();
  {
    Host host({{u"c", static_cast<ITestItems*>(items)}});
    struct Case {
      const char* text;
      const char* value;
    };
    // A numeric string works as an index, so '02' reaches element 2. An empty name gives undefined
    // instead of an error, as does an index past the end.
    const Case cases[] = {
        {"c.length", "5"},   {"c[2]", "e2"},           {"c['02']", "e2"},        {"String(c[''] === undefined)", "true"},
        {"c[7]", "undefined"},    {"c.exists(3)", "1"},     {"typeof c.name", "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(host.eval(c.text), c.value) << c.text;
    // The string '3' has to reach the object as the number 3, and the log shows both writes in the
    // order the script made them.
    host.eval("c.length = '3'; c[1] = 'x'");
    EXPECT_EQ(items->log, "length 3;put 1=x;");
  }
  LPOLESTR two[2] = {const_cast<LPOLESTR>(u"a"), const_cast<LPOLESTR>(u"b")};
  DISPID ids[2];
  // More than one name means named arguments, which a collection does not take, so the whole
  // request is refused.
  EXPECT_EQ(items->GetIDsOfNames(IID_NULL, two, 2, 0, ids), DISP_E_NONAMEDARGS);
  struct Name {
    const char16_t* name;
    HRESULT result;
    DISPID id;
  };
  // The length has id 10000 and element i has 10001 + i: "0" gives 10001 and "02" gives 10003. The
  // empty name gets 9999, just below them. "length" must match in case, and a number too large for
  // an index is an unknown name. "exists" falls through to the table and keeps its id 0x30.
  const Name names[] = {{u"length", S_OK, 10000}, {u"0", S_OK, 10001}, {u"02", S_OK, 10003}, {u"", S_OK, 9999},
                        {u"Length", DISP_E_MEMBERNOTFOUND, DISPID_UNKNOWN}, {u"99999999999", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
                        {u"exists", S_OK, 0x30}};
  for (const Name& n : names) {
    LPOLESTR one[1] = {const_cast<LPOLESTR>(n.name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(items->GetIDsOfNames(IID_NULL, one, 1, 0, &id), n.result) << tomelo::com::toUtf8(n.name);
    if (n.result == S_OK) {
      EXPECT_EQ(id, n.id) << tomelo::com::toUtf8(n.name);
    }
  }
  VARIANT arg, result;
  VariantInit(&arg), VariantInit(&result);
  arg.vt = VT_I4, arg.lVal = 1;
  // Id 10003 is element 2. Reading it takes no argument, so one is too many, and neither an
  // element nor the length can be called as a method.
  DISPPARAMS withArg{&arg, nullptr, 1, 0}, none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(items->Invoke(10003, IID_NULL, 0, DISPATCH_PROPERTYGET, &withArg, &result, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(items->Invoke(10003, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(items->Invoke(10000, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(items->Invoke(10000, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  items->Release();
}

}  // namespace
}  // namespace tlscript::test
