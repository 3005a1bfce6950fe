// The context object over a library, without one, the external object's mask and the provider.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Script/TScriptEngine.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Data/Script/TScriptObjects.h"
#include "Data/Script/TWebBrowserExternal.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Interface/System/Pagelet/IPageletHostSite.h"
#include "Net/Protocol/NetLib.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Data/Script/ScriptSession.h"
#include "tests/support/TestHome.h"

namespace tlscript::test {
namespace {

using tldata::test::RecorderHandle;

// The factory hands the context out as plain IDispatch, so the typed interface is queried for
// here. The local pointer gives its reference back on return, which leaves the returned one as the
// caller's hold. Without a site argument the context stands alone, hosted by nothing.
CComPtr<IScriptContext> newContext(IUnknown* site = nullptr) {
  CComPtr<IDispatch> made;
  EXPECT_EQ(MakeScriptContext(site, &made), S_OK);
  CComQIPtr<IScriptContext> context(made);
  return context;
}

// A value given as the context's book: it answers the book interface only when asked to, and holds a model.
class FakeBook : public CComObjectRoot, public IDispatch, public TScriptModelAccess {
 public:
  // The book interface is a function entry: a query for it runs bookQuery, so the answer can
  // differ between objects of this one class. IDispatch stands first because ATL answers a query
  // for IUnknown with the first entry, and the external test compares such a pointer with one cast
  // through IDispatch.
  BEGIN_COM_MAP(FakeBook)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
    {&IID_IScriptBook, nullptr, &FakeBook::bookQuery},
  END_COM_MAP()
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  // The map calls this with the object as an untyped pointer. The class implements no book
  // methods, so the pointer handed back is its IDispatch part: enough to pass the query, but not
  // to be called as a book. As with any successful query, the caller receives a counted reference.
  static HRESULT bookQuery(void* object, REFIID, void** ppv) {
    auto* self = static_cast<FakeBook*>(object);
    *ppv = nullptr;
    if (!self->isBook) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(self);
    self->AddRef();
    return S_OK;
  }
  // Read at each query, so it can still be set after the object is created, as fakeBook() does.
  bool isBook = true;
};

// Sets up COM, the packs and the one global context around each test. Tests change state either on
// TContextModel::gContext or through a script context, and read it back through the other or
// through a fresh script context.
class ContextTest : public tldata::test::ModelSession {
 protected:
  ContextTest() {
    setenv("TOMELO_HEADLESS", "1", 1);
    CoInitialize(nullptr);
    loadPacks();
    TContextModel::initGlobalContext();
  }
  // Taken down in reverse order of the constructor, so the global context goes while COM is still
  // initialised.
  ~ContextTest() override {
    TContextModel::exitGlobalContext();
    CoUninitialize();
  }
  static TModelPtr<TBookModel> newBook() {
    TModelPtr<TBookModel> book;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true));
    return book;
  }
  // CreateInstance leaves the new object with a count of zero; the returned pointer takes the
  // first reference, and the object dies with it. A null model is allowed and gives a book
  // interface with nothing behind it.
  static CComPtr<IDispatch> fakeBook(TObjectModel* model, bool isBook) {
    CComObject<FakeBook>* made = nullptr;
    EXPECT_EQ(CComObject<FakeBook>::CreateInstance(&made), S_OK);
    made->isBook = isBook;
    made->AttachModel(model);
    return CComPtr<IDispatch>(static_cast<IDispatch*>(made));
  }
};

// The views are single values: 1, 2, 4 and 8 have a name, while the sums 3 (1+2) and 6 (2+4) have
// none and give S_FALSE.
TEST_F(ContextTest, ModeNamesTheFourViewsAndNothingElse) {
  struct Case {
    int mode;
    HRESULT result;
    const char* name;
  };
  const Case cases[] = {{1, S_OK, "library"}, {2, S_OK, "bookstand"}, {4, S_OK, "book"}, {8, S_OK, "page"},
                        {3, S_FALSE, nullptr}, {6, S_FALSE, nullptr}};
  TModelPtr<TBookModel> book = newBook();
  TContextModel::gContext->setBook(book, true);  // the book and page views need one
  for (const Case& c : cases) {
    TContextModel::gContext->setViewMode(c.mode, true);
    // Filled beforehand, so the rows without a name prove that get_mode sets its result to null
    // and does not merely leave it alone.
    CComBSTR name(u"stale");
    EXPECT_EQ(newContext()->get_mode(&name), c.result) << c.mode;
    if (c.name) EXPECT_EQ(tomelo::com::toUtf8(name.m_str), c.name) << c.mode;
    else EXPECT_EQ(name.m_str, nullptr) << c.mode;
  }
}

// Writes through one context object and listens on the model behind it, to show both the stored
// value and the notifications.
TEST_F(ContextTest, OnlineIsPutForcedAndWizardRead) {
  CComPtr<IScriptContext> context = newContext();
  CComQIPtr<IScriptModelAccess> access(context);
  // GetModel hands the model out as an integer that carries a counted reference. Attach takes that
  // reference over without adding another, so the smart pointer's release balances it.
  LONG_PTR raw = 0;
  ASSERT_EQ(access->GetModel(&raw), S_OK);
  TModelPtr<TObjectModel> model;
  model.Attach(reinterpret_cast<TObjectModel*>(raw));
  RecorderHandle recorder;
  model->addPropertyChangeListener(recorder.get());
  // The second 1 changes nothing in value, yet three writes must give three notifications. An
  // unforced set that skipped equal values would give two.
  for (LONG value : {1L, 1L, 0L}) {
    EXPECT_EQ(context->put_online(value), S_OK);
    // Starting at -1, a value the loop never writes, shows that the getter really filled it in.
    LONG read = -1;
    EXPECT_EQ(context->get_online(&read), S_OK);
    EXPECT_EQ(read, value);
  }
  std::vector<std::string> names = recorder->names();
  EXPECT_EQ(std::count(names.begin(), names.end(), std::string(TContextModel::T_SWITCH_ONLINE_MODE)), 3)
      << "forced: the repeated value is told too";
  // The model keeps a pointer to the recorder, so the recorder is taken off before it goes out of
  // scope.
  model->removePropertyChangeListener(recorder.get());
  // The wizard flag is set on the global context itself and then read through a new script
  // context, which shows that the wrapper keeps no value of its own.
  TContextModel::gContext->setWizardMode(true);
  LONG wizard = -1;
  EXPECT_EQ(newContext()->get_wizard(&wizard), S_OK);
  EXPECT_EQ(wizard, 1);
  EXPECT_EQ(context->get_online(nullptr), E_INVALIDARG);
}

TEST_F(ContextTest, BookIsPutOnTheGlobalContextOnlyForAScriptBookOverABookModel) {
  TModelPtr<TBookModel> first = newBook(), second = newBook();
  TModelPtr<TPageModel> page;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
  TContextModel::gContext->setBook(first, true);
  CComPtr<IScriptContext> context = newContext();
  // getBook gives a counted pointer, which Attach takes over and releases on return. The raw
  // result serves for comparison; the book stays alive through the test's own first and second.
  auto current = [] {
    TBookModel* book = nullptr;
    TContextModel::gContext->getBook(&book);
    TModelPtr<TBookModel> held;
    held.Attach(book);
    return static_cast<TBookModel*>(held);
  };
  struct Case {
    const char* name;
    CComPtr<IDispatch> value;
    HRESULT result;
    TBookModel* after;
  };
  // The rows run in this order on one context, and each starts from the book the row before left.
  // The three refused values must leave first in place, the fourth replaces it with second, and
  // null then clears second.
  Case cases[] = {
      {"not a script book", fakeBook(second, false), S_FALSE, first},
      {"a script book over a page", fakeBook(page, true), S_FALSE, first},
      {"a script book without model", fakeBook(nullptr, true), S_FALSE, first},
      {"a script book", fakeBook(second, true), S_OK, second},
      {"null clears it", nullptr, S_OK, nullptr},
  };
  for (Case& c : cases) {
    EXPECT_EQ(context->put_book(c.value), c.result) << c.name;
    EXPECT_EQ(current(), c.after) << c.name;
  }
  // A non-null junk value shows that the getter overwrites its result even when there is no book.
  IDispatch* book = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(context->get_book(&book), S_OK) << "no book: S_OK with null";
  EXPECT_EQ(book, nullptr);

  // A script's null clears it too.
  TContextModel::gContext->setBook(first, true);
  // The same clearing is done from script text, where null arrives as a script value through the
  // engine rather than as a null pointer in a direct call. The book is put back first, since the
  // table above ended with none.
  CComObject<TScriptEngine>* engine = nullptr;
  ASSERT_EQ(CComObject<TScriptEngine>::CreateInstance(&engine), S_OK);
  CComPtr<IScriptEngine> held(engine);
  CComBSTR clear(u"context.book = null;");
  EXPECT_EQ(engine->Execute(clear), S_OK);
  EXPECT_EQ(current(), nullptr);
}

// Follows a change from the network status object into the global context. Both modules are
// registered before the status object is created, because CoCreateInstance needs to find its
// class.
TEST_F(ContextTest, TheNetworkStatusSwitchingOnlineReachesTheContext) {
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLScript.so", true), S_OK);
  ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLNet.so", true), S_OK);
  CComPtr<IInternetStatus> status;
  ASSERT_EQ(status.CoCreateInstance(CLSID_TInternetStatus), S_OK);
  // Going to 0 first makes the following 1 a real switch to online, whatever state the session
  // began in.
  for (LONG online : {0L, 1L}) {
    ASSERT_EQ(status->SetOnline(online, nullptr), S_OK);
    LONG read = -1;
    EXPECT_EQ(newContext()->get_online(&read), S_OK);
    EXPECT_EQ(read, online);
  }
}

// One external object is given mask after mask, so the answers show that the mask is consulted at
// each call and not fixed at creation.
TEST_F(ContextTest, TheExternalServesWhatItsMaskAllowsAtEachCall) {
  CComObject<TWebBrowserExternal>* external = nullptr;
  ASSERT_EQ(CComObject<TWebBrowserExternal>::CreateInstance(&external), S_OK);
  CComPtr<IWebBrowserExternal> held(external);
  int mask = 0;
  EXPECT_EQ(external->get_Mask(&mask), S_OK);
  // 0x7F is seven set bits, one for each getter listed below.
  EXPECT_EQ(mask, 0x7F);
  using Getter = HRESULT (STDMETHODCALLTYPE IWebBrowserExternal::*)(IDispatch**);
  // The order is that of the mask bits: getter number i, counted from 0, belongs to bit 1 << i.
  // For 0x24, which is 0x04 + 0x20, numbers 2 and 5 answer: the preferences and the UI tools,
  // hence "nnynnyn". A reordered list would no longer match the expected letters.
  const Getter getters[] = {&IWebBrowserExternal::get_provider,  &IWebBrowserExternal::get_context,
                            &IWebBrowserExternal::get_preferences, &IWebBrowserExternal::get_skins,
                            &IWebBrowserExternal::get_languages, &IWebBrowserExternal::get_UITools,
                            &IWebBrowserExternal::get_branding};
  struct Case {
    int mask;
    const char* served;  // one letter per getter: y served, n null
  };
  const Case cases[] = {{0x7F, "yyyyyyy"}, {0x01, "ynnnnnn"}, {0x00, "nnnnnnn"},
                        {0x02, "nynnnnn"}, {0x7E, "nyyyyyy"}, {0x24, "nnynnyn"}};
  for (const Case& c : cases) {
    external->put_Mask(c.mask);
    std::string served;
    for (Getter g : getters) {
      CComPtr<IDispatch> got;
      // The member pointer is applied to the raw pointer inside the smart pointer, as CComPtr has
      // no such operator.
      HRESULT hr = (held.p->*g)(&got);
      // A result and pointer that disagree, such as S_OK with null, become '?', which matches no
      // expected letter and so fails the row.
      served += hr == S_OK && got ? 'y' : (hr == S_FALSE && !got ? 'n' : '?');
    }
    EXPECT_EQ(served, c.served) << c.mask;
  }
  EXPECT_EQ(held->get_provider(nullptr), E_INVALIDARG);

  // The context it makes gets its site.
  external->put_Mask(0x7F);
  // A FakeBook serves as the site because it is a plain COM object that offers no pagelet
  // interface. That is why the page asked for further down gives S_FALSE.
  CComObject<FakeBook>* site = nullptr;
  ASSERT_EQ(CComObject<FakeBook>::CreateInstance(&site), S_OK);
  // Cast by way of IDispatch, as the class reaches IUnknown through more than one base and a
  // direct conversion would be ambiguous.
  CComPtr<IUnknown> siteHeld(static_cast<IDispatch*>(site));
  CComQIPtr<IObjectWithSite> withSite(held);
  ASSERT_EQ(withSite->SetSite(siteHeld), S_OK);
  CComPtr<IDispatch> context;
  ASSERT_EQ(held->get_context(&context), S_OK);
  CComQIPtr<IObjectWithSite> contextSite(context);
  CComPtr<IUnknown> given;
  EXPECT_EQ(contextSite->GetSite(IID_IUnknown, reinterpret_cast<void**>(&given)), S_OK);
  EXPECT_EQ(given.p, siteHeld.p);
  CComPtr<IDispatch> page;
  EXPECT_EQ(CComQIPtr<IScriptContext>(context)->get_page(&page), S_FALSE) << "the site hosts no pagelet";
  // Setting a null site takes the old one away; asking for a site afterwards is a failure, not a
  // success with null.
  EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
  EXPECT_EQ(withSite->GetSite(IID_IUnknown, reinterpret_cast<void**>(&given)), E_FAIL);
}

// The release is the first two numbers of the version joined by a dot, so "2, 0, 1, 0" becomes
// "2.0". For the name only success is checked, not the text.
TEST_F(ContextTest, TheProviderGivesTheReleaseOfTheProgramsVersion) {
  CComPtr<IDispatch> provider;
  ASSERT_EQ(TWebBrowserProvider::Make(&provider), S_OK);
  CComQIPtr<IWebBrowserProvider> typed(provider);
  CComBSTR release, name;
  EXPECT_EQ(typed->get_release(&release), S_OK);
  EXPECT_EQ(tomelo::com::toUtf8(release.m_str), "2.0") << "of \"2, 0, 1, 0\"";
  EXPECT_EQ(typed->get_name(&name), S_OK);
  EXPECT_EQ(typed->get_name(nullptr), E_INVALIDARG);
}

TEST_F(ContextTest, WrapModelGivesNothingForAContextModelOrAnUnknownName) {
  TModelPtr<TContextModel> context;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTEXT_MODEL_NAME, &context, false));
  // Both outputs start as junk pointers here and below. A failed wrap must set them to null, so
  // that a caller who releases whatever it got does not touch garbage.
  IDispatch* out = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(WrapModel(context, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  CComBSTR unknown(u"NoSuchModel");
  out = reinterpret_cast<IDispatch*>(1);
  TObjectModel* made = reinterpret_cast<TObjectModel*>(1);
  EXPECT_EQ(CreateAndWrapModel(unknown, &out, &made), E_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(made, nullptr);
}

// A pagelet's browser site and the pagelet behind it, showing one page.
class FakePagelet : public CComObjectRoot, public IPageletControl, public IPageletHostSite {
 public:
  // One object plays both parts: the context finds the host site on it, and the site's pagelet is
  // the same object again.
  BEGIN_COM_MAP(FakePagelet)
    COM_INTERFACE_ENTRY(IPageletControl)
    COM_INTERFACE_ENTRY(IPageletHostSite)
  END_COM_MAP()
  STDMETHODIMP SetPagelet(IUnknown*) override { return E_NOTIMPL; }
  // Answers with itself; the query adds the reference the caller has to give back. The counter
  // lets the test see that the context came this way.
  STDMETHODIMP get_Pagelet(IUnknown** pagelet) override {
    ++asked;
    return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pagelet));
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP put_PageModel(LONG_PTR) override { return E_NOTIMPL; }
  // Passes the page as an integer with a reference added for the caller. The page must be set
  // before the first call, since it is used without a check.
  STDMETHODIMP get_PageModel(LONG_PTR* out) override {
    ++shown;
    page->addRef();
    *out = reinterpret_cast<LONG_PTR>(page);
    return S_OK;
  }
  STDMETHODIMP put_Selected(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP put_Current(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP put_Mode(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Hide() override { return E_NOTIMPL; }
  STDMETHODIMP Show() override { return E_NOTIMPL; }
  STDMETHODIMP PrintPage(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Load() override { return E_NOTIMPL; }
  STDMETHODIMP Unload() override { return E_NOTIMPL; }
  // A borrowed pointer: the test's own smart pointer keeps the page alive for as long as the
  // pagelet may be asked.
  TPageModel* page = nullptr;
  int asked = 0, shown = 0;
};

TEST_F(ContextTest, ThePageOfAHostedContextIsTheOneItsPageletShows) {
  TModelPtr<TPageModel> page;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
  CComObject<FakePagelet>* pagelet = nullptr;
  ASSERT_EQ(CComObject<FakePagelet>::CreateInstance(&pagelet), S_OK);
  CComPtr<IUnknown> site(static_cast<IPageletControl*>(pagelet));
  pagelet->page = page;
  // Taken once the test's own reference is the settled state, so anything above it later was added
  // by the context, the page object or GetModel.
  const int before = countOf(page);
  CComPtr<IDispatch> object;
  // The context is a temporary and is gone after this statement, while the page object it made
  // lives on and still gives its model.
  EXPECT_EQ(newContext(site)->get_page(&object), S_OK);
  EXPECT_EQ((std::vector<int>{pagelet->asked, pagelet->shown}), (std::vector<int>{1, 1})) << "through the pagelet";
  LONG_PTR shown = 0;
  ASSERT_EQ(CComQIPtr<IScriptModelAccess>(object)->GetModel(&shown), S_OK);
  EXPECT_EQ(reinterpret_cast<TPageModel*>(shown), static_cast<TPageModel*>(page)) << "that pagelet's page";
  // Two references are open here: the one GetModel has just handed out and the one inside the page
  // object. Giving back the first by hand and the second with the object must bring the count down
  // to before.
  page->release();
  object.Release();
  EXPECT_EQ(countOf(page), before) << "the pagelet's reference is given back, and the object's with it";
}

TEST_F(ContextTest, ModelAccessHandsOutTheModelAndItsNameAsBytes) {
  TModelPtr<TBookModel> book = newBook();
  CComObject<FakeBook>* holder = nullptr;
  ASSERT_EQ(CComObject<FakeBook>::CreateInstance(&holder), S_OK);
  CComPtr<IDispatch> held(static_cast<IDispatch*>(holder));
  // A fresh holder has no model, so both getters first answer S_FALSE.
  BSTR name = nullptr;
  LONG_PTR model = 0;
  EXPECT_EQ(holder->GetModelName(&name), S_FALSE);
  EXPECT_EQ(holder->GetModel(&model), S_FALSE);
  // The address of a local variable is a valid pointer but not a model, and it has to be refused
  // with S_FALSE.
  EXPECT_EQ(holder->SetModel(reinterpret_cast<LONG_PTR>(&model)), S_FALSE) << "no live model";
  // An integer carries no type, so the book is turned into a TObjectModel pointer first; the
  // reader on the other side casts back to exactly that type.
  EXPECT_EQ(holder->SetModel(reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(book))), S_OK);
  ASSERT_EQ(holder->GetModelName(&name), S_OK);
  // The name is held as single bytes inside a BSTR. Its length is therefore taken in bytes, and
  // reading it as UTF-16 would give the wrong text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), SysStringByteLen(name)), T_BOOK_MODEL_NAME);
  SysFreeString(name);
  ASSERT_EQ(holder->GetModel(&model), S_OK);
  EXPECT_EQ(model, reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(book)));
  // The integer held a reference that no smart pointer took over, so it is released by hand.
  reinterpret_cast<TObjectModel*>(model)->release();
}

// Records whether each level the library opens begins an engine transaction of its own.
class LevelRecorder : public TDBTransactionListener {
 public:
  // Adds one letter per level, in the order the levels open, so the whole run can be compared as a
  // single string.
  int onTransactionBegin(TDBManager*, bool newEngineTransaction) override {
    levels += newEngineTransaction ? 'N' : 'n';
    return 0;
  }
  std::string levels;
};

TEST_F(ContextTest, EachTextRunsInOneTransactionOfTheLibrary) {
  struct Case {
    const char* text;
    const char* levels;  // N: a new transaction, n: a level inside one
  };
  // In the second text each of the two includes counts as a text of its own. With the including
  // text that makes three separate transactions, "NNN", and none nested in another.
  const Case cases[] = {
      {"var a = 1;", "N"},
      {"// TLInclude(INC_A) TLInclude(INC_B)\nvar b = trail;", "NNN"},
  };
  for (const Case& c : cases) {
    LevelRecorder recorder;
    // The library holds a bare pointer to a recorder on the stack, so the listener is set back to
    // null before the recorder's scope ends.
    library_->setTransactionListener(&recorder);
    CComObject<TScriptEngine>* engine = nullptr;
    ASSERT_EQ(CComObject<TScriptEngine>::CreateInstance(&engine), S_OK);
    CComPtr<IScriptEngine> held(engine);
    BSTR text = bstr(c.text);
    EXPECT_EQ(engine->Execute(text), S_OK) << c.text;
    SysFreeString(text);
    library_->setTransactionListener(nullptr);
    EXPECT_EQ(recorder.levels, c.levels) << c.text;
  }
  // An object that writes opens its levels inside the run's transaction, and the change stays.
  LevelRecorder recorder;
  library_->setTransactionListener(&recorder);
  CComObject<TScriptEngine>* engine = nullptr;
  ASSERT_EQ(CComObject<TScriptEngine>::CreateInstance(&engine), S_OK);
  CComPtr<IScriptEngine> held(engine);
  // The run itself opens the outer N, and the write to the context opens an n inside it. Comparing
  // just the first two letters leaves out what comes later.
  CComBSTR write(u"context.online = 1;");
  EXPECT_EQ(engine->Execute(write), S_OK);
  library_->setTransactionListener(nullptr);
  // (Levels after those are the engine's close giving back the objects the script held.)
  EXPECT_EQ(recorder.levels.substr(0, 2), "Nn") << recorder.levels;
  LONG online = 0;
  // Read through a new context once the run is over, to show that its transaction was kept and not
  // rolled back.
  EXPECT_EQ(newContext()->get_online(&online), S_OK);
  EXPECT_EQ(online, 1);
}

// Without a library the context is still made, and answers nothing.
class ContextWithoutLibrary : public ScriptSession {};

// Each call must answer S_FALSE rather than fail, and the getters must still set their results:
// both numbers go from -1 to 0 and the mode text is null.
TEST_F(ContextWithoutLibrary, AnswersNothingAndChangesNothing) {
  CComPtr<IScriptContext> context = newContext();
  ASSERT_TRUE(context);
  CComBSTR mode;
  LONG online = -1, wizard = -1;
  CComPtr<IDispatch> book, page;
  EXPECT_EQ(context->get_mode(&mode), S_FALSE);
  EXPECT_EQ(context->get_online(&online), S_FALSE);
  EXPECT_EQ(context->put_online(1), S_FALSE);
  EXPECT_EQ(context->get_wizard(&wizard), S_FALSE);
  EXPECT_EQ(context->get_book(&book), S_FALSE);
  EXPECT_EQ(context->get_page(&page), S_FALSE);
  EXPECT_EQ(context->put_book(nullptr), S_FALSE);
  EXPECT_EQ((std::vector<LONG>{online, wizard}), (std::vector<LONG>{0, 0}));
  EXPECT_EQ(mode.m_str, nullptr);
}

}  // namespace
}  // namespace tlscript::test
